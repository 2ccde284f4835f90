/*
 * Tests a far-end and double-talk detector at three depths: the per-block state decision, the
 * helper formulas, and the whole detector fed with spectra. The table tests hand FestdDecide
 * ready-made inputs, while the fixture tests run Process and read the outcome through accessors or
 * the saved state. Expected values are worked out by hand or by repeating the formulas in double
 * precision. Fixture detectors take their buffers from one scratch block, so they must not outlive
 * the fixture, and two of them must not process side by side.
 */
#include "FarEndSTDet_v6.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "Vad_NearEndLowFreq_v1.h"
#include "VoiceActDet_v6.h"
#include "par_setter.h"
#include "testkit.h"

namespace {

// Half of the 512-point transform plus one: 512 / 2 + 1 = 257 bins, from 0 Hz to half the sample
// rate.
constexpr int kBins = 257;

// The digit that opens a rule text is the state the machine starts in. Both machine records are
// complete, so a row also pins the fields its rule must leave alone.
struct Row {
  const char* rule;
  FestdMachine before;
  FestdInputs in;
  FestdMachine after;
};

// fe, ne, L, R, rho, prevRho, prevR, D
FestdInputs In(int fe, int ne, int L, float R, float D = 0.5f, float rho = 0.5f, float prevRho = 0.5f,
               float prevR = 5.0f) {
  // D is the fifth argument but the last field. In(1, 1, 4, 2.4f, 1.0f, 0.5f, 0.6f, 3.0f)
  // therefore means D = 1.0, rho = 0.5, prevRho = 0.6 and prevR = 3.0.
  return {fe, ne, L, R, rho, prevRho, prevR, D};
}

// A pending value of -1 means that no change is waiting; 0 cannot serve for that, because a
// hangover can lead to state 0.
const FestdMachine kIdle0 = {0, -1, 0, 0};

// A change with hangover must last: the first block sets pending and leaves the counter at 3,
// later blocks count down, and a block that finds 0 switches the state, resets pending to -1 and
// reloads the counter to 4. C4 is separate. A block spent in state 2 or 3 lifts it to at least 15,
// and state 4 uses it up one by one while R lies between two limits, moving to state 1 when it
// reaches 0.
TEST(FestdDecideTest, OneRowPerRule) {
  // Neighbouring rows bracket a limit: in state 2 with both flags set, R = 2.7 stays and R = 2.8
  // moves to 4, so the comparison is strict. In state 1 the row with three votes is followed by
  // rows that spoil a single condition (rho above prevRho, prevR below R, D = 1.1, R = 2.5), and
  // these must stay in state 1. The numbers fit the default record, so changing a threshold there
  // can break rows here.
  const Row rows[] = {
      {"0: near end alone starts a hangover toward 3", kIdle0, In(0, 1, 2, 0), {0, 3, 3, 0}},
      {"0: hangover toward 3 completes", {0, 3, 0, 0}, In(0, 1, 2, 0), {3, -1, 4, 0}},
      {"0: hangover counts down", {0, 3, 2, 0}, In(0, 1, 2, 0), {0, 3, 1, 0}},
      {"0: silence stays and clears the pending state", {0, 3, 2, 0}, In(0, 0, 2, 0), {0, -1, 2, 0}},
      {"0: far end, L >= 0, R > T0[10]", kIdle0, In(1, 0, 0, 0.7f), {1, -1, 0, 0}},
      {"0: far end, L >= 0, R not above T0[10]", kIdle0, In(1, 0, 0, 0.6f), {0, -1, 0, 0}},
      {"0: far end, L = -1, R not above T0[11]", kIdle0, In(1, 0, -1, 3.9f), {0, -1, 0, 0}},
      {"0: far end, L = -1, R > T0[11]", kIdle0, In(1, 0, -1, 4.1f), {1, -1, 0, 0}},
      {"0: both, L = 4, two votes", kIdle0, In(1, 1, 4, 0.7f), {1, -1, 0, 0}},
      {"0: both, L = 4, no vote plus D", kIdle0, In(1, 1, 4, 0.5f, 0.9f), {0, -1, 0, 0}},
      {"0: both, L = 3, one vote plus D", kIdle0, In(1, 1, 3, 1.0f, 0.9f), {1, -1, 0, 0}},
      {"0: both, L = 3, one vote", kIdle0, In(1, 1, 3, 1.0f, 0.5f), {0, -1, 0, 0}},
      {"0: both, L = 2, two votes", kIdle0, In(1, 1, 2, 1.9f), {1, -1, 0, 0}},
      {"0: both, L = 1, one vote plus D", kIdle0, In(1, 1, 1, 2.0f, 0.9f), {1, -1, 0, 0}},
      {"0: both, L = 0, two votes", kIdle0, In(1, 1, 0, 3.1f), {1, -1, 0, 0}},
      {"0: both, L = 0, one vote", kIdle0, In(1, 1, 0, 2.5f), {0, -1, 0, 0}},
      {"0: both, L = -1, only D votes", kIdle0, In(1, 1, -1, 10.0f, 0.9f), {0, -1, 0, 0}},
      {"1: near end at once", {1, -1, 0, 0}, In(0, 1, 3, 1.8f, 0.6f), {3, -1, 0, 0}},
      {"1: near end, R too high", {1, -1, 0, 0}, In(0, 1, 3, 1.9f, 0.6f), {1, -1, 0, 0}},
      {"1: near end, L too high", {1, -1, 0, 0}, In(0, 1, 4, 1.0f, 0.6f), {1, -1, 0, 0}},
      {"1: near end, D too high", {1, -1, 0, 0}, In(0, 1, 3, 1.0f, 0.65f), {1, -1, 0, 0}},
      {"1: silence, low R and L: hangover toward 0", {1, -1, 0, 0}, In(0, 0, 1, 0.6f), {1, 0, 3, 0}},
      {"1: silence, R too high: pending cleared", {1, 0, 2, 0}, In(0, 0, 1, 0.7f), {1, -1, 2, 0}},
      {"1: silence, L too high", {1, -1, 0, 0}, In(0, 0, 2, 0.0f), {1, -1, 0, 0}},
      {"1: far end alone stays", {1, -1, 0, 0}, In(1, 0, -1, -4.0f), {1, -1, 0, 0}},
      {"1: both, three votes", {1, -1, 0, 0}, In(1, 1, 4, 2.4f, 1.0f, 0.5f, 0.6f, 3.0f), {2, -1, 0, 0}},
      {"1: both, rising coherence takes a vote", {1, -1, 0, 0}, In(1, 1, 4, 2.4f, 1.0f, 0.7f, 0.6f, 3.0f),
       {1, -1, 0, 0}},
      {"1: both, rising score takes a vote", {1, -1, 0, 0}, In(1, 1, 4, 2.4f, 1.0f, 0.5f, 0.6f, 2.0f),
       {1, -1, 0, 0}},
      {"1: both, D above T1[6]", {1, -1, 0, 0}, In(1, 1, 4, 2.4f, 1.1f, 0.5f, 0.6f, 3.0f), {1, -1, 0, 0}},
      {"1: both, R above T1[i(L)]", {1, -1, 0, 0}, In(1, 1, 4, 2.5f, 0.5f, 0.5f, 0.6f, 3.0f), {1, -1, 0, 0}},
      {"1: both, L = -1 uses T1[5]", {1, -1, 0, 0}, In(1, 1, -1, 4.0f, 0.5f, 0.5f, 0.6f, 5.0f), {2, -1, 0, 0}},
      {"2: near end, L <= 1: hangover toward 3", {2, -1, 0, 0}, In(0, 1, 1, 0), {2, 3, 3, 15}},
      {"2: near end, L = 2", {2, -1, 0, 0}, In(0, 1, 2, 0), {2, -1, 0, 15}},
      {"2: silence, L <= 1: hangover toward 0", {2, -1, 0, 0}, In(0, 0, 1, 0), {2, 0, 3, 15}},
      {"2: far end, R >= T2[6]", {2, -1, 0, 0}, In(1, 0, 4, 2.0f), {4, -1, 0, 15}},
      {"2: far end, R below T2[6]", {2, -1, 0, 0}, In(1, 0, 4, 1.9f), {2, -1, 0, 15}},
      {"2: both, R > T2[i(L)]", {2, -1, 0, 0}, In(1, 1, 4, 2.8f), {4, -1, 0, 15}},
      {"2: both, R = T2[i(L)]", {2, -1, 0, 0}, In(1, 1, 4, 2.7f), {2, -1, 0, 15}},
      {"2: C4 keeps a larger count", {2, -1, 0, 20}, In(1, 1, 4, 2.7f), {2, -1, 0, 20}},
      {"3: silence: hangover toward 0", {3, -1, 0, 0}, In(0, 0, 4, 0), {3, 0, 3, 15}},
      {"3: near end stays", {3, 0, 2, 0}, In(0, 1, 4, 0), {3, -1, 2, 15}},
      {"3: far end: hangover toward 1", {3, -1, 0, 0}, In(1, 0, 4, 0), {3, 1, 3, 15}},
      {"3: hangover toward 1 completes and clears C4", {3, 1, 0, 15}, In(1, 0, 4, 0), {1, -1, 4, 0}},
      {"3: both, R > T3[i(L)]", {3, -1, 0, 0}, In(1, 1, 3, 2.8f), {4, -1, 0, 15}},
      {"3: both, R = T3[i(L)]", {3, -1, 0, 0}, In(1, 1, 3, 2.7f), {3, -1, 0, 15}},
      {"4: near end, R <= 0, L <= 1: hangover toward 3", {4, -1, 0, 15}, In(0, 1, 1, 0.0f), {4, 3, 3, 15}},
      {"4: near end, R > 0", {4, -1, 0, 15}, In(0, 1, 1, 0.1f), {4, -1, 0, 15}},
      {"4: silence: hangover toward 0", {4, -1, 0, 15}, In(0, 0, 0, -1.0f), {4, 0, 3, 15}},
      {"4: silence: hangover toward 0 completes", {4, 0, 0, 15}, In(0, 0, 0, -1.0f), {0, -1, 4, 0}},
      {"4: far end, R above hi", {4, -1, 0, 15}, In(1, 0, 4, 3.7f), {1, -1, 0, 0}},
      {"4: far end, R between: C4 counts down", {4, -1, 0, 15}, In(1, 1, 4, 3.0f), {4, -1, 0, 14}},
      {"4: far end, R between: C4 reaches 0", {4, -1, 0, 1}, In(1, 0, 4, 3.0f), {1, -1, 0, 0}},
      {"4: far end, R at or below lo", {4, -1, 0, 5}, In(1, 0, 4, 2.4f), {2, -1, 0, 5}},
      {"4: far end, R below lo with C4 at 0", {4, -1, 0, 0}, In(1, 0, 4, 2.0f), {1, -1, 0, 0}},
      {"4: far end, L = 0 uses T4[8], T4[9]", {4, -1, 0, 15}, In(1, 0, 0, 3.7f), {4, -1, 0, 14}},
      {"4: far end, L = -1 uses T4[11], T4[12]", {4, -1, 0, 15}, In(1, 0, -1, 4.0f), {2, -1, 0, 15}},
  };
  const FarEndSTDet_v6_Par& p = DefaultLiteAecPar.Festd;
  for (const Row& r : rows) {
    // FestdDecide updates the machine in place, so the row is copied first; no row depends on the
    // one before it.
    FestdMachine m = r.before;
    FestdDecide(&m, r.in, p);
    EXPECT_EQ(m.S, r.after.S) << r.rule;
    EXPECT_EQ(m.pending, r.after.pending) << r.rule;
    EXPECT_EQ(m.counter, r.after.counter) << r.rule;
    EXPECT_EQ(m.C4, r.after.C4) << r.rule;
  }
}

// Silence with R = 0.5 and L = 1 asks state 1 to move to 0. Four such blocks take the counter
// through 3, 2, 1 and 0 without a switch.
TEST(FestdDecideTest, HangoverSwitchesOnTheFifthConsecutiveBlock) {
  const FarEndSTDet_v6_Par& p = DefaultLiteAecPar.Festd;
  FestdMachine m = {1, -1, 0, 0};
  for (int b = 1; b <= 4; ++b) {
    FestdDecide(&m, In(0, 0, 1, 0.5f), p);
    ASSERT_EQ(m.S, 1) << b;
  }
  // An interruption restarts the count.
  FestdDecide(&m, In(0, 0, 2, 0.5f), p);
  // The interrupting block has L = 2, which clears pending but leaves the counter at 0. The next
  // request must therefore reload the counter; if it went on from 0, the state would switch at
  // once and the first assertion here would fail.
  for (int b = 1; b <= 4; ++b) {
    FestdDecide(&m, In(0, 0, 1, 0.5f), p);
    ASSERT_EQ(m.S, 1) << b;
  }
  // The fifth block in a row finds the counter at 0 and completes the change.
  FestdDecide(&m, In(0, 0, 1, 0.5f), p);
  EXPECT_EQ(m.S, 0);
  EXPECT_EQ(m.pending, -1);
}

// The hangover length has to come from the record and not from a constant that happens to match
// the default.
TEST(FestdDecideTest, HangoverLengthFollowsTheRecord) {
  for (int h : {1, 2, 7}) {
    FarEndSTDet_v6_Par p = DefaultLiteAecPar.Festd;
    p.Hangover = h;
    FestdMachine m = kIdle0;
    int blocks = 0;
    // The limit of 50 ends the loop if the state never switches, so the test fails instead of
    // hanging.
    while (m.S == 0 && blocks < 50) {
      FestdDecide(&m, In(0, 1, 2, 0.0f), p);
      ++blocks;
    }
    // The block that switches comes on top of the counted ones. With h = 2 the counter goes 1, 0,
    // and the third block switches.
    EXPECT_EQ(blocks, h + 1) << h;
    EXPECT_EQ(m.S, 3);
  }
}

TEST(FestdHelpersTest, LevelScorePeak) {
  const float th[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  struct {
    float rho;
    int L;
  } levels[] = {{0.05f, -1}, {0.1f, 0}, {0.25f, 1}, {0.3f, 2}, {0.45f, 3}, {0.5f, 4}, {0.9f, 4}};
  // The level is the index of the highest threshold that rho reaches, or -1 below the first.
  // Equality counts as reached: 0.3 gives 2, while 0.25 gives 1.
  for (auto& l : levels) EXPECT_EQ(FestdCoherenceLevel(l.rho, th), l.L) << l.rho;
  // The score is four times the first argument over the second. Once the third argument reaches
  // 100, a divisor below 15 is raised to 15, so 10 over 10 gives 2.67 instead of 4, while 10 over
  // 20 still gives 2. A zero divisor gives -4 and is not raised.
  EXPECT_EQ(FestdScore(10.0f, 10.0f, 100), 4.0f * 10.0f / 15.0f);
  EXPECT_EQ(FestdScore(10.0f, 10.0f, 99), 4.0f);
  EXPECT_EQ(FestdScore(10.0f, 20.0f, 100), 2.0f);
  EXPECT_EQ(FestdScore(10.0f, 0.0f, 100), -4.0f);
  // The peak jumps up to a larger value at once and otherwise sinks in small steps: 0.03 when the
  // third argument is 0.9 and the fourth is 1, and 0.01 in the other cases here. It stops at the
  // current value (4.995 instead of 4.99) and at 0.
  EXPECT_EQ(FestdTrackPeak(5.0f, 6.0f, 0.0f, 0), 6.0f);
  EXPECT_EQ(FestdTrackPeak(5.0f, 5.0f, 0.0f, 0), 5.0f);
  EXPECT_EQ(FestdTrackPeak(5.0f, 1.0f, 0.9f, 1), 5.0f - 0.03f);
  EXPECT_EQ(FestdTrackPeak(5.0f, 1.0f, 0.9f, 2), 5.0f - 0.01f);
  EXPECT_EQ(FestdTrackPeak(5.0f, 1.0f, 0.5f, 0), 5.0f - 0.01f);
  EXPECT_EQ(FestdTrackPeak(5.0f, 4.995f, 0.5f, 0), 4.995f);
  EXPECT_EQ(FestdTrackPeak(0.005f, -3.0f, 0.5f, 0), 0.0f);
}

// The top threshold adapts and the lower ones hang below it as a chain of factors of 0.9. The
// expected products are grouped as (0.9 * (0.9 * th[3])) because exact float equality depends on
// the order of rounding.
TEST(FestdHelpersTest, ThresholdsFollowFarEndCoherence) {
  float th[5] = {0.0f, 0.36449996f, 0.40499997f, 0.45f, 0.5f};
  int32_t raises = 0;
  FestdUpdateThresholds(th, &raises, 0.8f, 1, 0.5f);
  EXPECT_EQ(th[4], 0.5f * 1.01f);
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(th[3], 0.9f * th[4]);
  EXPECT_EQ(th[1], 0.9f * (0.9f * th[3]));
  // From 0.5, steps of 1 percent reach the cap 0.8 - 0.06 = 0.74 on the 40th raise, since ln(0.74
  // / 0.5) / ln(1.01) is about 39.4. The remaining calls must not count as raises.
  for (int i = 0; i < 100; ++i) FestdUpdateThresholds(th, &raises, 0.8f, 1, 0.5f);
  EXPECT_EQ(raises, 40);             // raised only while below rho - 0.06
  EXPECT_NEAR(th[4], 0.74f, 1e-6f);  // capped there
  raises = 60;
  float th4 = th[4] = 0.6f;
  FestdUpdateThresholds(th, &raises, 0.9f, 1, 0.5f);
  EXPECT_EQ(th[4], th4 + 0.001f);  // slow raise after 60
  th[4] = 0.5f;
  FestdUpdateThresholds(th, &raises, 0.45f, 1, 0.5f);
  // With rho below the threshold it sinks very slowly, here from 0.5 to 0.49995.
  EXPECT_EQ(th[4], 0.5f - 1e-4f * 0.5f);
  // No far end: the lowest threshold follows low coherence.
  float th0[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
  FestdUpdateThresholds(th0, &raises, 0.2f, 0, 0.25f);
  // The rise is weighted by one minus the last argument: 0.75 * 0.001 = 0.00075. The fall tested
  // below is a plain 0.001.
  EXPECT_EQ(th0[0], 0.0f + (1.0f - 0.25f) * 0.001f);
  th0[0] = 0.3f;
  FestdUpdateThresholds(th0, &raises, 0.1f, 0, 0.25f);
  EXPECT_EQ(th0[0], 0.3f - 0.001f);
}

class FestdTest : public ::testing::Test {
 protected:
  // Returns a detector that the caller must delete. Its buffers start at the beginning of scratch
  // on every call, so a second detector overlays the buffers of the first. The factory moves
  // cursor and left as it takes space, and carved records how much went.
  FarEndSTDet_v6* Make(unsigned fs = 16000) {
    void* cursor = scratch.data();
    int left = static_cast<int>(scratch.size());
    FarEndSTDet_v6* f = CreateFarEndSTDet_v6(256, 512, 8, fs, cursor, left);
    carved = static_cast<int>(scratch.size()) - left;
    return f;
  }
  std::vector<unsigned char> scratch = std::vector<unsigned char>(16384);
  int carved = 0;
};

TEST_F(FestdTest, SetUpBandsAndScratch) {
  FarEndSTDet_v6* f = Make();
  ASSERT_NE(f, nullptr);
  // Rows are rounded up to 16 bytes: 257 floats are 1028 bytes and take 1040, 512 floats take
  // 2048, and 257 complex values are 2056 bytes and take 2064.
  EXPECT_EQ(carved, 2 * 1040 + 2 * 2048 + 2064);
  const FestdBands& b = f->Bands();
  // A bin is 16000 / 512 = 31.25 Hz wide, so 4000 Hz is bin 128, 4032 Hz is bin 129 and 8000 Hz is
  // bin 256. The two coherence bands together cover all 257 bins.
  EXPECT_EQ(b.e1s, 0);
  EXPECT_EQ(b.e1e, 128);
  EXPECT_EQ(b.e2s, 129);
  EXPECT_EQ(b.e2e, 256);
  EXPECT_EQ(b.c1s, 0);
  EXPECT_EQ(b.nA, 129);
  EXPECT_EQ(b.c2s, 129);
  EXPECT_EQ(b.nB, 128);
  // Three spectra of 257 floats make 257 * 12 bytes. The other 36 hold three leading integers,
  // four band and total levels and two more words.
  EXPECT_EQ(f->QueryParameterSize(), kBins * 12 + 36);
  EXPECT_EQ(f->Machine().S, 0);
  EXPECT_EQ(f->Thresholds()[1], 0.36449996f);
  delete f;
  f = Make(8000);
  ASSERT_NE(f, nullptr);
  // 0 ... 2000 Hz and 2032 ... 4000 Hz in bins of 15.625 Hz.
  EXPECT_EQ(f->Bands().e1e, 128);
  EXPECT_EQ(f->Bands().e2s, 130);
  EXPECT_EQ(f->Bands().e2e, 256);
  EXPECT_EQ(f->Bands().nA, 129);
  EXPECT_EQ(f->Bands().c2s, 130);
  delete f;
}

TEST_F(FestdTest, BandEdgesAndWindowsAreCheckedAndWrittenBack) {
  FarEndSTDet_v6* f = Make();
  ASSERT_NE(f, nullptr);
  // The first eight columns go into the record; the rest are the resulting bins and the values
  // written back. Edges are cut down to whole bins: 7990 Hz is 255.68, so the first coherence band
  // ends at bin 255 and has 256 bins. Edges outside the spectrum are clamped, a second band with
  // no room left becomes empty, block counts stay within 0 and 25, and the smoothing factor within
  // 0 and 1, with NaN becoming 0.
  struct {
    int e1end, e2start, e2end, c1end, c2end, shortBlocks, longBlocks;
    float smooth;
    int e1e, e2s, e2n, nA, nB, backShort, backLong;
    float backSmooth;
  } rows[] = {
      {4000, 4032, 8000, 4000, 8000, 40, 25, 0.86f, 128, 129, 128, 129, 128, 25, 25, 0.86f},
      {8000, 4032, 8000, 8000, 8000, 5, -3, 1.5f, 256, 256, 0, 257, 0, 5, 0, 1.0f},
      {20000, 9000, 9000, 7990, 16000, 0, 1, NAN, 256, 256, 0, 256, 1, 0, 1, 0.0f},
      {-50, -50, -50, -50, -50, 26, 26, -1.0f, 0, 1, 1, 1, 1, 25, 25, 0.0f},
  };
  for (auto& r : rows) {
    FarEndSTDet_v6_Par p = DefaultLiteAecPar.Festd;
    p.ErlBand1EndHz = r.e1end;
    p.ErlBand2StartHz = r.e2start;
    p.ErlBand2EndHz = r.e2end;
    p.CohBand1EndHz = r.c1end;
    p.CohBand2EndHz = r.c2end;
    p.ShortCohBlocks = r.shortBlocks;
    p.LongCohBlocks = r.longBlocks;
    p.BandSmooth = r.smooth;
    // The detector is handed the record at a shifted address and corrects it in place; the checks
    // below read those corrections from p.
    enhancetest::SetAtOffset(&p, 2, [&](FarEndSTDet_v6_Par* at) { f->SetFestdPar(at); });
    SCOPED_TRACE(r.e1end);
    const FestdBands& b = f->Bands();
    EXPECT_EQ(b.e1e, r.e1e);
    EXPECT_EQ(b.e2s, r.e2s);
    EXPECT_EQ(b.e2n, r.e2n);
    EXPECT_EQ(b.nA, r.nA);
    EXPECT_EQ(b.nB, r.nB);
    // Process walks the spectra with these start bins and counts, so a sum above 257 would run
    // past the end of a row.
    EXPECT_LE(b.nA + b.nB, kBins);
    EXPECT_LE(b.e2s + b.e2n, kBins);
    EXPECT_EQ(p.ShortCohBlocks, r.backShort);
    EXPECT_EQ(p.LongCohBlocks, r.backLong);
    EXPECT_EQ(p.BandSmooth, r.backSmooth);
    EXPECT_EQ(p.ErlBand1EndHz, r.e1end);  // band edges are not written back
    // A block with these bands stays inside the spectra.
    std::vector<Ipp32fc> X(kBins, {0.1f, 0.0f}), D(kBins, {0.2f, 0.1f}), Y(kBins, {0.1f, 0.1f});
    Ipp32fc* xp[1] = {X.data()};
    LtPows pows{};
    LtSysPara para{};
    f->Process(xp, D.data(), Y.data(), D.data(), &pows, &para);
    // These spectra are flat, so their magnitudes have zero variance and the plain correlation
    // quotient would be 0 / 0. The empty second band of the second row is a further way to get
    // NaN.
    EXPECT_FALSE(std::isnan(f->Coherence()));
  }
  delete f;
}

// Absolute correlation coefficient of the bin magnitudes, with one mean taken over all bins. It
// matches the detector only while its two coherence bands cover the whole spectrum, as the
// defaults do. A flat spectrum would divide by zero, so callers pass random ones.
double RefCoherence(const std::vector<Ipp32fc>& D, const std::vector<Ipp32fc>& Y) {
  std::vector<double> d(kBins), y(kBins);
  double md = 0, my = 0;
  for (int k = 0; k < kBins; ++k) {
    d[k] = std::hypot(static_cast<double>(D[k].re), D[k].im);
    y[k] = std::hypot(static_cast<double>(Y[k].re), Y[k].im);
    md += d[k];
    my += y[k];
  }
  md /= kBins;
  my /= kBins;
  double c = 0, vd = 0, vy = 0;
  for (int k = 0; k < kBins; ++k) {
    c += (d[k] - md) * (y[k] - my);
    vd += (d[k] - md) * (d[k] - md);
    vy += (y[k] - my) * (y[k] - my);
  }
  return std::fabs(c) / std::sqrt(vd * vy);
}

std::vector<Ipp32fc> RandomSpec(uint32_t seed) {
  std::vector<float> v = testkit::RandomFloats(2 * kBins, seed);
  std::vector<Ipp32fc> s(kBins);
  for (int k = 0; k < kBins; ++k) s[k] = {v[2 * k], v[2 * k + 1]};
  return s;
}

TEST_F(FestdTest, ShortAndLongCoherenceAgainstDouble) {
  FarEndSTDet_v6* f = Make();
  ASSERT_NE(f, nullptr);
  std::vector<Ipp32fc> X(kBins, {0.0f, 0.0f});
  Ipp32fc* xp[1] = {X.data()};
  LtPows pows{};
  LtSysPara para{};
  std::vector<Ipp32fc> D = RandomSpec(1), Y = RandomSpec(2);
  // Adding D to Y makes the two partly alike, which puts the reference clearly between the
  // extremes of 0 and 1.
  for (int k = 0; k < kBins; ++k) Y[k] = {Y[k].re + D[k].re, Y[k].im + D[k].im};
  f->Process(xp, D.data(), Y.data(), D.data(), &pows, &para);
  double ref = RefCoherence(D, Y);
  EXPECT_NEAR(f->ShortCoherence(), ref, 1e-4);
  EXPECT_NEAR(f->LongCoherence(), ref, 1e-4);  // one block of history so far
  // A second, unrelated block: the long window pools both blocks (same
  // state class), the short one sees only the newest.
  std::vector<Ipp32fc> D2 = RandomSpec(3), Y2 = RandomSpec(4);
  f->Process(xp, D2.data(), Y2.data(), D2.data(), &pows, &para);
  EXPECT_NEAR(f->ShortCoherence(), RefCoherence(D2, Y2), 1e-4);
  // Kept for comparison: the same spectra must later give exactly the same short coherence with
  // ShortCohBlocks set to 1, because a nonzero count does not change which block is measured.
  float shortWith5 = f->ShortCoherence();
  EXPECT_GE(f->Coherence(), f->LongCoherence());  // state 0 takes the larger
  // LongCohBlocks 1: the long coherence is the newest block's.
  FarEndSTDet_v6_Par p = DefaultLiteAecPar.Festd;
  p.LongCohBlocks = 1;
  p.ShortCohBlocks = 1;
  f->SetFestdPar(&p);
  f->Process(xp, D2.data(), Y2.data(), D2.data(), &pows, &para);
  EXPECT_NEAR(f->LongCoherence(), RefCoherence(D2, Y2), 1e-4);
  EXPECT_EQ(f->ShortCoherence(), shortWith5);
  // ShortCohBlocks 0 switches the short coherence off.
  p.ShortCohBlocks = 0;
  f->SetFestdPar(&p);
  f->Process(xp, D.data(), Y.data(), D.data(), &pows, &para);
  EXPECT_EQ(f->ShortCoherence(), 0.0f);
  // With the short value at 0, the larger of the two is the long one.
  EXPECT_EQ(f->Coherence(), f->LongCoherence());
  delete f;
}

// The smoothed spectra, the band and total levels and the enhancement,
// against the recursions in double (bands chosen so that the band sums and
// the totals differ).
TEST_F(FestdTest, LevelsAndEnhancementAgainstDouble) {
  FarEndSTDet_v6* f = Make();
  ASSERT_NE(f, nullptr);
  FarEndSTDet_v6_Par p = DefaultLiteAecPar.Festd;
  p.ErlBand1EndHz = 1000;    // bins 0 ... 32
  p.ErlBand2StartHz = 4032;  // bins 129 ... 192
  p.ErlBand2EndHz = 6000;
  f->SetFestdPar(&p);
  // Both factors weight the old value: new = fresh + factor * (old - fresh). The references start
  // at zero, so with a factor of 0.86 the first block enters with a share of 0.14.
  const double ls = p.SpecSmooth, lb = p.BandSmooth;
  std::vector<double> syy(kBins, 0.0), sdd(kBins, 0.0), see(kBins, 0.0);
  double band[4] = {0, 0, 0, 0};  // bandDD, bandEE, allEE, allDD
  std::vector<Ipp32fc> X(kBins, {0.0f, 0.0f});
  Ipp32fc* xp[1] = {X.data()};
  LtPows pows{};
  LtSysPara para{};
  // Zero or tiny powers end at -160 dB, which keeps log10(0) out of the differences below.
  auto db = [](double x) { return x > 0 && 10.0 * std::log10(x) > -160.0 ? 10.0 * std::log10(x) : -160.0; };
  for (int blk = 0; blk < 4; ++blk) {
    std::vector<Ipp32fc> D = RandomSpec(60u + 3u * blk), Y = RandomSpec(61u + 3u * blk),
                         E = RandomSpec(62u + 3u * blk);
    // Scaling the error by 0.3 lowers its power by about 10.5 dB, so the enhancement has a clear
    // positive value to match.
    for (auto& e : E) e = {0.3f * e.re, 0.3f * e.im};
    f->Process(xp, D.data(), Y.data(), E.data(), &pows, &para);
    double sEb = 0, sEa = 0, sDb = 0, sDa = 0;
    for (int k = 0; k < kBins; ++k) {
      const double pe = std::norm(std::complex<double>(E[k].re, E[k].im));
      const double py = std::norm(std::complex<double>(Y[k].re, Y[k].im));
      const double pd = std::norm(std::complex<double>(D[k].re, D[k].im));
      see[k] = pe + ls * (see[k] - pe);
      syy[k] = py + ls * (syy[k] - py);
      sdd[k] = pd + ls * (sdd[k] - pd);
      // These bin limits repeat the band edges set in the record above and must change with them.
      const bool inBand = k <= 32 || (k >= 129 && k <= 192);
      sEa += pe;
      sDa += pd;
      if (inBand) {
        sEb += pe;
        sDb += pd;
      }
    }
    const double fresh[4] = {sDb, sEb, sEa, sDa};
    for (int i = 0; i < 4; ++i) band[i] = fresh[i] + lb * (band[i] - fresh[i]);
    std::vector<unsigned char> st(f->QueryParameterSize());
    f->GetParameters(st.data());
    // Skips the three integers. After that w holds the spectra of Y, D and E, 257 floats each, and
    // the four levels from index 771 in the order of band.
    std::vector<float> w((st.size() - 12) / 4);
    std::memcpy(w.data(), st.data() + 12, st.size() - 12);
    for (int k = 0; k < kBins; ++k) {
      // The relative tolerance covers float rounding; the small absolute part keeps bins near zero
      // from failing.
      ASSERT_NEAR(w[k], syy[k], 1e-5 * syy[k] + 1e-9) << blk << " " << k;
      ASSERT_NEAR(w[kBins + k], sdd[k], 1e-5 * sdd[k] + 1e-9) << blk << " " << k;
      ASSERT_NEAR(w[2 * kBins + k], see[k], 1e-5 * see[k] + 1e-9) << blk << " " << k;
    }
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[3 * kBins + i], band[i], 1e-5 * band[i]) << blk << " " << i;
    // The enhancement is the better of two attenuations from D to E, one within the bands and one
    // over the full spectrum.
    const double erle = std::max(db(band[0]) - db(band[1]), db(band[3]) - db(band[2]));
    EXPECT_NEAR(f->Erle(), erle, 1e-4) << blk;
  }
  delete f;
}

TEST_F(FestdTest, LowFrequencyDoubleTalkOverridesTheReport) {
  FarEndSTDet_v6* f = Make();
  ASSERT_NE(f, nullptr);
  FarEndSTDet_v6_Par p = DefaultLiteAecPar.Festd;
  p.LowFreqDtErl = 100.0f;  // every score is below it
  f->SetFestdPar(&p);
  std::vector<Ipp32fc> X(kBins, {0.0f, 0.0f}), E(kBins, {0.0f, 0.0f});
  for (int k = 0; k < 10; ++k) E[k] = {40.0f, 0.0f};  // loud low band, above the floor range
  Ipp32fc* xp[1] = {X.data()};
  LtPows pows{};
  LtSysPara para{};
  f->Process(xp, E.data(), X.data(), E.data(), &pows, &para);
  // The override needs low-frequency voice activity, so without it the next check would prove
  // nothing.
  ASSERT_EQ(f->LowFreqVad()->GetVad(), 1);
  EXPECT_EQ(f->GetStateOfAec(), 2);
  // -5 lies below -4, the score FestdScore gives for a zero divisor, so the override no longer
  // applies. The report changes without another Process call.
  p.LowFreqDtErl = -5.0f;
  f->SetFestdPar(&p);
  EXPECT_EQ(f->GetStateOfAec(), f->Machine().S);
  delete f;
}

TEST_F(FestdTest, SavedStateRoundTrip) {
  FarEndSTDet_v6* f = Make();
  ASSERT_NE(f, nullptr);
  std::vector<Ipp32fc> X = RandomSpec(5), D = RandomSpec(6), Y = RandomSpec(7);
  Ipp32fc* xp[1] = {X.data()};
  LtPows pows{};
  LtSysPara para{};
  for (int b = 0; b < 3; ++b) f->Process(xp, D.data(), Y.data(), D.data(), &pows, &para);
  std::vector<unsigned char> a(f->QueryParameterSize()), b(a.size());
  f->GetParameters(a.data());
  int32_t w[3];
  std::memcpy(w, a.data(), 12);
  EXPECT_EQ(w[0], 1);  // levels ready
  // The new detector uses the same scratch bytes as f, which is harmless here because f has
  // already been saved and is just deleted afterwards.
  FarEndSTDet_v6* g = Make();
  ASSERT_NE(g, nullptr);
  g->SetParameters(a.data());
  g->GetParameters(b.data());
  // Comparing the saved bytes covers the whole saved state, including words without an accessor.
  EXPECT_EQ(a, b);
  delete f;
  delete g;
}

TEST_F(FestdTest, EveryFailedAllocationReturnsNullAndLeaksNothing) {
  uint64_t n;
  {
    testkit::HeapRequestCounter c;
    FarEndSTDet_v6* f = Make();
    ASSERT_NE(f, nullptr);
    // Read before the delete: n is the number of heap requests one successful creation makes, and
    // so the number of failure points to try.
    n = c.Count();
    delete f;
  }
  EXPECT_GT(n, 10u);
  for (uint64_t k = 1; k <= n; ++k) {
    // Taken before the failure is armed, so whatever the creation obtained before request k must
    // be given back to reach the same count again.
    int64_t live = qvd::GetHeapStats().live;
    testkit::HeapFailure fail(k);
    EXPECT_EQ(Make(), nullptr) << k;
    EXPECT_EQ(qvd::GetHeapStats().live, live) << k;
  }
  std::vector<unsigned char> small(100);
  void* cursor = small.data();
  int left = 100;
  // The first row alone needs 1040 bytes, so lack of scratch space must also end in null.
  EXPECT_EQ(CreateFarEndSTDet_v6(256, 512, 8, 16000, cursor, left), nullptr);
}

}  // namespace
