// Direction accuracy over the array geometries of the tracker's methods.
#include "../tracker_run.h"

namespace {

// One array under test. The tracker's settings (method, flag, dist, channels) and the simulated
// geom are held apart, so an edit to a row has to change both: the 35 mm row gives dist 35 and
// also Circular(4, 35).
struct Geo {
  const char* name;
  int method, flag, dist;
  scene::Geometry geom;
  std::vector<int> channels;
};

// Copies only the tracker's side of g; geom goes to the trackrun helpers as an argument of its
// own. The defaults suit the single-beam tests.
trackrun::Setup SetupOf(const Geo& g, int beams = 1, int opt = 0) {
  trackrun::Setup s;
  s.method = g.method;
  s.geometry = g.flag;
  s.distanceMm = g.dist;
  s.channels = g.channels;
  s.beams = beams;
  s.multiBeamOpt = opt;
  return s;
}

}  // namespace

TEST(TrackerDirectionSlow, SingleBeamMethodsOnEveryGeometry) {
  struct Move {
    double from, to;
  };
  struct Row {
    Geo g;
    std::vector<Move> moves;
  };
  // Each move spans 60 degrees. The linear rows stay within 60 degrees either side of 0, while the
  // circular ones also go past 90, for example from -125 to -65.
  const std::vector<Row> rows = {
      {{"4 circular 50 mm", 2, 1, 50, scene::Circular(4, 50), {0, 1, 2, 3}},
       {{60, 0}, {65, 5}, {-125, -65}, {170, 110}, {-40, 20}}},
      {{"4 circular 35 mm", 2, 1, 35, scene::Circular(4, 35), {0, 1, 2, 3}}, {{60, 0}, {-125, -65}, {-40, 20}}},
      {{"4 circular 50 mm, 512-point", 1, 1, 50, scene::Circular(4, 50), {0, 1, 2, 3}},
       {{60, 0}, {65, 5}, {-125, -65}, {170, 110}, {-40, 20}}},
      {{"3 plus centre", 2, 2, 50, scene::Circular(3, 50, true), {0, 1, 2}},
       {{60, 0}, {65, 5}, {-125, -65}, {170, 110}, {-40, 20}}},
      {{"6 circular", 2, 1, 50, scene::Circular(6, 50), {0, 1, 2, 3, 4, 5}},
       {{60, 0}, {65, 5}, {-125, -65}, {170, 110}, {-40, 20}}},
      {{"4 linear 50 mm", 4, 0, 50, scene::Linear(4, 50), {0, 1, 2, 3}}, {{30, -30}, {-25, 35}, {0, 60}}},
      {{"2 microphones", 4, 0, 50, scene::Linear(2, 50), {0, 1}}, {{30, -30}, {60, 0}, {-60, 0}, {0, 60}}},
      {{"2 microphones near field", 0, 0, 50, scene::Linear(2, 50), {0, 1}},
       {{30, -30}, {-25, 35}, {60, 0}, {-60, 0}}},
  };
  for (const Row& r : rows) {
    // The rows share one assertion helper, so this trace is what names the failing geometry.
    SCOPED_TRACE(r.g.name);
    for (const Move& m : r.moves) trackrun::ExpectFollowsMove(SetupOf(r.g), r.g.geom, m.from, m.to);
  }
}

TEST(TrackerDirectionSlow, MultiBeamMethodsTrackTwoTalkers) {
  const Geo circ{"4 circular 50 mm", 3, 1, 50, scene::Circular(4, 50), {0, 1, 2, 3}};
  const Geo lin{"4 linear 50 mm", 5, 0, 50, scene::Linear(4, 50), {0, 1, 2, 3}};
  // The circular array runs with multiBeamOpt 0 and 1, the linear one below with 1 alone. The
  // talkers stand 120 degrees apart here and 60 degrees apart there.
  for (int opt : {0, 1}) {
    trackrun::ExpectBeamOnEachTalker(SetupOf(circ, 2, opt), circ.geom, 30, 150);
    trackrun::ExpectBeamOnEachTalker(SetupOf(circ, 2, opt), circ.geom, -100, 20);
  }
  trackrun::ExpectBeamOnEachTalker(SetupOf(lin, 2, 1), lin.geom, -30, 30);
  trackrun::ExpectBeamOnEachTalker(SetupOf(lin, 2, 1), lin.geom, 10, 70);
}

TEST(TrackerDirectionSlow, ElevationAtThirtyAndFiftyDegrees) {
  const Geo c4{"4 circular 50 mm", 2, 1, 50, scene::Circular(4, 50), {0, 1, 2, 3}};
  const Geo c4b{"4 circular 50 mm, 512-point", 1, 1, 50, scene::Circular(4, 50), {0, 1, 2, 3}};
  const Geo c6{"6 circular", 2, 1, 50, scene::Circular(6, 50), {0, 1, 2, 3, 4, 5}};
  for (double el : {30.0, 50.0}) {
    trackrun::ExpectElevation(SetupOf(c4), c4.geom, 60, el);
    // Same array and source as the call above but with method 1, so a failure here alone points to
    // the method.
    trackrun::ExpectElevation(SetupOf(c4b), c4b.geom, 60, el);
    trackrun::ExpectElevation(SetupOf(c6), c6.geom, -120, el);
  }
}
