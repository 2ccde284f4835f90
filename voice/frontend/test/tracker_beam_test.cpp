// Detectors and beam updates: condition tables with one change per row.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tracker_peer.h"

namespace {

using trackpeer::OpenSlot;

// A locked tracker in a neutral state, so that what a row changes is the only thing that can sway
// a decision. The tests write the state through s and call single steps through p.
struct Bench : trackpeer::Locked {
  Bench(int method, int flag, int mics, int beams = 1) : Locked(method, flag, 50, mics, beams) { Flat(); }
  // Every per-direction statistic 1.0, floors equal, no slots.
  void Flat() {
    trackpeer::SetLevels(s, RTSourceTracker::kGrid, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    s.FloorRange = 1.0f;
    s.PeakSmooth = s.PeakFloor = 1.0f;
    s.AzFloorPeakIdx = 0;
  }
};

using Change = std::function<void(RTSourceTrackerState&)>;
// One case: set is applied to a fresh flat Bench, and want is the detector's expected answer.
struct Row {
  const char* what;
  Change set;
  int want;
};

}  // namespace

TEST(TrackerDetect, MultiChannelConditions) {
  // c is the candidate point and m the point of the present beam. Rows raise values at c to argue
  // for a move and at m to change what the candidate is compared with.
  const int c = 5, m = 10;
  const std::vector<Row> rows = {
      {"nothing", [](RTSourceTrackerState&) {}, 0},
      {"feature margin and power", [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.AzPower[c] = 2; }, 1},
      {"feature margin only", [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; }, 0},
      {"power only", [](RTSourceTrackerState& t) { t.AzPower[c] = 2; }, 0},
      {"L by weaker high band and floor range",
       [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.AzPowerHigh[m] = 2; t.FloorRange = 3; }, 1},
      {"floor range too small",
       [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.AzPowerHigh[m] = 2; t.FloorRange = 2.5f; }, 0},
      {"L by dominant high band", [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.AzPowerHigh[c] = 600; }, 1},
      {"L by detect mode", [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.Para.DetectMode = 2; }, 1},
      {"A by raised floor at the beam",
       [](RTSourceTrackerState& t) { t.AzFeatureFloor[m] = 20; t.AzPowerHigh[c] = 10; t.AzPower[c] = 2; }, 1},
      {"high band too weak for it",
       [](RTSourceTrackerState& t) { t.AzFeatureFloor[m] = 20; t.AzPowerHigh[c] = 8; t.AzPower[c] = 2; }, 0},
      {"E in detect mode 1",
       [](RTSourceTrackerState& t) { t.AzFeatureFloor[c] = 20; t.AzFeature[c] = 27; t.AzPower[c] = 2; }, 0},
      {"E in detect mode 2",
       [](RTSourceTrackerState& t) {
         // Same levels as the row before. The feature stands only 7 above its floor, which detect
         // mode 1 refuses and mode 2 accepts.
         t.AzFeatureFloor[c] = 20; t.AzFeature[c] = 27; t.AzPower[c] = 2; t.Para.DetectMode = 2;
       }, 1},
      {"a4 in detect mode 0",
       [](RTSourceTrackerState& t) {
         // Paired with the next row, which differs only in the high band: 300 passes and 200 does
         // not, so the limit lies between them.
         t.Para.DetectMode = 0; t.AzFeatureFloor[c] = 20; t.AzFeature[c] = 2; t.AzPowerHigh[c] = 300; t.AzPower[c] = 3;
       }, 1},
      {"a4 high band below 217 floors",
       [](RTSourceTrackerState& t) {
         t.Para.DetectMode = 0; t.AzFeatureFloor[c] = 20; t.AzFeature[c] = 2; t.AzPowerHigh[c] = 200; t.AzPower[c] = 3;
       }, 0},
      {"strict: J and K hold",
       [](RTSourceTrackerState& t) { t.Para.StrictDetect = 1; t.AzFloorPeakIdx = c; t.AzFeature[c] = 20; t.AzPower[c] = 2; }, 1},
      {"strict: J fails",
       [](RTSourceTrackerState& t) {
         // The candidate's floor of 4 against 2 at the beam is what refuses it. The next row
         // repeats these levels without StrictDetect and is accepted.
         t.Para.StrictDetect = 1; t.AzFloorPeakIdx = c; t.AzFeature[c] = 20; t.AzPower[c] = 2; t.AzFeatureFloor[c] = 4;
         t.AzFeatureFloor[m] = 2;
       }, 0},
      {"not strict: J ignored",
       [](RTSourceTrackerState& t) {
         t.AzFloorPeakIdx = c; t.AzFeature[c] = 20; t.AzPower[c] = 2; t.AzFeatureFloor[c] = 4; t.AzFeatureFloor[m] = 2;
       }, 1},
      {"strict: K fails",
       [](RTSourceTrackerState& t) {
         t.Para.StrictDetect = 1; t.AzFloorPeakIdx = c; t.AzFeature[c] = 20; t.AzPower[c] = 2; t.AzFeatureFloor[c] = 3.3f;
       }, 0},
      {"strict: K by E and D",
       [](RTSourceTrackerState& t) {
         // The floor of 3.3 that failed in the row before is outweighed here by a feature of 30
         // instead of 20.
         t.Para.StrictDetect = 1; t.AzFloorPeakIdx = c; t.AzFeature[c] = 30; t.AzPower[c] = 2; t.AzFeatureFloor[c] = 3.3f;
       }, 1},
  };
  for (const Row& r : rows) {
    Bench b(4, 0, 4);
    ASSERT_EQ(1, b.ok);
    // Set before the row's own change, so that a row can still choose another mode.
    b.s.Para.DetectMode = 1.0f;
    r.set(b.s);
    // Has to follow r.set, because it reads the flag the row may have set. Strict rows are judged
    // with a mean of 2, the others with 1.
    const float mean = b.s.Para.StrictDetect == 1.0f ? 2.0f : 1.0f;
    EXPECT_EQ(r.want, b.p.UpdtDetectMch(c, m, mean, 1.0f)) << r.what;
  }
  // On the full circle the detect-mode and geometry terms open up.
  Bench b(2, 1, 4);
  b.s.Para.DetectMode = 1.0f;
  // The same lone feature margin is refused in the table above, where the array is a line; on the
  // circle it is enough.
  b.s.AzFeature[c] = 20;
  EXPECT_EQ(1, b.p.UpdtDetectMch(c, m, 1.0f, 1.0f));
}

TEST(TrackerDetect, TwoMicrophoneVersion2Conditions) {
  const int c = 9, m = 4;
  const std::vector<Row> rows = {
      {"nothing", [](RTSourceTrackerState&) {}, 0},
      {"feature excess, strong peak", [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.PeakSmooth = 40; t.AzPower[c] = 7; }, 1},
      {"peak too weak", [](RTSourceTrackerState& t) { t.AzFeature[c] = 20; t.PeakSmooth = 30; t.AzPower[c] = 7; }, 0},
      {"B by high band", [](RTSourceTrackerState& t) {
         // A peak of 30 was too weak in the row before; a feature of 25 and a high band of 17 make
         // up for it.
         t.AzFeature[c] = 25; t.PeakSmooth = 30; t.AzPower[c] = 7; t.AzPowerHigh[c] = 17; }, 1},
      {"A by powers, C2", [](RTSourceTrackerState& t) { t.AzPower[c] = 256; t.AzPowerHigh[c] = 256; }, 1},
      {"powers at 255 floors", [](RTSourceTrackerState& t) { t.AzPower[c] = 256; t.AzPowerHigh[c] = 255; }, 0},
      {"C1 by a quiet floor", [](RTSourceTrackerState& t) {
         // With the power floor lowered to 0.1, a high band of 0.6 is enough and the 0.4 of the
         // next row is not, although both are below the flat level of 1.
         t.AzFeature[c] = 20; t.AzPowerFloor[c] = 0.1f; t.AzPowerHigh[c] = 0.6f; }, 1},
      {"C1 high band too weak", [](RTSourceTrackerState& t) {
         t.AzFeature[c] = 20; t.AzPowerFloor[c] = 0.1f; t.AzPowerHigh[c] = 0.4f; }, 0},
      {"strict: D and E hold", [](RTSourceTrackerState& t) {
         t.Para.StrictDetect = 1; t.AzFeature[c] = 20; t.PeakSmooth = 40; t.AzPower[c] = 7; }, 1},
      {"strict: D fails", [](RTSourceTrackerState& t) {
         // The feature is raised to 40 along with the floor, so its excess of 28 is larger than
         // the 19 of the accepted row, and the refusal must come from the floor of 12.
         t.Para.StrictDetect = 1; t.AzFeatureFloor[c] = 12; t.AzFeature[c] = 40; t.PeakSmooth = 40; t.AzPower[c] = 7; }, 0},
      {"strict: E fails", [](RTSourceTrackerState& t) {
         t.Para.StrictDetect = 1; t.AzFeature[m] = -20; t.AzFloorPeakIdx = 0; t.AzFeature[c] = 20; t.PeakSmooth = 40;
         t.AzPower[c] = 7; }, 0},
      {"not strict: E ignored", [](RTSourceTrackerState& t) {
         // The levels of the row before with StrictDetect left alone: the low feature at the beam
         // no longer counts.
         t.AzFeature[m] = -20; t.AzFloorPeakIdx = 0; t.AzFeature[c] = 20; t.PeakSmooth = 40; t.AzPower[c] = 7; }, 1},
  };
  for (const Row& r : rows) {
    Bench b(4, 0, 2);
    ASSERT_EQ(1, b.ok);
    r.set(b.s);
    EXPECT_EQ(r.want, b.p.UpdtDetect2ch_v2(c, m)) << r.what;
  }
}

TEST(TrackerDetect, TwoMicrophoneVersion1Conditions) {
  const int m = 5;
  // Unlike the tables above, a row carries its own candidate, because two conditions apply at
  // point 18, the last of the 19 on a line.
  struct R1 {
    const char* what;
    int c;
    Change set;
    int want;
  };
  const std::vector<R1> rows = {
      {"nothing", 9, [](RTSourceTrackerState&) {}, 0},
      {"feature jump, high band", 9, [](RTSourceTrackerState& t) { t.AzFeature[9] = 25; t.AzPowerHigh[9] = 7; }, 1},
      {"high band too weak", 9, [](RTSourceTrackerState& t) { t.AzFeature[9] = 25; t.AzPowerHigh[9] = 5; }, 0},
      {"history match", 9, [](RTSourceTrackerState& t) {
         // The floor at the beam is raised, and the candidate is accepted because the oldest
         // history entry is also 9. With 2 there, as in the next row, it is refused.
         t.AzFeature[9] = 25; t.AzPowerHigh[9] = 13; t.AzFeatureFloor[m] = 5; t.BeamHist[0][0] = 9; }, 1},
      {"history elsewhere", 9, [](RTSourceTrackerState& t) {
         t.AzFeature[9] = 25; t.AzPowerHigh[9] = 13; t.AzFeatureFloor[m] = 5; t.BeamHist[0][0] = 2; }, 0},
      {"floor range window", 9, [](RTSourceTrackerState& t) { t.AzFeature[9] = 25; t.AzPowerHigh[9] = 7; t.FloorRange = 1.4f; }, 0},
      {"beam feature not below", 9, [](RTSourceTrackerState& t) {
         t.AzFeature[9] = 25; t.AzPowerHigh[9] = 7; t.AzFeature[m] = 25; }, 0},
      {"beam feature not below, power", 9, [](RTSourceTrackerState& t) {
         // The beam's feature equals the candidate's, which refused the row before; a power of 128
         // overrides that.
         t.AzFeature[9] = 25; t.AzPowerHigh[9] = 7; t.AzFeature[m] = 25; t.AzPower[9] = 128; }, 1},
      {"edge candidate, flat far end", 18, [](RTSourceTrackerState& t) { t.AzFeature[18] = 25; t.AzPowerHigh[18] = 7; }, 1},
      {"edge candidate, far end rising", 18, [](RTSourceTrackerState& t) {
         // A rise to 2 at point 1, close to the opposite end of the line, is enough to refuse a
         // candidate at the edge.
         t.AzFeature[18] = 25; t.AzPowerHigh[18] = 7; t.AzFeature[1] = 2; }, 0},
      {"strict: range too wide", 9, [](RTSourceTrackerState& t) {
         t.Para.StrictDetect = 1; t.AzFeature[9] = 25; t.AzPowerHigh[9] = 7; t.FloorRange = 2.3f; }, 0},
      {"strict holds", 9, [](RTSourceTrackerState& t) { t.Para.StrictDetect = 1; t.AzFeature[9] = 25; t.AzPowerHigh[9] = 7; }, 1},
  };
  for (const R1& r : rows) {
    Bench b(4, 0, 2);
    ASSERT_EQ(1, b.ok);
    // The history starts out filled with the beam's first position, 9, which is also the candidate
    // in many rows. Without this line those rows would match the history by accident.
    b.s.BeamHist[0][0] = 0.0f;
    r.set(b.s);
    EXPECT_EQ(r.want, b.p.UpdtDetect2ch_v1(r.c, m)) << r.what;
  }
  // The history moves once per 15 calls.
  Bench b(4, 0, 2);
  // A marker in the second entry. On the 15th call it has to arrive in the first one, while the
  // current beam goes in last and the counter returns to 0.
  b.s.BeamHist[0][1] = 3.0f;
  for (int i = 0; i < 14; ++i) b.p.UpdtDetect2ch_v1(9, m);
  EXPECT_EQ(9.0f, b.s.BeamHist[0][0]);
  b.p.UpdtDetect2ch_v1(9, m);
  EXPECT_EQ(3.0f, b.s.BeamHist[0][0]);
  EXPECT_EQ(b.s.BeamAz[0], b.s.BeamHist[0][b.s.HistLen - 1]);
  EXPECT_EQ(0, b.s.BeamHistPos);
}

TEST(TrackerSingleBeam, AzimuthUpdateSteps) {
  Bench b(2, 1, 4);
  RTSourceTrackerState& t = b.s;
  // Positions are grid points of 10 degrees. A target one point away is approached by half the
  // difference, and one four points away, in the next check, is taken at once.
  EXPECT_FLOAT_EQ(10.5f, b.p.AzimuthUpdt(10.0f, 11.0f));
  EXPECT_EQ(14.0f, b.p.AzimuthUpdt(10.0f, 14.0f));
  EXPECT_EQ(0.0f, b.p.AzimuthUpdt(35.5f, 0.5f));  // unwrapped to 36.5, smoothed to 36
  // With a match distance of 0.5 the wrapped difference of 1 counts as a jump, so the beam lands
  // on the target rather than halfway to it.
  t.Para.GroupMatchDist = 0.5f;
  EXPECT_EQ(0.5f, b.p.AzimuthUpdt(35.5f, 0.5f));  // jump, brought back
  t.Para.GroupMatchDist = 1.5f;
  // From here on the lock at point 20 decides the step size, so the order of these checks matters.
  t.RegionLockOn = 1;
  t.LockAz = 20;
  EXPECT_EQ(10.0f, b.p.AzimuthUpdt(10.0f, 11.0f));  // neither near the lock
  // The weight of 0.008 moves the beam from 20 to only 20.008.
  EXPECT_FLOAT_EQ(20.0f * 0.992f + 21.0f * 0.008f, b.p.AzimuthUpdt(20.0f, 21.0f));  // beam on the lock: slow
  EXPECT_FLOAT_EQ(15.0f, b.p.AzimuthUpdt(10.0f, 20.0f));  // target on the lock: fast step, no jump
  // Both powers are raised at the target point 11. This restores the normal half step that the
  // lock held back a few lines earlier.
  t.AzPower[11] = 31.0f;
  t.AzPowerHigh[11] = 31.0f;
  EXPECT_FLOAT_EQ(10.5f, b.p.AzimuthUpdt(10.0f, 11.0f));  // strong target
}

// The beam starts at point 18 of 36. State 0 covers rest and small steps, 2 a jump to a slot or a
// recalled position, and 3 a jump caused by a chirp.
TEST(TrackerSingleBeam, UpdateTable) {
  struct R {
    const char* what;
    Change set;
    float az;
    int state;
  };
  const std::vector<R> rows = {
      {"no candidate", [](RTSourceTrackerState&) {}, 18.0f, 0},
      {"near candidate with high band", [](RTSourceTrackerState& t) { OpenSlot(t, 0, 19, 50); t.AzPowerHigh[19] = 2; }, 18.5f, 0},
      {"near candidate without high band", [](RTSourceTrackerState& t) { OpenSlot(t, 0, 19, 50); }, 18.0f, 0},
      {"far candidate the detector takes", [](RTSourceTrackerState& t) {
         // Six points away is too far to approach in steps, so the detector has to agree; the
         // feature of 20 and power of 2 are levels it accepts in the multi-channel table.
         OpenSlot(t, 0, 24, 50); t.AzFeature[24] = 20; t.AzPower[24] = 2; }, 24.0f, 2},
      {"far candidate the detector refuses", [](RTSourceTrackerState& t) { OpenSlot(t, 0, 24, 50); }, 18.0f, 0},
      {"second candidate tried", [](RTSourceTrackerState& t) {
         // Slot 0 is stronger but has no feature or power at point 30, so the detector refuses it
         // and the search has to go on to slot 1.
         OpenSlot(t, 0, 30, 80); OpenSlot(t, 1, 24, 50); t.AzFeature[24] = 20; t.AzPower[24] = 2; }, 24.0f, 2},
      {"candidate outside the region", [](RTSourceTrackerState& t) {
         // Point 30 is 300 shifted degrees, outside the region, so the candidate is dropped
         // although its levels would satisfy the detector.
         t.Para.AzimuthStart = -40; t.Para.AzimuthEnd = 40;
         OpenSlot(t, 0, 30, 80); t.AzFeature[30] = 20; t.AzPower[30] = 2; }, 18.0f, 0},
      {"candidate on the region limit", [](RTSourceTrackerState& t) {
         t.Para.AzimuthStart = -40; t.Para.AzimuthEnd = 40;  // limits 130..230 shifted degrees
         // Point 23 is exactly the upper limit of 230, which shows that the limit itself still
         // belongs to the region.
         OpenSlot(t, 0, 23, 80); t.AzFeature[23] = 20; t.AzPower[23] = 2; }, 23.0f, 2},
      {"chirp jump", [](RTSourceTrackerState& t) { t.ChirpFlag = 1; t.AzHighPeakIdx = 30; }, 30.0f, 3},
      {"chirp outside the region", [](RTSourceTrackerState& t) {
         // Point 30 lies beyond the limit of 230, so even a chirp cannot pull the beam there.
         t.Para.AzimuthStart = -40; t.Para.AzimuthEnd = 40; t.ChirpFlag = 1; t.AzHighPeakIdx = 30; }, 18.0f, 0},
      {"recall to the floor peak", [](RTSourceTrackerState& t) {
         // The beam rests on the peak of the floor, which suggests steady noise, so it returns to
         // the remembered point 12 while RecallCount is above 0.
         t.AzFloorPeakIdx = 18; t.AzFeatureFloor[18] = 5; t.RecallAz = 12.0f; t.RecallCount = 5; }, 12.0f, 2},
      {"recall expired", [](RTSourceTrackerState& t) {
         t.AzFloorPeakIdx = 18; t.AzFeatureFloor[18] = 5; t.RecallAz = 12.0f; t.RecallCount = 0; }, 18.0f, 0},
  };
  for (const R& r : rows) {
    Bench b(2, 1, 4);
    ASSERT_EQ(1, b.ok);
    b.s.BlockCount = 10;
    r.set(b.s);
    // 36 is the number of grid points on the full circle; the tests on a line pass 19.
    b.p.SingleBeamUpdt(5, 36);
    EXPECT_FLOAT_EQ(r.az, b.s.BeamAz[0]) << r.what;
    EXPECT_EQ(r.state, b.s.BeamState[0]) << r.what;
  }
}

TEST(TrackerSingleBeam, RegionPullAndInterference) {
  Bench b(4, 0, 4);
  RTSourceTrackerState& t = b.s;
  t.BlockCount = 10;
  t.Para.AzimuthStart = 0;
  t.Para.AzimuthEnd = 40;  // shifted 80..140 with margin; pull limits 90..130
  // Point 8 is 80 shifted degrees: just inside the region with its margin, so the slot is
  // accepted, but below the pull limit of 90.
  t.BeamAz[0] = t.BeamAzRef[0] = 8.0f;
  OpenSlot(t, 0, 8.0f, 50.0f);
  t.AzPowerHigh[8] = 2.0f;
  b.p.SingleBeamUpdt(5, 19);
  // Moved to the slot, then pulled toward the centre (110 degrees = 11).
  EXPECT_EQ(11.0f, t.BeamAz[0]);
  EXPECT_EQ(2, t.BeamState[0]);
  // Interference: a strong slot away from the beam raises the ratio at once.
  Bench c(4, 0, 4);
  RTSourceTrackerState& u = c.s;
  // The slot on the beam at point 9 is the reference with strength 4; the rival at point 2 with
  // 200 gives a ratio of 200 / 4 = 50.
  OpenSlot(u, 0, 9.0f, 4.0f);
  OpenSlot(u, 1, 2.0f, 200.0f);
  c.p.Interference(0, 19, false);
  EXPECT_EQ(50.0f, u.InterfRatio[0]);
  EXPECT_EQ(1.0f, u.InterfFlag[0]);
  u.SlotStrength[1] = 8.0f;  // falls slowly while settled
  c.p.Interference(0, 19, false);
  // The new ratio is 8 / 4 = 2, but one smoothing step only brings 50 down to 48.5.
  EXPECT_FLOAT_EQ(0.03125f * 2.0f + 0.96875f * 50.0f, u.InterfRatio[0]);
  u.BeamState[0] = 2;  // but at once after a move
  c.p.Interference(0, 19, false);
  EXPECT_EQ(2.0f, u.InterfRatio[0]);
}

TEST(TrackerSingleBeam, RegionLockNeedsThirtyNineBlocks) {
  Bench b(4, 0, 4);
  RTSourceTrackerState& t = b.s;
  for (int a = 0; a < 19; ++a) t.LockMap[a] = 1.0f;
  t.LockMap[4] = 10.0f;
  // The lock compares the largest entry with the second largest, so these two values alone set q.
  t.LockMap[12] = 2.0f;  // q = 10 / 2 = 5
  t.PeakSmooth = 2.0f;  // between the update thresholds: map unchanged
  t.AzFloorPeakIdx = 0;
  // 38 calls must leave the lock off and the next one must switch it on, which pins the count
  // exactly.
  for (int i = 1; i <= 38; ++i) {
    b.p.SingleBeamRegionLock(-1, 9, 5, 19);
    EXPECT_EQ(0, t.RegionLockOn) << i;
  }
  b.p.SingleBeamRegionLock(-1, 9, 5, 19);
  EXPECT_EQ(1, t.RegionLockOn);
  EXPECT_EQ(4, t.LockAz);
  // q falls to 10 / 9, about 1.1. Losing the lock takes a single call, unlike gaining it.
  t.LockMap[12] = 9.0f;  // q <= 2.2: off and unconfirmed at once
  b.p.SingleBeamRegionLock(-1, 9, 5, 19);
  EXPECT_EQ(0, t.RegionLockOn);
  EXPECT_EQ(0, t.LockConfirmed);
  // Never on the full circle.
  Bench c(2, 1, 4);
  for (int a = 0; a < 36; ++a) c.s.LockMap[a] = 1.0f;
  c.s.LockMap[4] = 10.0f;
  c.s.LockMap[20] = 2.0f;
  c.s.PeakSmooth = 2.0f;
  // With q again at 5 and more calls than the 39 needed on a line, the lock is confirmed but never
  // switched on.
  for (int i = 0; i < 50; ++i) c.p.SingleBeamRegionLock(-1, 18, 5, 36);
  EXPECT_EQ(1, c.s.LockConfirmed);
  EXPECT_EQ(0, c.s.RegionLockOn);
}

// The steps on b build on one another: the search has to adopt slot 0 before the follow can be
// tested, and the follow has to be running before a rival can end it.
TEST(TrackerTwoMic, SearchAdoptsThenFollows) {
  Bench b(0, 0, 2);
  RTSourceTrackerState& t = b.s;
  t.BeamAz[0] = t.BeamAzRef[0] = 9.0f;
  OpenSlot(t, 0, 9.0f, 50.0f);
  // Gate: feature over floor by 27.8, high band over floor by 13, peak.
  t.AzFeature[9] = 40.0f;
  t.AzPowerHigh[9] = 20.0f;
  t.PeakSmooth = 5.0f;
  // The argument is the peak bin. 10 lies inside the accepted band; the second bench has the same
  // levels and fails only because it passes 70.
  b.p.SingleBeamUpdt2ch(10);
  EXPECT_EQ(1, t.FollowOn);
  EXPECT_EQ(0, t.FollowSlot);
  // Peak bin outside the band refuses.
  Bench c(0, 0, 2);
  OpenSlot(c.s, 0, 9.0f, 50.0f);
  c.s.AzFeature[9] = 40.0f;
  c.s.AzPowerHigh[9] = 20.0f;
  c.s.PeakSmooth = 5.0f;
  c.p.SingleBeamUpdt2ch(70);
  EXPECT_EQ(0, c.s.FollowOn);
  // Follow: the beam moves toward the slot; a move of exactly the match
  // distance lands on the slot with state 2.
  t.SlotAz[0] = 12.0f;
  b.p.SingleBeamUpdt2ch(10);
  // From 9 to 12 is a move of three points, the match distance itself, so the beam lands on the
  // slot instead of stopping on the way.
  EXPECT_EQ(12.0f, t.BeamAz[0]);
  EXPECT_EQ(2, t.BeamState[0]);
  EXPECT_EQ(60, t.HoldCount);
  // A much stronger rival ends the follow.
  OpenSlot(t, 1, 2.0f, 50.0f * 6.0f + 1.0f);
  // The rival's strength of 301 is just over six times the 50 of the followed slot. The call ends
  // the follow but does not yet move to the rival.
  b.p.SingleBeamUpdt2ch(10);
  EXPECT_EQ(0, t.FollowOn);
  EXPECT_EQ(0, t.BeamState[0]);
}

TEST(TrackerMultiBeam, SectorsHistoryAndReadOuts) {
  Bench b(3, 1, 4, 3);
  RTSourceTrackerState& t = b.s;
  ASSERT_EQ(1, b.ok);
  // Beams at 0, 12, 24; sector edges 6, 18, 30 (widened by 1).
  EXPECT_EQ(6.0f, t.RegionEdge[0]);
  // Beam 0's sector runs from this last edge over the end of the grid to edge 6, so a slot at
  // point 34 belongs to it.
  EXPECT_EQ(30.0f, t.RegionEdge[2]);
  OpenSlot(t, 0, 14.0f, 50.0f);
  OpenSlot(t, 1, 34.0f, 50.0f);  // beam 0's sector wraps
  b.p.MultiBeamUpdt(36);
  // The condition yields 0 when beam 0 has moved to 34 and 1 otherwise, so this is an equality
  // check on the beam's position.
  EXPECT_EQ(0.0f + 0.0f, t.BeamAz[0] == 34.0f ? 0.0f : 1.0f);
  EXPECT_EQ(14.0f, t.BeamAz[1]);
  // No slot lies in this beam's sector, so it keeps its place.
  EXPECT_EQ(24.0f, t.BeamAz[2]);
  EXPECT_EQ(2, t.BeamState[0]);
  // A beam resting on the floor peak, away from the other peaks, loses trust.
  t.AzFloorPeakIdx = 24;
  // Both other peaks are put at 14, ten points from beam 2 at 24, so that only the floor peak
  // supports that beam.
  t.AzPeakIdx = 14;
  t.AzHighPeakIdx = 14;
  b.p.MultiBeamUpdt(36);
  EXPECT_EQ(0.0f, t.BeamTrust[2]);
  t.AzFloorPeakIdx = 5;
  // With the floor peak moved away trust is regained gradually: one call lifts it from 0 to
  // FloorResetRatio2ch, not straight back to 1.
  b.p.MultiBeamUpdt(36);
  EXPECT_FLOAT_EQ(t.Para.FloorResetRatio2ch, t.BeamTrust[2]);
  EXPECT_EQ(0.0f, t.BeamMeasure[2]);  // no feature excess
  // A beam 9 points from the power peak gets half of it as credit target.
  Bench c(3, 1, 4, 2);
  c.s.BeamAz[0] = 0.0f;
  c.s.BeamAz[1] = 9.0f;
  // Clears the flat level of 1, so that the 8 at point 0 is the only power on the grid. Half of it
  // is 4, and one update gives beam 1 a credit of FloorResetHold2ch times 4.
  for (int a = 0; a < 36; ++a) c.s.AzPower[a] = 0.0f;
  c.s.AzPower[0] = 8.0f;
  c.p.MultiBeamUpdt(36);
  EXPECT_FLOAT_EQ(c.s.Para.FloorResetHold2ch * 4.0f, c.s.BeamPeakCredit[1]);
}

// No slot is opened, so the beams can move only because they stand too close together.
TEST(TrackerMultiBeam, NearestSlotModeSeparatesBeams) {
  Bench b(5, 0, 4, 2);
  RTSourceTrackerState& t = b.s;
  int on = 1;
  b.t->SetValue(3, &on);
  t.BeamAz[0] = 6.0f;
  t.BeamAz[1] = 7.0f;  // too close together
  // The history gives each beam a place to return to. Only beam 1 uses its entry, 15, because it
  // has the smaller idle count; beam 0 stays at 6 and ignores its 2.
  t.BeamHist[0][0] = 2.0f;
  t.BeamHist[1][0] = 15.0f;
  t.IdleBlocks[0] = 5;
  t.IdleBlocks[1] = 0;  // beam 1 has just moved: it goes back
  b.p.MultiBeamUpdt(19);
  EXPECT_EQ(6.0f, t.BeamAz[0]);
  EXPECT_EQ(15.0f, t.BeamAz[1]);
  // Both counters go up by one, also for the beam that was just sent back.
  EXPECT_EQ(6, t.IdleBlocks[0]);
  EXPECT_EQ(1, t.IdleBlocks[1]);
}
