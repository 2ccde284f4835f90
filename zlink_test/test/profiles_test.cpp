// The quick profile, in-place, stress and timing tests against the
// companion, the count refusals, the bounded waits and the high-priority
// handlers.
#include "profiles_cases.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "ZlinkFuncTests.h"
#include "ZlinkTestProtocol.h"

namespace {

// ---- in-place writing ----

const FaultCase kInPlaceCases[] = {
    {"t1034", TestFunc_Buffer_Send_NoCopy, "TestFunc_Buffer_Send", "wrong_sum"},
    {"t1035_sum", TestFunc_Buffer_Send_Multiple_NoCopy, "TestFunc_Buffer_Send_Multiple", "wrong_sum"},
    {"t1035_send", TestFunc_Buffer_Send_Multiple_NoCopy, "TestFunc_Buffer_Send_Multiple", "fail_send=50"},
};

// Serves two tables: the in-place cases and, further down, the asynchronous sends. The two
// instantiations need different prefixes (Link and Async) to keep their test names apart.
class InPlace : public testing::TestWithParam<FaultCase> {};

TEST_P(InPlace, PassesAndFailsUnderItsFault) { PassThenFail(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Link, InPlace, testing::ValuesIn(kInPlaceCases),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// ---- buffer sends without an answer, refused by the companion ----

// The first or the third send refused: the next answered call on the session
// (the flush, or 1043's synchronous sixth send) returns the refusal. The
// passing 100 MiB runs of 33 and 1040 are the slow profile tests.
const FaultCase kAsyncSendCases[] = {
    {"t33_first", [] { return TestFunc_Buffer_Send_Multiple_Profile(32, true); }, "TestFunc_Buffer_Send_Async",
     "fail_send=1", "FlushBuffer failed.\n", true},
    {"t33_third", [] { return TestFunc_Buffer_Send_Multiple_Profile(32, true); }, "TestFunc_Buffer_Send_Async",
     "fail_send=3", "FlushBuffer failed.\n", true},
    {"t1040_first", [] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); }, "TestFunc_Buffer_Send_Multiple",
     "fail_send=1", "FlushBuffer failed.\n", true},
    {"t1040_third", [] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); }, "TestFunc_Buffer_Send_Multiple",
     "fail_send=3", "FlushBuffer failed.\n", true},
    {"t1043_first", [] { return TestFunc_Buffer_SendAsync_Then_Send(32); }, "TestFunc_Buffer_SendAsync_Then_Send",
     "fail_send=1", "SendBuffer failed.\nReleaseBuffer success.\n"},
    {"t1043_third", [] { return TestFunc_Buffer_SendAsync_Then_Send(32); }, "TestFunc_Buffer_SendAsync_Then_Send",
     "fail_send=3", "SendBuffer failed.\nReleaseBuffer success.\n"},
    {"t1043_sixth", [] { return TestFunc_Buffer_SendAsync_Then_Send(32); }, "TestFunc_Buffer_SendAsync_Then_Send",
     "fail_send=6", "SendBuffer failed.\nReleaseBuffer success.\n"},
};
// Runs the same pass-then-fail body on the asynchronous table, so each of its cases must also pass
// once without its fault.
INSTANTIATE_TEST_SUITE_P(Async, InPlace, testing::ValuesIn(kAsyncSendCases),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(InPlaceSplit, AFreeRangeSplitAtTheEndIsWrittenInTwoPieces) {
  // The ring starts 100 bytes before its end: 100 bytes go there, 924 to the
  // start, and the companion's sum still agrees.
  zlinkcomp::ScopedCompanion svc("start_back=100");
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunCaptured(TestFunc_Buffer_Send_NoCopy, &out)) << out;
  // The free range covers the whole 4096-byte ring: 100 bytes from 3996 up to the end, then 3996
  // from the start. A write of 1024 bytes therefore splits into 100 and 924.
  EXPECT_TRUE(Has(out, "range.offset_1 = 3996.\nrange.size_1 = 100.\nrange.offset_2 = 0.\nrange.size_2 = 3996.\n"))
      << out;
  EXPECT_TRUE(Has(out, "checksum = 00000400.\n")) << out;
  EXPECT_TRUE(RunCaptured(TestFunc_Buffer_Send_Multiple_NoCopy, &out)) << out;
  EXPECT_EQ(100u, CountOf(out, "Return value correct.\n"));
  // 102400 bytes go through a buffer of 65536, so this run wraps past the end of the ring as well.
  zlinkcomp::BufferStats b = BufferOf(svc, 65536);
  EXPECT_EQ(100u * 1024, b.received);
  // Rounds 1 to 100 of 1024 bytes each, as a plain stream.
  EXPECT_EQ(StreamSha(100, 1024, [](long long i) { return (unsigned char)(i + 1); }), b.sha256_hex);
  EXPECT_EQ(0, SessionsLeft(svc));
}

// ---- link profiles with small or refused counts ----

TEST(LinkProfiles, CountZeroSendsNothingAndPasses) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  struct Case {
    std::function<bool()> run;
    const char* banner;
  };
  // All three functions compute their buffer as chunks plus 16 bytes, so a count of 0 leaves just
  // the 16 bytes looked up below.
  const Case cases[] = {
      {[] { return TestFunc_Buffer_Send_Multiple_Profile(0, false); }, "TestFunc_Buffer_Send_Sync"},
      {[] { return TestFunc_Buffer_Send_Multiple_Profile(0, true); }, "TestFunc_Buffer_Send_Async"},
      {[] { return TestFunc_Buffer_SendAsync_Multiple_Profile(0); }, "TestFunc_Buffer_Send_Multiple"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(RunWith(c.run, &out)) << out;
    EXPECT_TRUE(Has(out, "SEND_SIZE = 0, TOTAL_SEND_SIZE = 104857600\n")) << out;
    EXPECT_TRUE(Has(out, "loop count = 0\n")) << out;
    EXPECT_TRUE(Has(out, Banner(c.banner, true))) << out;
    // Zero bytes in zero time: the rate is 0, not a division by zero.
    EXPECT_TRUE(Has(out, "Send 0 bytes in 0.000000 ms. Rate = 0.000000 K/s = 0.000000 MB/s.\n")) << out;
    zlinkcomp::BufferStats b = BufferOf(svc, 16);
    // A nonzero handle shows that a buffer was really allocated. Without this check, zero sends
    // could also mean that there was no buffer at all.
    EXPECT_NE(0u, b.handle);
    EXPECT_EQ(0u, b.sends);
  }
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(LinkProfiles, CountsThatCannotBeServedAreRefusedBeforeAnythingOpens) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  DeviceRoot root;
  ASSERT_TRUE(root.ok());
  struct Case {
    std::function<bool()> run;
    const char* line;
  };
  // The limits follow from a largest buffer of 67108864 bytes. For example, five copies of 13107
  // KiB plus 16 bytes make 67107856, which fits, while 13108 KiB gives 67112976. The file profiles
  // allocate two chunks with no extra 16 bytes, so 32768 KiB fills the limit exactly. The missing
  // input file in the Case1 entry shows that the count is tested before the file is opened.
  const Case cases[] = {
      {[] { return TestFunc_Buffer_Send_Multiple_Profile(-1, false); }, "Invalid count: -1 (the test takes 0 to 65535).\n"},
      {[] { return TestFunc_Buffer_Send_Multiple_Profile(65536, true); },
       "Invalid count: 65536 (the test takes 0 to 65535).\n"},
      {[] { return TestFunc_Buffer_SendAsync_Multiple_Profile(13108); },
       "Invalid count: 13108 (the test takes 0 to 13107).\n"},
      {[] { return TestFunc_Buffer_SendAsync_Then_Send(10923); }, "Invalid count: 10923 (the test takes 0 to 10922).\n"},
      {[] { return TestFunc_Buffer_Send_Profile_Case1(0, "/nonexistent"); },
       "Invalid count: 0 (the test takes 1 to 32768).\n"},
      {[] { return TestFunc_Buffer_Send_Profile_Case4(32769, nullptr); },
       "Invalid count: 32769 (the test takes 1 to 32768).\n"},
      {[] { return TestFunc_SHA256_Estimate(2049); }, "cal_size = 2049 fail. cal_size must be 0 ~ 2048.\n"},
      {[] { return TestFunc_SHA256_Estimate(-1); }, "cal_size = -1 fail. cal_size must be 0 ~ 2048.\n"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case may have left, so that the empty trace below speaks for this
    // case alone.
    svc->ClearTrace();
    std::string out;
    EXPECT_FALSE(RunWith(c.run, &out)) << out;
    // Position 0 means that the refusal is the first thing printed, ahead of any set-up output.
    EXPECT_EQ(0u, out.find(c.line)) << out;
    EXPECT_TRUE(svc->Trace().empty()) << out;
  }
  // The file profiles write start_trans to this file when they use the debug device, so an empty
  // text shows they were refused before that step.
  EXPECT_EQ("", root.CommandFileText());
}

TEST(LinkProfiles, TheLargestCountsAreTheLastWhoseBufferTheLinkMakes) {
  // count x 1024 x copies + 16 must stay within the link's 64 MiB buffers.
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  // The unique_ptr deletes the link when the test returns, including an early return from a failed
  // ASSERT.
  std::unique_ptr<Zlink> z(Zlink::Create());
  ZLNK_HOST_SESSION s;
  memset(&s, 0, sizeof(s));
  ASSERT_EQ(0, z->OpenSession(ZLNK_TEST_CLASS, &s));
  const long long kLargest = 64LL << 20;
  // The numbers of chunks that the profiles put in one buffer: 1 for the plain profile, 5 for the
  // asynchronous one and 6 for the asynchronous sends followed by a synchronous one.
  for (int copies : {1, 5, 6}) {
    long long max = ZlinkLinkProfileMaxCount(copies);
    // Together these two checks pin the limit from both sides: the largest count fits and the next
    // one does not. With 6 copies, 10922 gives 67104784 bytes and 10923 gives 67110928, on either
    // side of 67108864.
    EXPECT_LE(max * 1024 * copies + 16, kLargest) << copies;
    EXPECT_GT((max + 1) * 1024 * copies + 16, kLargest) << copies;
    // Asks the link itself as well, so the test notices if the formula and the real limit of the
    // link drift apart.
    ZLNK_BUFFER* b = z->AllocateBuffer(&s, (int)(max * 1024 * copies + 16), ZLNK_BUFFER_DIR_SEND);
    EXPECT_NE(nullptr, b) << copies;
    if (b) {
      EXPECT_EQ(0, z->ReleaseBuffer(&s, b));
    }
    EXPECT_EQ(nullptr, z->AllocateBuffer(&s, (int)((max + 1) * 1024 * copies + 16), ZLNK_BUFFER_DIR_SEND)) << copies;
  }
  EXPECT_EQ(0, z->CloseSession(&s));
}

TEST(LinkProfiles, AsyncThenSendMovesSixChunks) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunWith([] { return TestFunc_Buffer_SendAsync_Then_Send(32); }, &out)) << out;
  EXPECT_TRUE(Has(out, "SEND_SIZE = 32768\n")) << out;
  EXPECT_TRUE(EndsWith(out, Banner("TestFunc_Buffer_SendAsync_Then_Send", true))) << out;
  // Six chunks share one buffer, so all of them fit without waiting for room: 6 x 32768 + 16 =
  // 196624 bytes.
  zlinkcomp::BufferStats b = BufferOf(svc, 6 * 32768 + 16);
  EXPECT_EQ(6u, b.sends);
  EXPECT_EQ(6u * 32768, b.received);
  // The five asynchronous chunks hold the bytes 1 to 5, and the sixth, synchronous one holds 5
  // again. The expected stream is therefore 1, 2, 3, 4, 5, 5.
  EXPECT_EQ(StreamSha(6, 32768, [](long long i) { return (unsigned char)(i < 5 ? i + 1 : 5); }), b.sha256_hex);

  // The sixth send is the synchronous one, so its refusal comes back from the call itself and not
  // from a later answer.
  ASSERT_TRUE(svc->SetFaults("fail_send=6"));
  EXPECT_FALSE(RunWith([] { return TestFunc_Buffer_SendAsync_Then_Send(32); }, &out)) << out;
  EXPECT_TRUE(Has(out, "SendBuffer failed.\n")) << out;
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(LinkProfiles, ACompanionThatNeverFreesRoomEndsTheWaitWithAFailure) {
  // Flushes that do nothing: the second chunk never finds room.
  zlinkcomp::ScopedCompanion svc("flush_noop");
  ASSERT_TRUE(svc.ok());
  DeviceRoot root(200);
  const std::function<bool()> runs[] = {
      [] { return TestFunc_Buffer_Send_Multiple_Profile(32, false); },
      [] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); },
  };
  for (const auto& run : runs) {
    std::string out;
    EXPECT_FALSE(RunWith(run, &out)) << out;
    EXPECT_TRUE(Has(out, "Buffer free size stays below 32768 bytes.\n")) << out;
    // The failure path still gives the buffer back; the count of sessions after the loop covers
    // the session in the same way.
    EXPECT_TRUE(Has(out, "ReleaseBuffer success.\n")) << out;
  }
  EXPECT_EQ(0, SessionsLeft(svc));
}

// ---- file profiles that end before moving data ----

TEST(FileProfiles, CasesOneAndTwoNeedAnInputFile) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  DeviceRoot root;
  ASSERT_TRUE(root.ok());
  std::string out;
  EXPECT_FALSE(RunWith([] { return TestFunc_Buffer_Send_Profile_Case1(64, nullptr); }, &out));
  // Compares the whole output, so nothing else may be printed between the error line and the
  // failing banner.
  EXPECT_EQ("TestFunc_Buffer_Send_Profile_Case1: input file name error.\n" +
                Banner("TestFunc_Buffer_Send_Profile_Case1", false),
            out);
  EXPECT_FALSE(RunWith([] { return TestFunc_Buffer_Send_Profile_Case2(32, nullptr); }, &out));
  EXPECT_TRUE(Has(out, "TestFunc_Buffer_Send_Profile_Case2: input file name error.\n")) << out;
  // A file that cannot be opened fails every case.
  for (int which = 1; which <= 4; which++) {
    std::string name = "TestFunc_Buffer_Send_Profile_Case" + std::to_string(which);
    EXPECT_FALSE(RunWith(
        [which] {
          // The array starts at 0 while the cases are numbered from 1, hence the index which - 1.
          bool (*f[])(int, const char*) = {TestFunc_Buffer_Send_Profile_Case1, TestFunc_Buffer_Send_Profile_Case2,
                                           TestFunc_Buffer_Send_Profile_Case3, TestFunc_Buffer_Send_Profile_Case4};
          return f[which - 1](32, "/nonexistent/input");
        },
        &out));
    // The text in brackets is the system's message for ENOENT, so the case must report the error
    // of the failed open.
    EXPECT_TRUE(Has(out, name + ": open usb file error(No such file or directory).\n")) << out;
  }
  // None of these runs got as far as writing start_trans.
  EXPECT_EQ("", root.CommandFileText());
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(FileProfiles, AnInputThatIsNoStreamOfBytesOrEmptyFailsTheCase) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  DeviceRoot root;
  ASSERT_TRUE(root.ok());
  // Both paths lie in the directory of the DeviceRoot, which the test uses as its scratch space.
  const std::string fifo = root.root() + "/fifo", empty = root.root() + "/empty";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Opening the stream for output is what creates the file; nothing is written to it, so it stays
  // at 0 bytes.
  std::ofstream(empty.c_str()).flush();
  struct Input {
    std::string path, line;  // the refusal line after the case's name, "" for none
  } inputs[] = {
      {root.root() + "/dev", ": open usb file error(Is a directory).\n"},
      {fifo, ": open usb file error(Not a regular file or device).\n"},
      {empty, ""},
  };
  bool (*const cases[])(int, const char*) = {TestFunc_Buffer_Send_Profile_Case1, TestFunc_Buffer_Send_Profile_Case2,
                                             TestFunc_Buffer_Send_Profile_Case3, TestFunc_Buffer_Send_Profile_Case4};
  for (const Input& in : inputs) {
    for (int which = 1; which <= 4; which++) {
      // A FIFO's open that waits for a writer gets one, so a blocking open
      // ends (and then reads nothing) instead of holding the test.
      std::atomic<bool> done{false};
      std::thread writer([&] {
        // For the directory and the empty file the condition is false at once, and the thread ends
        // without doing anything.
        while (in.path == fifo && !done) {
          // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it open for
          // reading, so this thread cannot hang. When a reader is waiting, the open lets it
          // through and the close that follows gives it end of file.
          int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) close(fd);
          usleep(10 * 1000);
        }
      });
      const std::string name = "TestFunc_Buffer_Send_Profile_Case" + std::to_string(which);
      std::string out;
      const char* path = in.path.c_str();
      // An EXPECT and not an ASSERT: returning from here would destroy a thread that has not been
      // joined, and that ends the whole process.
      EXPECT_FALSE(RunWith([&] { return cases[which - 1](32, path); }, &out)) << name << " " << in.path;
      // Must come before the join, or the loop that serves the FIFO would not end.
      done = true;
      writer.join();
      // The directory and the FIFO are refused at the open, so the output is known to the letter.
      // The empty file does open, so only the failing banner and the absence of a rate line are
      // required.
      if (!in.line.empty()) {
        EXPECT_EQ(name + in.line + Banner(name, false), out) << in.path;
      } else {
        EXPECT_TRUE(EndsWith(out, Banner(name, false))) << name << out.substr(0, 500);
        EXPECT_FALSE(Has(out, "Send ")) << name << out.substr(0, 500);
      }
    }
  }
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(FileProfiles, AMissingDebugDeviceFailsTheCase) {
  DeviceRoot root;
  ASSERT_TRUE(root.ok());
  // The unlink must succeed, which also proves that the device file was there to begin with.
  ASSERT_EQ(0, unlink(root.device().c_str()));
  std::string out;
  // A null path alone does not fail case 3, which falls back to zero bytes, so the missing device
  // is what makes this run fail.
  EXPECT_FALSE(RunWith([] { return TestFunc_Buffer_Send_Profile_Case3(32, nullptr); }, &out));
  // The message names /dev/jx4-debug although the file removed above lies in the DeviceRoot's
  // directory.
  EXPECT_TRUE(Has(out, "TestFunc_Buffer_Send_Profile_Case3: open /dev/jx4-debug error(No such file or directory).\n"))
      << out;
  EXPECT_TRUE(EndsWith(out, Banner("TestFunc_Buffer_Send_Profile_Case3", false))) << out;
}

// ---- stress test ----

TEST(Stress, TwoThreadsOnOneSessionMoveEveryChunk) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  DeviceRoot root(2000);
  std::string out;
  EXPECT_TRUE(RunCaptured(TestFunc_Buffer_Mutex, &out)) << out;
  EXPECT_FALSE(Has(out, "failed")) << out;
  EXPECT_FALSE(Has(out, "error")) << out;
  EXPECT_TRUE(EndsWith(out, Banner("TestFunc_Buffer_Mutex", true))) << out;
  bool saw_send = false, saw_recv = false;
  for (const auto& b : svc->Buffers()) {
    // Direction 0 is the buffer that the send thread fills: 200 sends of 1024 bytes. The other
    // direction is read by the receive thread, which gets 100 x 1024 bytes.
    if (b.dir == 0) {
      saw_send = true;
      EXPECT_EQ(200u, b.sends);
      EXPECT_EQ(200u * 1024, b.received);
    } else {
      saw_recv = true;
      EXPECT_EQ(100u * 1024, b.delivered);
    }
  }
  // Without this the loop would also pass on an empty list, or on one with buffers of a single
  // direction.
  EXPECT_TRUE(saw_send && saw_recv);
  EXPECT_EQ(0, SessionsLeft(svc));
}

// Each thread prints its own error and stops, but the function still returns true. Only the third
// run, where the buffer cannot be allocated before the threads do their work, makes it return
// false.
TEST(Stress, AThreadsFailureIsPrintedButOnlySetUpFailsTheTest) {
  zlinkcomp::ScopedCompanion svc("fail_send=100");
  ASSERT_TRUE(svc.ok());
  DeviceRoot root(2000);
  std::string out;
  EXPECT_TRUE(RunCaptured(TestFunc_Buffer_Mutex, &out)) << out;
  EXPECT_TRUE(Has(out, "ThreadFunc_Buffer_Mutex_Send: SendBuffer failed.\n")) << out;
  EXPECT_TRUE(Has(out, "ThreadFunc_Buffer_Mutex_Send stop.\n")) << out;
  for (const auto& b : svc->Buffers())
    if (b.dir == 0) {
      EXPECT_EQ(99u, b.sends);  // the 100th send failed and ended the thread
    }
  ASSERT_TRUE(svc->SetFaults("refuse_cmd=0x1006"));
  EXPECT_TRUE(RunCaptured(TestFunc_Buffer_Mutex, &out)) << out;
  EXPECT_TRUE(Has(out, "Send Command error.\nThreadFunc_Buffer_Mutex_Recv stop.\n")) << out;
  ASSERT_TRUE(svc->SetFaults("fail_alloc"));
  EXPECT_FALSE(RunCaptured(TestFunc_Buffer_Mutex, &out)) << out;
  EXPECT_TRUE(Has(out, "AllocateBuffer send failed.\n")) << out;
  EXPECT_EQ(0, SessionsLeft(svc));
}

// ---- SHA-256 service timing ----

TEST(ShaEstimate, TimesOneThousandAndTwentyFourRoundTrips) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  // A middle value and both ends of the accepted range; the refusals of -1 and 2049 are tested
  // with the other counts.
  for (int size : {128, 0, 2048}) {
    svc->ClearTrace();
    std::string out;
    EXPECT_TRUE(RunWith([size] { return TestFunc_SHA256_Estimate(size); }, &out)) << out;
    EXPECT_TRUE(Has(out, " No. , Time(ms), No. , Time(ms), No. , Time(ms), No. , Time(ms),\n")) << out;
    // Entry 1021 opens the last row of the table: 255 full rows of four come before it (255 x 4 +
    // 1).
    EXPECT_TRUE(Has(out, "\n 1021, ")) << out;
    EXPECT_TRUE(Has(out, "\n peak_time = ")) << out;
    EXPECT_TRUE(EndsWith(out, Banner("TestFunc_SHA256_Estimate", true))) << out;
    int execs = 0;
    // Counts the commands that the companion really executed with this size, so the 1024 does not
    // rest on the printed table alone.
    for (const auto& e : svc->Trace())
      if (e.event == "exec" && e.cmd_id == ZLNK_TEST_CMD_Sha256 && e.b == (uint32_t)size) execs++;
    EXPECT_EQ(1024, execs) << size;
  }
  ASSERT_TRUE(svc->SetFaults("refuse_cmd=0x100E"));
  std::string out;
  EXPECT_FALSE(RunWith([] { return TestFunc_SHA256_Estimate(128); }, &out));
  EXPECT_TRUE(Has(out, "Send Command error.\n")) << out;
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(TimeTable, FourEntriesALineThenThePeak) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunWith([] { return TestFunc_SHA256_Estimate(16); }, &out)) << out;
  // Skips whatever is printed before the table; the lines read from here on are its header, its
  // 256 rows, a blank line and the peak.
  size_t at = out.find(" No. , Time(ms),");
  ASSERT_NE(std::string::npos, at);
  std::istringstream lines(out.substr(at));
  std::string line;
  std::getline(lines, line);
  for (int row = 0; row < 256; row++) {
    ASSERT_TRUE(std::getline(lines, line));
    for (int k = 0; k < 4; k++) {
      char want[16];
      // Each cell is 16 characters wide and starts with its number in 6 of them. For row 1 and k =
      // 2 the number is 1 x 4 + 2 + 1 = 7, expected at column 32.
      snprintf(want, sizeof(want), " %4d,", row * 4 + k + 1);
      EXPECT_EQ(want, line.substr(k * 16, 6)) << line;
    }
    // Four cells of 16 characters, with no trailing text on the line.
    EXPECT_EQ(64u, line.size()) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ("", line);
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(0u, line.find(" peak_time = ")) << line;
}

// ---- a companion that stays connected and stops answering ----

// Every test number against a companion whose connection falls silent after
// a given number of answers (0: the open waits; 1: after the open; 2: after
// the open and the first buffer or command; 3: after both buffers of 1041),
// and a few against a daemon stopped with SIGSTOP before anything. A call
// that finds no answer within the bound ends the link, so each run ends with
// its failure within about one answer bound per link object, plus its own
// fixed sleeps; without that, the file profiles waited out the bound once per
// chunk (about ten minutes at the bound used here).
struct StoppedCase {
  int number;
  // Also the key that picks the companion process for the run, so each value used in the table
  // needs an entry in the list the test starts from.
  int answered;  // answers before the companion falls silent; -1: stopped with SIGSTOP
  bool (*run)();
  // The name in the printed banner, which is not always the name of the function: number 1033
  // prints TestFunc_HandleKill.
  const char* banner;
  bool passes;   // never uses the link
  int sleeps_s;  // the test's own fixed sleeps on this path
};

// googletest finds this overload by its name and signature. A case prints as number/answers, such
// as 1039/-1, which tells apart the rows that share a number.
void PrintTo(const StoppedCase& c, std::ostream* os) { *os << c.number << "/" << c.answered; }

// These four wrappers fix the count and the path so that the cases fit the argument-free function
// pointer in the table. /dev/zero never reaches an end of its own, so the input cannot be what
// stops a run early.
bool Case1Zero() { return TestFunc_Buffer_Send_Profile_Case1(32, "/dev/zero"); }
bool Case2Zero() { return TestFunc_Buffer_Send_Profile_Case2(32, "/dev/zero"); }
bool Case3Zero() { return TestFunc_Buffer_Send_Profile_Case3(32, "/dev/zero"); }
bool Case4Zero() { return TestFunc_Buffer_Send_Profile_Case4(32, "/dev/zero"); }

// Cases 1036 and 1038 deliver to the debug device instead of the link, so a silent companion does
// not touch them and they are expected to pass. Every other row must end with its failing banner.
const StoppedCase kStoppedCases[] = {
    {1, 1, TestFunc_OpenCloseSession, "TestFunc_OpenCloseSession", false, 0},
    {2, 1, TestFunc_SendAsync, "TestFunc_SendAsync", false, 0},
    {6, 0, TestFunc_Multi_Zlink, "TestFunc_Multi_Zlink", false, 0},
    {7, 0, TestFunc_Multi_Zlink_1, "TestFunc_Multi_Zlink_1", false, 0},
    {8, 0, TestFunc_Multi_Zlink_2, "TestFunc_Multi_Zlink_2(parent)", false, 0},
    {9, 1, TestFunc_Multi_Session, "TestFunc_Multi_Session", false, 0},
    {10, 2, TestFunc_Buffer_Send, "TestFunc_Buffer_Send", false, 0},
    {11, 2, TestFunc_Buffer_Get_1, "TestFunc_Buffer_Get_1", false, 0},
    {12, 2, TestFunc_Buffer_Get_2, "TestFunc_Buffer_Get_2", false, 0},
    {13, 1, TestFunc_Multi_Zlink_Send, "TestFunc_Multi_Zlink_Send", false, 0},
    {14, 1, TestFunc_Multi_Zlink_1_Send, "TestFunc_Multi_Zlink_1_Send", false, 0},
    {15, 1, TestFunc_Multi_Zlink_2_Send, "TestFunc_Multi_Zlink_2_Send(parent)", false, 0},
    {16, 1, TestFunc_Send_Test1, "TestFunc_Send_Test1", false, 0},
    {17, 1, TestFunc_Send_Test2, "TestFunc_Send_Test2", false, 0},
    {18, 2, TestFunc_Buffer_Send_Multiple, "TestFunc_Buffer_Send_Multiple", false, 0},
    {19, 1, TestFunc_Buffer_AllocateRelease, "TestFunc_Buffer_AllocateRelease", false, 0},
    {20, 1, TestFunc_InvokeCommand_Test1, "TestFunc_InvokeCommand_Test1", false, 0},
    {21, 1, TestFunc_InvokeCommand_Test2, "TestFunc_InvokeCommand_Test2", false, 0},
    {22, 1, TestFunc_Send_Test1_Multiple, "TestFunc_Send_Test1_Multiple", false, 0},
    {23, 1, TestFunc_Send_Test2_Multiple, "TestFunc_Send_Test2_Multiple", false, 0},
    {24, 2, TestFunc_Buffer_Send_Multiple, "TestFunc_Buffer_Send_Multiple", false, 0},
    {25, 2, TestFunc_Buffer_Get_1_Multiple, "TestFunc_Buffer_Get_1_Multiple", false, 0},
    {26, 2, TestFunc_Buffer_Get_2_Multiple, "TestFunc_Buffer_Get_2_Multiple", false, 0},
    {27, 2, TestFunc_Buffer_Flush_Send, "TestFunc_Buffer_Send_Flush", false, 0},
    {28, 2, TestFunc_Buffer_Flush_Recv, "TestFunc_Buffer_Recv_Flush", false, 0},
    {29, 2, TestFunc_Buffer_Flush_Send_Multiple, "TestFunc_Buffer_Flush_Send_Multiple", false, 0},
    {30, 2, TestFunc_Buffer_Flush_Recv_Multiple, "TestFunc_Buffer_Flush_Recv_Multiple", false, 0},
    {31, 2, [] { return TestFunc_Buffer_Send_Multiple_Profile(32, false); }, "TestFunc_Buffer_Send_Sync", false, 0},
    {33, 2, [] { return TestFunc_Buffer_Send_Multiple_Profile(32, true); }, "TestFunc_Buffer_Send_Async", false, 0},
    {1033, 0, TestFunc_Kill_Proc_Before_CloseSession, "TestFunc_HandleKill", false, 0},
    {1034, 2, TestFunc_Buffer_Send_NoCopy, "TestFunc_Buffer_Send", false, 0},
    {1035, 2, TestFunc_Buffer_Send_Multiple_NoCopy, "TestFunc_Buffer_Send_Multiple", false, 0},
    {1036, 0, Case1Zero, "TestFunc_Buffer_Send_Profile_Case1", true, 0},
    {1037, 2, Case2Zero, "TestFunc_Buffer_Send_Profile_Case2", false, 0},
    {1038, 0, Case3Zero, "TestFunc_Buffer_Send_Profile_Case3", true, 0},
    {1039, 2, Case4Zero, "TestFunc_Buffer_Send_Profile_Case4", false, 0},
    {1040, 2, [] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); }, "TestFunc_Buffer_Send_Multiple", false, 0},
    {1041, 3, TestFunc_Buffer_Mutex, "TestFunc_Buffer_Mutex", false, 0},
    {1042, 1, [] { return TestFunc_SHA256_Estimate(128); }, "TestFunc_SHA256_Estimate", false, 0},
    {1043, 2, [] { return TestFunc_Buffer_SendAsync_Then_Send(32); }, "TestFunc_Buffer_SendAsync_Then_Send", false, 0},
    {1044, 1, TestFunc_Slave_Send_HighPriority, "TestFunc_Slave_Send_HighPriority", false, 0},
    {1045, 1, TestFunc_Send_HighPriority, "TestFunc_Send_HighPriority", false, 0},
    // The profile the real-time thread of 1046 runs; it sleeps 1 s after its rounds.
    {1046, 1, TestFunc_Send_HighPriority_Profile, "TestFunc_Send_HighPriority_Profile", false, 1},
    // A daemon really stopped: its connections are taken by the kernel, never answered.
    {1, -1, TestFunc_OpenCloseSession, "TestFunc_OpenCloseSession", false, 0},
    {1039, -1, Case4Zero, "TestFunc_Buffer_Send_Profile_Case4", false, 0},
    {1041, -1, TestFunc_Buffer_Mutex, "TestFunc_Buffer_Mutex", false, 0},
};

// The nanosecond difference may be negative and the sum still comes out right: from 1.9 s to 3.1 s
// it is 2 - 0.8 = 1.2.
double Since(const timespec& t0) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)(t.tv_sec - t0.tv_sec) + (t.tv_nsec - t0.tv_nsec) / 1e9;
}

// Starts one companion for each number of answers, forks a child for every row of the table,
// collects the children with a deadline, and only then judges exit status, time and output. As the
// children run side by side, the whole test takes about as long as its slowest run.
TEST(StoppedCompanion, EveryTestEndsWithItsFailureWithinItsBound) {
  constexpr int kAnswerMs = 300;
  // Generous for loaded machines, sanitizers and the emulator; the runs it
  // tells apart took minutes to hours.
  constexpr double kBoundS = 8;
  std::map<int, std::unique_ptr<CompanionProcess>> companions;
  for (int n : {-1, 0, 1, 2, 3}) {
    // The answer bound is passed here and set again in each child.
    companions[n].reset(new CompanionProcess(n < 0 ? "" : "silent_after=" + std::to_string(n), kAnswerMs));
    ASSERT_TRUE(companions[n]->ok()) << n;
  }
  // Sent only after ok() has confirmed the start. A stopped process keeps its listening socket, so
  // connections still succeed but nobody reads them.
  ASSERT_EQ(0, kill(companions[-1]->pid(), SIGSTOP));
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zlink_stopped.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(&dir[0]));

  // Each run in a process of its own, all at once: this process has no
  // thread of its own to pass on, so the children may start theirs.
  struct Run {
    pid_t pid = -1;
    timespec start{};
    // Negative while the child is still running; the collecting loop uses it to tell which
    // children are left.
    double seconds = -1;
    int status = -1;
    std::string out;
  };
  const size_t n = sizeof(kStoppedCases) / sizeof(kStoppedCases[0]);
  std::vector<Run> runs(n);
  // Empties the stdio buffer before forking. Text still in it would be copied into every child and
  // end up in each child's output file.
  fflush(stdout);
  for (size_t i = 0; i < n; i++) {
    const StoppedCase& c = kStoppedCases[i];
    const std::string out = dir + "/" + std::to_string(i);
    clock_gettime(CLOCK_MONOTONIC, &runs[i].start);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Standard output goes to a file of the child's own. Exit code 3 matches neither a pass (0)
      // nor a failure (1), so a child that could not be set up is noticed.
      if (fd < 0 || dup2(fd, 1) < 0) _exit(3);
      // These settings change only the child's copy of the process, so runs with different
      // companions do not disturb each other.
      q5m_standin_zlink_set_socket_path(companions[c.answered]->socket_path().c_str());
      q5m_standin_zlink_set_reply_timeout_ms(kAnswerMs);
      ZlinkToolSettings& s = zlink_tool_settings();
      s.debug_device = "/dev/null";
      s.debug_cmd_file.clear();
      // The tool's own waits end after 2 s, well inside the 8 s allowed for a run.
      s.wait_limit_ms = 2000;
      const bool ok = c.run();
      // _exit does not flush stdio, so without this the end of the output, with the banner, would
      // be lost.
      fflush(stdout);
      // _exit also skips destructors and exit handlers, which the child must not run: the
      // companion objects belong to the parent and are still in use by the other children.
      _exit(ok ? 0 : 1);
    }
    runs[i].pid = pid;
  }
  // Bounded wait for all of them; those still running then are killed.
  for (size_t left = n; left > 0;) {
    for (size_t i = 0; i < n; i++) {
      Run& r = runs[i];
      // Already collected. Its process id must not be waited for or killed again.
      if (r.seconds >= 0) continue;
      int st;
      if (waitpid(r.pid, &st, WNOHANG) == r.pid) {
        r.seconds = Since(r.start);
        // A child ended by a signal gets -1, which matches no expected status.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        left--;
      } else if (Since(r.start) > kBoundS + kStoppedCases[i].sleeps_s + 30) {
        kill(r.pid, SIGKILL);
        // Blocks, but only briefly, since SIGKILL cannot be ignored. The status stays at -1, so a
        // killed run fails the status check as well.
        waitpid(r.pid, &st, 0);
        r.seconds = Since(r.start);
        left--;
      }
    }
    // Polling every 10 ms makes a measured time at most slightly too long, which is little against
    // a bound of 8 s.
    usleep(10 * 1000);
  }
  size_t slowest = 0;
  for (size_t i = 0; i < n; i++)
    if (runs[i].seconds > runs[slowest].seconds) slowest = i;
  printf("%zu runs, the longest %.2f s (%s)\n", n, runs[slowest].seconds,
         testing::PrintToString(kStoppedCases[slowest]).c_str());
  for (size_t i = 0; i < n; i++) {
    const StoppedCase& c = kStoppedCases[i];
    const std::string path = dir + "/" + std::to_string(i);
    std::ifstream f(path.c_str());
    std::stringstream ss;
    ss << f.rdbuf();
    // Removed before the checks, so that rmdir finds the directory empty even when some of them
    // fail.
    unlink(path.c_str());
    const std::string out = ss.str();
    // Adds the case, its time and the start of its output to any failure in this round.
    SCOPED_TRACE(testing::PrintToString(c) + ": " + std::to_string(runs[i].seconds) + " s\n" + out.substr(0, 3000));
    EXPECT_EQ(c.passes ? 0 : 1, runs[i].status);
    EXPECT_LT(runs[i].seconds, kBoundS + c.sleeps_s);
    EXPECT_TRUE(Has(out, Banner(c.banner, c.passes)));
  }
  // Succeeds only on an empty directory, which is why each output file is unlinked above.
  rmdir(dir.c_str());
}

// ---- high-priority handlers ----

struct HighCase {
  const char* name;
  uint32_t cmd, types, a, b;
  // The number of the last delay, set before the call. The handler compares it with the invoke's
  // own number in b.
  int32_t last_seq_before;
  const char* line;     // what the handler prints
  int32_t last_seq_after;
  int32_t flag;         // result flag after
  uint32_t p1a;         // p1.a after (starts at 7)
};

TEST(HighPriorityHandler, RulesOfTheSlaveHandler) {
  // With b = 2 the high-priority command passes while the last delay is 0 or 1 and fails once it
  // is 2. It then answers in p1.a with 0 or 1. Wrong types or a wrong p0.a leave p1.a at 7, so no
  // answer was written. A delay that is accepted stores its b as the last number, as in the 0 ms
  // row, where 1 becomes 3.
  const HighCase cases[] = {
      {"high before any delay", 0x1004, 0x21, 1, 2, 0, "", 0, 1, 0},
      {"high after delay 1", 0x1004, 0x21, 1, 2, 1, "", 1, 1, 0},
      {"high after its own delay", 0x1004, 0x21, 1, 2, 2,
       "Command_Slave_Test_High_Priority[388]: ZLNK_TEST_CMD_HighPriority Failed, 2\n", 2, 0, 1},
      {"high with types 0x22", 0x1004, 0x22, 1, 2, 0,
       "Command_Slave_Test_High_Priority[398]: ZLNK_TEST_CMD_HighPriority Failed\n", 0, 0, 7},
      {"high with p0.a 2", 0x1004, 0x21, 2, 2, 0,
       "Command_Slave_Test_High_Priority[393]: ZLNK_TEST_CMD_HighPriority: Invlid parameter\n", 0, 0, 7},
      {"delay of type 2", 0x1003, 0x2, 0, 3, 1, "Command_Slave_Test_High_Priority[370]: ZLNK_TEST_CMD_Delay Failed\n",
       1, 0, 7},
      {"delay of 0 ms", 0x1003, 0x1, 0, 3, 1, "", 3, 0, 7},
      {"other command", 0x1005, 0x1, 0, 9, 1, "", 1, 0, 7},
  };
  for (const HighCase& c : cases) {
    ZLNK_CMD_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.cmd_id = c.cmd;
    p.paramTypes = c.types;
    p.params[0].value.a = c.a;
    p.params[0].value.b = c.b;
    p.params[1].value.a = 7;
    // The handler keeps its state in these globals, so both are set for every row; otherwise a row
    // would depend on the one before it.
    g_LastDelaySeq = c.last_seq_before;
    g_InvokeResult = 0;
    testing::internal::CaptureStdout();
    Command_Slave_Test_High_Priority(nullptr, &p);
    EXPECT_EQ(c.line, testing::internal::GetCapturedStdout()) << c.name;
    EXPECT_EQ(c.last_seq_after, g_LastDelaySeq.load()) << c.name;
    EXPECT_EQ(c.flag, g_InvokeResult.load()) << c.name;
    EXPECT_EQ(c.p1a, p.params[1].value.a) << c.name;
  }
}

TEST(HighPriorityHandler, FeedbackFlagIsWhetherP1aIsTwo) {
  for (uint32_t v : {2u, 1u, 0u}) {
    ZLNK_CMD_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.params[1].value.a = v;
    // Starts the flag at the opposite of the expected value, so a handler that leaves it alone
    // fails: for v = 2 it starts at 0 and must become 1.
    g_InvokeResult = v == 2 ? 0 : 1;
    Command_Test_High_Priority_Fb(nullptr, &p);
    EXPECT_EQ(v == 2 ? 1 : 0, g_InvokeResult.load()) << v;
  }
}

}  // namespace
