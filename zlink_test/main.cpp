// zlink_host_test: runs the one link test its first argument names, with an
// optional count and input path, and ends.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "ZlinkCommandLine.h"
#include "ZlinkFuncTests.h"
#include "ZlinkProfileTests.h"
#include "ZlinkToolSettings.h"

namespace {

// What a table row's run function receives. main fills it from the row's default and the command
// line, and the adapters below narrow count to int, which loses nothing because every row's range
// lies within int and own_refusal still admits only counts that fit one.
struct TestArgs {
  long long count;  // the count argument, or the entry's default
  const char* path; // null when absent
};

// One row per test number. A row that takes a count names the range it can
// serve; a count outside it is refused before the test starts.
struct TestEntry {
  int number;
  // One signature for all rows, so main can start a test without knowing which arguments it takes;
  // the adapters below unpack what each test needs.
  void (*run)(const TestArgs& args);
  bool takes_count;
  // Used when the count argument is left out: 1042 alone runs with 128. Rows with takes_count
  // false carry 32 and the range 0 to 0 as fillers that no test receives.
  long long default_count;
  long long min_count;  // the counts it can run
  long long max_count;
  // Passed to ZlinkReadCount as any_int. For 1042 a count of 5000 therefore reaches the test
  // despite the maximum of 2048, while text that is no number, or does not fit an int, is still
  // refused with the range.
  bool own_refusal = false;  // any int count goes to the test, which refuses with its own line
};

// The test is a template argument, so each instantiation is a separate plain function that fits
// the run pointer. The bool result is dropped here; the verdict is the banner the test prints.
template <bool (*Test)()>
void Functional(const TestArgs&) {
  Test();
}

template <bool (*Test)(int)>
void WithCount(const TestArgs& args) {
  Test((int)args.count);
}

// path may be null here, as main passes it on unchecked when the third argument is absent.
template <bool (*Test)(int, const char*)>
void WithCountAndPath(const TestArgs& args) {
  Test((int)args.count, args.path);
}

// These two bind the async flag, so rows 31 and 33 share one test function.
void SyncProfile(const TestArgs& args) { TestFunc_Buffer_Send_Multiple_Profile((int)args.count, false); }
void AsyncProfile(const TestArgs& args) { TestFunc_Buffer_Send_Multiple_Profile((int)args.count, true); }

// Keeps 32 a known number, so it prints this line in red instead of "No test function."
void NoLongerSupported(const TestArgs&) { printf("\x1b[31mThis test is longer supported.\x1b[0m\n"); }

// Counts the profiles can serve: chunks that fit their buffer (or the file
// profiles' ring, which a count of 0 would never fill).
constexpr long long kFileMax = kZlinkProfileMaxCount;

// Numbers must be unique and none may be 0, since ZlinkReadNumber turns unreadable text into 0,
// which has to match no row. The argument of ZlinkLinkProfileMaxCount is how many chunks the
// test's buffer holds. For 1040 that is 5, giving 67108848 / 5120 = 13107 as the largest count;
// 13108 would need 67112976 bytes, above the 67108864 the link allows.
const TestEntry kTests[] = {
    {1, Functional<TestFunc_OpenCloseSession>, false, 32, 0, 0},
    {2, Functional<TestFunc_SendAsync>, false, 32, 0, 0},
    {6, Functional<TestFunc_Multi_Zlink>, false, 32, 0, 0},
    {7, Functional<TestFunc_Multi_Zlink_1>, false, 32, 0, 0},
    {8, Functional<TestFunc_Multi_Zlink_2>, false, 32, 0, 0},
    {9, Functional<TestFunc_Multi_Session>, false, 32, 0, 0},
    {10, Functional<TestFunc_Buffer_Send>, false, 32, 0, 0},
    {11, Functional<TestFunc_Buffer_Get_1>, false, 32, 0, 0},
    {12, Functional<TestFunc_Buffer_Get_2>, false, 32, 0, 0},
    {13, Functional<TestFunc_Multi_Zlink_Send>, false, 32, 0, 0},
    {14, Functional<TestFunc_Multi_Zlink_1_Send>, false, 32, 0, 0},
    {15, Functional<TestFunc_Multi_Zlink_2_Send>, false, 32, 0, 0},
    {16, Functional<TestFunc_Send_Test1>, false, 32, 0, 0},
    {17, Functional<TestFunc_Send_Test2>, false, 32, 0, 0},
    {18, Functional<TestFunc_Buffer_Send_Multiple>, false, 32, 0, 0},
    {19, Functional<TestFunc_Buffer_AllocateRelease>, false, 32, 0, 0},
    {20, Functional<TestFunc_InvokeCommand_Test1>, false, 32, 0, 0},
    {21, Functional<TestFunc_InvokeCommand_Test2>, false, 32, 0, 0},
    {22, Functional<TestFunc_Send_Test1_Multiple>, false, 32, 0, 0},
    {23, Functional<TestFunc_Send_Test2_Multiple>, false, 32, 0, 0},
    {24, Functional<TestFunc_Buffer_Send_Multiple>, false, 32, 0, 0},
    {25, Functional<TestFunc_Buffer_Get_1_Multiple>, false, 32, 0, 0},
    {26, Functional<TestFunc_Buffer_Get_2_Multiple>, false, 32, 0, 0},
    {27, Functional<TestFunc_Buffer_Flush_Send>, false, 32, 0, 0},
    {28, Functional<TestFunc_Buffer_Flush_Recv>, false, 32, 0, 0},
    {29, Functional<TestFunc_Buffer_Flush_Send_Multiple>, false, 32, 0, 0},
    {30, Functional<TestFunc_Buffer_Flush_Recv_Multiple>, false, 32, 0, 0},
    {31, SyncProfile, true, 32, 0, ZlinkLinkProfileMaxCount(1)},
    {32, NoLongerSupported, false, 32, 0, 0},
    {33, AsyncProfile, true, 32, 0, ZlinkLinkProfileMaxCount(1)},
    {1033, Functional<TestFunc_Kill_Proc_Before_CloseSession>, false, 32, 0, 0},
    {1034, Functional<TestFunc_Buffer_Send_NoCopy>, false, 32, 0, 0},
    {1035, Functional<TestFunc_Buffer_Send_Multiple_NoCopy>, false, 32, 0, 0},
    {1036, WithCountAndPath<TestFunc_Buffer_Send_Profile_Case1>, true, 32, 1, kFileMax},
    {1037, WithCountAndPath<TestFunc_Buffer_Send_Profile_Case2>, true, 32, 1, kFileMax},
    {1038, WithCountAndPath<TestFunc_Buffer_Send_Profile_Case3>, true, 32, 1, kFileMax},
    {1039, WithCountAndPath<TestFunc_Buffer_Send_Profile_Case4>, true, 32, 1, kFileMax},
    {1040, WithCount<TestFunc_Buffer_SendAsync_Multiple_Profile>, true, 32, 0, ZlinkLinkProfileMaxCount(5)},
    {1041, Functional<TestFunc_Buffer_Mutex>, false, 32, 0, 0},
    // The test itself refuses a size outside 0 to 2048, with its own line.
    {1042, WithCount<TestFunc_SHA256_Estimate>, true, 128, 0, 2048, true},
    {1043, WithCount<TestFunc_Buffer_SendAsync_Then_Send>, true, 32, 0, ZlinkLinkProfileMaxCount(6)},
    {1044, Functional<TestFunc_Slave_Send_HighPriority>, false, 32, 0, 0},
    {1045, Functional<TestFunc_Send_HighPriority>, false, 32, 0, 0},
    {1046, Functional<TestFunc_Send_HighPriority_Profile_RealTime>, false, 32, 0, 0},
};

// Help text only; the lookup uses kTests, so a row added there does not appear here by itself.
const char* const kUsage[] = {
    "Usage: zlink_host_test x #cnt(if necessary)",
    "1 --> TestFunc_OpenCloseSession",
    "2 --> TestFunc_SendAsync",
    "6 --> TestFunc_Multi_Zlink",
    "7 --> TestFunc_Multi_Zlink_1",
    "8 --> TestFunc_Multi_Zlink_2",
    "9 --> TestFunc_Multi_Session",
    "10 --> TestFunc_Buffer_Send",
    "11 --> TestFunc_Buffer_Get_1",
    "12 --> TestFunc_Buffer_Get_2",
    "13 --> TestFunc_Multi_Zlink_Send",
    "14 --> TestFunc_Multi_Zlink_1_Send",
    "15 --> TestFunc_Multi_Zlink_2_Send",
    "16 --> TestFunc_Send_Test1",
    "17 --> TestFunc_Send_Test2",
    "18 --> TestFunc_Buffer_Send_Multiple",
    "19 --> TestFunc_Buffer_AllocateRelease",
    "20 --> TestFunc_InvokeCommand_Test1",
    "21 --> TestFunc_InvokeCommand_Test2",
    "22 --> TestFunc_Send_Test1_Multiple",
    "23 --> TestFunc_Send_Test2_Multiple",
    "24 --> TestFunc_Buffer_Send_Multiple",
    "25 --> TestFunc_Buffer_Get_1_Multiple",
    "26 --> TestFunc_Buffer_Get_2_Multiple",
    "27 --> TestFunc_Buffer_Flush_Send",
    "28 --> TestFunc_Buffer_Flush_Recv",
    "29 --> TestFunc_Buffer_Flush_Send_Multiple",
    "30 --> TestFunc_Buffer_Flush_Recv_Multiple",
    "31 --> TestFunc_Buffer_Send_Sync_Profile",
    "32 --> TestFunc_SlaveReConnection #cnt",
    "33 --> TestFunc_Buffer_Send_Async_Profile",
};

}  // namespace

int main(int argc, char** argv) {
  // Filled before any test runs, because the tests take their device paths from this shared
  // object. wait_limit_ms keeps its default of 10000.
  ZlinkToolSettings& s = zlink_tool_settings();
  s.kmsg_path = "/dev/kmsg";
  s.debug_device = "/dev/jx4-debug";
  s.debug_cmd_file = "/sys/class/jx4-debug/jx4-debug/cmd";

  // argc is tested first, so argv[1] is read only when it exists. At most three arguments are
  // accepted: number, count and path.
  if (argc < 2 || argc > 4 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
    for (const char* line : kUsage) printf("%s\n", line);
    return 0;
  }
  const long long number = ZlinkReadNumber(argv[1]);
  const TestEntry* entry = nullptr;
  for (const TestEntry& e : kTests)
    if (e.number == number) entry = &e;
  if (!entry) {
    printf("No test function.\n");
    return 0;
  }
  // The path is recognised only as the third argument, so a count must be given before it even
  // when the default would do.
  TestArgs args{entry->default_count, argc > 3 ? argv[3] : nullptr};
  if (argc > 2 && entry->takes_count) {
    // A refusal has already printed its line, so main just ends, also with status 0. For a row
    // that takes no count the argument is skipped without being read, so any text passes there.
    if (!ZlinkReadCount(argv[2], entry->min_count, entry->max_count, &args.count, entry->own_refusal)) return 0;
  }
  entry->run(args);
  // Output sent to a file or pipe is normally held in a buffer, so the banner may not have been
  // written yet at this point.
  fflush(stdout);
  return 0;
}
