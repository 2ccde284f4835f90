// Direction accuracy on synthesised plane waves: a few representative cases
// (the full table runs in the slow suite).
#include "tracker_run.h"

TEST(TrackerDirection, CircularSingleBeamFollowsAMovedTalker) {
  trackrun::Setup s;
  s.method = 2;
  s.geometry = 1;
  s.distanceMm = 50;
  s.channels = {0, 1, 2, 3};
  trackrun::ExpectFollowsMove(s, scene::Circular(4, 50), 65, 5);
}

TEST(TrackerDirection, CircularMultiBeamPutsABeamOnEachTalker) {
  trackrun::Setup s;
  s.method = 3;
  s.geometry = 1;
  s.distanceMm = 50;
  s.channels = {0, 1, 2, 3};
  s.beams = 2;
  trackrun::ExpectBeamOnEachTalker(s, scene::Circular(4, 50), 30, 150);
}

TEST(TrackerDirection, ElevationOfARaisedTalker) {
  trackrun::Setup s;
  s.method = 2;
  s.geometry = 1;
  s.distanceMm = 50;
  s.channels = {0, 1, 2, 3};
  trackrun::ExpectElevation(s, scene::Circular(4, 50), 60, 30);
}
