// Spatial gain of the single-beam tracker.
#include <gtest/gtest.h>

#include "SmoothTables.h"
#include "tracker_peer.h"

namespace {

struct GainBench : trackpeer::Locked {
  GainBench() : Locked(2, 1, 50, 4) {
    trackpeer::SetLevels(s, RTSourceTracker::kGrid, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});  // high floor as it starts
  }
  void Region(int start, int end, float beam) {
    StPara para = s.Para;
    para.AzimuthStart = start;
    para.AzimuthEnd = end;
    t->SetValue(1, &para);
    s.BeamAz[0] = beam;
  }
  void Run() { p.SpatialGlobalGain(); }
};

}  // namespace

TEST(TrackerGain, NoRegionGivesOneAtOnce) {
  GainBench b;
  b.s.SpatialGain = 0.2f;
  b.Region(10, 10, 18.0f);
  b.Run();
  EXPECT_EQ(1.0f, b.s.SpatialGain);
}

TEST(TrackerGain, QuietStartAndRelease) {
  GainBench b;
  b.Region(-30, 30, 18.0f);
  // Nothing heard yet: g1 = g2 = Smf(16) = 1, so the ratio terms give 0 and
  // the feature contrast term Smf(-4) decides; a drop is followed slowly.
  b.Run();
  const float g = Smf(-4.0f);
  EXPECT_FLOAT_EQ(0.9375f * 1.0f + 0.0625f * g, b.s.SpatialGain);
  b.s.SpatialGain = 0.0f;
  b.Run();
  EXPECT_FLOAT_EQ(g, b.s.SpatialGain);  // a rise is followed at once
}

TEST(TrackerGain, WrappingRegionsOnTheCircle) {
  struct Row {
    int start, end;
    float beam;
    int inside, outside;
  } rows[] = {
      {160, -170, 35.0f, 35, 10},  // region [34, 1] through 180 degrees
      {170, 179, 35.0f, 0, 1},     // end rounds to index 36, which is index 0
  };
  for (const Row& r : rows) {
    GainBench b;
    b.Region(r.start, r.end, r.beam);
    for (int a = 0; a < 36; ++a) b.s.AzPowerFloor[a] = 100.0f;  // quiet: the power bias follows
    b.s.AzPower[r.inside] = 3.0f;
    b.s.AzPower[r.outside] = 5.0f;
    b.Run();
    EXPECT_FLOAT_EQ(0.125f * (3.0f - 5.0f), b.s.GainBiasPower) << r.start << " " << r.end;
  }
}
