/*
 * Checks the allocation families of myMalloc for alignment, zeroed memory, release and behaviour
 * when the heap refuses. Most tests note the live block count, allocate, inspect, release and
 * expect the count to return to where it began, so a leak or a release of the wrong kind shows up
 * as a difference. Refusals are forced with testkit::HeapFailure, whose argument says which coming
 * request fails. The tables of function pointers run the same checks over each family, and the
 * last tests cover request counting and the KeepIfSetUp factory helper.
 */
#include <cstdint>
#include <cstring>

#include "myMalloc.h"
#include "testkit.h"

namespace {

// An empty range counts as zero, so the length 0 cases pass this check without reading a byte.
bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(AlignedPlacement, FirstMultipleStrictlyAboveTheStart) {
  struct Case {
    uintptr_t ori, align, expected;
  } cases[] = {
      {0x1000, 8, 0x1008},  // already aligned: a whole alignment above
      {0x1004, 8, 0x1008},  // 8k+4: four above
      {0x1001, 8, 0x1008}, {0x1007, 8, 0x1008}, {0x1010, 16, 0x1020}, {0x1018, 16, 0x1020},
      {0x0ffc, 4, 0x1000}, {0x0ffd, 4, 0x1000},
  };
  for (const auto& c : cases) EXPECT_EQ(qvd::AlignStrictlyAbove(c.ori, c.align), c.expected) << std::hex << c.ori;
}

TEST(TagWord, FirstCharacterInTheMostSignificantByte) {
  // The letters are 0x44, 0x4C and 0x4D and the digit is 0x30, which read in order give the
  // expected word.
  EXPECT_EQ(QvdTag('D', 'L', 'M', '0'), 0x444C4D30u);
}

struct Probe : public alignAllocator {
  unsigned char bytes[37];
};
struct Probe2 : public alignAllocator2 {
  unsigned char bytes[21];
};

// Calls the class operators directly, so no constructor runs and the zero check sees exactly what
// the allocator left behind.
template <typename T>
void CheckAlignedObject(int align) {
  // Taken as a baseline rather than assumed to be zero, since blocks from elsewhere may still be
  // live.
  int64_t live = qvd::GetHeapStats().live;
  void* raw = T::operator new(sizeof(T), NonPagedPool, QvdTag('T', 'E', 'S', 'T'), align);
  ASSERT_NE(raw, nullptr);
  uintptr_t a = reinterpret_cast<uintptr_t>(raw);
  EXPECT_EQ(a % static_cast<uintptr_t>(align), 0u);
  uintptr_t ori = reinterpret_cast<uintptr_t>(qvd::StoredHeapStart(raw));
  // The stored word names the heap block start, which lies below the area and
  // such that the area is the first boundary strictly above it.
  EXPECT_EQ(qvd::AlignStrictlyAbove(ori, static_cast<uintptr_t>(align)), a);
  EXPECT_TRUE(AllZero(raw, sizeof(T)));
  EXPECT_EQ(qvd::GetHeapStats().live, live + 1);
  T::operator delete(raw);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

TEST(AlignedClassAllocation, AlignedZeroedAndReleasedThroughTheStoredWord) {
  for (int align : {8, 16, 32, 64}) {
    CheckAlignedObject<Probe>(align);
    CheckAlignedObject<Probe2>(align);
  }
}

TEST(AlignedClassAllocation, NewExpressionAndPlainDelete) {
  int64_t live = qvd::GetHeapStats().live;
  // Without parentheses after the type, the expression does not clear the array itself, so the
  // zeros checked below come from the allocator.
  Probe* p = new (NonPagedPool, QvdTag('T', 'E', 'S', 'T'), 8) Probe;
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p->bytes, sizeof(p->bytes)));
  // Picks the class's own operator delete, which frees the stored heap start and not p.
  delete p;
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

TEST(AlignedClassAllocation, ZeroSizeGivesAReleasableAlignedPointer) {
  // Even for size 0 the request is 8 bytes, enough for the stored start, so the result is non-null
  // and can be released.
  void* p = alignAllocator::operator new(0, NonPagedPool, 0, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  alignAllocator::operator delete(p);
}

// Both class forms must hand the refusal on as null instead of placing an area on a null start,
// and the live count must not move.
TEST(AlignedClassAllocation, RefusedHeapGivesNull) {
  int64_t live = qvd::GetHeapStats().live;
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(alignAllocator::operator new(16, NonPagedPool, 0, 8), nullptr);
  }
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(alignAllocator2::operator new(16, NonPagedPool, 0, 8), nullptr);
  }
  {
    testkit::HeapFailure fail(1);
    Probe* p = new (NonPagedPool, 0, 8) Probe;  // a failed allocation skips the constructor
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

using CallocFn = void* (*)(size_t, size_t);
using FreeFn = void (*)(void*);

// The wrappers bring the tagged functions to the two-argument signature of CallocFn, so one table
// can hold them all.
void* MyCallocWithTagForm(size_t n, size_t s) { return myCallocWithTag(n, s, PagedPool, 0x41424344); }
void* MyCallocTagForm(size_t n, size_t s) { return myCallocTag(n, s, 0x41424344); }
void* RTCallocWithTagForm(size_t n, size_t s) { return RTCallocWithTag(n, s, NonPagedPool, 0x41424344); }
void* NonRTCallocWithTagForm(size_t n, size_t s) { return NonRTCallocWithTag(n, s, NonPagedPool, 0x41424344); }

TEST(ZeroingAllocation, EveryFamilyZeroesAndReleasesAndRefuses) {
  struct Family {
    const char* name;
    CallocFn alloc;
    FreeFn release;
  } families[] = {
      {"myCalloc", myCalloc, myFree},
      {"myCallocWithTag", MyCallocWithTagForm, myFree},
      {"myCallocTag", MyCallocTagForm, myFree},
      {"RTCalloc", RTCalloc, RTFree},
      {"RTCallocWithTag", RTCallocWithTagForm, RTFree},
      {"NonRTCalloc", NonRTCalloc, NonRTFree},
      {"NonRTCallocWithTag", NonRTCallocWithTagForm, NonRTFree},
  };
  for (const auto& f : families) {
    SCOPED_TRACE(f.name);
    int64_t live = qvd::GetHeapStats().live;
    // 13 elements of 7 bytes make the 91 bytes checked below; unequal odd factors would expose a
    // family that used only one of them.
    void* p = f.alloc(13, 7);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 91));
    f.release(p);
    f.release(nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
    // Declared after the release checks, so the request it refuses is the 4 by 4 one that follows.
    testkit::HeapFailure fail(1);
    EXPECT_EQ(f.alloc(4, 4), nullptr);
  }
}

TEST(ZeroingAllocation, OverflowingElementCountIsRefused) {
  // HeapCalloc compares the count with SIZE_MAX / 4, and SIZE_MAX / 2 is larger, so it refuses
  // before multiplying.
  EXPECT_EQ(myCalloc(SIZE_MAX / 2, 4), nullptr);
}

using AlignFn = void* (*)(size_t);
void* TagForm(size_t n) { return iAlignCallocTag(n, 0x41424344); }
void* RTForm(size_t n) { return iRTAlignCalloc(n, NonPagedPool, 0x41424344); }

TEST(EightByteAlignedAllocation, AlignedZeroedStoredStartAndRelease) {
  struct Family {
    const char* name;
    AlignFn alloc;
    FreeFn release;
  } families[] = {{"iAlignCalloc", iAlignCalloc, iAlignFree},
                  {"iAlignCallocTag", TagForm, iAlignFree},
                  {"iRTAlignCalloc", RTForm, iRTAlignFree}};
  for (const auto& f : families) {
    SCOPED_TRACE(f.name);
    int64_t live = qvd::GetHeapStats().live;
    // Lengths 0, 1 and 7 leave block sizes of 8, 9 and 15, so the area must fit even where the
    // total is no multiple of 8.
    for (size_t len : {size_t{0}, size_t{1}, size_t{7}, size_t{100}}) {
      void* p = f.alloc(len);
      ASSERT_NE(p, nullptr);
      uintptr_t a = reinterpret_cast<uintptr_t>(p);
      EXPECT_EQ(a % 8, 0u);
      EXPECT_EQ(qvd::AlignStrictlyAbove(reinterpret_cast<uintptr_t>(qvd::StoredHeapStart(p)), 8), a);
      EXPECT_TRUE(AllZero(p, len));
      f.release(p);
    }
    // Releasing null must not read the word below it or lower the live count, which the next check
    // would reveal.
    f.release(nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
    testkit::HeapFailure fail(1);
    EXPECT_EQ(f.alloc(8), nullptr);
  }
}

struct PlainObject {
  int a;
  float b;
};

TEST(GlobalPoolForm, AllocatesReleasesAndReturnsNullWhenRefused) {
  // This form goes through HeapNewRaw, which counts the request but not a live block, so the test
  // makes no live comparison.
  PlainObject* p = new (NonPagedPool, QvdTag('V', 'A', 'D', '0')) PlainObject{3, 1.5f};
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->a, 3);
  delete p;
  testkit::HeapFailure fail(1);
  PlainObject* q = new (NonPagedPool, 0) PlainObject{1, 2.0f};
  EXPECT_EQ(q, nullptr);
}

TEST(HeapSeam, CountsEveryRequestAndFailsOnlyTheKth) {
  // Set up before the failure so that it sees all three calls, the refused one included.
  testkit::HeapRequestCounter count;
  void* a;
  void* b;
  void* c;
  {
    testkit::HeapFailure fail(2);
    a = myCalloc(1, 4);
    b = RTCalloc(1, 4);
    // The third request succeeds because a refusal is used up once it has happened; the aligned
    // form makes just one heap request.
    c = iAlignCalloc(4);
  }
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(count.Count(), 3u);
  myFree(a);
  iAlignFree(c);
}

// Reports its destruction through a pointer to a counter outside the object, so the count can be
// read after the memory is gone.
struct Counted : public alignAllocator {
  explicit Counted(int* gone) : gone_(gone) {}
  ~Counted() { ++*gone_; }
  int* gone_;
};

TEST(FactoryTail, KeepsOnlyAMadeAndSetUpObject) {
  int gone = 0, setUps = 0;
  // The comma expression counts the call and then yields true, the answer that makes KeepIfSetUp
  // return the object.
  Counted* kept = qvd::KeepIfSetUp(new (NonPagedPool, 0, 8) Counted(&gone), [&](Counted&) { return ++setUps, true; });
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(gone, 0);
  delete kept;
  // A set-up that yields false must give null and destroy the object, taking gone from 1, left by
  // the delete above, to 2.
  EXPECT_EQ(qvd::KeepIfSetUp(new (NonPagedPool, 0, 8) Counted(&gone), [&](Counted&) { return ++setUps, false; }),
            nullptr);
  EXPECT_EQ(gone, 2);  // the refused one was destroyed
  {
    testkit::HeapFailure fail(1);
    // With the allocation refused the helper receives null, so neither counter may change.
    EXPECT_EQ(qvd::KeepIfSetUp(new (NonPagedPool, 0, 8) Counted(&gone), [&](Counted&) { return ++setUps, true; }),
              nullptr);
  }
  EXPECT_EQ(setUps, 2);  // no set-up without an object
  EXPECT_EQ(gone, 2);
}

}  // namespace
