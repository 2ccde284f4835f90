/*
 * Checks conversions between 16-bit, 32-bit, float and double arrays against scalar references.
 * Fixed pools mix pseudo-random values with limits, NaN and infinities; a template runs a
 * conversion over many lengths and two pool offsets and compares the results bit by bit.
 * Float-to-integer references clamp first and truncate afterwards, ignoring the requested rounding
 * mode. The remaining tests pin literal edge values, check that refused calls and short lengths
 * leave other memory alone, and run conversions inside a single buffer.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "QvdIppConvert.h"
#include "testkit.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// 2^-sf as a double: the exact multiplier the scale factor stands for.
float Multiplier(int sf) { return static_cast<float>(std::ldexp(1.0, -sf)); }

// Clamp then truncate toward zero, written out without the library helpers.
int64_t RefClampTrunc(float v, double lo, double hi) {
  // NaN goes to the upper limit. It must be caught first: ordered comparisons with NaN are false,
  // so it would fall through to an integer cast that is undefined for it.
  if (std::isnan(v)) return static_cast<int64_t>(hi);
  // Widening keeps limits such as 2147483520 exact, and clamping before the cast keeps the cast in
  // range. -1.7 passes both limits and truncates to -1.
  double d = v;
  if (d >= hi) return static_cast<int64_t>(hi);
  if (d <= lo) return static_cast<int64_t>(lo);
  return static_cast<int64_t>(std::trunc(d));
}

// Sources with the values that matter for the conversions scattered among
// random ones, so that they land in blocks and in tails.
std::vector<float> FloatPool(float scale) {
  const std::vector<float> specials = {kNaN,     kInf,     -kInf,     32767.9f,      -32768.9f,    1.7f,  -1.7f,
                                       0.6f,     -0.6f,    0.0f,      -0.0f,         40000.0f,     -40000.0f,
                                       3.0e9f,   -3.0e9f,  2147483520.0f, 2147483648.0f, -2147483648.0f,
                                       0.99999f, -0.00002f, 1.0f,     -1.0f,         0.5f,         32768.0f};
  // The 300 elements have to cover the longest test length plus the offset of 5 used by
  // ExpectMatchesOracle.
  std::vector<float> v = testkit::RandomFloats(300, 11, -scale, scale);
  // Steps of 11 cannot land on the same slot twice, because 11 and 300 share no factor. The 24
  // specials end at index 253 and fall at varying positions within a block.
  for (size_t i = 0; i < specials.size(); ++i) v[i * 11 % v.size()] = specials[i];
  return v;
}

std::vector<Ipp16s> Int16Pool() {
  std::vector<Ipp16s> v;
  for (float f : testkit::RandomFloats(300, 5, -32768.0f, 32767.0f)) v.push_back(static_cast<Ipp16s>(f));
  v[0] = -32768;
  v[9] = 32767;
  v[16] = 16384;
  v[30] = 0;
  return v;
}

std::vector<Ipp32s> Int32Pool() {
  std::vector<Ipp32s> v;
  uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same on each
    // run.
    x = x * 1664525u + 1013904223u;
    v.push_back(static_cast<Ipp32s>(x));
  }
  // 2^24 + 1 has no exact float and forces rounding, 40000 and -40000 lie outside the 16-bit
  // range, and 32767 and -32768 sit on its edges.
  const Ipp32s specials[] = {INT32_MIN, INT32_MAX, (1 << 24) + 1, 40000, -40000, 32767, -32768, 0, 3, -3};
  for (size_t i = 0; i < sizeof(specials) / sizeof(specials[0]); ++i) v[i * 7] = specials[i];
  return v;
}

// Runs the member on every length and two offsets into the pool, and compares
// each element with the oracle bit for bit.
template <typename S, typename D, typename Member, typename Oracle>
void ExpectMatchesOracle(const std::vector<S>& pool, Member member, Oracle oracle, const char* what) {
  for (int len : testkit::Lengths()) {
    // Offset 5 shifts the source by 10, 20 or 40 bytes, none a multiple of 16, and moves the
    // special values to other places within blocks and tails.
    for (size_t offset : {size_t{0}, size_t{5}}) {
      std::vector<D> out(static_cast<size_t>(len));
      ASSERT_EQ(member(pool.data() + offset, out.data(), len), ippStsNoErr) << what;
      for (int n = 0; n < len; ++n) {
        D expected = oracle(pool[offset + static_cast<size_t>(n)]);
        // Bytes are compared because == would accept -0 for +0 and reject a matching NaN.
        EXPECT_EQ(std::memcmp(&out[static_cast<size_t>(n)], &expected, sizeof(D)), 0)
            << what << " len " << len << " n " << n << " src " << pool[offset + static_cast<size_t>(n)] << " got "
            << out[static_cast<size_t>(n)] << " want " << expected;
      }
    }
  }
}

TEST(VectorConversion, IntegerToFloatMatchesPlainLoop) {
  auto s16 = Int16Pool();
  auto s32 = Int32Pool();
  ExpectMatchesOracle<Ipp16s, Ipp32f>(s16, ARM_qvdConvert_16s32f, [](Ipp16s v) { return static_cast<float>(v); },
                                      "16s32f");
  ExpectMatchesOracle<Ipp32s, Ipp32f>(s32, ARM_qvdConvert_32s32f, [](Ipp32s v) { return static_cast<float>(v); },
                                      "32s32f");
  // A negative factor scales up: -15 multiplies by 32768. At 130 the multiplier 2^-130 lies below
  // the smallest normal float, 2^-126, so flushing it to zero would be noticed.
  for (int sf : {0, 15, -15, -2, 40, -40, 130}) {
    const float m = Multiplier(sf);
    ExpectMatchesOracle<Ipp16s, Ipp32f>(
        s16, [sf](const Ipp16s* s, Ipp32f* d, int l) { return ARM_qvdConvert_16s32f_Sfs(s, d, l, sf); },
        [m](Ipp16s v) { return static_cast<float>(v) * m; }, "16s32f_Sfs");
    ExpectMatchesOracle<Ipp32s, Ipp32f>(
        s32, [sf](const Ipp32s* s, Ipp32f* d, int l) { return ARM_qvdConvert_32s32f_Sfs(s, d, l, sf); },
        [m](Ipp32s v) { return static_cast<float>(v) * m; }, "32s32f_Sfs");
  }
}

TEST(VectorConversion, FloatToIntegerClampsThenTruncatesWhateverTheRoundMode) {
  // The ranges reach past the target limits: 3e9 past 32 bits, 40000 past 16 bits, and 1.5 past
  // full scale once factor -15 multiplies it to 49152.
  auto big = FloatPool(3.0e9f);
  auto mid = FloatPool(40000.0f);
  auto unit = FloatPool(1.5f);
  ExpectMatchesOracle<Ipp32f, Ipp16s>(
      mid, ARM_qvdConvert_32f16s, [](float v) { return static_cast<Ipp16s>(RefClampTrunc(v, -32768.0, 32767.0)); },
      "32f16s");
  // The upper limit is 2^31 - 128, the largest float below 2^31; 2^31 - 1 has no float of its own.
  ExpectMatchesOracle<Ipp32f, Ipp32s>(
      big, ARM_qvdConvert_32f32s,
      [](float v) { return static_cast<Ipp32s>(RefClampTrunc(v, -2147483648.0, 2147483520.0)); }, "32f32s");
  // The mode goes to the member but not to the reference, so the three modes must give the same
  // truncated result.
  for (IppRoundMode mode : {ippRndZero, ippRndNear, ippRndFinancial}) {
    for (int sf : {0, -15, 15, 3, 40, -40}) {
      const float m = Multiplier(sf);
      for (const auto* pool : {&mid, &unit}) {
        ExpectMatchesOracle<Ipp32f, Ipp16s>(
            *pool,
            [=](const Ipp32f* s, Ipp16s* d, int l) { return ARM_qvdConvert_32f16s_Sfs(s, d, l, mode, sf); },
            [m](float v) { return static_cast<Ipp16s>(RefClampTrunc(v * m, -32768.0, 32767.0)); }, "32f16s_Sfs");
      }
      ExpectMatchesOracle<Ipp32f, Ipp32s>(
          big, [=](const Ipp32f* s, Ipp32s* d, int l) { return ARM_qvdConvert_32f32s_Sfs(s, d, l, mode, sf); },
          [m](float v) { return static_cast<Ipp32s>(RefClampTrunc(v * m, -2147483648.0, 2147483520.0)); },
          "32f32s_Sfs");
    }
  }
}

TEST(VectorConversion, IntegerWidthsAndDoublesMatchPlainLoop) {
  auto s16 = Int16Pool();
  auto s32 = Int32Pool();
  ExpectMatchesOracle<Ipp16s, Ipp32s>(s16, ARM_qvdConvert_16s32s, [](Ipp16s v) { return static_cast<Ipp32s>(v); },
                                      "16s32s");
  ExpectMatchesOracle<Ipp32s, Ipp16s>(
      s32, ARM_qvdConvert_32s16s,
      [](Ipp32s v) { return static_cast<Ipp16s>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }, "32s16s");
  auto f = FloatPool(1.0e30f);
  ExpectMatchesOracle<Ipp32f, Ipp64f>(f, ARM_qvdConvert_32f64f, [](float v) { return static_cast<double>(v); },
                                      "32f64f");
  std::vector<double> d;
  // The factor moves non-zero finite values off the exact floats they came from, so narrowing has
  // to round.
  for (float v : f) d.push_back(static_cast<double>(v) * (1.0 + 1e-9));
  // Slots 3, 4, 6 and 7 are free of the pool's specials, which sit at multiples of 11. 1e300
  // exceeds the float range and narrows to infinity.
  d[3] = 1e300;
  d[4] = -1e300;
  d[6] = 1.0 + std::ldexp(1.0, -24);      // tie: rounds to the even 1.0
  d[7] = 1.0 + 3 * std::ldexp(1.0, -24);  // tie: rounds to the even 1 + 2^-22
  ExpectMatchesOracle<Ipp64f, Ipp32f>(d, ARM_qvdConvert_64f32f, [](double v) { return static_cast<float>(v); },
                                      "64f32f");
  float out[8];
  ASSERT_EQ(ARM_qvdConvert_64f32f(d.data(), out, 8), ippStsNoErr);
  EXPECT_EQ(out[3], kInf);
  EXPECT_EQ(out[4], -kInf);
  EXPECT_EQ(out[6], 1.0f);
  EXPECT_EQ(out[7], 1.0f + std::ldexp(1.0f, -22));
}

// The documented values, each in a whole block (index 0) and in the tail
// (index 16 of 17).
TEST(VectorConversion, EdgeValuesInBlocksAndTails) {
  struct To16 { float in; int sf; Ipp16s out; };
  // Scaling comes before clamping and truncation: 0.99999 * 2^15 = 32767.67 gives 32767, -0.00002
  // * 2^15 = -0.66 gives 0, and 65536 * 2^-1 = 32768 is clamped to 32767.
  const To16 to16[] = {{32767.9f, 0, 32767}, {40000.0f, 0, 32767}, {-32768.9f, 0, -32768}, {1.7f, 0, 1},
                       {-1.7f, 0, -1},       {0.6f, 0, 0},         {kNaN, 0, 32767},       {-kInf, 0, -32768},
                       {0.5f, -15, 16384},   {1.0f, -15, 32767},   {-1.0f, -15, -32768},   {0.99999f, -15, 32767},
                       {-0.00002f, -15, 0},  {kNaN, -15, 32767},   {-kInf, -15, -32768},   {65536.0f, 1, 32767}};
  for (const To16& c : to16) {
    for (IppRoundMode mode : {ippRndNear, ippRndZero, ippRndFinancial}) {
      std::vector<float> in(17, c.in);
      // 7 is not an expected result in the table, so an element that was not written fails.
      std::vector<Ipp16s> out(17, 7);
      ASSERT_EQ(ARM_qvdConvert_32f16s_Sfs(in.data(), out.data(), 17, mode, c.sf), ippStsNoErr);
      EXPECT_EQ(out[0], c.out) << c.in << " sf " << c.sf;
      EXPECT_EQ(out[16], c.out) << c.in << " sf " << c.sf;
    }
  }
  // The next float below -2^31 is -2147483904, as floats there are 256 apart; it must be clamped
  // and not wrap.
  const float belowMin = std::nextafter(-2147483648.0f, -kInf);
  struct To32 { float in; Ipp32s out; };
  const To32 to32[] = {{3.0e9f, 2147483520}, {kNaN, 2147483520}, {2147483520.0f, 2147483520},
                       {2147483648.0f, 2147483520}, {kInf, 2147483520}, {belowMin, INT32_MIN}, {-2.9f, -2}};
  for (const To32& c : to32) {
    std::vector<float> in(17, c.in);
    std::vector<Ipp32s> a(17), b(17);
    ASSERT_EQ(ARM_qvdConvert_32f32s(in.data(), a.data(), 17), ippStsNoErr);
    ASSERT_EQ(ARM_qvdConvert_32f32s_Sfs(in.data(), b.data(), 17, ippRndNear, 0), ippStsNoErr);
    EXPECT_TRUE(a[0] == c.out && a[16] == c.out && b[0] == c.out && b[16] == c.out) << c.in;
  }
  struct From16 { Ipp16s in; int sf; float out; };
  const From16 from16[] = {{-32768, 15, -1.0f}, {16384, 15, 0.5f}, {3, -2, 12.0f}, {1, 40, std::ldexp(1.0f, -40)},
                           {1, -40, std::ldexp(1.0f, 40)}, {-7, 0, -7.0f}};
  for (const From16& c : from16) {
    std::vector<Ipp16s> in(17, c.in);
    std::vector<float> out(17);
    ASSERT_EQ(ARM_qvdConvert_16s32f_Sfs(in.data(), out.data(), 17, c.sf), ippStsNoErr);
    EXPECT_TRUE(out[0] == c.out && out[16] == c.out) << c.in << " sf " << c.sf;
  }
  // 16777217 lies midway between the floats 16777216 and 16777218, and the tie goes to the one
  // with the even mantissa, 16777216.
  std::vector<Ipp32s> tie(17, (1 << 24) + 1);
  std::vector<float> tieOut(17);
  ASSERT_EQ(ARM_qvdConvert_32s32f(tie.data(), tieOut.data(), 17), ippStsNoErr);
  EXPECT_TRUE(tieOut[0] == 16777216.0f && tieOut[16] == 16777216.0f);
  std::vector<Ipp32s> wide = {40000, -40000, 40000, -40000, 40000, -40000, 40000, -40000, 40000, -40000};
  std::vector<Ipp16s> sat(wide.size());
  ASSERT_EQ(ARM_qvdConvert_32s16s(wide.data(), sat.data(), 10), ippStsNoErr);
  EXPECT_TRUE(sat[0] == 32767 && sat[1] == -32768 && sat[8] == 32767 && sat[9] == -32768);
}

TEST(VectorConversion, DoubleWideningWritesExactlyLenElements) {
  const float src[4] = {1.5f, -2.0f, 3.25f, 1e-40f};
  // Length 1 is half of a two-element store, so a member that wrote pairs without a separate tail
  // would spill into the next double.
  for (int len : {1, 4}) {
    testkit::Poisoned<Ipp64f> dst(8);
    ASSERT_EQ(ARM_qvdConvert_32f64f(src, dst.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_EQ(dst.data()[n], static_cast<double>(src[n]));
    // The first byte after the converted elements, with the array taken to start 32 bytes into
    // dst.bytes: 40 for length 1, 64 for length 4. The 32 must stay in step with
    // testkit::Poisoned.
    const size_t end = 32 + sizeof(Ipp64f) * static_cast<size_t>(len);
    EXPECT_TRUE(std::equal(dst.bytes.begin() + static_cast<std::ptrdiff_t>(end), dst.bytes.end(),
                           dst.snapshot.begin() + static_cast<std::ptrdiff_t>(end)));
  }
}

// Every member: a null pointer wins over a bad length, a bad length gives
// ippStsSizeErr, and neither writes anything.
TEST(VectorConversion, ChecksInOrderAndNothingWrittenOnFailure) {
  using Call = std::function<IppStatus(const void*, void*, int)>;
  // Void pointers hide the element types so that one loop can drive the members. The casts must
  // name the types the member expects, as the compiler cannot catch a source passed with the wrong
  // type in the loop.
  const std::vector<std::pair<const char*, Call>> members = {
      {"16s32f_Sfs", [](const void* s, void* d, int l) { return ARM_qvdConvert_16s32f_Sfs((const Ipp16s*)s, (Ipp32f*)d, l, 15); }},
      {"16s32f", [](const void* s, void* d, int l) { return ARM_qvdConvert_16s32f((const Ipp16s*)s, (Ipp32f*)d, l); }},
      {"32s32f_Sfs", [](const void* s, void* d, int l) { return ARM_qvdConvert_32s32f_Sfs((const Ipp32s*)s, (Ipp32f*)d, l, 3); }},
      {"32s32f", [](const void* s, void* d, int l) { return ARM_qvdConvert_32s32f((const Ipp32s*)s, (Ipp32f*)d, l); }},
      {"32f16s_Sfs", [](const void* s, void* d, int l) { return ARM_qvdConvert_32f16s_Sfs((const Ipp32f*)s, (Ipp16s*)d, l, ippRndNear, -15); }},
      {"32f16s", [](const void* s, void* d, int l) { return ARM_qvdConvert_32f16s((const Ipp32f*)s, (Ipp16s*)d, l); }},
      {"32f32s_Sfs", [](const void* s, void* d, int l) { return ARM_qvdConvert_32f32s_Sfs((const Ipp32f*)s, (Ipp32s*)d, l, ippRndZero, 0); }},
      {"32f32s", [](const void* s, void* d, int l) { return ARM_qvdConvert_32f32s((const Ipp32f*)s, (Ipp32s*)d, l); }},
      {"16s32s", [](const void* s, void* d, int l) { return ARM_qvdConvert_16s32s((const Ipp16s*)s, (Ipp32s*)d, l); }},
      {"32s16s", [](const void* s, void* d, int l) { return ARM_qvdConvert_32s16s((const Ipp32s*)s, (Ipp16s*)d, l); }},
      {"32f64f", [](const void* s, void* d, int l) { return ARM_qvdConvert_32f64f((const Ipp32f*)s, (Ipp64f*)d, l); }},
      {"64f32f", [](const void* s, void* d, int l) { return ARM_qvdConvert_64f32f((const Ipp64f*)s, (Ipp32f*)d, l); }},
  };
  const std::vector<double> src(16, 1.0);
  for (const auto& m : members) {
    testkit::Poisoned<double> dst(16);
    EXPECT_EQ(m.second(nullptr, dst.data(), 4), ippStsNullPtrErr) << m.first;
    EXPECT_EQ(m.second(src.data(), nullptr, 4), ippStsNullPtrErr) << m.first;
    EXPECT_EQ(m.second(nullptr, dst.data(), 0), ippStsNullPtrErr) << m.first;
    EXPECT_EQ(m.second(src.data(), dst.data(), 0), ippStsSizeErr) << m.first;
    EXPECT_EQ(m.second(src.data(), dst.data(), -3), ippStsSizeErr) << m.first;
    EXPECT_TRUE(dst.Untouched()) << m.first;
  }
}

// The processing objects widen 16-bit samples to floats inside one buffer:
// with the samples at the start of the buffer and with them in its upper half.
// Narrowing back writes the 16-bit result from the start of the buffer.
TEST(VectorConversion, InPlaceUsesEqualSeparateBuffers) {
  auto s16 = Int16Pool();
  auto f = FloatPool(1.5f);
  for (int len : testkit::Lengths()) {
    const size_t n = static_cast<size_t>(len);
    std::vector<float> expected(n);
    ASSERT_EQ(ARM_qvdConvert_16s32f_Sfs(s16.data(), expected.data(), len, 15), ippStsNoErr);
    for (size_t shorts : {size_t{0}, n}) {  // where the samples start, in 16-bit units
      std::vector<float> buf(n, -9.0f);
      std::memcpy(reinterpret_cast<unsigned char*>(buf.data()) + 2 * shorts, s16.data(), 2 * n);
      const Ipp16s* src = reinterpret_cast<const Ipp16s*>(buf.data()) + shorts;
      // In the first layout float i covers samples 2i and 2i + 1, so a rising loop would overwrite
      // samples it has not read. In the second, sample i lies at n + i and a falling loop does the
      // damage: for n = 4, float 3 covers samples 2 and 3. No single element-by-element direction
      // serves both layouts.
      ASSERT_EQ(ARM_qvdConvert_16s32f_Sfs(src, buf.data(), len, 15), ippStsNoErr);
      for (size_t i = 0; i < n; ++i) EXPECT_TRUE(testkit::SameFloat(buf[i], expected[i])) << len << " " << shorts;
    }
    std::vector<Ipp16s> narrow(n);
    ASSERT_EQ(ARM_qvdConvert_32f16s_Sfs(f.data(), narrow.data(), len, ippRndNear, -15), ippStsNoErr);
    std::vector<float> buf(f.begin(), f.begin() + len);
    // Result i fills bytes 2i and 2i + 1, which never lie above the float it comes from, so a
    // rising order reads each float before it is overwritten.
    ASSERT_EQ(ARM_qvdConvert_32f16s_Sfs(buf.data(), reinterpret_cast<Ipp16s*>(buf.data()), len, ippRndNear, -15),
              ippStsNoErr);
    std::vector<Ipp16s> got(n);
    std::memcpy(got.data(), buf.data(), 2 * n);
    EXPECT_EQ(got, narrow) << len;

    std::vector<double> wide(n);
    ASSERT_EQ(ARM_qvdConvert_32f64f(f.data(), wide.data(), len), ippStsNoErr);
    std::vector<double> dbuf(n);
    // The floats fill the lower half of the buffer. Double i covers floats 2i and 2i + 1, so the
    // widening has to take the high elements first or read ahead of its writes.
    std::memcpy(dbuf.data(), f.data(), 4 * n);
    ASSERT_EQ(ARM_qvdConvert_32f64f(reinterpret_cast<const Ipp32f*>(dbuf.data()), dbuf.data(), len), ippStsNoErr);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(dbuf[i] == wide[i] || (std::isnan(dbuf[i]) && std::isnan(wide[i])));
  }
}

}  // namespace
