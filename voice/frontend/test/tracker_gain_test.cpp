// Spatial gain of the single-beam tracker.
#include <gtest/gtest.h>

#include <vector>

#include "RTSourceTracker.h"
#include "SmoothTables.h"

namespace {

struct GainBench {
  GainBench() : scratch(4096, 0.0f) {
    t = static_cast<RTSourceTracker*>(CreateRTSourceTracker(2, 1, 50));
    t->Lock(16000, 4, scratch.data(), 16384, 1, 5.0f);
    for (int a = 0; a < 36; ++a) t->AzFeature[a] = t->AzFeatureFloor[a] = t->AzPower[a] = t->AzPowerHigh[a] = 0.0f;
    for (int a = 0; a < 36; ++a) t->AzPowerFloor[a] = 0.0f;
  }
  ~GainBench() { delete t; }
  void Region(int start, int end, float beam) {
    StPara p = t->Para;
    p.AzimuthStart = start;
    p.AzimuthEnd = end;
    t->SetValue(1, &p);
    t->BeamAz[0] = beam;
  }
  void Run() {
    t->SpatialGlobalGain(t->AzFeature, t->AzFeatureFloor, t->AzPower, t->AzPowerHigh, t->AzPowerFloor, &t->SpatialGain);
  }
  std::vector<float> scratch;
  RTSourceTracker* t;
};

}  // namespace

TEST(TrackerGain, NoRegionGivesOneAtOnce) {
  GainBench b;
  b.t->SpatialGain = 0.2f;
  b.Region(10, 10, 18.0f);
  b.Run();
  EXPECT_EQ(1.0f, b.t->SpatialGain);
}

TEST(TrackerGain, QuietStartAndRelease) {
  GainBench b;
  b.Region(-30, 30, 18.0f);
  // Nothing heard yet: g1 = g2 = Smf(16) = 1, so the ratio terms give 0 and
  // the feature contrast term Smf(-4) decides; a drop is followed slowly.
  b.Run();
  const float g = Smf(-4.0f);
  EXPECT_FLOAT_EQ(0.9375f * 1.0f + 0.0625f * g, b.t->SpatialGain);
  b.t->SpatialGain = 0.0f;
  b.Run();
  EXPECT_FLOAT_EQ(g, b.t->SpatialGain);  // a rise is followed at once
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
    for (int a = 0; a < 36; ++a) b.t->AzPowerFloor[a] = 100.0f;  // quiet: the power bias follows
    b.t->AzPower[r.inside] = 3.0f;
    b.t->AzPower[r.outside] = 5.0f;
    b.Run();
    EXPECT_FLOAT_EQ(0.125f * (3.0f - 5.0f), b.t->GainBiasPower) << r.start << " " << r.end;
  }
}
