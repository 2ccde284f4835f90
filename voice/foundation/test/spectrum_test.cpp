/*
 * Checks the complex-array primitives for splitting, joining, conjugating, power, magnitude, phase
 * and expanding a packed spectrum. Each is run over the lengths supplied by testkit and compared
 * element by element with a plain scalar loop, signed zeros and special values included.
 * RandomComplex supplies the inputs, FlipSign and RefConjPack form the reference results, and Same
 * does the comparison. The last test covers argument checking: which error wins when several
 * arguments are bad, and that a failed call leaves its buffers alone.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "QvdIppSpectrum.h"
#include "testkit.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<Ipp32fc> RandomComplex(size_t n, uint32_t seed) {
  auto f = testkit::RandomFloats(2 * n, seed, -4.0f, 4.0f);
  std::vector<Ipp32fc> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = Ipp32fc{f[2 * i], f[2 * i + 1]};
  // Values that matter: signed zeros, infinities, NaN, axis points.
  const Ipp32fc specials[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {1.0f, -0.0f}, {-1.0f, 0.0f}, {-1.0f, -0.0f},
                              {kInf, 1.0f}, {kNaN, 2.0f},  {3.0f, 4.0f},  {1e-30f, 1e30f}};
  // The stride of 13 moves the special values through different positions modulo four, so they do
  // not all meet the same lane of a vector loop. Short arrays get only those that fit; all nine
  // need at least 105 elements. In the last one, 1e30 squared overflows to infinity, which the
  // power spectrum must reproduce.
  for (size_t i = 0; i < sizeof(specials) / sizeof(specials[0]) && i * 13 < n; ++i) v[i * 13] = specials[i];
  return v;
}

// Plain == would reject matching NaN parts and would accept -0 where +0 is expected.
bool Same(Ipp32fc a, Ipp32fc b) { return testkit::SameFloat(a.re, b.re) && testkit::SameFloat(a.im, b.im); }

// Bit-exact negation for the oracle: flip the sign bit.
float FlipSign(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  // Only the top bit changes, so zeros, infinities and NaN payloads are handled like ordinary
  // numbers.
  u ^= 0x80000000u;
  std::memcpy(&x, &u, 4);
  return x;
}

TEST(ComplexParts, ElementMembersMatchPlainLoops) {
  for (int len : testkit::Lengths()) {
    const size_t n = static_cast<size_t>(len);
    auto src = RandomComplex(n, static_cast<uint32_t>(len));
    auto re = testkit::RandomFloats(n, 100 + static_cast<uint32_t>(len));
    auto im = testkit::RandomFloats(n, 200 + static_cast<uint32_t>(len));
    std::vector<Ipp32fc> c1(n), c2(n), c3(n), conj(n), flip(n), inPlace = src;
    std::vector<Ipp32f> r1(n), r2(n), r3(n), r4(n), power(n), power2(n), phase(n);
    ASSERT_EQ(ARM_qvdRealToCplx_32f(re.data(), im.data(), c1.data(), len), ippStsNoErr);
    // One missing source is allowed and means that part is zero, so c2 expects {re, 0} and c3
    // expects {0, im}. Both sources missing is an error, checked in the last test.
    ASSERT_EQ(ARM_qvdRealToCplx_32f(re.data(), nullptr, c2.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdRealToCplx_32f(nullptr, im.data(), c3.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdCplxToReal_32fc(src.data(), r1.data(), r2.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdReal_32fc(src.data(), r3.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdImag_32fc(src.data(), r4.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdConj_32fc(src.data(), conj.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdConj_32fc_I(inPlace.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdConjFlip_32fc(src.data(), flip.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdPowerSpectr_32fc(src.data(), power.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdPowerSpectr_32f(re.data(), im.data(), power2.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdPhase_32fc(src.data(), phase.data(), len), ippStsNoErr);
    for (size_t i = 0; i < n; ++i) {
      const Ipp32fc s = src[i];
      const Ipp32fc cj{s.re, FlipSign(s.im)};
      EXPECT_TRUE(Same(c1[i], Ipp32fc{re[i], im[i]}) && Same(c2[i], Ipp32fc{re[i], 0.0f}) &&
                  Same(c3[i], Ipp32fc{0.0f, im[i]}))
          << len << " " << i;
      EXPECT_TRUE(testkit::SameFloat(r1[i], s.re) && testkit::SameFloat(r2[i], s.im) &&
                  testkit::SameFloat(r3[i], s.re) && testkit::SameFloat(r4[i], s.im))
          << len << " " << i;
      EXPECT_TRUE(Same(conj[i], cj) && Same(inPlace[i], cj) && Same(flip[n - 1 - i], cj)) << len << " " << i;
      // The reference rounds each product to float and then rounds the sum. A fused multiply-add
      // rounds only once and can differ in the last bit, which the comparison would report.
      const float rr = s.re * s.re, ii = s.im * s.im;
      EXPECT_TRUE(testkit::SameFloat(power[i], rr + ii)) << len << " " << i;
      const float pr = re[i] * re[i], pi = im[i] * im[i];
      EXPECT_TRUE(testkit::SameFloat(power2[i], pr + pi)) << len << " " << i;
      EXPECT_TRUE(testkit::SameFloat(phase[i], std::atan2(s.im, s.re))) << len << " " << i;
    }
  }
}

TEST(ComplexParts, ConjugationFlipsOnlyTheSignBit) {
  // A NaN with recognisable low bits shows whether conjugation touches anything besides the sign.
  // Arithmetic negation such as 0 - x would not do: it turns +0 into +0 and need not keep the
  // NaN's sign or payload.
  const float payloadNaN = [] {
    uint32_t u = 0x7fc01234u;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }();
  Ipp32fc v[2] = {{1.0f, 0.0f}, {2.0f, payloadNaN}};
  ASSERT_EQ(ARM_qvdConj_32fc_I(v, 2), ippStsNoErr);
  EXPECT_TRUE(std::signbit(v[0].im));
  uint32_t bits;
  std::memcpy(&bits, &v[1].im, 4);
  EXPECT_EQ(bits, 0xffc01234u);
}

TEST(ComplexParts, PhaseOfTheNegativeAxisFollowsTheSignOfZero) {
  // The branch cut of atan2 lies along the negative real axis: an imaginary part of +0 gives pi
  // and -0 gives -pi. Losing the sign of zero would move the phase by a full turn.
  const Ipp32fc v[2] = {{-1.0f, 0.0f}, {-1.0f, -0.0f}};
  Ipp32f out[2];
  ASSERT_EQ(ARM_qvdPhase_32fc(v, out, 2), ippStsNoErr);
  EXPECT_EQ(out[0], static_cast<float>(M_PI));
  EXPECT_EQ(out[1], -static_cast<float>(M_PI));
}

TEST(ComplexParts, ConjFlipPutsTheFirstElementLast) {
  const Ipp32fc src[5] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  Ipp32fc dst[5];
  ASSERT_EQ(ARM_qvdConjFlip_32fc(src, dst, 5), ippStsNoErr);
  EXPECT_TRUE(Same(dst[4], Ipp32fc{1, -1}) && Same(dst[0], Ipp32fc{5, -5}));
}

TEST(Spectrum, MagnitudeIsTheRootOfThePowerSpectrum) {
  std::vector<int> lengths = testkit::Lengths();
  lengths.push_back(2);
  for (int len : lengths) {
    const size_t n = static_cast<size_t>(len);
    auto src = RandomComplex(n, 50 + static_cast<uint32_t>(len));
    std::vector<Ipp32f> power(n), mag(n);
    ASSERT_EQ(ARM_qvdPowerSpectr_32fc(src.data(), power.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdMagnitude_32fc(src.data(), mag.data(), len), ippStsNoErr);
    // Equality must be exact, so the magnitude has to be the root of the same rounded power. A
    // hypot-style calculation would fail for {1e-30, 1e30}, where the power is already infinite.
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(testkit::SameFloat(mag[i], std::sqrt(power[i]))) << len << " " << i;
  }
  // Five elements leave one beyond a group of four, and that one differs in sign, so a tail
  // handled separately must agree with the rest.
  const Ipp32fc v[5] = {{3, 4}, {3, 4}, {3, 4}, {3, 4}, {-3, 4}};
  Ipp32f out[5];
  ASSERT_EQ(ARM_qvdMagnitude_32fc(v, out, 5), ippStsNoErr);
  for (float x : out) EXPECT_EQ(x, 5.0f);
}

// The full spectrum of N bins from the Pack layout, written out per bin.
std::vector<Ipp32fc> RefConjPack(const std::vector<Ipp32f>& pack, int N) {
  std::vector<Ipp32fc> out(static_cast<size_t>(N));
  for (int k = 0; k < N; ++k) {
    // Bins above N / 2 mirror the lower ones, so m is the bin whose values are stored. With N = 5,
    // k = 3 maps to m = 2 and reads pack[3] and pack[4], with the imaginary part negated.
    const int m = k <= N / 2 ? k : N - k;
    float re, im;
    if (m == 0) {
      re = pack[0];
      im = 0.0f;
    } else if (N % 2 == 0 && m == N / 2) {
      // Only an even N has a middle bin that is its own mirror. It is purely real, so it takes one
      // float at the end of the pack: pack[3] for N = 4. An odd N ends with a full pair instead.
      re = pack[static_cast<size_t>(N - 1)];
      im = 0.0f;
    } else {
      re = pack[static_cast<size_t>(2 * m - 1)];
      im = pack[static_cast<size_t>(2 * m)];
    }
    // k differs from m exactly for the mirrored bins, which need the conjugate. Bin 0 and the
    // middle bin keep their +0 imaginary part.
    out[static_cast<size_t>(k)] = Ipp32fc{re, k == m ? im : FlipSign(im)};
  }
  return out;
}

TEST(Spectrum, ConjPackBuildsTheSymmetricSpectrumAlsoInPlace) {
  {
    const Ipp32f pack4[4] = {10, 1, 2, 30};
    Ipp32fc d[4];
    ASSERT_EQ(ARM_qvdConjPack_32fc(pack4, d, 4), ippStsNoErr);
    EXPECT_TRUE(Same(d[0], {10, 0}) && Same(d[1], {1, 2}) && Same(d[2], {30, 0}) && Same(d[3], {1, -2}));
    const Ipp32f pack5[5] = {10, 1, 2, 3, 4};
    Ipp32fc e[5];
    ASSERT_EQ(ARM_qvdConjPack_32fc(pack5, e, 5), ippStsNoErr);
    EXPECT_TRUE(Same(e[0], {10, 0}) && Same(e[1], {1, 2}) && Same(e[2], {3, 4}) && Same(e[3], {3, -4}) &&
                Same(e[4], {1, -2}));
  }
  std::vector<int> lengths = testkit::Lengths();
  // N = 2 is the smallest even case: it has only bin 0 and the middle bin, with no pairs between
  // them.
  lengths.insert(lengths.end(), {2, 6, 256, 512});
  for (int N : lengths) {
    const size_t n = static_cast<size_t>(N);
    const auto pack = testkit::RandomFloats(n, 70 + static_cast<uint32_t>(N));
    const auto expected = RefConjPack(pack, N);
    std::vector<Ipp32fc> out(n);
    ASSERT_EQ(ARM_qvdConjPack_32fc(pack.data(), out.data(), N), ippStsNoErr);
    // In place: the Pack data one float after the destination, and at its start.
    for (size_t shift : {size_t{1}, size_t{0}}) {
      // The output takes 2n floats and the input n, both in this buffer, so careless ordering
      // overwrites input not yet read. At shift 0, writing bin 0 destroys pack[1], the real part
      // of bin 1. At shift 1, pack[1] already sits at buf[1].re, so the lower bins are in place
      // and mainly pack[0] has to move. Taking buf[0] requires N to be at least 1.
      std::vector<Ipp32fc> buf(n);
      Ipp32f* floats = &buf[0].re;
      std::memcpy(floats + shift, pack.data(), 4 * n);
      ASSERT_EQ(ARM_qvdConjPack_32fc(floats + shift, buf.data(), N), ippStsNoErr);
      for (size_t k = 0; k < n; ++k) EXPECT_TRUE(Same(buf[k], expected[k])) << N << " shift " << shift << " k " << k;
    }
    for (size_t k = 0; k < n; ++k) EXPECT_TRUE(Same(out[k], expected[k])) << N << " k " << k;
  }
}

// Every member: null pointers first (also with a bad length), then the
// length; neither writes anything.
TEST(ComplexParts, ChecksInOrderAndNothingWrittenOnFailure) {
  using Call = std::function<IppStatus(void*, void*, void*, int)>;
  // The void pointers let functions with different signatures share one table. The pointers field
  // says how many leading arguments the function really uses; the lambdas ignore the others, so
  // nulling those would prove nothing.
  struct Member { const char* name; int pointers; Call call; };
  const std::vector<Member> members = {
      {"CplxToReal", 3, [](void* a, void* b, void* c, int l) { return ARM_qvdCplxToReal_32fc((const Ipp32fc*)a, (Ipp32f*)b, (Ipp32f*)c, l); }},
      {"Real", 2, [](void* a, void* b, void*, int l) { return ARM_qvdReal_32fc((const Ipp32fc*)a, (Ipp32f*)b, l); }},
      {"Imag", 2, [](void* a, void* b, void*, int l) { return ARM_qvdImag_32fc((const Ipp32fc*)a, (Ipp32f*)b, l); }},
      {"Conj_I", 1, [](void* a, void*, void*, int l) { return ARM_qvdConj_32fc_I((Ipp32fc*)a, l); }},
      {"Conj", 2, [](void* a, void* b, void*, int l) { return ARM_qvdConj_32fc((const Ipp32fc*)a, (Ipp32fc*)b, l); }},
      {"ConjFlip", 2, [](void* a, void* b, void*, int l) { return ARM_qvdConjFlip_32fc((const Ipp32fc*)a, (Ipp32fc*)b, l); }},
      {"ConjPack", 2, [](void* a, void* b, void*, int l) { return ARM_qvdConjPack_32fc((const Ipp32f*)a, (Ipp32fc*)b, l); }},
      {"PowerSpectr_32fc", 2, [](void* a, void* b, void*, int l) { return ARM_qvdPowerSpectr_32fc((const Ipp32fc*)a, (Ipp32f*)b, l); }},
      {"PowerSpectr_32f", 3, [](void* a, void* b, void* c, int l) { return ARM_qvdPowerSpectr_32f((const Ipp32f*)a, (const Ipp32f*)b, (Ipp32f*)c, l); }},
      {"Magnitude", 2, [](void* a, void* b, void*, int l) { return ARM_qvdMagnitude_32fc((const Ipp32fc*)a, (Ipp32f*)b, l); }},
      {"Phase", 2, [](void* a, void* b, void*, int l) { return ARM_qvdPhase_32fc((const Ipp32fc*)a, (Ipp32f*)b, l); }},
  };
  for (const Member& m : members) {
    testkit::Poisoned<Ipp32fc> p0(16), p1(16), p2(16);
    void* ptrs[3] = {p0.data(), p1.data(), p2.data()};
    for (int nulled = 0; nulled < m.pointers; ++nulled) {
      void* args[3] = {ptrs[0], ptrs[1], ptrs[2]};
      args[nulled] = nullptr;
      EXPECT_EQ(m.call(args[0], args[1], args[2], 8), ippStsNullPtrErr) << m.name << " " << nulled;
      // Both the pointer and the length are bad here, and the null error has to win.
      EXPECT_EQ(m.call(args[0], args[1], args[2], 0), ippStsNullPtrErr) << m.name << " " << nulled;
    }
    EXPECT_EQ(m.call(ptrs[0], ptrs[1], ptrs[2], 0), ippStsSizeErr) << m.name;
    EXPECT_EQ(m.call(ptrs[0], ptrs[1], ptrs[2], -1), ippStsSizeErr) << m.name;
    // One check after all the calls is enough, since none of them may write.
    EXPECT_TRUE(p0.Untouched() && p1.Untouched() && p2.Untouched()) << m.name;
  }
  // RealToCplx tests the destination, then the length, then the two sources.
  testkit::Poisoned<Ipp32fc> dst(8);
  const std::vector<Ipp32f> part(8, 1.0f);
  // Each call combines faults so that the returned code reveals the order. A null destination
  // beats a zero length, and a zero length beats two null sources. With a valid length, two null
  // sources are finally reported as a null pointer error.
  EXPECT_EQ(ARM_qvdRealToCplx_32f(part.data(), part.data(), nullptr, 0), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdRealToCplx_32f(nullptr, nullptr, dst.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdRealToCplx_32f(nullptr, nullptr, dst.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdRealToCplx_32f(part.data(), part.data(), dst.data(), -2), ippStsSizeErr);
  EXPECT_TRUE(dst.Untouched());
}

}  // namespace
