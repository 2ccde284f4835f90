// The functional link tests against the companion, and their invoke handlers.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ZlinkCommandLine.h"
#include "ZlinkTestProtocol.h"
#include "functests_cases.h"

namespace {

// Runs the rows of kFastCases through PassThenFail on the shared daemon. A row proves two things:
// the test passes against a companion without faults, and it notices the one fault named in the
// row.
class FaultTable : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, PassesAndFailsUnderItsFault) { PassThenFail(GetParam()); }

// The third field has to be the name the test prints, not the name of its function, because
// PassThenFail compares the whole banner. They differ for t27 and t28 (Flush_Send prints
// Send_Flush), and t24 prints the banner of t18 because both numbers lead to the same function.
const FaultCase kFastCases[] = {
    {"t1_close", TestFunc_OpenCloseSession, "TestFunc_OpenCloseSession", "refuse_close"},
    {"t1_open", TestFunc_OpenCloseSession, "TestFunc_OpenCloseSession", "refuse_open"},
    {"t2", TestFunc_SendAsync, "TestFunc_SendAsync", "refuse_async"},
    {"t9_tess", TestFunc_Multi_Session, "TestFunc_Multi_Session", "refuse_open=TESS"},
    {"t9_async", TestFunc_Multi_Session, "TestFunc_Multi_Session", "refuse_async"},
    // Taken, then refused: the close, the session's next answered call, says so.
    {"t2_later", TestFunc_SendAsync, "TestFunc_SendAsync", "fail_async=1", "SendAsync OK.\nClose session failed.\n"},
    {"t9_later", TestFunc_Multi_Session, "TestFunc_Multi_Session", "fail_async=2", ") failed.\n"},
    {"t10", TestFunc_Buffer_Send, "TestFunc_Buffer_Send", "wrong_sum"},
    {"t11", TestFunc_Buffer_Get_1, "TestFunc_Buffer_Get_1", "wrong_sum"},
    {"t12", TestFunc_Buffer_Get_2, "TestFunc_Buffer_Get_2", "wrong_sum"},
    {"t13", TestFunc_Multi_Zlink_Send, "TestFunc_Multi_Zlink_Send", "corrupt_word=0x1001:3:1"},
    {"t14", TestFunc_Multi_Zlink_1_Send, "TestFunc_Multi_Zlink_1_Send", "corrupt_word=0x1001:0"},
    {"t16", TestFunc_Send_Test1, "TestFunc_Send_Test1", "corrupt_word=0x1001:2"},
    {"t17", TestFunc_Send_Test2, "TestFunc_Send_Test2", "corrupt_word=0x1002:5"},
    {"t18_sum", TestFunc_Buffer_Send_Multiple, "TestFunc_Buffer_Send_Multiple", "wrong_sum"},
    {"t18_send", TestFunc_Buffer_Send_Multiple, "TestFunc_Buffer_Send_Multiple", "fail_send=50"},
    {"t20", TestFunc_InvokeCommand_Test1, "TestFunc_InvokeCommand_Test1", "invoke_word=1"},
    {"t21_layout", TestFunc_InvokeCommand_Test2, "TestFunc_InvokeCommand_Test2", "invoke_layout"},
    {"t21_word", TestFunc_InvokeCommand_Test2, "TestFunc_InvokeCommand_Test2", "invoke_word=5"},
    {"t22", TestFunc_Send_Test1_Multiple, "TestFunc_Send_Test1_Multiple", "corrupt_word=0x1001:1:57"},
    {"t23", TestFunc_Send_Test2_Multiple, "TestFunc_Send_Test2_Multiple", "corrupt_word=0x1002:13:99"},
    {"t24", ZlinkFuncTestByNumber(24), "TestFunc_Buffer_Send_Multiple", "no_data"},
    {"t25", TestFunc_Buffer_Get_1_Multiple, "TestFunc_Buffer_Get_1_Multiple", "wrong_sum"},
    {"t26", TestFunc_Buffer_Get_2_Multiple, "TestFunc_Buffer_Get_2_Multiple", "wrong_sum"},
    {"t27", TestFunc_Buffer_Flush_Send, "TestFunc_Buffer_Send_Flush", "flush_noop"},
    {"t28", TestFunc_Buffer_Flush_Recv, "TestFunc_Buffer_Recv_Flush", "flush_noop"},
    {"t29", TestFunc_Buffer_Flush_Send_Multiple, "TestFunc_Buffer_Flush_Send_Multiple", "flush_noop"},
    // Ten seconds late: the test's look right after the answer cannot meet
    // the data, and closing the session cuts the wait short.
    {"t30_late", TestFunc_Buffer_Flush_Recv_Multiple, "TestFunc_Buffer_Flush_Recv_Multiple", "late_data=10000"},
    {"t30_flush", TestFunc_Buffer_Flush_Recv_Multiple, "TestFunc_Buffer_Flush_Recv_Multiple", "flush_noop"},
};
// The row's name becomes the last part of the test's name, as in
// Link/FaultTable.PassesAndFailsUnderItsFault/t1_open. gtest wants these names unique and made of
// letters, digits and underscores, so rows that share a test function need different names.
INSTANTIATE_TEST_SUITE_P(Link, FaultTable, testing::ValuesIn(kFastCases),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(LinkTests, SplitRangesAreReadPieceOneFirst) {
  // Rings starting 100 bytes before their end split the readable range.
  zlinkcomp::ScopedCompanion svc("start_back=100");
  ASSERT_TRUE(svc.ok());
  std::string out;
  // The 1024 bytes of the transfer start 100 bytes before the ring's end, so piece one holds 100
  // bytes and piece two the 924 that continue at the ring's start. Reading them in the other order
  // would change the sum the test checks.
  EXPECT_TRUE(RunCaptured(TestFunc_Buffer_Get_1, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("Buffer size_1 = 100\n")) << out;
  EXPECT_NE(std::string::npos, out.find("Buffer size_2 = 924\n")) << out;
}

TEST(LinkTests, NoCompanionFailsEveryCallCleanly) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  // Stopped before the test starts, so the very first call, opening the session, is the one that
  // fails.
  svc->Stop();
  std::string out;
  EXPECT_FALSE(RunCaptured(TestFunc_Send_Test1, &out));
  EXPECT_NE(std::string::npos, out.find("Open session failed.\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("Close session")) << out;  // nothing opened, nothing closed
}

TEST(LinkTests, NumbersMapToTheirTests) {
  EXPECT_EQ(ZlinkFuncTestByNumber(18), ZlinkFuncTestByNumber(24));
  EXPECT_EQ(&TestFunc_Send_Test1, ZlinkFuncTestByNumber(16));
  // Numbers without a test give a null pointer, both in the gap from 3 to 5 and beyond 30, so a
  // caller has to check the result before calling it.
  for (int n : {0, 3, 4, 5, 31, 32, 33, 1042}) EXPECT_EQ(nullptr, ZlinkFuncTestByNumber(n)) << n;
}

TEST(Banner, FortySixStarsAroundTheResult) {
  // Spelled out here instead of taken from Banner(), so that the text the table tests compare with
  // is itself checked against what CheckResult prints.
  std::string stars = "**********************************************";
  ASSERT_EQ(46u, stars.size());
  testing::internal::CaptureStdout();
  CheckResult(1, "X");
  CheckResult(0, "Y");
  // A nonzero result prints Passed and zero prints Failed. Each banner begins with a newline and
  // ends with two, which makes three in a row where the banners meet.
  EXPECT_EQ("\n" + stars + "\nX Passed.\n" + stars + "\n\n\n" + stars + "\nY Failed.\n" + stars + "\n\n",
            testing::internal::GetCapturedStdout());
}

// An invoked record with its inline data area, as the library hands it over.
struct Invoked {
  // Owns the record and the data behind it in one zero-filled block; p and words point into it.
  // Moving an Invoked keeps the block and thus the pointers, but a copy's pointers would still
  // lead into the source's block. With data_bytes 0, words points just past the end and must not
  // be read.
  std::vector<unsigned char> mem;
  ZLNK_CMD_PARAMS* p;
  uint32_t* words;
  explicit Invoked(size_t data_bytes) : mem(sizeof(ZLNK_CMD_PARAMS) + data_bytes) {
    p = reinterpret_cast<ZLNK_CMD_PARAMS*>(mem.data());
    words = reinterpret_cast<uint32_t*>(mem.data() + sizeof(ZLNK_CMD_PARAMS));
  }
};

// Builds the invoke that Command_Test_2 accepts. paramTypes holds four bits for each parameter,
// the lowest for params[0], so 0x7675 reads 5, 7, 6, 7.
Invoked MemrefInvoke() {
  Invoked inv(64);
  inv.p->cmd_id = 0x1004;
  inv.p->paramTypes = 0x7675;
  // First word and byte size of each buffer. The buffers cover words 0-1, 2-5, 6-9 and 10-15
  // without a gap: 8 + 16 + 16 + 24 = 64 bytes, the whole data area.
  const int first[4] = {0, 2, 6, 10}, sizes[4] = {8, 16, 16, 24};
  for (int i = 0; i < 16; i++) inv.words[i] = 0x1004 + i;
  for (int i = 0; i < 4; i++) {
    inv.p->params[i].memref.buffer = inv.words + first[i];
    inv.p->params[i].memref.size = sizes[i];
  }
  return inv;
}

// The handlers report through these two globals, which outlive a test. The tests compare them with
// absolute values, so they must be cleared before the handler is called.
void ClearShared() {
  g_InvokeCount = 0;
  g_InvokeResult = 0;
}

TEST(Handlers, CommandTest2AnswersAGoodInvoke) {
  ClearShared();
  Invoked inv = MemrefInvoke();
  testing::internal::CaptureStdout();
  Command_Test_2(nullptr, inv.p);
  EXPECT_EQ("Command_Test_2[304]: OK\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(1, g_InvokeResult.load());
  EXPECT_EQ(1, g_InvokeCount.load());
  EXPECT_EQ(0x1004u, inv.words[0]);
  EXPECT_EQ(0x1005u, inv.words[1]);
  // The first buffer, words 0 and 1, keeps its input. The other three are overwritten with one
  // sequence that does not restart at a buffer's start: word 2 becomes 0x1035 and word 15 becomes
  // 0x1042.
  for (int i = 2; i < 16; i++) EXPECT_EQ(0x1035u + (i - 2), inv.words[i]) << i;
}

TEST(Handlers, CommandTest2ReportsOneWrongWord) {
  ClearShared();
  Invoked inv = MemrefInvoke();
  // Word 7 is the second word of params[2]; the flip turns 0x100b into 0x100a, which is why the
  // reported line shows 0x100a twice.
  inv.words[7] ^= 1;
  testing::internal::CaptureStdout();
  Command_Test_2(nullptr, inv.p);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Command_Test_2[311]: 0x0000100a 0x0000100a 0x0000100c 0x0000100d\n")) << out;
  EXPECT_EQ(0, g_InvokeResult.load());
  // A refused invoke is counted too; only the result tells it from a good one.
  EXPECT_EQ(1, g_InvokeCount.load());
}

TEST(Handlers, CommandTest2ReadsNoDataOfAWrongLayout) {
  // A record with no data area behind it and pointers that lead nowhere
  // valid: AddressSanitizer catches any read through them.
  ClearShared();
  Invoked inv(0);
  inv.p->cmd_id = 0x1004;
  inv.p->paramTypes = 0x7675;
  for (int i = 0; i < 4; i++) {
    inv.p->params[i].memref.buffer = inv.mem.data() + sizeof(ZLNK_CMD_PARAMS) + 8 * i;
    // The types are those of MemrefInvoke, but 8 bytes is the right size for params[0] only;
    // params[1] should have 16. The handler must refuse on the sizes, before it follows a pointer.
    inv.p->params[i].memref.size = 8;
  }
  testing::internal::CaptureStdout();
  Command_Test_2(nullptr, inv.p);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("type1: [7, 7]\n")) << out;
  EXPECT_NE(std::string::npos, out.find("Command_Test_2[329]: ZlinkSend: Failed\n")) << out;
  EXPECT_EQ(0, g_InvokeResult.load());
  EXPECT_EQ(1, g_InvokeCount.load());
}

TEST(Handlers, OtherCommandsAreIgnoredUncounted) {
  ClearShared();
  Invoked inv(0);
  inv.p->cmd_id = 0x1005;
  // Only params[0] is in use here, and as a value, so the handler has to read value.a and not a
  // memref.
  inv.p->paramTypes = 1;
  inv.p->params[0].value.a = 100;
  testing::internal::CaptureStdout();
  Command_Test_1(nullptr, inv.p);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, g_InvokeCount.load());
  Command_Test_2(nullptr, inv.p);  // 0x1005 is Command_Test_2's: p0.a = 100 sets the flag
  EXPECT_EQ(1, g_InvokeCount.load());
  EXPECT_EQ(1, g_InvokeResult.load());
}

TEST(Handlers, CommandTestWritesNoMoreThanAShortInoutBuffer) {
  Invoked inv(0);
  std::vector<unsigned char> shortbuf(10, 0);
  std::vector<unsigned char> longbuf(32, 0);
  inv.p->cmd_id = 0x1010;
  // Two parameters of type 7, which the handler prints as MEMREF INOUT; the other two are left at
  // type 0.
  inv.p->paramTypes = 0x77;
  inv.p->params[0].memref.buffer = shortbuf.data();
  inv.p->params[0].memref.size = 10;
  inv.p->params[1].memref.buffer = longbuf.data();
  inv.p->params[1].memref.size = 32;
  testing::internal::CaptureStdout();
  Command_Test(nullptr, inv.p);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, out.find("Command_Test ->\ncmd_id = 00001010\nparamTypes = 00000077\n")) << out;
  EXPECT_TRUE(EndsWith(out, "MEMREF INOUT, size = 32\nCommand_Test <-\n")) << out;
  EXPECT_EQ(std::vector<unsigned char>(10, 0x41), shortbuf);
  // The handler fills at most 24 bytes and never more than the buffer's size: all 10 of the short
  // one, and 24 of the 32 here, with the last 8 still zero.
  for (int i = 0; i < 32; i++) EXPECT_EQ(i < 24 ? 0x41 : 0, longbuf[i]) << i;
}

// One call of ZlinkReadCount and its outcome; value matters only when ok is true.
struct CountCase {
  const char* text;
  long long min, max;
  bool ok;
  long long value;
};

TEST(CommandLine, CountsOutsideTheTestsRangeAreRefused) {
  // The text must be a plain number from end to end. A leading space or plus sign, which strtoll
  // would accept, is refused, and so are trailing characters and a number too large for long long.
  const CountCase cases[] = {
      {"64", 1, kZlinkMaxChunkCount, true, 64},
      {"0", 0, 100, true, 0},
      {"0", 1, kZlinkMaxChunkCount, false, 0},
      {"-1", 0, kZlinkMaxChunkCount, false, 0},
      {"abc", 0, kZlinkMaxChunkCount, false, 0},
      {"12x", 0, kZlinkMaxChunkCount, false, 0},
      {" 12", 0, kZlinkMaxChunkCount, false, 0},
      {"+12", 0, kZlinkMaxChunkCount, false, 0},
      {"", 0, kZlinkMaxChunkCount, false, 0},
      {"2097151", 1, kZlinkMaxChunkCount, true, 2097151},
      {"2097152", 1, kZlinkMaxChunkCount, false, 0},  // 2097152 x 1024 > INT_MAX
      {"99999999999999999999", 1, kZlinkMaxChunkCount, false, 0},
  };
  // The largest count whose total in 1024-byte chunks still fits an int: 2097151 x 1024 =
  // 2147482624.
  EXPECT_EQ(2097151, kZlinkMaxChunkCount);
  for (const CountCase& c : cases) {
    // A marker no row expects as a result, so that a refused call can be seen to leave the output
    // untouched.
    long long v = -7;
    testing::internal::CaptureStdout();
    bool ok = ZlinkReadCount(c.text, c.min, c.max, &v);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.ok, ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
      EXPECT_EQ("", out);
    } else {
      EXPECT_EQ(-7, v) << c.text;
      EXPECT_EQ("Invalid count: " + std::string(c.text) + " (the test takes " + std::to_string(c.min) + " to " +
                    std::to_string(c.max) + ").\n",
                out);
    }
  }
  // Unreadable text gives 0, a number that ZlinkFuncTestByNumber maps to no test, so a typing
  // error cannot start one.
  EXPECT_EQ(16, ZlinkReadNumber("16"));
  EXPECT_EQ(-3, ZlinkReadNumber("-3"));
  EXPECT_EQ(0, ZlinkReadNumber("99999999999999999999"));  // no such test
  for (const char* text : {"abc", "1x", "16abc", " 16", "+16", "", "-", "1 6"})
    EXPECT_EQ(0, ZlinkReadNumber(text)) << text;
  long long n = -7;
  // A test that refuses counts with its own line gets every int.
  testing::internal::CaptureStdout();
  // With the last argument true the range is not enforced, so -3 passes despite the minimum of 0.
  // What remains is the limit of int: 2147483648 is one too many, and its message still quotes the
  // range.
  EXPECT_TRUE(ZlinkReadCount("-3", 0, 2048, &n, true));
  EXPECT_EQ(-3, n);
  EXPECT_FALSE(ZlinkReadCount("2147483648", 0, 2048, &n, true));
  EXPECT_EQ("Invalid count: 2147483648 (the test takes 0 to 2048).\n", testing::internal::GetCapturedStdout());
}

}  // namespace
