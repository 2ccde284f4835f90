#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "MicIIRFilterAPI.h"
#include "testkit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kA1 = 2.9293036, kA2 = 2.861479, kA3 = 0.93211925, kG = 0.9654632, kC = 2.8959877;

struct Deleter {
  void operator()(MicIIRFilterAPI* p) const { delete p; }
};
using FilterPtr = std::unique_ptr<MicIIRFilterAPI, Deleter>;

FilterPtr Make() {
  FilterPtr f(CreateMicIIRFilter(16000, eIIR_HighPass16k));
  EXPECT_NE(f, nullptr);
  return f;
}

// |H| of (g - c z^-1 + c z^-2 - g z^-3) / (1 - a1 z^-1 + a2 z^-2 - a3 z^-3),
// with the coefficients as the 32-bit floats the filter holds.
double GainDB(double hz) {
  const double a1 = static_cast<float>(kA1), a2 = static_cast<float>(kA2), a3 = static_cast<float>(kA3);
  const double g = static_cast<float>(kG), c = static_cast<float>(kC);
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / 16000);
  const std::complex<double> z2 = z1 * z1, z3 = z2 * z1;
  const std::complex<double> h = (g - c * z1 + c * z2 - g * z3) / (1.0 - a1 * z1 + a2 * z2 - a3 * z3);
  return 20 * std::log10(std::abs(h));
}

// Direct-form difference equation in double: an independent route to the
// impulse response.
std::vector<double> ImpulseResponse(int n) {
  const double a1 = static_cast<float>(kA1), a2 = static_cast<float>(kA2), a3 = static_cast<float>(kA3);
  const double g = static_cast<float>(kG), c = static_cast<float>(kC);
  const double b[4] = {g, -c, c, -g};
  std::vector<double> y(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double v = i < 4 ? b[i] : 0.0;
    if (i >= 1) v += a1 * y[i - 1];
    if (i >= 2) v -= a2 * y[i - 2];
    if (i >= 3) v += a3 * y[i - 3];
    y[i] = v;
  }
  return y;
}

TEST(HpfFactory, OnlySixteenKilohertzTypeZero) {
  EXPECT_EQ(CreateMicIIRFilter(48000, eIIR_HighPass16k), nullptr);
  EXPECT_EQ(CreateMicIIRFilter(16000, static_cast<EIIREType>(1)), nullptr);
  FilterPtr f = Make();
  float x[4] = {1, 2, 3, 4}, y[4];
  f->Filter(x, 4, y);
  unsigned char before[12], after[12];
  ASSERT_EQ(f->GetParameters(before), 0);
  EXPECT_EQ(f->Init(48000, eIIR_HighPass16k), static_cast<NTSTATUS>(0xC0000001u));
  EXPECT_EQ(f->Init(16000, static_cast<EIIREType>(1)), static_cast<NTSTATUS>(0xC0000001u));
  f->GetParameters(after);
  EXPECT_EQ(std::memcmp(before, after, 12), 0);
  EXPECT_EQ(f->Init(16000, eIIR_HighPass16k), 0);
  f->GetParameters(after);
  const unsigned char zero[12] = {};
  EXPECT_EQ(std::memcmp(zero, after, 12), 0);
}

TEST(HpfFactory, FailedAllocationLeaksNothing) {
  const int64_t live = qvd::GetHeapStats().live;
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(CreateMicIIRFilter(16000, eIIR_HighPass16k), nullptr);
  }
  EXPECT_EQ(qvd::GetHeapStats().live, live);
  EXPECT_EQ(CreateMicIIRFilter(44100, eIIR_HighPass16k), nullptr);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

// The internal states carry the all-pole part, whose gain reaches 85 dB near
// 0 Hz, so float rounding of the states leaves a small noise floor in the
// output (about 1e-3 of the input at 0 Hz, far less at speech frequencies).

TEST(HpfResponse, ImpulseMatchesTheDifferenceEquation) {
  FilterPtr f = Make();
  const int n = 4000;
  std::vector<float> x(n, 0.0f), y(n);
  x[0] = 1.0f;
  f->Filter(x.data(), n, y.data());
  EXPECT_EQ(y[0], 0.9654632f);
  const std::vector<double> h = ImpulseResponse(n);
  double worstFloor = 0;
  for (int i = 0; i < n; ++i) {
    const double err = std::fabs(y[i] - h[i]);
    if (std::fabs(h[i]) >= 0.01) {
      ASSERT_LE(err, std::fabs(h[i]) * (std::pow(10.0, 0.05 / 20) - 1)) << i;  // 0.05 dB
    } else {
      worstFloor = std::max(worstFloor, err);
    }
  }
  EXPECT_LT(worstFloor, 1e-4);
  RecordProperty("impulse_abs_error_below_0.01", std::to_string(worstFloor));
}

// Tone gains by projection on the tone (least squares on sine and cosine over
// whole periods), which leaves the rounding noise out.
TEST(HpfResponse, SineGainsMatchTheClosedForm) {
  for (double hz : {50.0, 100.0, 150.0, 200.0, 1000.0}) {
    FilterPtr f = Make();
    const int n = 3 * 16000, tail = 16000;  // whole periods of every tone
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(0.5 * std::sin(2 * kPi * hz * i / 16000));
    f->Filter(x.data(), n, y.data());
    double sc = 0, cc = 0;
    for (int i = n - tail; i < n; ++i) {
      const double ph = 2 * kPi * hz * i / 16000;
      sc += y[i] * std::sin(ph);
      cc += y[i] * std::cos(ph);
    }
    const double amp = 2 * std::sqrt(sc * sc + cc * cc) / tail;
    const double got = 20 * std::log10(amp / 0.5);
    EXPECT_NEAR(got, GainDB(hz), 0.05) << hz;
    RecordProperty("gain_error_dB_" + std::to_string(static_cast<int>(hz)), std::to_string(got - GainDB(hz)));
  }
  EXPECT_NEAR(GainDB(50), -40, 1.0);
  EXPECT_NEAR(GainDB(100), -4.3, 0.2);
  EXPECT_NEAR(GainDB(150), -0.4, 0.1);
  EXPECT_NEAR(GainDB(1000), 0, 0.1);
}

TEST(HpfResponse, ConstantInputDecaysToTheRoundingFloor) {
  FilterPtr f = Make();
  const int n = 3 * 16000;
  std::vector<float> x(n, 0.7f), y(n);
  f->Filter(x.data(), n, y.data());
  double mean = 0, peak = 0;
  for (int i = n - 16000; i < n; ++i) {
    mean += y[i];
    peak = std::max(peak, static_cast<double>(std::fabs(y[i])));
  }
  mean /= 16000;
  EXPECT_LT(std::fabs(mean), 1e-4 * 0.7);
  EXPECT_LT(peak, 1e-2 * 0.7);
  RecordProperty("dc_mean", std::to_string(mean));
  RecordProperty("dc_peak", std::to_string(peak));
}

TEST(HpfBlocks, SplittingAndInPlaceAreBitExact) {
  const int n = 4096;
  const std::vector<float> x = testkit::RandomFloats(n, 11);
  std::vector<float> whole(n);
  Make()->Filter(const_cast<float*>(x.data()), n, whole.data());
  FilterPtr f = Make();
  std::vector<float> buf = x;
  const int sizes[] = {1, 0, 3, 4, 5, 256, 17, 255, 1000};
  int done = 0, k = 0;
  while (done < n) {
    const int m = std::min(sizes[k++ % 9], n - done);
    f->Filter(buf.data() + done, m, buf.data() + done);  // in place
    done += m;
  }
  for (int i = 0; i < n; ++i) ASSERT_TRUE(testkit::SameFloat(buf[i], whole[i])) << i;
}

// The recursion as written, one float operation at a time, left to right:
// w = ((x + a1 w1) - a2 w2) + a3 w3; y = g (w - w3) + c (w2 - w1). The filter
// must give the same floats bit for bit, state included.
TEST(HpfBlocks, FloatRecursionBitExact) {
  const float a1 = 2.9293036f, a2 = 2.861479f, a3 = 0.93211925f, g = 0.9654632f, c = 2.8959877f;
  const int n = 3000;
  const std::vector<float> x = testkit::RandomFloats(n, 29, -0.9f, 0.9f);
  float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f;
  std::vector<float> want(n);
  for (int i = 0; i < n; ++i) {
    float t = x[i] + a1 * w1;
    t = t - a2 * w2;
    const float w = t + a3 * w3;
    const float p = g * (w - w3);
    want[i] = p + c * (w2 - w1);
    w3 = w2;
    w2 = w1;
    w1 = w;
  }
  FilterPtr f = Make();
  std::vector<float> y(n);
  f->Filter(const_cast<float*>(x.data()), n, y.data());
  for (int i = 0; i < n; ++i) ASSERT_TRUE(testkit::SameFloat(want[i], y[i])) << i;
  float st[3];
  ASSERT_EQ(f->GetParameters(reinterpret_cast<unsigned char*>(st)), 0);
  EXPECT_TRUE(testkit::SameFloat(w1, st[0]));
  EXPECT_TRUE(testkit::SameFloat(w2, st[1]));
  EXPECT_TRUE(testkit::SameFloat(w3, st[2]));
}

TEST(HpfState, SaveAndRestore) {
  FilterPtr a = Make(), b = Make();
  EXPECT_EQ(a->QueryParameterSize(), 12);
  std::vector<float> x = testkit::RandomFloats(1500, 4), ya(500), yb(500);
  std::vector<float> skip(1000);
  a->Filter(x.data(), 1000, skip.data());
  unsigned char saved[12];
  ASSERT_EQ(a->GetParameters(saved), 0);
  a->Filter(x.data() + 1000, 500, ya.data());
  ASSERT_EQ(b->SetParameters(saved), 0);
  b->Filter(x.data() + 1000, 500, yb.data());
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(testkit::SameFloat(ya[i], yb[i])) << i;

  // n = 0 writes nothing and keeps the state.
  unsigned char s0[12], s1[12];
  b->GetParameters(s0);
  testkit::Poisoned<float> out(4);
  b->Filter(x.data(), 0, out.data());
  b->GetParameters(s1);
  EXPECT_TRUE(out.Untouched());
  EXPECT_EQ(std::memcmp(s0, s1, 12), 0);
  b->Reset();
  b->GetParameters(s1);
  const unsigned char zero[12] = {};
  EXPECT_EQ(std::memcmp(zero, s1, 12), 0);
}

TEST(HpfMemory, NoHeapPerBlock) {
  FilterPtr f = Make();
  std::vector<float> x = testkit::RandomFloats(256, 2);
  testkit::HeapRequestCounter counter;
  for (int b = 0; b < 1000; ++b) f->Filter(x.data(), 256, x.data());
  EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
