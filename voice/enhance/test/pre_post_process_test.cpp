/*
 * Tests the DC removal and emphasis filters, first alone and then as GeneralPrePostProcess chains
 * them over several microphones and references. PreProcess runs DC removal and pre-emphasis in
 * place on both kinds of channel, and PostProcess undoes the emphasis on the microphone outputs.
 * Expected values come from a closed-form response, from recursions written out in the test, or
 * from separate filters run in the same order. The filters carry memory from block to block, so
 * the impulse responses are taken right after a Reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "DeDC_Filter.h"
#include "EmphasisFilter.h"
#include "GeneralPrePostProcess.h"
#include "testkit.h"

namespace {

constexpr int kHop = 256;

// Turns a corner frequency into the radius r = k / (k + tan(2 pi f / 16000)) with k = sqrt(0.7). A
// corner of 39 Hz gives 0.8367 / (0.8367 + 0.0153) = 0.982; a higher corner gives a smaller
// radius. The rate is fixed at 16 kHz, the one Make uses.
float ExpectedRadius(int cutoffHz) {
  float k = std::sqrt(0.7f);
  return k / (k + std::tan(6.2831855f / 16000.0f * static_cast<float>(cutoffHz)));
}

// |H(e^jw)| of r (1 - z^-1)^2 / (1 - 2r z^-1 + c z^-2), in double.
double ClosedFormGain(double r, double c, double w) {
  std::complex<double> z1 = std::polar(1.0, -w);
  std::complex<double> num = r * (1.0 - z1) * (1.0 - z1);
  std::complex<double> den = 1.0 - 2.0 * r * z1 + c * z1 * z1;
  return std::abs(num / den);
}

TEST(DeDCFilterTest, FrequencyResponseMatchesClosedForm) {
  for (float r : {0.9f, ExpectedRadius(100), ExpectedRadius(39)}) {
    DeDC_Filter* f = CreateDeDC_Filter(r);
    ASSERT_NE(f, nullptr);
    // The response must have died out before the sum is cut off. For r = 0.982 the poles have
    // magnitude sqrt(c), also about 0.982, so nothing measurable is left after 32768 samples.
    const int n = 1 << 15;
    std::vector<float> h(n, 0.0f);
    h[0] = 1.0f;
    f->Process(h.data(), h.data(), n);
    // The pole term follows from the radius: r = 0.9 gives 0.7 * 0.01 + 0.81 = 0.817.
    double c = 0.7 * (1.0 - r) * (1.0 - r) + static_cast<double>(r) * r;
    EXPECT_NEAR(f->PoleTerm(), c, 1e-6);
    for (double hz : {10.0, 39.0, 100.0, 300.0, 1000.0, 4000.0, 7900.0}) {
      double w = 2.0 * M_PI * hz / 16000.0;
      std::complex<double> acc = 0;
      // A direct sum at w, because the test frequencies need not fall on a DFT bin.
      for (int i = 0; i < n; ++i) acc += static_cast<double>(h[i]) * std::polar(1.0, -w * i);
      EXPECT_NEAR(std::abs(acc), ClosedFormGain(r, c, w), 2e-4) << "r " << r << " at " << hz << " Hz";
    }
    delete f;
  }
}

TEST(DeDCFilterTest, RadiusBySampleRateAndStateWords) {
  // The rows sit on both sides of the switches at 12000 and 24000 Hz: 11999 still gives 0.9, while
  // 12000 already gives 0.982.
  struct {
    int fs;
    float r;
  } rows[] = {{8000, 0.9f}, {11999, 0.9f}, {12000, 0.982f}, {23999, 0.982f}, {24000, 0.992f}, {48000, 0.992f}};
  for (auto& row : rows) {
    DeDC_Filter* f = CreateDeDC_Filter(row.fs);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Radius(), row.r);
    float x[3] = {1.0f, -2.0f, 0.5f};
    f->Process(x, x, 3);
    // The arrays start uninitialised, so the final comparison relies on GetParameters filling the
    // full 24 bytes (six floats). The Reset in between has to keep the radius.
    unsigned char s[24];
    f->GetParameters(s);
    float w[6];
    std::memcpy(w, s, 24);
    EXPECT_NE(w[0], 0.0f);
    f->Reset();
    EXPECT_EQ(f->Radius(), row.r);
    f->SetParameters(s);
    unsigned char s2[24];
    f->GetParameters(s2);
    EXPECT_EQ(std::memcmp(s, s2, 24), 0);
    delete f;
  }
}

// The scratch is one hop of floats, 256 * 4 = 1024 bytes, exactly the least the factory accepts.
// As a fixture member it outlives the processors the tests build on it.
class PrePostTest : public ::testing::Test {
 protected:
  std::vector<unsigned char> scratch = std::vector<unsigned char>(kHop * 4);
  GeneralPrePostProcess* Make(unsigned mics, unsigned refs) {
    return CreateGeneralPrePostProcess(kHop, mics, refs, 16000, scratch.data(), static_cast<int>(scratch.size()));
  }
};

TEST_F(PrePostTest, FactoryRefusesBadCounts) {
  // The limits are probed from both sides: 7 microphones or 5 references are refused, while 6 and
  // 4 pass below. A scratch of 1023 bytes is one byte short.
  EXPECT_EQ(Make(7, 2), nullptr);
  EXPECT_EQ(Make(4, 5), nullptr);
  EXPECT_EQ(CreateGeneralPrePostProcess(kHop, 4, 2, 16000, scratch.data(), kHop * 4 - 1), nullptr);
  EXPECT_EQ(CreateGeneralPrePostProcess(kHop, 4, 2, 16000, nullptr, 0), nullptr);
  GeneralPrePostProcess* p = Make(6, 4);
  EXPECT_NE(p, nullptr);
  delete p;
}

TEST_F(PrePostTest, EveryFailedAllocationReturnsNullAndLeaksNothing) {
  uint64_t requests;
  {
    testkit::HeapRequestCounter count;
    GeneralPrePostProcess* p = Make(4, 2);
    ASSERT_NE(p, nullptr);
    requests = count.Count();
    delete p;
  }
  // For 4 microphones and 2 references this is 21 requests, which fits one for the object, two
  // filters per reference and four per microphone. A filter added to a channel changes this sum.
  ASSERT_EQ(requests, 1u + 2 * 2 + 4 * 4);
  for (uint64_t k = 1; k <= requests; ++k) {
    // The live count is read before the failure is armed, so a partly built processor that isn't
    // torn down shows up as a difference.
    int64_t live = qvd::GetHeapStats().live;
    testkit::HeapFailure fail(k);
    EXPECT_EQ(Make(4, 2), nullptr) << k;
    EXPECT_EQ(qvd::GetHeapStats().live, live) << k;
  }
}

TEST_F(PrePostTest, ConstantInputDecaysToZero) {
  GeneralPrePostProcess* p = Make(2, 2);
  ASSERT_NE(p, nullptr);
  std::vector<float> r0(kHop), r1(kHop), m0(kHop), m1(kHop);
  float* ref[2] = {r0.data(), r1.data()};
  float* mic[2] = {m0.data(), m1.data()};
  float last = 0;
  for (int b = 0; b < 200; ++b) {
    // PreProcess overwrites its buffers, so the constant is written anew for each block. The peak
    // is also restarted per block, which leaves the test judging just the last of 200.
    for (int i = 0; i < kHop; ++i) r0[i] = r1[i] = m0[i] = m1[i] = 0.5f;
    p->PreProcess(ref, mic);
    last = 0;
    for (int i = 0; i < kHop; ++i)
      last = std::fmax(last, std::fmax(std::fmax(std::fabs(r0[i]), std::fabs(r1[i])),
                                       std::fmax(std::fabs(m0[i]), std::fabs(m1[i]))));
  }
  EXPECT_LT(last, 1e-4f);  // rounding noise of the recursion's large internal state
  delete p;
}

TEST_F(PrePostTest, EmphasisRoundTripGivesTheDcFreeSignal) {
  GeneralPrePostProcess* p = Make(1, 1);
  ASSERT_NE(p, nullptr);
  // The microphone corner is 39 Hz unless changed. De-emphasis cancels pre-emphasis, so what
  // remains should equal this one filter, which keeps its memory over the 20 blocks just as the
  // processor does.
  DeDC_Filter* dc = CreateDeDC_Filter(ExpectedRadius(39));
  std::vector<float> r(kHop), m(kHop), expect(kHop);
  float* ref[1] = {r.data()};
  float* mic[1] = {m.data()};
  float maxErr = 0;
  for (int b = 0; b < 20; ++b) {
    std::vector<float> x = testkit::RandomFloats(kHop, 7 + b, -0.5f, 0.5f);
    for (int i = 0; i < kHop; ++i) x[i] += 0.25f;
    m = x;
    r = x;
    dc->Process(x.data(), expect.data(), kHop);
    p->PreProcess(ref, mic);
    p->PostProcess(mic, nullptr);
    for (int i = 0; i < kHop; ++i) maxErr = std::fmax(maxErr, std::fabs(m[i] - expect[i]));
  }
  EXPECT_LT(maxErr, 2e-6f);
  delete dc;
  delete p;
}

TEST_F(PrePostTest, SecondOutputIsOptionalAndSavedStateLayout) {
  GeneralPrePostProcess* p = Make(2, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->QueryParameterSize(), 28 * 3 + 16);
  std::vector<float> a(kHop, 0.0f), b(kHop, 0.0f), s0(kHop, 0.0f), s1(kHop, 0.0f), ref0(kHop, 0.0f);
  // An impulse on the last sample is still in the filter memory when the block ends. With zeros
  // before it, the first de-emphasis holds exactly 1 for microphone 0 and 2 for microphone 1.
  a[kHop - 1] = 1.0f;
  b[kHop - 1] = 2.0f;
  ref0[kHop - 1] = 3.0f;
  float* out[2] = {a.data(), b.data()};
  float* sec[2] = {s0.data(), s1.data()};
  float* ref[1] = {ref0.data()};
  p->PostProcess(out, nullptr);
  // The fill byte reveals how far GetParameters writes: seven floats, 28 bytes, out of the 100
  // reported.
  std::vector<unsigned char> st(p->QueryParameterSize(), 0xEE);
  p->GetParameters(st.data());
  float w[7];
  std::memcpy(w, st.data(), sizeof(w));
  // Per microphone: pre-emphasis, first and second de-emphasis; then refs.
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(w[1], 1.0f);
  EXPECT_EQ(w[2], 0.0f);
  EXPECT_EQ(w[4], 2.0f);
  EXPECT_EQ(w[5], 0.0f);
  EXPECT_EQ(w[6], 0.0f);
  EXPECT_EQ(st[28], 0xEE);  // the rest of the reported size is not written
  p->PostProcess(out, sec);
  p->PreProcess(ref, out);
  p->GetParameters(st.data());
  std::memcpy(w, st.data(), sizeof(w));
  EXPECT_NE(w[0], 0.0f);
  EXPECT_NE(w[6], 0.0f);
  std::vector<unsigned char> saved = st;
  p->Reset();
  p->GetParameters(st.data());
  std::memcpy(w, st.data(), sizeof(w));
  for (float v : w) EXPECT_EQ(v, 0.0f);
  p->SetParameters(saved.data());
  p->GetParameters(st.data());
  EXPECT_EQ(std::memcmp(st.data(), saved.data(), 28), 0);
  delete p;
}

// Impulse response of one channel through DC removal and pre-emphasis.
std::vector<float> ChannelImpulse(GeneralPrePostProcess* p, bool refChannel) {
  // The other channel stays silent. The caller has to Reset first, or old filter memory would be
  // added to the response.
  std::vector<float> r(kHop, 0.0f), m(kHop, 0.0f);
  (refChannel ? r : m)[0] = 1.0f;
  float* ref[1] = {r.data()};
  float* mic[1] = {m.data()};
  p->PreProcess(ref, mic);
  return refChannel ? r : m;
}

// Fresh filters in the processor's own order, DC removal before pre-emphasis. The results are
// compared for equality, and swapping the two would round differently.
std::vector<float> ModelImpulse(float radius) {
  DeDC_Filter* dc = CreateDeDC_Filter(radius);
  PreEmphasis_Filter* pre = CreatePreEmphasis_Filter(0.9f);
  std::vector<float> x(kHop, 0.0f);
  x[0] = 1.0f;
  dc->Process(x.data(), x.data(), kHop);
  pre->process(x.data(), x.data(), kHop);
  delete dc;
  delete pre;
  return x;
}

TEST_F(PrePostTest, CornerChangeMovesOnlyTheReferences) {
  GeneralPrePostProcess* p = Make(1, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(ExpectedRadius(100), 0.9551, 1e-4);
  EXPECT_NEAR(ExpectedRadius(39), 0.9820, 1e-4);
  EXPECT_NEAR(ExpectedRadius(200), 0.9140, 1e-4);
  // The first value is the reference corner, the second the microphone corner. Reset clears the
  // memory but must keep both.
  PrePostProcessPar par = {200, 39};
  p->SetPrePostProcessPar(&par);
  p->Reset();
  EXPECT_EQ(ChannelImpulse(p, true), ModelImpulse(ExpectedRadius(200)));
  p->Reset();
  EXPECT_EQ(ChannelImpulse(p, false), ModelImpulse(ExpectedRadius(39)));
  delete p;
}

TEST(EmphasisFilterTest, RecursionsAgainstDirectForm) {
  PreEmphasis_Filter* pre = CreatePreEmphasis_Filter(0.9f);
  DeEmphasis_Filter* de = CreateDeEmphasis_Filter(0.9f);
  std::vector<float> x = testkit::RandomFloats(40, 3);
  std::vector<float> y(40), z(40);
  // Splitting the input at 17 checks that the filter carries its last input sample over to the
  // next call.
  pre->process(x.data(), y.data(), 17);
  pre->process(x.data() + 17, y.data() + 17, 23);
  de->process(y.data(), z.data(), 40);
  float prevX = 0, prevZ = 0;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(y[i], x[i] - 0.9f * prevX);
    EXPECT_EQ(z[i], y[i] + 0.9f * prevZ);
    EXPECT_NEAR(z[i], x[i], 1e-5f);
    prevX = x[i];
    prevZ = z[i];
  }
  delete pre;
  delete de;
}

}  // namespace
