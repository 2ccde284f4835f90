/*
 * Tests the residual echo estimator, which tracks how much of the echo's power leaks into the
 * error and scales a signal by it. Process takes echo and error spectra block by block and updates
 * a smoothed regression slope, read back with GetLeakEst; GetReEchoEs then applies that slope and
 * a configurable scale. A fixture builds a fresh estimator on scratch memory for each test, so the
 * slope starts from the same state. A double-precision copy of the recursion serves as the
 * reference.
 */
#include "ReEchoEs_v4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "testkit.h"

namespace {

// A 512-point real transform has 512 / 2 + 1 bins.
constexpr int kBins = 257;

class ReEchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* cursor = scratch.data();
    // The factory takes the size by reference and lowers it by what it carves, here 4160 bytes.
    // That fits four float rows of 260, which is 257 rounded up to a multiple of four.
    int left = static_cast<int>(scratch.size());
    ree = CreateReEchoEs_v4(512, 256, 16000, cursor, left);
    ASSERT_NE(ree, nullptr);
    EXPECT_EQ(static_cast<int>(scratch.size()) - left, 4 * 260 * 4);
  }
  void TearDown() override { delete ree; }
  std::vector<unsigned char> scratch = std::vector<unsigned char>(8192);
  ReEchoEs_v4* ree = nullptr;
  LtSysPara para{};
};

// Spectra whose powers are the given values (real parts only).
std::vector<Ipp32fc> SpecOf(const std::vector<double>& p) {
  std::vector<Ipp32fc> s(p.size());
  for (size_t i = 0; i < p.size(); ++i) s[i] = {static_cast<float>(std::sqrt(p[i])), 0.0f};
  return s;
}

// Error power = k * echo power + unrelated noise: the smoothed slope follows
// the least-squares recursion in double and settles at k.
TEST_F(ReEchoTest, SlopeConvergesToTheLeastSquaresValue) {
  const double k = 0.3;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  para.DtdMeasure = 1.0f;
  std::vector<double> me(kBins, 0.0), my(kBins, 0.0);
  double n1 = 1e-16, n2 = 1e-16, lam = 0;
  // mu is 0.016, so alpha is the smaller of 0.032 and 0.008: the cap wins. Over 3000 blocks that
  // is 24 time constants, enough for the slope to settle.
  const double mu = 256.0 / 16000.0, alpha = std::fmin(2.0 * mu * 1.0, 0.5 * mu);
  for (int b = 0; b < 3000; ++b) {
    std::vector<double> py(kBins), pe(kBins);
    for (int i = 0; i < kBins; ++i) {
      py[i] = u(rng);
      pe[i] = k * py[i] + 0.2 * u(rng);
    }
    std::vector<Ipp32fc> Y = SpecOf(py), E = SpecOf(pe);
    // The reference sees the float powers the estimator sees.
    for (int i = 0; i < kBins; ++i) {
      py[i] = static_cast<double>(Y[i].re) * Y[i].re;
      pe[i] = static_cast<double>(E[i].re) * E[i].re;
    }
    ree->Process(Y.data(), E.data(), 0.0f, 0.0f, 1.0f, &para);
    double cov = 1e-16, var = 1e-16;
    for (int i = 0; i < kBins; ++i) {
      // Deviations are taken from the old means, and the means move afterwards. Removing the mean
      // is what keeps the constant part of the added noise out of the slope.
      double de = pe[i] - me[i], dy = py[i] - my[i];
      cov += de * dy;
      var += dy * dy;
      me[i] += mu * de;
      my[i] += mu * dy;
    }
    n1 = (1 - alpha) * n1 + alpha * cov;
    n2 = std::fmax(alpha * var + (1 - alpha) * n2, 1e-16);
    // The slope is held between 0.005 and 1, so a negative covariance ends at the floor.
    lam = std::fmin(std::fmax(n1 / n2, 0.005), 1.0);
    ASSERT_NEAR(ree->GetLeakEst(), lam, 1e-3 * lam + 1e-4) << b;
  }
  EXPECT_NEAR(ree->GetLeakEst(), k, 0.03);
  EXPECT_EQ(ree->GetAdaptedState(), 1);
}

TEST_F(ReEchoTest, UnrelatedErrorDrivesTheLeakageToTheFloor) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  para.DtdMeasure = 1.0f;
  for (int b = 0; b < 3000; ++b) {
    std::vector<double> py(kBins), pe(kBins);
    for (int i = 0; i < kBins; ++i) {
      py[i] = u(rng);
      // The error is drawn independently of the echo, so the covariance hovers around zero and the
      // estimate drops to its floor.
      pe[i] = u(rng) * 0.01;
    }
    std::vector<Ipp32fc> Y = SpecOf(py), E = SpecOf(pe);
    ree->Process(Y.data(), E.data(), 0.0f, 0.0f, 0.0f, &para);
  }
  EXPECT_LT(ree->GetLeakEst(), 0.01f);
  EXPECT_GE(ree->GetLeakEst(), 0.005f);
  EXPECT_EQ(ree->GetAdaptedState(), 0);  // no block counted: the reference stayed quiet
}

TEST_F(ReEchoTest, FrozenMeasureKeepsTheStartAndTheSignalScales) {
  // With a measure of 0 both smoothed sums keep their start of 1e-16, so their quotient, the
  // leakage, is exactly 1.
  para.DtdMeasure = 0.0f;
  std::vector<double> p(kBins, 0.25);
  std::vector<Ipp32fc> Y = SpecOf(p), E = SpecOf(p);
  ree->Process(Y.data(), E.data(), 0.0f, 0.0f, 1.0f, &para);
  EXPECT_EQ(ree->Covariance(), 1e-16f);
  EXPECT_EQ(ree->Variance(), 1e-16f);
  EXPECT_EQ(ree->GetLeakEst(), 1.0f);
  std::vector<float> src = {1.0f, -2.0f, 0.5f}, dst(3);
  ree->GetReEchoEs(src.data(), nullptr, dst.data(), 3);
  EXPECT_EQ(dst, src);
  // The scale acts on power: 4 doubles the amplitude, turning -2 into -4.
  ReEchoEs_v4_Par par = {4.0f};
  ree->SetReePar(&par);
  ree->GetReEchoEs(src.data(), nullptr, dst.data(), 3);
  EXPECT_EQ(dst[1], -4.0f);
  par.ReEchoScale = 0.0f;
  ree->SetReePar(&par);
  ree->GetReEchoEs(src.data(), nullptr, dst.data(), 3);
  for (float v : dst) EXPECT_EQ(std::fabs(v), 0.0f);
  // A negative scale is raised to 0.
  par.ReEchoScale = -3.0f;
  ree->SetReePar(&par);
  EXPECT_EQ(ree->Scale(), 0.0f);
  ree->Reset();
  EXPECT_EQ(ree->GetLeakEst(), 0.0f);
}

TEST(ReEchoFactoryTest, RefusesShortScratchAndFailedAllocations) {
  std::vector<unsigned char> scratch(8192);
  void* cursor = scratch.data();
  int left = 4 * 260 * 4 - 1;
  EXPECT_EQ(CreateReEchoEs_v4(512, 256, 16000, cursor, left), nullptr);
  for (uint64_t k = 1; k <= 3; ++k) {
    // The factory takes both by reference, so each attempt starts from fresh values.
    cursor = scratch.data();
    left = 8192;
    int64_t live = qvd::GetHeapStats().live;
    testkit::HeapFailure f(k);
    EXPECT_EQ(CreateReEchoEs_v4(512, 256, 16000, cursor, left), nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
}

}  // namespace
