// Direction accuracy on synthesised plane waves: a few representative cases
// (the full table runs in the slow suite).
#include "tracker_run.h"

namespace {

// Four microphones on a circle of 50 mm radius.
trackrun::Setup FourOnACircle(int method, int beams = 1) { return {method, 1, 50, beams, 0, {0, 1, 2, 3}}; }

}  // namespace

TEST(TrackerDirection, CircularSingleBeamFollowsAMovedTalker) {
  trackrun::ExpectFollowsMove(FourOnACircle(2), scene::Circular(4, 50), 65, 5);
}

TEST(TrackerDirection, CircularMultiBeamPutsABeamOnEachTalker) {
  trackrun::ExpectBeamOnEachTalker(FourOnACircle(3, 2), scene::Circular(4, 50), 30, 150);
}

TEST(TrackerDirection, ElevationOfARaisedTalker) {
  trackrun::ExpectElevation(FourOnACircle(2), scene::Circular(4, 50), 60, 30);
}
