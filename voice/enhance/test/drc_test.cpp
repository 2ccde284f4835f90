/*
 * Checks an audio gain controller (compressor, expander, gate and look-ahead limiter) at three
 * depths: the DRCLtAPI interface, the WrapDRCLt behind it, and the DRCLt core driven one sample at
 * a time. Expected values come from closed-form formulas and from two double-precision models kept
 * here: Curve gives the settled gain for a tone, and RefDrc follows the gain sample by sample. A
 * controller has to be created, locked to a channel count and rate, and then enabled before it
 * changes audio; the helpers do the first two steps and the tests enable it themselves. Core tests
 * call Init and then Lock before feeding samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DRCLt.h"
#include "WrapDRCLt.h"
#include "DRCLtAPI.h"
#include "testkit.h"

namespace {

// Shared by the signal generators and the coefficient formulas, so sample counts in the tests
// follow from it: 1 ms is 16 samples.
constexpr int kFs = 16000;
// One dB in 16.16 fixed point. Ratios use the same scale, so 2 * kDB also stands for a ratio of 2
// and kDB / 2 for 0.5.
constexpr int32_t kDB = 65536;
constexpr double kPi = 3.14159265358979323846;

struct DrcDeleter {
  void operator()(DRCLtAPI* p) const { delete p; }
};
using DrcPtr = std::unique_ptr<DRCLtAPI, DrcDeleter>;

// The result is locked but has no channel enabled, and in that state Process merely copies. A test
// that wants gain applied must call Enable as well.
DrcPtr MakeLocked(int channels) {
  DrcPtr d(CreateDRCLt());
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(d->Lock(channels, kFs), 1);
  return d;
}
// The cast is unchecked, so the pointer must come from CreateDRCLt. The result is borrowed and
// ends with d.
WrapDRCLt* Wrap(const DrcPtr& d) { return static_cast<WrapDRCLt*>(d.get()); }

std::vector<float> Sine(double amp, double hz, int n, double phase = 0.0) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2 * kPi * hz * i / kFs + phase));
  return v;
}

// The 1e-300 keeps the logarithm finite for silence, which reads as -3000 dB. n must be above
// zero.
double RmsDB(const float* x, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  return 10 * std::log10(s / n + 1e-300);
}

// Single-channel run of the whole signal through Process(float**).
std::vector<float> RunMono(DRCLtAPI* d, std::vector<float> x) {
  // x is taken by value, so the caller's signal survives and can be compared with the returned
  // output afterwards.
  std::vector<float> y(x.size());
  float* pi[1] = {x.data()};
  float* po[1] = {y.data()};
  EXPECT_EQ(d->Process(pi, po, static_cast<int>(x.size())), 1);
  return y;
}

// ---------------------------------------------------------------- set-up

TEST(DrcLock, RefusesChannelsAndRates) {
  DrcPtr d(CreateDRCLt());
  ASSERT_NE(d, nullptr);
  // The limits are probed on one object: 9 channels is refused and 8 accepted. The last Lock also
  // shows that earlier refusals do not block a later valid one.
  EXPECT_EQ(d->Lock(9, 16000), 0);
  EXPECT_EQ(d->Lock(1, 16001), 0);
  EXPECT_EQ(d->Lock(0, 16000), 0);
  EXPECT_EQ(d->Lock(1, 100), 0);
  EXPECT_EQ(d->Lock(8, 16000), 1);
  EXPECT_EQ(d->IsEnable(-1), 0);
}

// Runs each time setter through the same sequence. Each one returns the value now in force, which
// lets a single call check both the clamping and the stored result.
TEST(DrcSetters, TimesClampAndZeroKeeps) {
  struct Case {
    float (DRCLtAPI::*set)(float, int);
    float (DRCLtAPI::*get)(int);
    float def, lo, hi;
  };
  const Case cases[] = {
      {&DRCLtAPI::Set_PeakDetect_Attacktime, &DRCLtAPI::Get_PeakDetect_Attacktime, 0.5f, 0.5f, 10.0f},
      {&DRCLtAPI::Set_PeakDetect_Releasetime, &DRCLtAPI::Get_PeakDetect_Releasetime, 150.0f, 30.0f, 500.0f},
      {&DRCLtAPI::Set_RMSDetect_Averageime, &DRCLtAPI::Get_RMSDetect_Averageime, 50.0f, 50.0f, 200.0f},
      {&DRCLtAPI::Set_LMGS_Attacktime, &DRCLtAPI::Get_LMGS_Attacktime, 0.3f, 0.3f, 300.0f},
      {&DRCLtAPI::Set_LMGS_Releasetime, &DRCLtAPI::Get_LMGS_Releasetime, 300.0f, 75.0f, 500.0f},
      {&DRCLtAPI::Set_CEGS_Attacktime, &DRCLtAPI::Get_CEGS_Attacktime, 7.6f, 7.6f, 400.0f},
      {&DRCLtAPI::Set_CGS_Releasetime, &DRCLtAPI::Get_CGS_Releasetime, 5000.0f, 1000.0f, 5000.0f},
      {&DRCLtAPI::Set_EGS_Releasetime, &DRCLtAPI::Get_EGS_Releasetime, 300.0f, 75.0f, 500.0f},
  };
  for (const Case& c : cases) {
    DrcPtr d = MakeLocked(1);
    DRCLtAPI* p = d.get();
    EXPECT_EQ((p->*c.get)(-1), c.def);
    // Zero means "leave as is", so the default comes back. The second zero, after the clamp to hi,
    // returns hi, which shows that zero keeps the current value and does not restore the default.
    EXPECT_EQ((p->*c.set)(0.0f, -1), c.def);
    EXPECT_EQ((p->*c.set)(-5.0f, -1), c.lo);
    EXPECT_EQ((p->*c.set)(1e9f, -1), c.hi);
    // NaN ends at the upper limit. The value is already hi from the line before, so this step
    // cannot tell clamping from keeping.
    EXPECT_EQ((p->*c.set)(NAN, -1), c.hi);
    EXPECT_EQ((p->*c.set)(0.0f, -1), c.hi);
    EXPECT_EQ((p->*c.get)(-1), c.hi);
  }
  DrcPtr d = MakeLocked(1);
  EXPECT_EQ(d->Set_PeakDetect_Attacktime(20.0f, -1), 10.0f);
  // Setting the limiter release also sets the expander release, as the next line reads back. Code
  // that wants different values must set the expander time second.
  EXPECT_EQ(d->Set_LMGS_Releasetime(200.0f, -1), 200.0f);
  EXPECT_EQ(d->Get_EGS_Releasetime(-1), 200.0f);
}

// The peak attack coefficient follows the attack time only under the slope
// rule: the crest rule pins it to 0.1 ms, and a method other than 0 or 1
// leaves it where it was.
TEST(DrcSetters, PeakAttackCoefficientFollowsTheTimeOnlyUnderMethod0) {
  // Second-order form of 1 - exp(-x). It must stay a polynomial: at 4 ms x is 0.034375 and alpha
  // 0.03378, close to the exponential, but at 0.1 ms x is 1.375 and alpha 0.43, where the
  // exponential gives 0.75.
  auto alpha = [](double ms) {
    const double x = 2.2 / (kFs * ms * 0.001);
    return x - x * x / 2;
  };
  struct Case {
    std::vector<int32_t> methods;
    // attackMs is the time passed to the setter, want the time the coefficient should correspond
    // to. For {0, 2} that is 0.5, the default left by method 0, since method 2 ignores the later 4
    // ms.
    double attackMs, want;
  } cases[] = {
      {{0}, 4.0, 4.0}, {{1}, 4.0, 0.1}, {{0, 2}, 4.0, 0.5}, {{1, 2}, 4.0, 0.1}, {{1, 2, 0}, 4.0, 4.0},
  };
  for (const Case& c : cases) {
    DRCLt core;
    ASSERT_EQ(core.Init(), 1);
    ASSERT_EQ(core.Lock(kFs), 1);
    for (int32_t m : c.methods) core.Set_TransientMethod(m);
    // The setter reports the stored time even when the active method does not use it for the
    // coefficient. That is why the coefficient is read separately below.
    EXPECT_EQ(core.Set_PeakDetect_Attacktime(static_cast<float>(c.attackMs)), static_cast<float>(c.attackMs));
    EXPECT_NEAR(core.PeakAttackCoef(), alpha(c.want), 1e-6 * alpha(c.want)) << c.methods.back();
  }
}

TEST(DrcSetters, GainsClampTo25dB) {
  DrcPtr d = MakeLocked(1);
  EXPECT_EQ(d->Set_InputGain(30 * kDB, -1), 25 * kDB);
  EXPECT_EQ(d->Set_OutputGain(INT32_MIN, -1), -25 * kDB);
  // Channel 3 does not exist on this one-channel controller, yet the call takes effect and is
  // visible through index -1 on the next line: 10^(6/20) is about 1.995.
  EXPECT_EQ(d->Set_InputGain(6 * kDB, 3), 6 * kDB);
  EXPECT_NEAR(d->Get_InputGain_lin(-1), std::pow(10.0, 6.0 / 20), 2e-6);
  EXPECT_NEAR(d->Get_OutputGain_lin(-1), std::pow(10.0, -25.0 / 20), 1e-7);
}

TEST(DrcSetters, LookAheadSamplesAt16k) {
  struct Case {
    // stored is the time after clamping to 0.3..2.0 ms, las the delay in samples. The count is cut
    // to a whole number and then rounded up to a multiple of 4: 0.3 ms is 4.8, cut to 4, and 0.5
    // ms is 8.
    float ms, stored;
    int las;
  };
  const Case cases[] = {{0.1f, 0.3f, 4}, {0.3f, 0.3f, 4}, {0.5f, 0.5f, 8}, {1.0f, 1.0f, 16},
                        {1.5f, 1.5f, 24}, {2.0f, 2.0f, 32}, {8.0f, 2.0f, 32}};
  for (const Case& c : cases) {
    DrcPtr d = MakeLocked(1);
    EXPECT_FLOAT_EQ(d->Set_LookAheadTime(c.ms, -1), c.stored);
    EXPECT_EQ(Wrap(d)->Core().Get_LookAheadSample(), c.las) << c.ms;
  }
}

TEST(DrcCurve, RefusalsKeepThePreviousCurve) {
  DRCLt core;
  ASSERT_EQ(core.Init(), 1);
  // A valid curve that differs from each refused one in the fields read back below, so a partly
  // applied refusal would show.
  ASSERT_EQ(core.setStaticCurve(-1 * kDB, -10 * kDB, -40 * kDB, -60 * kDB, 2 * kDB, kDB / 2), 1);
  struct Case {
    int32_t lim, comp, exp, th4, rc, re;
  };
  const Case bad[] = {
      {0, -3 * kDB, -50 * kDB, -60 * kDB, 2 * kDB, 0},           // expander ratio 0
      {0, -3 * kDB, -50 * kDB, -60 * kDB, 2 * kDB, kDB + 1},     // above 1.0
      {0, -3 * kDB, -50 * kDB, -60 * kDB, kDB - 1, kDB},         // compressor ratio below 1.0
      {-5 * kDB, -3 * kDB, -50 * kDB, -60 * kDB, 2 * kDB, kDB},  // lim < comp
      {0, -3 * kDB, -2 * kDB, -60 * kDB, 2 * kDB, kDB},          // comp < exp
      {0, -3 * kDB, -50 * kDB, -40 * kDB, 2 * kDB, kDB},         // exp < th4
  };
  for (const Case& c : bad) {
    EXPECT_EQ(core.setStaticCurve(c.lim, c.comp, c.exp, c.th4, c.rc, c.re), 0);
    // The getters are read after each refusal, since a curve must be taken whole or not at all.
    EXPECT_EQ(core.Get_LimiterTH_DB(), -1 * kDB);
    EXPECT_EQ(core.Get_CompressorTH_DB(), -10 * kDB);
    EXPECT_EQ(core.Get_ExpanderTH_DB(), -40 * kDB);
    EXPECT_EQ(core.Get_CompresorRatio(), 2 * kDB);
    EXPECT_EQ(core.Get_ExpanderRatio(), kDB / 2);
  }
}

TEST(DrcCurve, DefaultPutsTheLimiterAtTheCeiling) {
  DRCLt core;
  ASSERT_EQ(core.Init(), 1);
  EXPECT_EQ(core.LimiterMoved(), 1);
  // Kc is the gain the limiter adds on top of its own reduction to meet the compressor line. With
  // the limiter at the ceiling it is 1.
  EXPECT_EQ(core.Kc(), 1.0f);
  EXPECT_NEAR(core.Tlim(), std::pow(10.0, -0.05 / 20), 1e-6);
  EXPECT_NEAR(core.Tceil(), std::pow(10.0, -0.05 / 20), 1e-6);
  // +6 dB output gain moves limiter and ceiling down by 6 dB.
  core.Set_OutputGain(6 * kDB);
  EXPECT_NEAR(core.Tceil(), std::pow(10.0, -6.05 / 20), 1e-6);
  EXPECT_NEAR(core.Tlim(), std::pow(10.0, -6.05 / 20), 1e-6);
}

TEST(DrcCurve, WrapperShiftsThresholdsBy3dB) {
  DrcPtr d = MakeLocked(1);
  DRCLt& core = Wrap(d)->Core();
  // Limiter -4 dB lies below compressor -3 dB and is refused, although the shifted compressor
  // threshold of -6 dB would have passed. The order is therefore judged on the values as given,
  // before the shift.
  EXPECT_EQ(d->setStaticCurve(-4 * kDB, -3 * kDB, -103 * kDB, -103 * kDB, kDB, kDB, -1), 0);
  EXPECT_EQ(d->setStaticCurve(0, -3 * kDB, -103 * kDB, -103 * kDB, kDB, kDB, -1), 1);
  // The limiter works on the peak and is not shifted. The RMS thresholds move from -3 to -6 and
  // from -103 to -106 dB.
  EXPECT_EQ(core.Get_LimiterTH_DB(), 0);
  EXPECT_EQ(core.Get_CompressorTH_DB(), -6 * kDB);
  EXPECT_EQ(core.Get_ExpanderTH_DB(), -106 * kDB);
  // A shift that would leave the 16.16 range is refused, not wrapped.
  EXPECT_EQ(d->setStaticCurve(0, INT32_MIN + 1000, INT32_MIN + 1000, INT32_MIN + 1000, kDB, kDB, -1), 0);
  EXPECT_EQ(core.Get_CompressorTH_DB(), -6 * kDB);
}

TEST(DrcRecord, AppliesWordsInOrderWithChecks) {
  DrcPtr d = MakeLocked(2);
  DRCLt& core = Wrap(d)->Core();
  // The fields are filled by position: enable, input and output gain, four thresholds in dB, two
  // ratios, then eight times. Reordering the struct would silently change what these numbers mean.
  DRCLtPar p = {1, 3, -2, -1, -20, -50, -70, 4.9f, 1.7f, 2.0f, 100.0f, 1.0f, 200.0f, 80.0f, 20.0f, 2000.0f, 150.0f};
  EXPECT_EQ(ApplyDRCLtPar(d.get(), p), 1);
  EXPECT_EQ(d->IsEnable(0), 1);
  EXPECT_EQ(d->IsEnable(1), 1);
  EXPECT_EQ(d->Get_InputGain(-1), 3 * kDB);
  EXPECT_EQ(d->Get_OutputGain(-1), -2 * kDB);
  EXPECT_EQ(core.Get_CompressorTH_DB(), -23 * kDB);
  // Ratios lose their fraction: 4.9 becomes 4. The compressor threshold above is -20 less the
  // wrapper's 3 dB.
  EXPECT_EQ(core.Get_CompresorRatio(), 4 * kDB);
  EXPECT_EQ(core.Get_ExpanderRatio(), kDB);  // 1.7 taken as 1
  EXPECT_EQ(d->Get_LMGS_Releasetime(-1), 200.0f);
  EXPECT_EQ(d->Get_EGS_Releasetime(-1), 150.0f);  // word 16 replaces word 12's value
  EXPECT_EQ(d->Get_CGS_Releasetime(-1), 2000.0f);

  // Refused curves keep the previous one; the rest still applies.
  DRCLtPar q = p;
  // Cut to a whole number, 0.5 becomes 0, which is not a valid expander ratio, so the curve is
  // refused.
  q.ExpanderRatio = 0.5f;
  q.InputGainDB = 1000;  // clamps to 25 dB
  EXPECT_EQ(ApplyDRCLtPar(d.get(), q), 0);
  EXPECT_EQ(core.Get_CompressorTH_DB(), -23 * kDB);
  EXPECT_EQ(d->Get_InputGain(-1), 25 * kDB);
  q = p;
  q.CompressorThDB = -40;
  q.ExpanderThDB = 40000;  // would overflow 16.16
  EXPECT_EQ(ApplyDRCLtPar(d.get(), q), 0);
  q = p;
  q.CompressorRatio = NAN;
  EXPECT_EQ(ApplyDRCLtPar(d.get(), q), 0);
  EXPECT_EQ(core.Get_CompresorRatio(), 4 * kDB);
  q = p;
  q.LimiterThDB = -32768;  // fits 16.16 but the 3 dB shift would not: refused
  q.CompressorThDB = -32768;
  q.ExpanderThDB = -32768;
  q.GateThDB = -32768;
  EXPECT_EQ(ApplyDRCLtPar(d.get(), q), 0);
  EXPECT_EQ(core.Get_CompressorTH_DB(), -23 * kDB);
  // The enable word takes effect even though the same record still carries the refused curve.
  q.Enable = 0;
  ApplyDRCLtPar(d.get(), q);
  EXPECT_EQ(d->IsEnable(-1), 0);
}

// ---------------------------------------------------------------- curve

// Wrapper-level static curve in double: thresholds of sine peaks, RMS
// thresholds 3 dB lower, limiter on the peak.
struct Curve {
  double lim, comp, exp, th4, rc, re;  // dB and ratios
  // Settled gain in dB for a sine of the given peak level. For the curve used below, a peak of -10
  // dB has an RMS of -13.01, above the threshold of -25, so the gain is (-25 + 13.01) * 0.75,
  // about -9 dB.
  double GainDB(double peakDB) const {
    const double og = 0.0;
    const double c = comp - 3, e = exp - 3, t = th4 - 3;
    const double sc = 1 - 1 / rc, se = 1 - 1 / re;
    double limEff = lim;
    if (c + 3 + og >= 0) return -1e9;  // not used here
    // If the compressed limiter point would reach 0 dB, the limiter moves to the input peak whose
    // compressed level is exactly the ceiling: T + rc * (ceiling - T) with T = c + 3. For a ratio
    // of 1 this is simply -0.05 dB.
    if (lim + sc * (c + 3 - lim) + og >= 0) limEff = (c + 3) + rc * (-(og + 0.05) - c - 3);
    // Makes the limiter branch meet the compressor line at limEff. With -3, -22 and ratio 4 the
    // offset is 0.75 * (-22 + 3) = -14.25 dB, so the limited output settles at -17.25 dB.
    const double kcDB = sc * ((c + 3) - limEff);
    if (peakDB > limEff) return limEff - peakDB + kcDB;
    const double ceil = -(og + 0.05);
    if (peakDB > ceil) return -sc * (peakDB - (c + 3));
    // A sine's RMS lies 3.01 dB under its peak. The level is held at -93 dB or above, like the
    // detector floor in RefDrc.
    const double L = std::max(peakDB - 10 * std::log10(2.0), -93.0);
    if (L >= c) return (c - L) * sc;
    if (L >= e) return 0;
    if (L >= t) return (e - L) * se;
    // Below the gate threshold each dB of level costs another 100 dB of gain. The second term is
    // the expander's gain at that threshold and keeps the curve continuous.
    return (t - L) * -100.0 + (e - t) * se;
  }
};

TEST(DrcStaticCurve, SteadyTonesFollowTheCurve) {
  const Curve cv = {-3, -22, -48, -67, 4, 0.5};
  // The smoother's +1 - 1 rounding holds a closing gain once a step falls
  // under half an ulp of 1: the gate bottoms out at 2^-24 / alpha(300 ms).
  const double xe = 2.2 / (kFs * 0.3), floorDB = 20 * std::log10(std::ldexp(1.0, -24) / (xe - xe * xe / 2));
  // Only the last half second is measured, 500 whole periods of the 1 kHz tone. This leaves out
  // the settling, and the look-ahead delay does not affect the RMS.
  const int n = 4 * kFs, tail = kFs / 2;
  double worst = 0;
  for (int level = -90; level <= 0; level += 5) {
    DrcPtr d = MakeLocked(1);
    d->SetSampleFullScale(1.0f, -1);
    d->Set_TransientMethod(1);
    // Calibration would lower the RMS thresholds by the tone's crest offset and so spoil the
    // comparison with the fixed curve.
    Wrap(d)->Core().RealPeakEnable(0);
    ASSERT_EQ(d->setStaticCurve(-3 * kDB, -22 * kDB, -48 * kDB, -67 * kDB, 4 * kDB, kDB / 2, -1), 1);
    d->Enable(1, -1);
    const double amp = std::pow(10.0, level / 20.0);
    std::vector<float> x = Sine(amp, 1000.0, n);
    std::vector<float> y = RunMono(d.get(), x);
    const double got = RmsDB(y.data() + n - tail, tail) - RmsDB(x.data() + n - tail, tail);
    const double want = std::max(cv.GainDB(level), floorDB);
    EXPECT_NEAR(got, want, 0.5) << level;
    worst = std::max(worst, std::fabs(got - want));
  }
  RecordProperty("worst_dB", std::to_string(worst));
}

// With the real-peak calibration on, a sine's crest factor (log2 of sqrt 2 =
// 0.5) lowers the compressor threshold by N (0.5 - 0.41) / (N + 1) in log2.
TEST(DrcStaticCurve, CrestCalibrationOffset) {
  DrcPtr d = MakeLocked(1);
  d->Set_TransientMethod(1);
  ASSERT_EQ(d->setStaticCurve(0, -30 * kDB, -103 * kDB, -103 * kDB, 2 * kDB, kDB, -1), 1);
  d->Enable(1, -1);
  DRCLt& core = Wrap(d)->Core();
  // Must be read before any audio, because the calibration subtracts its offset from this value
  // while the tone plays.
  const float lc0 = core.Lc();
  std::vector<float> x = Sine(0.1, 1000.0, 2 * kFs);
  RunMono(d.get(), x);
  EXPECT_EQ(core.CalibrationCountdown(), 0);
  // N is the number of accumulated samples, 800 at 16 kHz. The expected shift is 800 * 0.09 / 801,
  // about 0.0899.
  const double N = 0.05 * kFs;
  const double want = N * (0.5 - 0.41) / (N + 1);
  EXPECT_NEAR(lc0 - core.Lc(), want, 0.02);
}

TEST(DrcCore, SilenceDecaysTheMeanSquareToTheGate) {
  DRCLt core;
  ASSERT_EQ(core.Init(), 1);
  ASSERT_EQ(core.Lock(kFs), 1);
  for (int i = 0; i < 800; ++i) core.genGainFactor(0.5f);
  const double ms0 = core.MeanSquare();
  const double a = 2.2 / (kFs * 0.05), alpha = a - a * a / 2;
  for (int i = 0; i < 1000; ++i) core.genGainFactor(0.0f);
  // Only the ratio is checked, so the detector need not have settled in the first 800 samples.
  // With alpha near 0.002746 the ratio after 1000 zeros is about exp(-2.75), or 0.064.
  EXPECT_NEAR(core.MeanSquare() / ms0, std::pow(1 - alpha, 1000), 1e-4);
}

// ---------------------------------------------------------------- limiter

// Peak over the ceiling (dB) of level steps from -40 dB, worst over step
// sizes, tone frequencies and phases.
double WorstOvershootDB(float lookAheadMs) {
  double worst = -100;
  for (double stepDB : {0.0, 6.0, 12.0, 20.0, 30.0}) {
    for (double hz : {100.0, 437.0, 1000.0, 3111.0, 7000.0}) {
      for (double phase : {0.3, 2.0}) {
        DrcPtr d = MakeLocked(1);
        d->SetSampleFullScale(1.0f, -1);
        d->Set_TransientMethod(1);
        d->Set_LookAheadTime(lookAheadMs, -1);
        d->Enable(1, -1);
        const int n = 8500;  // one step up after a quarter second at -40 dB
        std::vector<float> x(n);
        for (int i = 0; i < n; ++i) {
          // stepDB is the level after the step relative to full scale, so the jump itself is 40 dB
          // larger: 20 means an amplitude of 10, reached from 0.01.
          const double amp = i < 4003 ? 0.01 : std::pow(10.0, stepDB / 20);
          x[i] = static_cast<float>(amp * std::sin(2 * kPi * hz * i / kFs + phase));
        }
        std::vector<float> y = RunMono(d.get(), x);
        float peak = 0;
        for (float v : y) peak = std::max(peak, std::fabs(v));
        // The ceiling is -0.05 dB, hence the added 0.05. A result of 0 means the peak touches the
        // ceiling exactly, and a positive one passes it.
        worst = std::max(worst, 20 * std::log10(peak) + 0.05);
      }
    }
  }
  return worst;
}

TEST(DrcLimiter, PeaksStayWithinTheCeilingOnSteps) {
  for (float la : {0.5f, 1.0f, 2.0f}) {
    const double over = WorstOvershootDB(la);
    EXPECT_LE(over, 0.1) << "look-ahead " << la;
    RecordProperty("overshoot_dB_" + std::to_string(la), std::to_string(over));
  }
}

// With the shortest look-ahead (4 samples at 16 kHz) the two envelope
// smoothers do not reach a step within the delay: the first peaks of a step
// pass the ceiling (about 1.8 dB at most).
TEST(DrcLimiter, FourSampleLookAheadOvershootIsBounded) {
  const double over = WorstOvershootDB(0.3f);
  EXPECT_GT(over, 0.1);
  EXPECT_LE(over, 2.0);
  RecordProperty("overshoot_dB_4_samples", std::to_string(over));
}

// ---------------------------------------------------------------- times

// Samples the gain takes to go from 30 % to 3 % of its remaining distance to
// the final value, against ln 10 / -ln(1 - alpha(T)) in double.
double TailSamples(DRCLt& core, const std::vector<float>& x, int from) {
  // from must be at least 1, and x must run long enough after it for the last gain to count as
  // final. Measuring from 30 % on leaves out the first part, where the level detectors are still
  // moving.
  std::vector<float> g(x.size());
  for (size_t i = 0; i < x.size(); ++i) g[i] = core.genGainFactor(x[i]);
  const double gf = g.back(), g0 = g[from - 1];
  int i30 = -1, i3 = -1;
  for (size_t i = from; i < g.size(); ++i) {
    const double r = std::fabs(g[i] - gf) / std::fabs(g0 - gf);
    if (i30 < 0 && r <= 0.3) i30 = static_cast<int>(i);
    if (i3 < 0 && r <= 0.03) i3 = static_cast<int>(i);
  }
  return i3 - i30;
}
// A one-pole smoother shrinks its remaining distance by 1 - alpha per sample, so a fall by a
// factor of 10 takes the same count wherever it starts. For 200 ms that is about 3349 samples.
double ExpectedTail(double ms) {
  const double x = 2.2 / (kFs * ms * 0.001), alpha = x - x * x / 2;
  return std::log(10.0) / -std::log(1 - alpha);
}
// Constant levels, not tones, so the peak and RMS detectors settle without ripple and the gain
// curve is smooth enough to time.
std::vector<float> Steps(double a0, int n0, double a1, int n1) {
  std::vector<float> v(n0 + n1, static_cast<float>(a0));
  std::fill(v.begin() + n0, v.end(), static_cast<float>(a1));
  return v;
}

TEST(DrcTimes, GainFollowsTheRegionTimeConstants) {
  struct Case {
    const char* what;
    int method;
    float ms;
    double a0, a1;
  };
  // The levels keep each case inside one region after the step. The compressor release goes from
  // -10 to -30 dB, still above -40; the expander case ends at -50 dB, between -40 and -80; both
  // limiter levels exceed the ceiling.
  const Case cases[] = {
      {"compressor attack", 1, 200.0f, 0.001, 0.316},
      {"compressor attack", 1, 400.0f, 0.001, 0.316},
      {"compressor release", 1, 1000.0f, 0.316, 0.0316},
      {"expander release", 1, 500.0f, 0.0316, 0.00316},
      {"limiter release", 0, 500.0f, 3.16, 1.58},
      {"limiter release", 0, 150.0f, 3.16, 1.58},
  };
  for (const Case& c : cases) {
    DRCLt core;
    ASSERT_EQ(core.Init(), 1);
    ASSERT_EQ(core.Lock(kFs), 1);
    core.RealPeakEnable(0);
    core.Set_TransientMethod(c.method);
    // RMS compressor above -40 dB (ratio 2), or an expander (ratio 1:2)
    // below -40 dB.
    const std::string what = c.what;
    if (what == "limiter release") {
      // Limiter at the ceiling (Kc = 1), so the gains stay well above the
      // rounding floor of the gain smoother.
      ASSERT_EQ(core.setStaticCurve(0, -3 * kDB, -103 * kDB, -103 * kDB, kDB, kDB), 1);
    } else if (what == "expander release") {
      ASSERT_EQ(core.setStaticCurve(0, -10 * kDB, -40 * kDB, -80 * kDB, 2 * kDB, kDB / 2), 1);
      core.Set_EGS_Releasetime(c.ms);
    } else {
      ASSERT_EQ(core.setStaticCurve(0, -40 * kDB, -103 * kDB, -103 * kDB, 2 * kDB, kDB), 1);
    }
    if (what == "compressor attack") core.Set_CEGS_Attacktime(c.ms);
    if (what == "compressor release") core.Set_CGS_Releasetime(c.ms);
    if (what == "limiter release") {
      // The envelope feeds the limiter gain, so its release is set to the 30 ms minimum. A slower
      // envelope would show up in the measured tail.
      core.Set_PeakDetect_Releasetime(30.0f);
      core.Set_LMGS_Releasetime(c.ms);
    }
    const int n0 = 2 * kFs;
    // Six seconds is 13.2 time constants even for the slowest case, 1000 ms, so the last gain is a
    // fair final value.
    const std::vector<float> x = Steps(c.a0, n0, c.a1, 6 * kFs);
    const double got = TailSamples(core, x, n0);
    EXPECT_NEAR(got / ExpectedTail(c.ms), 1.0, 0.03) << c.what << " " << c.ms;
    RecordProperty(std::string(c.what) + " " + std::to_string(c.ms), std::to_string(got / ExpectedTail(c.ms)));
  }
}

// ---------------------------------------------------------------- block path

TEST(DrcBlock, LookAheadLatencyIsExact) {
  struct Case {
    float ms;
    int las;
  };
  for (const Case& c : {Case{0.3f, 4}, Case{0.5f, 8}, Case{1.0f, 16}, Case{1.5f, 24}, Case{8.0f, 32}}) {
    DrcPtr d = MakeLocked(1);
    d->Set_LookAheadTime(c.ms, -1);
    d->Enable(1, -1);
    // Samples within ±0.1 stay where the default curve has unity gain, so the output must equal
    // the delayed input exactly and any small gain error would show.
    std::vector<float> x = testkit::RandomFloats(1000, 7, -0.1f, 0.1f);
    std::vector<float> y = RunMono(d.get(), x);
    for (int i = 0; i < 1000; ++i) {
      const float want = i < c.las ? 0.0f : x[i - c.las];
      ASSERT_TRUE(testkit::SameFloat(y[i], want)) << c.ms << " at " << i;
    }
  }
}

// With no channel enabled the audio passes without the look-ahead delay, in both the float and the
// 16-bit form.
TEST(DrcBlock, FreshControllerCopiesUndelayed) {
  DrcPtr d = MakeLocked(2);
  std::vector<float> x = testkit::RandomFloats(2 * 300, 3), y(x.size());
  EXPECT_EQ(d->Process(x.data(), y.data(), 300), 1);
  EXPECT_EQ(x, y);
  std::vector<int16_t> s(600, 1234), t(600, 0);
  EXPECT_EQ(d->Process(s.data(), t.data(), 300), 1);
  EXPECT_EQ(s, t);
}

TEST(DrcBlock, ChannelsAreLinked) {
  const int n = 8000;
  std::vector<float> loud = Sine(2.0, 700.0, n), quiet = testkit::RandomFloats(n, 5, -0.01f, 0.01f);
  DrcPtr d = MakeLocked(2);
  d->Enable(1, -1);
  std::vector<float> y0(n), y1(n);
  float* pi[2] = {loud.data(), quiet.data()};
  float* po[2] = {y0.data(), y1.data()};
  ASSERT_EQ(d->Process(pi, po, n), 1);
  const int las = Wrap(d)->Core().Get_LookAheadSample();
  int compared = 0;
  for (int i = las; i < n; ++i) {
    const float a = loud[i - las], b = quiet[i - las];
    // Gains are recovered by dividing output by delayed input, which is meaningless near a zero
    // crossing. The count checked below makes sure that enough samples remain.
    if (std::fabs(a) < 0.05f || std::fabs(b) < 1e-3f) continue;
    EXPECT_NEAR((y0[i] / a) / (y1[i] / b), 1.0, 1e-5) << i;
    ++compared;
  }
  EXPECT_GT(compared, 1000);
  // The loud tone peaks at 2.0 and needs a gain near 0.5 to meet the ceiling, so a shared gain
  // must also pull the quiet channel below 0.6.
  EXPECT_LT(y1[n - 1] / quiet[n - 1 - las], 0.6f);  // the quiet channel is limited too

  // One of two enabled: the side chain is that channel alone, the other is
  // copied without delay.
  DrcPtr one = MakeLocked(1), two = MakeLocked(2);
  one->Enable(1, -1);
  two->Enable(1, 0);
  std::vector<float> r0 = RunMono(one.get(), loud), z0(n), z1(n);
  float* qo[2] = {z0.data(), z1.data()};
  ASSERT_EQ(two->Process(pi, qo, n), 1);
  EXPECT_EQ(z0, r0);
  EXPECT_EQ(z1, quiet);
}

TEST(DrcBlock, ChunkingAndFormsGiveTheSameOutput) {
  const int ch = 3, n = 2000;
  // Integer-valued samples so that every form carries the same input.
  std::vector<float> planar[ch];
  for (int c = 0; c < ch; ++c) {
    planar[c].resize(n);
    for (int i = 0; i < n; ++i) {
      // The level alternates every 500 samples between 300 and 20000, so gain changes fall inside
      // blocks and across block borders.
      const double amp = (i / 500) % 2 ? 20000.0 : 300.0;
      planar[c][i] = std::trunc(static_cast<float>(amp * std::sin(0.05 * i * (c + 1) + c)));
    }
  }
  auto make = [&]() {
    DrcPtr d = MakeLocked(ch);
    d->SetSampleFullScale(32768.0f, -1);
    d->Set_TransientMethod(1);
    d->Enable(1, -1);
    // Channel 2 is switched off after all were switched on, so each form also has to handle a mix
    // of processed and copied channels.
    d->Enable(0, 2);
    return d;
  };
  // Reference: the whole signal in one per-channel call.
  std::vector<float> ref[ch];
  {
    DrcPtr d = make();
    float* pi[ch];
    float* po[ch];
    for (int c = 0; c < ch; ++c) {
      ref[c].resize(n);
      pi[c] = planar[c].data();
      po[c] = ref[c].data();
    }
    ASSERT_EQ(d->Process(pi, po, n), 1);
  }
  // Block steps of uneven sizes, in place.
  {
    DrcPtr d = make();
    std::vector<float> buf[ch];
    for (int c = 0; c < ch; ++c) buf[c] = planar[c];
    // Covers a single sample, an empty block, which must return 1, and 160, the longest block
    // accepted. Gain and delay state must carry over each split.
    const int sizes[] = {1, 159, 160, 7, 0, 93, 160, 33};
    int done = 0, k = 0;
    while (done < n) {
      const int m = std::min(sizes[k++ % 8], n - done);
      float* p[ch];
      for (int c = 0; c < ch; ++c) p[c] = buf[c].data() + done;
      // Input and output are the same pointers, so a sample must be read before its place is
      // written.
      ASSERT_EQ(Wrap(d)->ProcessBlock(p, p, m), 1);
      done += m;
    }
    for (int c = 0; c < ch; ++c) EXPECT_EQ(buf[c], ref[c]) << c;
  }
  std::vector<float> inter(n * ch);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < ch; ++c) inter[i * ch + c] = planar[c][i];
  {
    DrcPtr d = make();
    std::vector<float> out(n * ch);
    ASSERT_EQ(d->Process(inter.data(), out.data(), n), 1);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < ch; ++c) ASSERT_TRUE(testkit::SameFloat(out[i * ch + c], ref[c][i]));
  }
  // The 16-bit output saturates and drops the fraction towards zero. The 32-bit form further down
  // drops the fraction but has no clamp to check.
  auto toInt = [](float v) { return static_cast<int32_t>(std::max(-32768.0f, std::min(32767.0f, v))); };
  {
    DrcPtr d = make();
    std::vector<int16_t> s(n * ch);
    for (int i = 0; i < n * ch; ++i) s[i] = static_cast<int16_t>(inter[i]);
    ASSERT_EQ(d->Process(s.data(), s.data(), n), 1);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < ch; ++c) ASSERT_EQ(s[i * ch + c], toInt(ref[c][i])) << i;
  }
  {
    DrcPtr d = make();
    std::vector<int32_t> s[ch];
    int32_t* p[ch];
    for (int c = 0; c < ch; ++c) {
      s[c].assign(planar[c].begin(), planar[c].end());
      p[c] = s[c].data();
    }
    ASSERT_EQ(d->Process(p, p, n), 1);
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i) ASSERT_EQ(s[c][i], static_cast<int32_t>(ref[c][i])) << i;
  }
}

TEST(DrcBlock, RefusesBlocksTheDelayLinesCannotHold) {
  DrcPtr d = MakeLocked(1);
  d->Enable(1, -1);
  std::vector<float> x(200, 0.5f);
  testkit::Poisoned<float> out(200);
  float* pi[1] = {x.data()};
  float* po[1] = {out.data()};
  EXPECT_EQ(Wrap(d)->ProcessBlock(pi, po, 161), 0);
  EXPECT_EQ(Wrap(d)->ProcessBlock(pi, po, -1), 0);
  // Must be checked before the 160-sample call, which writes to the same buffer. A refused block
  // may not touch the output.
  EXPECT_TRUE(out.Untouched());
  EXPECT_EQ(Wrap(d)->ProcessBlock(pi, po, 160), 1);
}

TEST(DrcBlock, UnlockedControllerRefusesEnabledProcessing) {
  DrcPtr d(CreateDRCLt());
  ASSERT_NE(d, nullptr);
  d->Enable(1, -1);
  // Room for ten frames of eight channels, the most that Lock accepts, as no channel count has
  // been fixed yet.
  testkit::Poisoned<float> out(8 * 10);
  std::vector<float> x(80, 0.1f);
  EXPECT_EQ(d->Process(x.data(), out.data(), 10), 0);
  EXPECT_TRUE(out.Untouched());
}

// ---------------------------------------------------------------- memory

TEST(DrcMemory, NoHeapPerBlock) {
  DrcPtr d = MakeLocked(2);
  d->Enable(1, -1);
  std::vector<float> x = testkit::RandomFloats(512, 9), y(512);
  std::vector<int16_t> s(512, 100);
  // The counter starts after the controller and the buffers exist, so their set-up is not counted.
  testkit::HeapRequestCounter counter;
  for (int b = 0; b < 500; ++b) {
    // 256 frames is more than the 160 that ProcessBlock takes, so the path for longer input is
    // covered as well.
    d->Process(x.data(), y.data(), 256);
    d->Process(s.data(), s.data(), 256);
  }
  EXPECT_EQ(counter.Count(), 0u);
}

TEST(DrcMemory, FailedRequestsLeakNothing) {
  int k = 1;
  // Moves the failure one request further each round and ends at the first k where both creation
  // and Lock get through.
  for (;; ++k) {
    const int64_t live = qvd::GetHeapStats().live;
    DRCLtAPI* d;
    int locked = 0;
    {
      // The scope ends the forced failure before the heap is inspected and the controller deleted.
      testkit::HeapFailure fail(k);
      d = CreateDRCLt();
      if (d != nullptr) locked = d->Lock(4, kFs);
    }
    if (d == nullptr) {
      EXPECT_EQ(qvd::GetHeapStats().live, live) << k;
      continue;
    }
    delete d;
    // Also reached when Lock failed halfway, so deleting a partly locked controller must give
    // everything back.
    EXPECT_EQ(qvd::GetHeapStats().live, live) << k;
    if (locked == 1) break;
  }
  EXPECT_GT(k, 10);
}

// ---------------------------------------------------------------- per-sample model

// The controller's per-sample rules in double precision, for the crest rule
// (method 1) and the slope rule (method 0, whose history never starts a
// transient).
struct RefDrc {
  double fs = kFs;
  int method;
  // Times in ms, equal to the defaults checked in the setter table. If the controller's defaults
  // change, these must change too.
  double tPA = 0.5, tPR = 150, tRMS = 50, tLR = 300, tCA = 7.6, tCR = 5000, tER = 300;
  double aPA, aPR, aRMS, a05, a150, aLR, aCA, aCR, aER, aTR, aLA, dLA, rho;
  int las;
  double Tlim, Tcomp, Tcomp3, Tceil, Kc, Texp, T4, Lc, Le, L4, Lfloor, Sc, Se, outLin;
  int lc = 0;
  double ms = 0, p = 0, pk = 0, c = 1, pkr = 0, acc = 0.41;
  int ncal;
  // 32 is the longest look-ahead; only the first las entries are used.
  std::vector<double> ring = std::vector<double>(32, 0.0);
  // q starts at 3 so that the first sample brings it to 0 and the RMS curve is evaluated at once,
  // then on every fourth sample.
  int idx = 0, q = 3, rel = 0, tr = 0, tr2 = 0, h1 = 0, h2 = 0, c2, c3 = 250;
  double rmax = 0, g1 = 0, env = 0, G = 1, Gtar = 1, cR = 0, cur = 0, Tcgs;

  double Alpha(double T) const {
    const double x = 2.2 / (fs * T * 0.001);
    return x - x * x / 2;
  }
  static double Lin(double dB) { return std::pow(10.0, dB / 20); }

  RefDrc(int m, double lookMs, double lim, double comp, double exp, double th4, double rc, double re, double og)
      : method(m) {
    aPA = Alpha(m == 1 ? 0.1 : tPA), aPR = Alpha(tPR), aRMS = Alpha(tRMS), a05 = Alpha(0.5), a150 = Alpha(150);
    aLR = Alpha(tLR), aCA = Alpha(tCA), aCR = Alpha(tCR), aER = Alpha(tER), aTR = Alpha(m == 1 ? 10 : 40);
    // Divisor that takes the release time from tCR down to tER in 0.07 * tCR * fs / 1000 steps.
    // That is 5600 steps here, and with one step per four samples about 1.4 s.
    rho = std::pow(tCR / tER, 1000 / (0.07 * tCR * fs));
    las = std::min((static_cast<int>(lookMs / 1000 * fs) + 3) / 4 * 4, 32);
    // Chosen so that the smoother has covered about 99 % of a step after las + 1 samples. For 16
    // samples it is about 0.238.
    aLA = 1 - std::pow(0.009900987, 1.0 / (las + 1));
    // Estimates how far the smoother gets, and is used to raise peaks by 1 / dLA. For 16 samples
    // it is about 0.969. For 4 it comes out at about -0.31, which cannot be divided by sensibly,
    // hence the fixed 0.9.
    dLA = (std::pow(1 - aLA, las + 2) - std::pow(1 - aLA, las - 6)) / (8 * aLA) + 1;
    if (dLA < 0) dLA = 0.9;
    ncal = static_cast<int>(fs * 2 * tRMS * 0.001);
    c2 = static_cast<int>(0.15 * fs);
    Tcgs = tCR;
    outLin = Lin(og);
    Texp = Lin(exp), T4 = Lin(th4), Le = std::log2(Texp), L4 = std::log2(T4), Lfloor = std::log2(Lin(-93));
    Sc = 1 - 1 / rc, Se = 1 - 1 / re;
    if (comp + 3 + og >= 0) {
      Tlim = Lin(-(og + 0.05)), Tcomp3 = Tlim, Tcomp = Lin(-3 - (og + 0.05)), Kc = 1, lc = 1;
    } else {
      double limE = lim;
      // Same move as in Curve. With limiter -1, compressor -20, ratio 4 and 14 dB output gain, -1
      // - 12 + 14 is 1, so the limiter goes to -17 + 4 * 2.95 = -5.2 dB. Kc adds -8.85 dB, and
      // after the output gain the peak ends at -0.05 dB.
      if (lim + Sc * (comp + 3 - lim) + og >= 0) limE = (comp + 3) + rc * (-(og + 0.05) - comp - 3), lc = 1;
      Tlim = Lin(limE), Tcomp = Lin(comp), Tcomp3 = Lin(comp + 3), Kc = std::pow(Tcomp3 / Tlim, Sc);
    }
    Tceil = Lin(-(og + 0.05));
    Lc = std::log2(Tcomp) - (acc - 0.41);
  }

  // Measures the signal's crest once and then shifts the RMS thresholds by it. Gain must update ms
  // first, as the current sample's mean square is used here.
  void Calibrate(double a) {
    const bool crest = method != 0;
    pkr = a >= pkr ? pkr + (crest ? a05 : aPA) * (a - pkr) : pkr - (crest ? a150 : aPR) * pkr;
    if (ncal < 1) return;
    // ncal starts at 1600. The first 800 counts only let the detectors settle, and they pause
    // while the peak is at or below the gate threshold, so silence does not use them up.
    if (ncal > static_cast<int>(tRMS * 0.001 * fs)) {
      if (std::log2(pkr) > L4) --ncal;
      return;
    }
    const double f = std::log2(pkr) - 0.5 * std::log2(ms);
    // Only samples with a crest above 0.41 count, so the countdown can take longer than 800
    // samples. The negated test also turns away NaN.
    if (!(f > 0.41)) return;
    acc += f;
    if (--ncal != 0) return;
    // The sum began at 0.41, which acts as one extra entry, hence the division by 801. The cap
    // limits the shift below to 0.7527 in log2, about 4.5 dB.
    acc = std::min(acc / static_cast<int>(1 + tRMS * 0.001 * fs), 1.1627);
    Lc -= acc - 0.41, Le -= acc - 0.41, L4 -= acc - 0.41;
  }

  // Gain for one input sample, including the output gain. The order of the steps matters:
  // detectors, calibration, envelope, transient state, target gain, then smoothing.
  double Gain(float x) {
    const double a = std::fabs(static_cast<double>(x));
    if (a > 1.533294e-19) {
      p = a * a, ms += aRMS * (p - ms);
    } else {
      p = 0, ms = (1 - aRMS) * ms;
    }
    if (method != 0) {
      pk = a >= pk ? pk + aPA * (a - pk) : pk - aRMS * pk;
      // Ratio of peak power to mean power, capped at 20. The small constant avoids a division by
      // zero in silence.
      c = std::min(pk * pk / (ms + 1e-10), 20.0);
    }
    Calibrate(a);
    idx = (idx + 1) % las;
    // Raises a sample above the envelope to make up for the part the smoother will not reach
    // within the look-ahead. With dLA 0.969 and an envelope of 0, a sample of 1 is stored as about
    // 1.03.
    const double v = a <= env ? a : env + (a - env) / dLA;
    const double old = ring[idx];
    ring[idx] = v;
    // Sliding maximum over the last las samples. A full scan is needed only when the value just
    // overwritten was the maximum.
    rmax = old == rmax ? *std::max_element(ring.begin(), ring.begin() + las) : std::max(rmax, v);
    // Attack or release is picked by comparing the maximum with env from the previous sample, so
    // this must come before env is updated.
    g1 += (rmax < env ? aPR : aLA) * (rmax - g1);
    q = (q + 1) % 4;
    env += 0.30278 * (g1 - env);
    if (method != 0) {
      // A crest above 8 over the limiter threshold starts or restarts a transient, with both
      // counters reset. It ends when the crest drops below 1 or the mean square exceeds the sample
      // power 250 times in a row, which sets tr2, or after 2400 samples, which does not.
      if (env > Tlim && c > 8) tr = 1, tr2 = 0, c3 = 250, c2 = static_cast<int>(0.15 * fs);
      if (tr == 1) {
        bool end = false;
        if (c < 1) {
          end = true;
        } else if (ms > p) {
          end = --c3 <= 0;
        } else {
          c3 = 250;
        }
        if (end) {
          tr = 0, tr2 = 1;
        } else if (--c2 <= 0) {
          tr = 0;
        }
      }
    }
    if (env > Tlim || env > Tceil) {
      // Above Tlim the target holds the output level. Between Tceil and Tlim it follows the
      // compressor slope, but on the peak envelope instead of the RMS.
      Gtar = env > Tlim ? (Tlim / env) * Kc : std::pow(env / Tcomp3, -Sc);
      if (Gtar < G) {
        tr2 = 0, h2 = 1;
        // Falling gain jumps straight to the target, as the envelope is already smoothed. The
        // slower aPA applies when the RMS curve was already changing the gain (h1), unless the
        // limiter has been moved and is itself active.
        cur = (h1 != 0 && (env <= Tlim || lc == 0)) ? aPA : 1.0;
      } else {
        cur = cR = (tr != 0 || tr2 != 0) ? aTR : aLR;
      }
      rel = 1, Tcgs = tCR;
    } else if (q == 0) {
      // Half the log2 of the mean square is the log2 of the RMS. Zero gives minus infinity, which
      // the floor catches.
      const double L = std::max(0.5 * std::log2(ms), Lfloor);
      double e;
      if (L >= Lc) {
        // Gain in log2 units: two doublings above the threshold at ratio 4 give -1.5, a factor of
        // about 0.35.
        e = (Lc - L) * Sc;
        cR = tr == 1 ? (method != 0 ? aTR : aER) : (tr2 == 1 ? aER : aCR);
        Tcgs = tCR, rel = 1;
      } else if (L >= Le) {
        e = 0;
        // After compression the release quickens step by step from tCR towards tER while the level
        // stays in the unity band or below. Compressor or limiter activity sets Tcgs back to tCR.
        if (tr == 0 && tr2 == 0 && Tcgs > tER) {
          Tcgs /= rho, cR = Alpha(Tcgs);
        } else {
          cR = (tr == 1 && method != 0) ? aTR : aER;
        }
      } else if (L >= L4) {
        e = (Le - L) * Se;
        if (Tcgs > tER) {
          Tcgs /= rho, cR = Alpha(Tcgs);
        } else {
          cR = aER;
        }
        rel = 0;
      } else {
        e = (L4 - L) * -100 + (Le - L4) * Se;
        cR = aER, rel = 0;
      }
      // The lower bound keeps the target above zero, since the gate's slope of 100 would otherwise
      // push the exponent far lower.
      Gtar = std::pow(2.0, std::max(e, -149.0));
      // rel is 1 after compression or limiting and 0 after expansion. The attack coefficient thus
      // covers gain falling into compression and gain rising out of expansion; the opposite
      // directions use cR.
      if ((Gtar < G && rel == 1) || (Gtar > G && rel == 0)) {
        cur = aCA, tr2 = 0;
      } else {
        cur = cR;
      }
      if (e != 0 && h1 == 0) h1 = 1, h2 = 0;
    }
    G = G + cur * (Gtar - G);
    // Ends the hand-over from the RMS curve to the limiter once the gain is within 0.05 dB of its
    // target, after which the limiter may jump again.
    if (h1 != 0 && h2 != 0 && G < 1.0057729 * Gtar) h1 = 0;
    return G * outLin;
  }
};

// Noise whose level steps every 100 ms through silence, the expander, the
// unity band, the compressor and the limiter, with clicks that trip the
// crest rule.
std::vector<float> LevelSteps(int n) {
  const double levels[] = {-120, -70, -52, -35, -24, -12, -4, 0, -30, -60, -8, -45};
  std::vector<float> u = testkit::RandomFloats(n, 321, -1.0f, 1.0f), x(n);
  for (int i = 0; i < n; ++i) {
    // Each level lasts 1600 samples, so the twelve levels repeat after 1.2 s.
    const double amp = std::pow(10.0, levels[(i / 1600) % 12] / 20);
    x[i] = static_cast<float>(amp * u[i]);
    if (i % 5000 == 4321) x[i] = 0.95f;
  }
  // Exact zeros, so the mean square is 0 at the start and the level floor is put to use. The first
  // click, at 4321, lies after this stretch.
  for (int i = 0; i < 1600; ++i) x[i] = 0.0f;
  return x;
}

TEST(DrcCore, GainFollowsTheDoublePrecisionModelSampleBySample) {
  struct Case {
    const char* what;
    int method;
    float lookMs;
    int lim, comp, exp, th4, og;
  } cases[] = {
      {"crest rule, limiter under the ceiling", 1, 1.0f, -1, -20, -45, -60, 0},
      {"slope rule, limiter under the ceiling", 0, 2.0f, -1, -20, -45, -60, 0},
      {"crest rule, limiter moved by the output gain", 1, 0.3f, -1, -20, -45, -60, 14},
      {"crest rule, compressor at the ceiling", 1, 1.0f, 0, -3, -40, -70, 0},
  };
  for (const Case& cs : cases) {
    DRCLt core;
    ASSERT_EQ(core.Init(), 1);
    ASSERT_EQ(core.Lock(kFs), 1);
    core.Set_TransientMethod(cs.method);
    core.Set_LookAheadTime(cs.lookMs);
    core.Set_OutputGain(cs.og * kDB);
    ASSERT_EQ(core.setStaticCurve(cs.lim * kDB, cs.comp * kDB, cs.exp * kDB, cs.th4 * kDB, 4 * kDB, kDB / 2), 1);
    // The model gets the same thresholds as the core, without the wrapper's 3 dB shift.
    RefDrc ref(cs.method, cs.lookMs, cs.lim, cs.comp, cs.exp, cs.th4, 4.0, 0.5, cs.og);
    ASSERT_EQ(core.Get_LookAheadSample(), ref.las) << cs.what;
    const std::vector<float> x = LevelSteps(12 * 1600 * 2);
    double worst = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double want = ref.Gain(x[i]);
      const double got = core.genGainFactor(x[i]);
      // The added 1e-4 turns the relative error into an absolute one for a nearly closed gate,
      // where the gain is allowed to differ by about 3e-8.
      const double dev = std::fabs(got - want) / (want + 1e-4);
      worst = std::max(worst, dev);
      ASSERT_LT(dev, 3e-4) << cs.what << " sample " << i << ": " << got << " vs " << want;
    }
    // A countdown of 0 proves that the threshold shift took place within the signal, so the
    // comparison covers the gain both before and after it.
    EXPECT_EQ(core.CalibrationCountdown(), 0) << cs.what;
    EXPECT_NEAR(core.CrestAccumulator(), ref.acc, 1e-3) << cs.what;
    RecordProperty(cs.what, std::to_string(worst));
  }
}

}  // namespace
