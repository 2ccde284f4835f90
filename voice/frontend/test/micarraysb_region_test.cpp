// Source-region memory: learning, restoring and refreshing talker regions,
// observed through a spatial filter spy whose saved state is a counter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SourceRegionMemory.h"
#include "null_modules.h"
#include "testkit.h"

namespace {

// Saves a fresh serial number on every GetParameters; records the serial
// numbers that SetParameters brings back.
class SpySpatialFilter : public NullSpatialFilter {
 public:
  int QueryParameterSize() override { return 12; }
  int GetParameters(unsigned char* dst) override {
    const int serial = ++saves;
    std::memcpy(dst, &serial, sizeof serial);
    return 1;
  }
  int SetParameters(unsigned char* src) override {
    int serial = 0;
    std::memcpy(&serial, src, sizeof serial);
    restored.push_back(serial);
    return 1;
  }
  int saves = 0;
  std::vector<int> restored;
};

int SerialIn(const unsigned char* slot) {
  int s = 0;
  std::memcpy(&s, slot, sizeof s);
  return s;
}

class MicArraySbRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    mem.Clear();
    ASSERT_EQ(1, mem.Allocate(sf.QueryParameterSize()));
  }
  void TearDown() override { mem.Release(); }
  void Voiced(float az, int blocks) {
    for (int i = 0; i < blocks; ++i) mem.Step(az, 1, &sf);
  }
  void Silent(float az, int blocks) {
    for (int i = 0; i < blocks; ++i) mem.Step(az, 0, &sf);
  }
  SourceRegionMemory mem;
  SpySpatialFilter sf;
};

TEST_F(MicArraySbRegion, SlotsAreRoundedToEightBytesInOneBlock) {
  EXPECT_EQ(16, mem.SlotBytes);
  for (int k = 1; k < SourceRegionMemory::kRegions; ++k) EXPECT_EQ(mem.RegionSlot[0] + 16 * k, mem.RegionSlot[k]);
}

TEST_F(MicArraySbRegion, StillTalkerOf126BlocksIsStoredAtItsMean) {
  // Azimuths jitter around 30 degrees; the stored azimuth is their mean.
  const std::vector<float> jitter = testkit::RandomFloats(126, 7, -2.0f, 2.0f);
  double sum = 0.0;
  for (float j : jitter) {
    mem.Step(30.0f + j, 1, &sf);
    sum += 30.0f + j;
  }
  EXPECT_EQ(0, sf.saves);
  Silent(0.0f, 1);
  EXPECT_EQ(1, mem.RegionCount);
  EXPECT_NEAR(sum / 126.0, mem.RegionAz[0], 1e-4);
  EXPECT_EQ(1, sf.saves);
  EXPECT_EQ(1, SerialIn(mem.RegionSlot[0]));
  EXPECT_EQ(0, mem.SegLen);
  EXPECT_EQ(0.0f, mem.SegMean);
}

TEST_F(MicArraySbRegion, SegmentOf125BlocksStoresNothing) {
  Voiced(30.0f, 125);
  Silent(30.0f, 3);
  EXPECT_EQ(0, mem.RegionCount);
  EXPECT_EQ(0, sf.saves);
}

TEST_F(MicArraySbRegion, MovingTalkerEndsTheSegmentAndStoresIt) {
  Voiced(30.0f, 130);
  Voiced(60.0f, 1);  // 30 degrees away: the segment at 30 closes
  EXPECT_EQ(1, mem.RegionCount);
  EXPECT_EQ(30.0f, mem.RegionAz[0]);
  EXPECT_EQ(1, mem.SegLen);
  EXPECT_EQ(60.0f, mem.SegRef);
}

TEST_F(MicArraySbRegion, NearbyVoiceRestoresOnceAndRefreshesTheRegion) {
  Voiced(30.0f, 126);
  Silent(30.0f, 10);
  ASSERT_EQ(1, mem.RegionCount);
  // SegRef still points at 30: the first voiced block at 33 searches, finds
  // region 0 and restores it; the following blocks only extend the segment.
  Voiced(33.0f, 1);
  EXPECT_EQ((std::vector<int>{1}), sf.restored);
  EXPECT_EQ(1, mem.InRegion);
  EXPECT_EQ(0, mem.MatchedRegion);
  Voiced(33.0f, 129);
  EXPECT_EQ(1u, sf.restored.size());
  // The segment of 130 blocks at 33 refreshes region 0 when voice stops.
  Silent(33.0f, 1);
  EXPECT_EQ(1, mem.RegionCount);
  EXPECT_EQ(33.0f, mem.RegionAz[0]);
  EXPECT_EQ(2, SerialIn(mem.RegionSlot[0]));
}

TEST_F(MicArraySbRegion, DoubleMatchRestoresBothAndEndsOnTheLater) {
  mem.RegionAz[0] = 10.0f;
  mem.RegionAz[1] = 13.0f;
  sf.GetParameters(mem.RegionSlot[0]);  // serial 1
  sf.GetParameters(mem.RegionSlot[1]);  // serial 2
  mem.RegionCount = 2;
  mem.SegRef = 100.0f;
  Voiced(12.0f, 1);
  EXPECT_EQ((std::vector<int>{1, 2}), sf.restored);
  EXPECT_EQ(1, mem.MatchedRegion);
  EXPECT_EQ(13.0f, mem.SegRef);
  EXPECT_EQ(1, mem.SegLen);
  EXPECT_EQ(12.0f, mem.SegMean);
}

TEST_F(MicArraySbRegion, SixthRegionReplacesTheOldest) {
  const float az[6] = {-100.0f, -60.0f, -20.0f, 20.0f, 60.0f, 100.0f};
  for (float a : az) {
    Voiced(a, 126);
    Silent(a, 1);
  }
  EXPECT_EQ(6, mem.RegionCount);
  EXPECT_EQ(100.0f, mem.RegionAz[0]);
  EXPECT_EQ(6, SerialIn(mem.RegionSlot[0]));
  for (int k = 1; k < 5; ++k) {
    EXPECT_EQ(az[k], mem.RegionAz[k]);
    EXPECT_EQ(k + 1, SerialIn(mem.RegionSlot[k]));
  }
  EXPECT_TRUE(sf.restored.empty());
}

TEST_F(MicArraySbRegion, FifthSlotIsSearchedOnceFiveRegionsExist) {
  const float az[6] = {-100.0f, -60.0f, -20.0f, 20.0f, 60.0f, 100.0f};
  for (int k = 0; k < 5; ++k) {
    Voiced(az[k], 126);
    Silent(az[k], 1);
  }
  Voiced(az[4] + 1.0f, 1);
  EXPECT_EQ((std::vector<int>{5}), sf.restored);
  EXPECT_EQ(4, mem.MatchedRegion);
  // A sixth region lands in slot 0; the search still covers all five slots.
  Silent(0.0f, 1);
  Voiced(az[5], 126);
  Silent(az[5], 1);
  ASSERT_EQ(6, mem.RegionCount);
  sf.restored.clear();
  Voiced(az[4] - 1.0f, 1);
  EXPECT_EQ((std::vector<int>{5}), sf.restored);
  EXPECT_EQ(4, mem.MatchedRegion);
}

TEST_F(MicArraySbRegion, RefreshWritesTheMatchedSlotAndLeavingStartsANewRegion) {
  Voiced(30.0f, 126);
  Silent(30.0f, 1);  // region 0, serial 1
  Voiced(80.0f, 126);
  Silent(80.0f, 1);  // region 1, serial 2
  ASSERT_EQ(2, mem.RegionCount);
  // A long segment at region 1 refreshes region 1 only.
  Voiced(82.0f, 130);
  Silent(82.0f, 1);
  EXPECT_EQ(2, mem.RegionCount);
  EXPECT_EQ(30.0f, mem.RegionAz[0]);
  EXPECT_EQ(1, SerialIn(mem.RegionSlot[0]));
  EXPECT_EQ(82.0f, mem.RegionAz[1]);
  EXPECT_EQ(3, SerialIn(mem.RegionSlot[1]));
  // A short visit to region 0, then voice far from every region: the new
  // segment is no longer the region's and is stored as a region of its own.
  Voiced(31.0f, 10);
  ASSERT_EQ(1, mem.InRegion);
  Voiced(-120.0f, 126);
  EXPECT_EQ(0, mem.InRegion);
  Silent(-120.0f, 1);
  EXPECT_EQ(3, mem.RegionCount);
  EXPECT_EQ(-120.0f, mem.RegionAz[2]);
  EXPECT_EQ(30.0f, mem.RegionAz[0]);
  EXPECT_EQ(82.0f, mem.RegionAz[1]);
  EXPECT_EQ(1, SerialIn(mem.RegionSlot[0]));
}

TEST_F(MicArraySbRegion, UnmatchedSegmentFollowsItsMeanAndKeepsSearching) {
  Voiced(30.0f, 126);
  Silent(30.0f, 1);
  // Voice 7 degrees from the region: no match; the reference is the running
  // mean, and every block searches again.
  const float az[] = {37.0f, 38.0f, 36.0f, 37.5f};
  double sum = 0.0;
  int n = 0;
  for (float a : az) {
    mem.Step(a, 1, &sf);
    sum += a;
    ++n;
    EXPECT_TRUE(sf.restored.empty()) << a;
    EXPECT_EQ(0, mem.InRegion);
    EXPECT_NEAR(sum / n, mem.SegRef, 1e-4) << a;
    EXPECT_EQ(mem.SegMean, mem.SegRef);
  }
  // Drifting to within 5 degrees of the region restores it at once.
  mem.Step(34.5f, 1, &sf);
  EXPECT_EQ((std::vector<int>{1}), sf.restored);
  EXPECT_EQ(1, mem.InRegion);
  EXPECT_EQ(30.0f, mem.SegRef);
}

TEST_F(MicArraySbRegion, PauseInsideARegionDoesNotRestoreAgain) {
  Voiced(30.0f, 126);
  Silent(30.0f, 1);
  Voiced(31.0f, 10);
  ASSERT_EQ((std::vector<int>{1}), sf.restored);
  // Silence keeps the match: voice resuming nearby continues the region's
  // segment and keeps the filter's adaptation.
  Silent(31.0f, 3);
  EXPECT_EQ(1, mem.InRegion);
  Voiced(31.0f, 5);
  EXPECT_EQ((std::vector<int>{1}), sf.restored);
  EXPECT_EQ(5, mem.SegLen);
}

TEST_F(MicArraySbRegion, NoWrapAroundAt180Degrees) {
  Voiced(178.0f, 126);
  Silent(178.0f, 1);
  Voiced(-178.0f, 5);
  EXPECT_TRUE(sf.restored.empty());
  EXPECT_EQ(0, mem.InRegion);
}

TEST_F(MicArraySbRegion, OnlyExactlyOneCountsAsVoice) {
  Voiced(30.0f, 126);
  mem.Step(30.0f, 2, &sf);
  EXPECT_EQ(1, mem.RegionCount);
}

TEST(MicArraySbRegionAlloc, FailedOrNonsenseAllocationHoldsNothing) {
  SourceRegionMemory mem;
  mem.Clear();
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(0, mem.Allocate(12));
  }
  EXPECT_EQ(nullptr, mem.pSlots);
  EXPECT_EQ(0, mem.Allocate(0));
  EXPECT_EQ(0, mem.Allocate(-8));
  // Without snapshots the step does nothing (and touches no filter).
  SpySpatialFilter sf;
  for (int i = 0; i < 200; ++i) mem.Step(0.0f, 1, &sf);
  mem.Step(0.0f, 0, &sf);
  EXPECT_EQ(0, sf.saves);
  EXPECT_EQ(0, mem.RegionCount);
}

}  // namespace
