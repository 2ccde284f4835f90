/*
 * Pins the canceller's parameter record and the shared helpers that work on it. The record is
 * checked as raw bytes at fixed offsets, then passed through SetOpaecPar, which fills working
 * values and may correct words in the record itself. The remaining tests cover the step sizes and
 * the functions that carve buffers out of one caller-owned block by moving a cursor and a
 * remaining byte count. Those two must move together on success and stay put on failure.
 */
#include "LiteAecPar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AecShared.h"
#include "testkit.h"

namespace {

// Copying the bytes allows any address; a cast pointer would need an aligned one.
float F(const unsigned char* b, int off) {
  float v;
  std::memcpy(&v, b + off, 4);
  return v;
}
int32_t I(const unsigned char* b, int off) {
  int32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}

// Code that addresses the record by byte offset relies on this layout. Inserting or resizing a
// field shifts the words behind it and shows up here.
TEST(LiteAecParTest, DefaultRecordWordsAtTheirOffsets) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&DefaultLiteAecPar);
  EXPECT_EQ(I(b, 28), 8);
  EXPECT_EQ(I(b, 36), 1000);
  EXPECT_EQ(I(b, 60), 7000);
  EXPECT_EQ(I(b, 92), 1000);
  EXPECT_EQ(I(b, 96), 0);
  EXPECT_EQ(I(b, 388), 4);
  EXPECT_EQ(I(b, 392), 3);
  EXPECT_EQ(I(b, 412), 8);
  EXPECT_EQ(F(b, 416), 2.0f);
  EXPECT_EQ(I(b, 420), 1);
  EXPECT_EQ(F(b, 432), 0.1f);
  EXPECT_EQ(F(b, 448), 5.0f);
  EXPECT_EQ(I(b, 452), 10);
  EXPECT_EQ(I(b, 468), 39);
  EXPECT_EQ(I(b, 476), 1);
  EXPECT_EQ(I(b, 480), 1);
  EXPECT_EQ(F(b, 492), 0.6f);
  // Element 11 of the floats that start at byte 492, which is byte 536.
  EXPECT_EQ(F(b, 492 + 11 * 4), 4.0f);
  EXPECT_EQ(F(b, 552 + 6 * 4), 1.0f);
  EXPECT_EQ(F(b, 732 + 10 * 4), 15.0f);
  EXPECT_EQ(I(b, 796), 4032);
  EXPECT_EQ(I(b, 820), 8000);
  EXPECT_EQ(F(b, 836), 0.92f);
  EXPECT_EQ(I(b, 840), 4);
  EXPECT_EQ(F(b, 848), 10.0f);
  EXPECT_EQ(I(b, 868), 300);
  EXPECT_EQ(F(b, 896), 0.9922f);
  EXPECT_EQ(F(b, 916), 1.0f);
  EXPECT_EQ(F(b, 920), 0.03162f);
  EXPECT_EQ(F(b, 944), 2.6e-6f);
  EXPECT_EQ(I(b, 972), 1);
  EXPECT_EQ(F(b, 980), -60.0f);
  EXPECT_EQ(F(b, 992), 1e-9f);
  EXPECT_EQ(F(b, 996), 0.8f);
  EXPECT_EQ(I(b, 1020), 1000);
}

// One case per validated top-level field: the value given, the working value
// expected and the word expected back in the record.
struct TopCase {
  int offset;
  // Tells how given is stored in the record: as a float, or converted to a 32-bit integer first.
  // The integers used are small enough for a float to hold exactly.
  bool isFloat;
  float given;
  float working;  // NAN: no working value to compare
  float back;
};

float WorkingOf(const OpaecWorking& w, int offset) {
  switch (offset) {
    case 0: return static_cast<float>(w.DelayA);
    case 4: return static_cast<float>(w.DelayB);
    case 8: return w.RefScale;
    case 12: return w.MicScale;
    case 20: return w.RefActiveThreshold;
    case 24: return w.RefStereoThreshold;
    case 412: return static_cast<float>(w.MaxActivePartitions);
    case 416: return w.SmoothLenFactor;
    // Fields that are corrected in the record alone have no working value here; NAN makes the
    // caller skip that comparison.
    default: return NAN;
  }
}

TEST(LiteAecParTest, TopLevelValidationAndWriteBack) {
  // Two kinds of field appear. At offsets 0 to 24, 412 and 416 the record keeps what was given,
  // even NaN, and the limit applies to the working value: at 16000 Hz a delay of 100 becomes 100 *
  // 16 = 1600, and 1000 is capped at 3840, the value for 240. At 424, 428 and 432 the record word
  // itself is forced into range, so 9 comes back as 3.
  const TopCase cases[] = {
      {0, false, 100, 1600, 100},      {0, false, 1000, 3840, 1000},   {0, false, -5, 0, -5},
      {4, false, 240, 3840, 240},      {8, true, 0.0f, 1.0f, 0.0f},    {8, true, 0.5f, 0.5f, 0.5f},
      {12, true, -1.0f, 1.0f, -1.0f},  {12, true, NAN, 1.0f, NAN},     {20, true, -1.0f, 0.0f, -1.0f},
      {24, true, 0.01f, 0.01f, 0.01f}, {412, false, 0, 1, 0},          {412, false, -3, 1, -3},
      {412, false, 20, 20, 20},        {416, true, 0.01f, 0.1f, 0.01f}, {416, true, NAN, 0.1f, NAN},
      {424, false, 5, NAN, 1},         {424, false, -1, NAN, 0},        {428, false, 9, NAN, 3},
      {428, false, 2, NAN, 2},         {432, true, 2.0f, NAN, 1.0f},    {432, true, NAN, NAN, 0.0f},
      {432, true, -0.5f, NAN, 0.0f},   {436, true, 7.0f, NAN, 7.0f},
  };
  const OpaecDims dims = {16000, 256, 2, 4};
  for (const TopCase& c : cases) {
    // Unaligned on purpose: records come from the preset pool at any address.
    std::vector<unsigned char> pool(sizeof(LiteAecPar) + 3);
    unsigned char* rec = pool.data() + 1;
    std::memcpy(rec, &DefaultLiteAecPar, sizeof(LiteAecPar));
    if (c.isFloat) {
      std::memcpy(rec + c.offset, &c.given, 4);
    } else {
      int32_t v = static_cast<int32_t>(c.given);
      std::memcpy(rec + c.offset, &v, 4);
    }
    // Taken after the test value is stored, so differences found later come from SetOpaecPar.
    std::vector<unsigned char> before(rec, rec + sizeof(LiteAecPar));
    OpaecWorking w{};
    SetOpaecPar(rec, dims, &w);
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " value " << c.given);
    if (!std::isnan(c.working)) {
      EXPECT_EQ(WorkingOf(w, c.offset), c.working);
    }
    float back = c.isFloat ? F(rec, c.offset) : static_cast<float>(I(rec, c.offset));
    // NaN is unequal to itself, so a plain comparison would reject the cases that expect NaN back.
    EXPECT_TRUE(testkit::SameFloat(back, c.back)) << back;
    for (size_t i = 0; i < sizeof(LiteAecPar); ++i) {
      // Skips the four bytes of the tested word; a correction must not spill into a neighbour.
      if (static_cast<int>(i / 4) != c.offset / 4) {
        ASSERT_EQ(rec[i], before[i]) << "byte " << i;
      }
    }
  }
}

TEST(LiteAecParTest, DefaultRecordPassesUnchanged) {
  LiteAecPar r = DefaultLiteAecPar;
  OpaecWorking w{};
  SetOpaecPar(&r, {16000, 256, 1, 6}, &w);
  // Holds only while every default lies within its accepted range, so a new default outside it
  // fails here.
  EXPECT_EQ(std::memcmp(&r, &DefaultLiteAecPar, sizeof(r)), 0);
  EXPECT_EQ(w.InvMicScale, 1.0f);
  EXPECT_EQ(w.MaxActivePartitions, 8);
}

TEST(AecSharedTest, StepSizesFromDefaults) {
  LtSysPara s{};
  ComputeSysStepSizes(&s, 8, 256, 8, 2.0f);
  EXPECT_EQ(s.ActivePartitions, 8);
  EXPECT_EQ(s.ActiveLength, 2048);
  EXPECT_EQ(s.SmoothLenFactor, 2.0f);
  // 4096 is the smoothing factor 2 times the active length 8 * 256 = 2048. Over one hop of 256
  // samples this gives a step of about 0.0606.
  double mu = 1.0 - std::pow(1.0 - 1.0 / 4096.0, 256.0);
  EXPECT_NEAR(s.Mu, mu, 1e-6);
  EXPECT_EQ(s.Mu2, 2.0f * s.Mu);
  // Fewer partitions than the record allows, and a record asking for none.
  ComputeSysStepSizes(&s, 2, 256, 8, 2.0f);
  EXPECT_EQ(s.ActivePartitions, 2);
  // Zero partitions become one and a zero factor becomes 0.1. Without these floors the division by
  // factor times length would be a division by zero.
  ComputeSysStepSizes(&s, 8, 256, 0, 0.0f);
  EXPECT_EQ(s.ActivePartitions, 1);
  EXPECT_EQ(s.SmoothLenFactor, 0.1f);
  EXPECT_TRUE(std::isfinite(s.Mu));
  EXPECT_GT(s.Mu, 0.0f);
}

// The canceller's requests for 4 microphones and 2 references, N = 512 and
// hop 256, in their order.
TEST(AecSharedTest, CarvingGivesTheCancellersByteCount) {
  const int N = 512, bins = 257, half = 256, hop = 256, mics = 4, refs = 2;
  std::vector<unsigned char> block(50000);
  void* cursor = block.data();
  int left = static_cast<int>(block.size());
  Ipp32f** refIn = AssignBuffer_32f(refs, bins, cursor, left);
  Ipp32f** echo = AssignBuffer_32f(mics, half, cursor, left);
  Ipp32f** err = AssignBuffer_32f(mics, half, cursor, left);
  Ipp32f** ree = AssignBuffer_32f(1, hop, cursor, left);
  bool ok = refIn && echo && err && ree;
  // A single buffer is just an address inside block, so its pointer need not be kept or freed. The
  // row tables above also own heap memory and are released at the end.
  ok = ok && AssignBuffer_32f(N + 2, cursor, left) && AssignBuffer_32f(bins, cursor, left) &&
       AssignBuffer_32f(hop, cursor, left) && AssignBuffer_32fc(bins, cursor, left) &&
       AssignBuffer_32fc(bins, cursor, left);
  // Adaptive core, filter update, leakage estimator, far-end detector.
  ok = ok && AssignBuffer_32f(bins, cursor, left) && AssignBuffer_32fc(bins, cursor, left) &&
       AssignBuffer_32fc(bins, cursor, left);
  ok = ok && AssignBuffer_32fc(bins, cursor, left) && AssignBuffer_32fc(bins + 1, cursor, left);
  for (int i = 0; i < 4; ++i) ok = ok && AssignBuffer_32f(bins, cursor, left);
  // These five requests match the detector's own: 2 * 1040 + 2 * 2048 + 2064 = 8240 bytes.
  for (int i = 0; i < 2; ++i) ok = ok && AssignBuffer_32f(bins, cursor, left);
  for (int i = 0; i < 2; ++i) ok = ok && AssignBuffer_32f(N, cursor, left);
  ok = ok && AssignBuffer_32fc(bins, cursor, left);
  ASSERT_TRUE(ok);
  EXPECT_EQ(static_cast<int>(block.size()) - left, 41248);
  EXPECT_EQ(static_cast<unsigned char*>(cursor) - block.data(), 41248);
  // 257 floats are padded to 260, a multiple of 16 bytes. Two such rows take 2080 bytes, which is
  // where echo begins.
  EXPECT_EQ(refIn[1] - refIn[0], 260);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(echo[0]) - block.data(), 2080);
  FreeBuffer_32f(refIn);
  FreeBuffer_32f(echo);
  FreeBuffer_32f(err);
  FreeBuffer_32f(ree);
  // The free function also clears the caller's pointer.
  EXPECT_EQ(refIn, nullptr);
}

TEST(AecSharedTest, OverflowIsRefusedWithoutMovingTheCursor) {
  std::vector<unsigned char> block(100);
  struct Req {
    int kind;  // 0 float, 1 complex, 2 float rows, 3 complex rows, 4 three-level
    int count, n, b;
    bool fits;
  };
  // With 96 bytes left, 24 floats fit exactly and 25 do not. Row padding counts too: two rows of
  // 13 floats need 2 * 64 = 128 bytes and are refused, although the bare data would already be
  // 104. Negative sizes are refused as well.
  const Req reqs[] = {{0, 0, 25, 0, false}, {0, 0, 24, 0, true},  {0, 0, 22, 0, true},  {1, 0, 13, 0, false},
                      {1, 0, 12, 0, true},  {2, 2, 13, 0, false}, {2, 2, 12, 0, true},  {3, 2, 7, 0, false},
                      {3, 2, 6, 0, true},   {4, 2, 3, 3, false},  {4, 1, 3, 5, false},  {4, 1, 1, 11, true},
                      {0, 0, -1, 0, false}, {2, -1, 4, 0, false}};
  for (const Req& r : reqs) {
    void* cursor = block.data() + 4;
    int left = 96;
    void* got = nullptr;
    Ipp32f** rowsF = nullptr;
    Ipp32fc** rowsC = nullptr;
    Ipp32fc*** rows3 = nullptr;
    switch (r.kind) {
      case 0: got = AssignBuffer_32f(r.n, cursor, left); break;
      case 1: got = AssignBuffer_32fc(r.n, cursor, left); break;
      case 2: got = rowsF = AssignBuffer_32f(r.count, r.n, cursor, left); break;
      case 3: got = rowsC = AssignBuffer_32fc(r.count, r.n, cursor, left); break;
      default: got = rows3 = AssignBuffer_32fc(r.count, r.n, r.b, cursor, left); break;
    }
    SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " n " << r.n);
    if (r.fits) {
      EXPECT_NE(got, nullptr);
      EXPECT_LT(left, 96);
      // The cursor must advance by exactly the bytes taken from left.
      EXPECT_EQ(static_cast<unsigned char*>(cursor) - block.data(), 4 + (96 - left));
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(cursor, block.data() + 4);
      EXPECT_EQ(left, 96);
    }
    // At most one of the three tables is set, so the free functions must accept null.
    FreeBuffer_32f(rowsF);
    FreeBuffer_32fc(rowsC);
    FreeBuffer_32fc(rows3, r.count);
  }
}

TEST(AecSharedTest, HeapFailureOfATableLeavesTheCursor) {
  std::vector<unsigned char> block(4096);
  // The rows need 6 * 80 = 480 of the 4096 bytes, so a null result comes from the failed heap
  // request and not from lack of space. All four values of k must fail, which means the table
  // makes at least four requests.
  for (uint64_t k = 1; k <= 4; ++k) {
    void* cursor = block.data();
    int left = 4096;
    Ipp32fc*** t = nullptr;
    int64_t live = qvd::GetHeapStats().live;
    {
      testkit::HeapFailure fail(k);
      t = AssignBuffer_32fc(3, 2, 9, cursor, left);
    }
    EXPECT_EQ(t, nullptr) << k;
    EXPECT_EQ(cursor, block.data());
    EXPECT_EQ(left, 4096);
    // Lists obtained before the failing request have to be released again.
    EXPECT_EQ(qvd::GetHeapStats().live, live);
    FreeBuffer_32fc(t, 3);
  }
}

}  // namespace
