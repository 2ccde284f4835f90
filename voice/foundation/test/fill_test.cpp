/*
 * Checks the basic vector helpers: zeroed allocation, filling, copying, overlapping moves,
 * reversal, swapping and a shift through three buffers. Expected results come from plain loops,
 * standard algorithms or small literal arrays, and many buffers carry extra elements past the used
 * range so that a stray write shows. The length tests run over testkit::Lengths() or a short range
 * of their own. Failure codes sit in one table, which also fixes their priority: null pointer
 * first, then length, then forbidden overlap.
 */
#include <cstring>
#include <numeric>
#include <vector>

#include "QvdIppFill.h"
#include "myMalloc.h"
#include "testkit.h"

// Exported under undecorated names, except ARM_WqvdMalloc_32f, whose symbol
// carries its argument types: a declaration with the other linkage would not
// compile.
extern "C" Ipp8u* ARM_qvdMalloc_8u(int Len);
extern "C" Ipp16s* ARM_qvdMalloc_16s(int Len);
extern "C" void ARM_qvdFree(void* ptr);
extern "C++" Ipp32f* ARM_WqvdMalloc_32f(int Len);

namespace {

// Gives every element its own value, so that a value landing at the wrong index fails the
// comparison, which a constant filling would hide.
std::vector<float> Iota(int n, float start = 1.0f) {
  std::vector<float> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), start);
  return v;
}

// The length 33 leaves a remainder for any block size that is a larger power of two, so the end of
// the block is checked too. Freeing null must be harmless, and a failed request must come back as
// null.
TEST(VectorAllocation, ZeroedBlocksOfTheElementSize) {
  Ipp8u* a = ARM_qvdMalloc_8u(33);
  Ipp16s* b = ARM_qvdMalloc_16s(33);
  Ipp32f* c = ARM_WqvdMalloc_32f(33);
  ASSERT_TRUE(a && b && c);
  for (int i = 0; i < 33; ++i) EXPECT_TRUE(a[i] == 0 && b[i] == 0 && c[i] == 0.0f);
  ARM_qvdFree(a);
  ARM_qvdFree(b);
  ARM_qvdFree(c);
  ARM_qvdFree(nullptr);
  // Set up only after the earlier blocks are freed, so it affects just the request on the next
  // line.
  testkit::HeapFailure fail(1);
  EXPECT_EQ(ARM_WqvdMalloc_32f(4), nullptr);
}

TEST(Fill, SetAndZeroEveryLength) {
  for (int len : testkit::Lengths()) {
    // One element more than len is allocated and preset to 7; it must survive the call. The other
    // buffers with len + 1 elements work the same way.
    std::vector<Ipp16s> s(len + 1, 7);
    ASSERT_EQ(ARM_qvdSet_16s(-3, s.data(), len), ippStsNoErr);
    std::vector<Ipp32s> i32(len + 1, 7);
    ASSERT_EQ(ARM_qvdSet_32s(-300000, i32.data(), len), ippStsNoErr);
    std::vector<Ipp32f> f(len + 1, 7.0f);
    ASSERT_EQ(ARM_qvdSet_32f(2.5f, f.data(), len), ippStsNoErr);
    std::vector<Ipp32fc> c(len + 1, Ipp32fc{7.0f, 7.0f});
    // Different real and imaginary parts reveal a fill that writes one part twice or swaps them.
    ASSERT_EQ(ARM_qvdSet_32fc(Ipp32fc{1.0f, -2.0f}, c.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      EXPECT_EQ(s[n], -3);
      EXPECT_EQ(i32[n], -300000);
      EXPECT_EQ(f[n], 2.5f);
      EXPECT_TRUE(c[n].re == 1.0f && c[n].im == -2.0f) << n;
    }
    // One past the end is untouched.
    EXPECT_EQ(s[len], 7);
    EXPECT_EQ(f[len], 7.0f);
    EXPECT_EQ(c[len].re, 7.0f);

    // Starts from -1 so that the clearing has something to change, including the guard element,
    // which must stay -1.
    std::vector<float> z(len + 1, -1.0f);
    ASSERT_EQ(ARM_qvdZero_32f(z.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_TRUE(testkit::SameFloat(z[n], 0.0f));  // +0, not -0
    EXPECT_EQ(z[len], -1.0f);
    std::vector<Ipp32fc> zc(len, Ipp32fc{1, 1});
    ASSERT_EQ(ARM_qvdZero_32fc(zc.data(), len), ippStsNoErr);
    for (auto& v : zc) EXPECT_TRUE(v.re == 0.0f && v.im == 0.0f);
    std::vector<Ipp8u> z8(len, 9);
    ASSERT_EQ(ARM_qvdZero_8u(z8.data(), len), ippStsNoErr);
    std::vector<Ipp16s> z16(len, 9);
    ASSERT_EQ(ARM_qvdZero_16s(z16.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_TRUE(z8[n] == 0 && z16[n] == 0);
  }
}

// Every member with its check order: a null pointer beats a bad length, and a
// failing check writes nothing.
TEST(FillCopyMove, CheckOrderAndNothingWrittenOnFailure) {
  testkit::Poisoned<float> d(16);
  float src[16] = {};
  float* dst = d.data();
  // The calls run while this array is being built, in the order of its rows, and only their
  // results are compared later. A length of 0 beside a null pointer shows that null wins. Copy
  // onto itself with length 0 is still a size error, so the length is checked before equal
  // pointers are let through. Copy2 rejects a middle buffer equal to either neighbour. The
  // overlapping Swap rows share one element: dst[0..3] and dst[3..6] meet at index 3.
  struct Case {
    const char* name;
    IppStatus got;
    IppStatus want;
  } cases[] = {
      {"Set null", ARM_qvdSet_32f(1.0f, nullptr, 0), ippStsNullPtrErr},
      {"Set len0", ARM_qvdSet_32f(1.0f, dst, 0), ippStsSizeErr},
      {"Set len-1", ARM_qvdSet_32f(1.0f, dst, -1), ippStsSizeErr},
      {"Zero null", ARM_qvdZero_32f(nullptr, -5), ippStsNullPtrErr},
      {"Zero len0", ARM_qvdZero_32f(dst, 0), ippStsSizeErr},
      {"Copy null src", ARM_qvdCopy_32f(nullptr, dst, 0), ippStsNullPtrErr},
      {"Copy null dst", ARM_qvdCopy_32f(src, nullptr, 4), ippStsNullPtrErr},
      {"Copy len0", ARM_qvdCopy_32f(src, dst, 0), ippStsSizeErr},
      {"Copy equal len0", ARM_qvdCopy_32f(dst, dst, 0), ippStsSizeErr},
      {"Move null", ARM_qvdMove_32f(src, nullptr, 0), ippStsNullPtrErr},
      {"Move len0", ARM_qvdMove_32f(src, dst, 0), ippStsSizeErr},
      {"MoveZero null", ARM_qvdMoveZero_32f(nullptr, dst, 3), ippStsNullPtrErr},
      {"MoveZero len0", ARM_qvdMoveZero_32f(src, dst, 0), ippStsSizeErr},
      {"Flip_I null", ARM_qvdFlip_32f_I(nullptr, 0), ippStsNullPtrErr},
      {"Flip_I len0", ARM_qvdFlip_32f_I(dst, 0), ippStsSizeErr},
      {"Flip null", ARM_qvdFlip_32f(nullptr, dst, 3), ippStsNullPtrErr},
      {"Flip len0", ARM_qvdFlip_32f(src, dst, 0), ippStsSizeErr},
      {"Swap null", ARM_qvdSwap_32f(dst, nullptr, 0), ippStsNullPtrErr},
      {"Swap len0", ARM_qvdSwap_32f(src, dst, 0), ippStsSizeErr},
      {"Swap overlap by one", ARM_qvdSwap_32f(dst, dst + 3, 4), ippStsBadArgErr},
      {"Swap overlap below", ARM_qvdSwap_32f(dst + 3, dst, 4), ippStsBadArgErr},
      {"Copy2 null", ARM_qvdCopy2_32f(src, nullptr, dst, 3), ippStsNullPtrErr},
      {"Copy2 len0", ARM_qvdCopy2_32f(src, dst + 8, dst, 0), ippStsSizeErr},
      {"Copy2 mid=src", ARM_qvdCopy2_32f(dst, dst, dst + 8, 4), ippStsBadArgErr},
      {"Copy2 mid=dst", ARM_qvdCopy2_32f(src, dst, dst, 4), ippStsBadArgErr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // One check after all the calls is enough, because a write by any of them would still be visible
  // here.
  EXPECT_TRUE(d.Untouched());

  testkit::Poisoned<Ipp8u> b(16);
  Ipp8u* b8 = b.data();
  // The ranges share only byte 15, the smallest possible overlap. The second one would also run
  // past the 16 bytes, so the call has to refuse before it touches memory.
  EXPECT_EQ(ARM_qvdSwap_8u(b8, b8 + 15, 16), ippStsBadArgErr);
  EXPECT_EQ(ARM_qvdCopy2_8u(b8, b8, b8 + 8, 4), ippStsBadArgErr);
  EXPECT_EQ(ARM_qvdMove_8u(nullptr, b8, 1), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdCopy_8u(b8, b8 + 1, -2), ippStsSizeErr);
  EXPECT_TRUE(b.Untouched());
}

TEST(Copy, EqualPointersTouchNothing) {
  // Copy of a buffer onto itself with a valid length returns success; the
  // poison around and inside stays as it was.
  testkit::Poisoned<float> d(8);
  EXPECT_EQ(ARM_qvdCopy_32f(d.data(), d.data(), 8), ippStsNoErr);
  EXPECT_TRUE(d.Untouched());
}

TEST(Copy, AllTypesEveryLength) {
  for (int len : testkit::Lengths()) {
    auto src = Iota(len);
    std::vector<float> dst(len + 1, -1.0f);
    ASSERT_EQ(ARM_qvdCopy_32f(src.data(), dst.data(), len), ippStsNoErr);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin()));
    EXPECT_EQ(dst[len], -1.0f);
    std::vector<Ipp32fc> cs(len), cd(len);
    // Opposite signs tell the two parts apart. At n = 0 the imaginary part is -0, which the byte
    // comparison below checks as well.
    for (int n = 0; n < len; ++n) cs[n] = Ipp32fc{static_cast<float>(n), -static_cast<float>(n)};
    ASSERT_EQ(ARM_qvdCopy_32fc(cs.data(), cd.data(), len), ippStsNoErr);
    EXPECT_EQ(std::memcmp(cs.data(), cd.data(), sizeof(Ipp32fc) * len), 0);
    std::vector<Ipp16s> s16(len), d16(len);
    for (int n = 0; n < len; ++n) s16[n] = static_cast<Ipp16s>(n * 100 - 5000);
    ASSERT_EQ(ARM_qvdCopy_16s(s16.data(), d16.data(), len), ippStsNoErr);
    EXPECT_EQ(s16, d16);
    std::vector<Ipp8u> s8(len), d8(len);
    // The values wrap modulo 256, but as 3 is odd no value repeats within 256 elements.
    for (int n = 0; n < len; ++n) s8[n] = static_cast<Ipp8u>(n * 3);
    ASSERT_EQ(ARM_qvdCopy_8u(s8.data(), d8.data(), len), ippStsNoErr);
    EXPECT_EQ(s8, d8);
  }
}

// Move behaves like a byte-wise memory move for every shift and length.
TEST(Move, AnyOverlapEqualsMemmove) {
  for (int len = 1; len <= 40; ++len) {
    // Negative shifts move down and positive ones up; source and destination overlap when the
    // shift is smaller than len. The data starts at index 10 of len + 20 elements, so the largest
    // shift of 9 still leaves one untouched element at either end.
    for (int shift : {-9, -5, -4, -1, 1, 2, 3, 4, 5, 8, 9}) {
      std::vector<float> buf = Iota(len + 20);
      std::vector<float> ref = buf;
      float* src = buf.data() + 10;
      float* dst = src + shift;
      // The expected buffer is made on a separate copy, and the whole of it is compared, so writes
      // outside the destination are found too.
      std::memmove(ref.data() + 10 + shift, ref.data() + 10, sizeof(float) * len);
      ASSERT_EQ(ARM_qvdMove_32f(src, dst, len), ippStsNoErr);
      EXPECT_EQ(buf, ref) << "len " << len << " shift " << shift;

      std::vector<Ipp16s> b16(len + 20);
      std::iota(b16.begin(), b16.end(), Ipp16s{1});
      std::vector<Ipp16s> r16 = b16;
      std::memmove(r16.data() + 10 + shift, r16.data() + 10, 2 * len);
      ASSERT_EQ(ARM_qvdMove_16s(b16.data() + 10, b16.data() + 10 + shift, len), ippStsNoErr);
      EXPECT_EQ(b16, r16);

      std::vector<Ipp8u> b8(len + 20);
      std::iota(b8.begin(), b8.end(), Ipp8u{1});
      std::vector<Ipp8u> r8 = b8;
      std::memmove(r8.data() + 10 + shift, r8.data() + 10, len);
      ASSERT_EQ(ARM_qvdMove_8u(b8.data() + 10, b8.data() + 10 + shift, len), ippStsNoErr);
      EXPECT_EQ(b8, r8);

      std::vector<Ipp32fc> bc(len + 20);
      for (size_t n = 0; n < bc.size(); ++n) bc[n] = Ipp32fc{float(n), -float(n)};
      std::vector<Ipp32fc> rc = bc;
      std::memmove(rc.data() + 10 + shift, rc.data() + 10, sizeof(Ipp32fc) * len);
      ASSERT_EQ(ARM_qvdMove_32fc(bc.data() + 10, bc.data() + 10 + shift, len), ippStsNoErr);
      // Complex values are compared as raw bytes over the full buffer, margins included.
      EXPECT_EQ(std::memcmp(bc.data(), rc.data(), sizeof(Ipp32fc) * bc.size()), 0);
    }
  }
}

TEST(MoveZero, UncoveredSourceBecomesZero) {
  // Up by one: the old five values land in [1..5], element 0 is cleared.
  float buf[6] = {1, 2, 3, 4, 5, 99};
  // Indices 1 to 4 belong to both ranges and must keep the moved values; only index 0 lies outside
  // the destination.
  ASSERT_EQ(ARM_qvdMoveZero_32f(buf, buf + 1, 5), ippStsNoErr);
  float want[6] = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0);

  // Down by two.
  float down[7] = {99, 99, 1, 2, 3, 4, 5};
  // The source is [2..6] and the destination [0..4], so only indices 5 and 6 are cleared.
  ASSERT_EQ(ARM_qvdMoveZero_32f(down + 2, down, 5), ippStsNoErr);
  float wantDown[7] = {1, 2, 3, 4, 5, 0, 0};
  EXPECT_EQ(std::memcmp(down, wantDown, sizeof down), 0);

  // Disjoint: the whole source is cleared.
  for (int len : testkit::Lengths()) {
    auto src = Iota(len);
    // The call destroys the source, so the expected values have to be saved first.
    auto keep = src;
    std::vector<float> dst(len);
    ASSERT_EQ(ARM_qvdMoveZero_32f(src.data(), dst.data(), len), ippStsNoErr);
    EXPECT_EQ(dst, keep);
    for (float v : src) EXPECT_EQ(v, 0.0f);
  }

  float same[3] = {1, 2, 3};
  // With equal pointers the destination covers the whole source, so nothing is left to clear and
  // the data stays.
  EXPECT_EQ(ARM_qvdMoveZero_32f(same, same, 3), ippStsNoErr);
  EXPECT_EQ(same[0], 1.0f);
}

TEST(Flip, ReversesExactly) {
  // Both odd and even lengths are run; with an odd length the middle element stays in place.
  for (int len = 1; len <= 17; ++len) {
    auto v = Iota(len);
    auto want = v;
    std::reverse(want.begin(), want.end());
    // The in-place call gets its own copy, so that v is still in the original order for the
    // out-of-place call.
    auto inPlace = v;
    ASSERT_EQ(ARM_qvdFlip_32f_I(inPlace.data(), len), ippStsNoErr);
    EXPECT_EQ(inPlace, want) << len;
    std::vector<float> out(len + 1, -7.0f);
    ASSERT_EQ(ARM_qvdFlip_32f(v.data(), out.data(), len), ippStsNoErr);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << len;
    EXPECT_EQ(out[len], -7.0f);
  }
}

TEST(Swap, ExchangesDisjointArraysAndIgnoresEqual) {
  for (int len : testkit::Lengths()) {
    auto a = Iota(len, 1.0f), b = Iota(len, 1000.0f);
    auto a0 = a, b0 = b;
    ASSERT_EQ(ARM_qvdSwap_32f(a.data(), b.data(), len), ippStsNoErr);
    EXPECT_EQ(a, b0);
    EXPECT_EQ(b, a0);
    std::vector<Ipp8u> x(len, 1), y(len, 2);
    ASSERT_EQ(ARM_qvdSwap_8u(x.data(), y.data(), len), ippStsNoErr);
    EXPECT_TRUE(x[0] == 2 && y[len - 1] == 1);
  }
  float same[4] = {1, 2, 3, 4};
  // Full overlap through equal pointers succeeds and changes nothing, whereas a partial overlap is
  // ippStsBadArgErr in the table above.
  EXPECT_EQ(ARM_qvdSwap_32f(same, same, 4), ippStsNoErr);
  EXPECT_EQ(same[3], 4.0f);
  // Adjacent but not overlapping is allowed.
  float adj[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ARM_qvdSwap_32f(adj, adj + 4, 4), ippStsNoErr);
  EXPECT_EQ(adj[0], 5.0f);
}

TEST(Copy2, ShiftsThroughTheMiddleBuffer) {
  for (int len : testkit::Lengths()) {
    auto src = Iota(len, 1.0f), mid = Iota(len, 100.0f);
    // Copy2 moves mid to dst and then src to mid. In the opposite order dst would receive the new
    // data, so the old contents of mid are kept for comparison.
    auto oldMid = mid;
    std::vector<float> dst(len);
    ASSERT_EQ(ARM_qvdCopy2_32f(src.data(), mid.data(), dst.data(), len), ippStsNoErr);
    EXPECT_EQ(dst, oldMid);
    EXPECT_EQ(mid, src);
    std::vector<Ipp8u> s8(len, 1), m8(len, 2), d8(len, 0);
    ASSERT_EQ(ARM_qvdCopy2_8u(s8.data(), m8.data(), d8.data(), len), ippStsNoErr);
    // The last elements are checked so that a remainder left over by the main loop would show.
    EXPECT_TRUE(d8[len - 1] == 2 && m8[len - 1] == 1);
  }
}

}  // namespace
