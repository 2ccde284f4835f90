/*
 * Checks two detectors that take one record of block powers per call and write their findings into
 * a shared parameter structure. Most expected values come from hand-worked counts or from the same
 * first-order smoothing repeated in double precision. To reach a tracker state that would take
 * hundreds of blocks, the tests save the detector's state as bytes, edit it and load it back. Both
 * kinds of reset and failing allocations are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LtDTD_Tarvik.h"
#include "LtEPCD_Tarvik.h"
#include "testkit.h"

namespace {

// Mirrors the saved state in its byte order: P floats, 7 floats, then 4 counters. With P = 8 these
// begin at bytes 0, 32 and 60 and end at 76.
struct DtdSaved {
  std::vector<float> R;
  float f[7];
  int32_t n[4];
};

// P must be the value the detector was created with, since it fixes the offsets of everything
// after R.
DtdSaved Save(LtDTD_Tarvik* d, int P) {
  std::vector<unsigned char> b(d->QueryParameterSize());
  d->GetParameters(b.data());
  DtdSaved s;
  s.R.resize(P);
  std::memcpy(s.R.data(), b.data(), 4 * P);
  std::memcpy(s.f, b.data() + 4 * P, 28);
  std::memcpy(s.n, b.data() + 4 * P + 28, 16);
  return s;
}

// Writes the layout that Save reads, so saving, editing and loading changes just the edited
// values.
void Load(LtDTD_Tarvik* d, const DtdSaved& s) {
  int P = static_cast<int>(s.R.size());
  std::vector<unsigned char> b(4 * P + 44);
  std::memcpy(b.data(), s.R.data(), 4 * P);
  std::memcpy(b.data() + 4 * P, s.f, 28);
  std::memcpy(b.data() + 4 * P + 28, s.n, 16);
  d->SetParameters(b.data());
}

class DtdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dtd = CreateLtDTD_Tarvik(256, 8, 16000);
    ASSERT_NE(dtd, nullptr);
  }
  void TearDown() override { delete dtd; }
  LtDTD_Tarvik* dtd = nullptr;
  LtSysPara para{};
};

TEST_F(DtdTest, SetUpValuesAndSavedSize) {
  EXPECT_EQ(dtd->QueryParameterSize(), 8 * 4 + 44);
  EXPECT_EQ(dtd->StartupLimit(), 100.0f);
  EXPECT_EQ(dtd->StartupCount(), 0);
}

// A perfect echo estimate (echo = error): B = 1/2 and rho = 1 every block, so
// each counted block takes 1/2 off the limit of 100: the start-up ends after
// 67 counted blocks (67 > (int)66.5); the next block converges, the one after
// reports the converged state.
TEST_F(DtdTest, StartupEndsByTheCountAndConvergesOnTheFirstBlockAfter) {
  // The powers are reference, echo, microphone, error and cross. Echo, error and cross are equal
  // and smoothed alike from zero, so B = 0.1 / (0.1 + 0.1) and rho = 0.1 / 0.1 are exact from the
  // first block.
  LtPows pows = {1.0f, 0.1f, 0.2f, 0.1f, 0.1f};
  // After block 66 the limit is 67 and 66 is not above it; after block 67 the limit is 66.5, cut
  // to 66, and the count passes it.
  for (int b = 1; b <= 67; ++b) {
    dtd->Process(&pows, &para);
    ASSERT_EQ(para.DtdState, 2) << b;
    ASSERT_EQ(para.DtdConverged, 0) << b;
    ASSERT_EQ(dtd->RatioB(), 0.5f);
    ASSERT_EQ(dtd->Rho(), 1.0f);
    ASSERT_EQ(para.DtdMeasure, 1.0f);
  }
  EXPECT_EQ(dtd->StartupCount(), 67);
  EXPECT_EQ(dtd->StartupLimit(), 66.5f);
  dtd->Process(&pows, &para);
  EXPECT_EQ(para.DtdState, 4);
  EXPECT_EQ(para.DtdConverged, 1);
  EXPECT_EQ(para.DtdMeasure, 1.0f);
  for (int b = 0; b < 3; ++b) {
    dtd->Process(&pows, &para);
    EXPECT_EQ(para.DtdState, 3);
    EXPECT_EQ(para.DtdMeasure, 1.0f);
  }
}

TEST_F(DtdTest, SilentReferenceStaysAtTheStartAndDoesNotCount) {
  LtPows pows = {0.0f, 0.0f, 0.2f, 0.2f, 0.0f};
  for (int b = 0; b < 10; ++b) {
    dtd->Process(&pows, &para);
    // A silent reference puts the floor at -90 dB, under the -60 dB below which the gain is one.
    EXPECT_EQ(dtd->Floor1(), 10.0f * std::log10(1e-9f));
    EXPECT_EQ(dtd->Gain1(), 1.0f);
    EXPECT_EQ(dtd->RatioA(), 0.0f);
    EXPECT_EQ(para.DtdState, 0);
  }
  EXPECT_EQ(dtd->StartupCount(), 0);
}

// A large deviation limits the tracker's count by how settled it is.
TEST_F(DtdTest, LargeDeviationLimitsTheTrackerCount) {
  // Above 10 dB the old count is limited before one is added. A count of 500 at 20 dB drops to 100
  // and ends at 101, and 50 at 25 dB drops to 10 and ends at 11. At 5 dB, 500 simply becomes 501,
  // and 32766 is the ceiling.
  struct {
    int32_t count;
    float devDb;
    int32_t after;
  } rows[] = {{500, 20.0f, 101}, {500, 5.0f, 501}, {150, 19.0f, 151}, {150, 21.0f, 101},
              {50, 15.0f, 31},   {50, 25.0f, 11},  {5, 12.0f, 5},     {5, 30.0f, 2},
              {32766, 1.0f, 32766}};
  for (auto& r : rows) {
    LtDTD_Tarvik* d = CreateLtDTD_Tarvik(256, 8, 16000);
    ASSERT_NE(d, nullptr);
    DtdSaved s = Save(d, 8);
    float x = std::pow(10.0f, r.devDb / 10.0f);
    s.R[0] = x;
    s.f[4] = 0.0f;  // floor 1 at 0 dB
    s.n[0] = r.count;
    s.n[2] = 0;     // started
    Load(d, s);
    LtSysPara p{};
    LtPows pows = {x, 0.0f, 0.0f, 0.0f, 0.0f};
    d->Process(&pows, &p);
    SCOPED_TRACE(::testing::Message() << r.count << " at " << r.devDb << " dB");
    EXPECT_EQ(d->Count1(), r.after);
    double X = 10.0 * std::log10(static_cast<double>(x) + 1e-16);
    // The floor starts at 0 dB, so one step takes it to X / count: 20 dB with a count of 101 gives
    // about 0.198 dB.
    double rate = r.count >= 32766 ? 0.0 : 1.0 / r.after;
    EXPECT_NEAR(d->Floor1(), rate * X, 1e-4);
    delete d;
  }
}

// The error tracker after a large deviation keeps the limited count itself
// (no extra count) and moves at its reciprocal; small deviations count up.
TEST_F(DtdTest, LargeDeviationLimitsTheErrorTrackerWithoutTheExtraCount) {
  struct {
    int32_t count;
    float devDb;
    int32_t after;
  } rows[] = {{500, 20.0f, 100}, {500, 5.0f, 501}, {150, 19.0f, 150}, {150, 21.0f, 100},
              {50, 15.0f, 30},   {50, 25.0f, 10},  {5, 12.0f, 4},     {5, 30.0f, 1}};
  for (auto& r : rows) {
    LtDTD_Tarvik* d = CreateLtDTD_Tarvik(256, 8, 16000);
    ASSERT_NE(d, nullptr);
    DtdSaved s = Save(d, 8);
    float x = std::pow(10.0f, r.devDb / 10.0f);
    s.f[2] = x;     // smoothed error power, held by an equal block power
    s.f[6] = 0.0f;  // floor 2 at 0 dB
    s.n[1] = r.count;
    s.n[3] = 0;     // started
    Load(d, s);
    LtSysPara p{};
    LtPows pows = {0.0f, 0.0f, 0.0f, x, 0.0f};
    d->Process(&pows, &p);
    SCOPED_TRACE(::testing::Message() << r.count << " at " << r.devDb << " dB");
    EXPECT_EQ(d->Count2(), r.after);
    double X = 10.0 * std::log10(static_cast<double>(x) + 1e-16);
    // The divisor is the limited count itself: 500 at 20 dB moves the floor by 20 / 100 = 0.2 dB,
    // not by 20 / 101.
    EXPECT_NEAR(d->Floor2(), X / r.after, 1e-4);
    delete d;
  }
}

TEST_F(DtdTest, GainFollowsTheFloor) {
  // Floor below -60 dB: unity gain; otherwise 10^(0.8 (-10 - F) / 10).
  LtPows pows = {1e-3f, 0.0f, 0.0f, 0.0f, 0.0f};
  // A power of 1e-3 is -30 dB, so the gain settles near 10^(0.8 * 20 / 10), about 39.8. The check
  // uses the measured floor because it may still be slightly off -30.
  for (int b = 0; b < 50; ++b) dtd->Process(&pows, &para);
  double F = dtd->Floor1();
  EXPECT_NEAR(F, -30.0, 0.5);
  EXPECT_NEAR(dtd->Gain1(), std::pow(10.0, 0.8 * (-10.0 - F) / 10.0), 1e-4);
}

TEST_F(DtdTest, DivergenceResetKeepsReferenceSide) {
  LtPows pows = {1.0f, 0.1f, 0.2f, 0.1f, 0.1f};
  // Start-up takes 67 of these blocks and convergence follows, so the reset has a finished
  // start-up to undo.
  for (int b = 0; b < 70; ++b) dtd->Process(&pows, &para);
  DtdSaved before = Save(dtd, 8);
  dtd->Reset_ByFilterDiverge();
  DtdSaved after = Save(dtd, 8);
  EXPECT_EQ(after.R, before.R);
  EXPECT_EQ(after.f[3], before.f[3]);  // S_dd
  EXPECT_EQ(after.f[4], before.f[4]);  // floor 1
  EXPECT_EQ(after.n[0], before.n[0]);
  EXPECT_EQ(after.f[0], 0.0f);
  EXPECT_EQ(after.f[2], 0.0f);
  EXPECT_EQ(after.f[6], 0.0f);
  EXPECT_EQ(after.n[1], 0);
  // A flag of 1 marks a tracker that has not started. This reset sets it for the error tracker;
  // the full reset below sets the reference tracker's flag as well.
  EXPECT_EQ(after.n[3], 1);
  EXPECT_EQ(dtd->StartupCount(), 0);
  EXPECT_EQ(dtd->StartupLimit(), 100.0f);
  dtd->Reset();
  after = Save(dtd, 8);
  for (float r : after.R) EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(after.n[2], 1);
}

TEST_F(DtdTest, RatiosAgainstDoubleSmoothing) {
  std::vector<float> ref = testkit::RandomFloats(200, 5, 0.1f, 2.0f);
  std::vector<float> err = testkit::RandomFloats(200, 6, 0.01f, 1.0f);
  std::vector<float> echo = testkit::RandomFloats(200, 7, 0.01f, 1.0f);
  // The time constant of 12 ms is 192 samples, so lam = exp(-256 / 192), about 0.264, and a new
  // block weighs about 0.736.
  double lam = std::exp(-256.0 / (16000.0 * 0.012));
  double sye = 0, syy = 0, see = 0;
  for (int b = 0; b < 200; ++b) {
    LtPows pows = {ref[b], echo[b], err[b] + echo[b], err[b], 0.3f * echo[b]};
    dtd->Process(&pows, &para);
    sye = pows.CrossPow + lam * (sye - pows.CrossPow);
    syy = pows.EchoPow + lam * (syy - pows.EchoPow);
    see = pows.ErrPow + lam * (see - pows.ErrPow);
    EXPECT_NEAR(dtd->RatioB(), std::fmin(syy / (see + syy), 1.0), 1e-5);
    EXPECT_NEAR(dtd->Rho(), std::fmin(std::fabs(sye) / see, 1.0), 1e-5);
  }
}

TEST(DtdFactoryTest, FailedAllocationReturnsNullWithoutLeak) {
  // Two requests are failed in turn; the second case also needs the memory from the first to be
  // given back.
  for (uint64_t k = 1; k <= 2; ++k) {
    int64_t live = qvd::GetHeapStats().live;
    testkit::HeapFailure f(k);
    EXPECT_EQ(CreateLtDTD_Tarvik(256, 8, 16000), nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
}

TEST(EpcdTest, FailedAllocationReturnsNull) {
  int64_t live = qvd::GetHeapStats().live;
  testkit::HeapFailure f(1);
  EXPECT_EQ(CreateLtEPCD_Tarvik(256, 16000), nullptr);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

TEST(EpcdTest, RatioOfSmoothedCrossToMicPower) {
  LtEPCD_Tarvik* e = CreateLtEPCD_Tarvik(256, 16000);
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(e->Rate(), 0.8989, 1e-4);
  EXPECT_EQ(e->QueryParameterSize(), 36);
  LtSysPara p{};
  // The microphone power is zero here, so the ratio must be 0 and not a division by zero. The
  // cross power of 0.5 still enters the smoothing, which is why sc does not start from zero below.
  LtPows zero = {1.0f, 1.0f, 0.0f, 1.0f, 0.5f};
  e->Process(&zero, &p);
  EXPECT_EQ(p.EpcRatio, 0.0f);  // no microphone power
  double sd = 0, sc = 0, l3 = std::exp(-256.0 / (16000.0 * 0.15));
  sc = 0.5 + l3 * (0 - 0.5);
  std::vector<float> mic = testkit::RandomFloats(50, 9, 0.1f, 1.0f);
  std::vector<float> cross = testkit::RandomFloats(50, 10, -1.0f, 1.0f);
  for (int b = 0; b < 50; ++b) {
    LtPows pows = {0.0f, 0.0f, mic[b], 0.0f, cross[b]};
    e->Process(&pows, &p);
    sd = mic[b] + l3 * (sd - mic[b]);
    sc = cross[b] + l3 * (sc - cross[b]);
    // Cross powers may be negative and the ratio is an absolute value. The tolerance grows with
    // the ratio, plus a small constant for ratios near zero.
    EXPECT_NEAR(p.EpcRatio, std::fabs(sc / sd), 1e-4 * std::fabs(sc / sd) + 1e-6);
  }
  std::vector<unsigned char> st(36);
  e->GetParameters(st.data());
  float w[9];
  std::memcpy(w, st.data(), 36);
  EXPECT_NEAR(w[3], sd, 1e-5);
  EXPECT_NEAR(w[4], sc, 1e-5);
  // After a filter divergence only the cross power is cleared. The microphone power must equal the
  // value saved just before, and the full reset then clears it.
  e->Reset_ByFilterDiverge();
  EXPECT_EQ(e->CrossPower(), 0.0f);
  EXPECT_EQ(e->MicPower(), w[3]);
  e->Reset();
  EXPECT_EQ(e->MicPower(), 0.0f);
  e->UnInit();
  delete e;
}

}  // namespace
