// The long profile runs (100 MiB through the link, 60 MiB from a file) and
// the high-priority tests, which wait for seconds by design.
#include <chrono>

#include "profiles_cases.h"

namespace {

// 100 x 1024 x 1024. The expected TOTAL_SEND_SIZE line below spells the same number out as text,
// so the two change together.
constexpr int kTotal = 104857600;
// 60 x 1024 x 1024, which is exactly 240 of the 262144-byte blocks that the suite set-up writes. A
// size that is no multiple of a block would leave the input file longer than this constant says.
constexpr long long kFileTotal = 62914560;

// ---- link profiles: 100 MiB ----

struct LinkCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::function<bool()> run;
  const char* banner;
  int chunk;
  uint32_t capacity;  // the buffer the profile allocates
};

// googletest prints a parameter through this operator; without it, failure messages would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const LinkCase& c) { return os << c.name; }

class LinkProfiles : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkProfiles, SendTheClosedFormNumberOfChunks) {
  const LinkCase& c = GetParam();
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunWith(c.run, &out)) << out.substr(0, 2000);
  // 104857600 / 32768 = 3200 with nothing left over. With chunks of 1024000 bytes it is 102, and
  // the last 409600 bytes are not sent.
  const long long n = kTotal / c.chunk;  // whole chunks only
  EXPECT_TRUE(Has(out, "SEND_SIZE = " + std::to_string(c.chunk) + ", TOTAL_SEND_SIZE = 104857600\n"));
  EXPECT_TRUE(Has(out, "loop count = " + std::to_string(n) + "\n"));
  EXPECT_TRUE(Has(out, Banner(c.banner, true)));
  EXPECT_TRUE(Has(out, "Send " + std::to_string(n * c.chunk) + " bytes in ")) << out.substr(out.size() - 500);
  EXPECT_TRUE(Has(out, "Total API time = ")) << out.substr(out.size() - 500);
  zlinkcomp::BufferStats b = BufferOf(svc, c.capacity);
  EXPECT_EQ(n, (long long)b.sends);
  EXPECT_EQ((uint64_t)(n * c.chunk), b.received);
  // Chunk i is filled with the low byte of i + 1, so the pattern wraps: chunk 254 holds 0xFF and
  // chunk 255 holds 0x00. The digest depends on the order of the chunks, which the two counts
  // above cannot show.
  EXPECT_EQ(StreamSha(n, c.chunk, [](long long i) { return (unsigned char)((i + 1) & 0xFF); }), b.sha256_hex);
  EXPECT_EQ(0, SessionsLeft(svc));
}

// Each capacity is a whole number of chunks plus 16 bytes: one chunk, or five for t1040 (5 x 32768
// + 16 = 163856).
const LinkCase kLinkCases[] = {
    {"t31", [] { return TestFunc_Buffer_Send_Multiple_Profile(32, false); }, "TestFunc_Buffer_Send_Sync", 32768,
     32768 + 16},
    {"t33", [] { return TestFunc_Buffer_Send_Multiple_Profile(32, true); }, "TestFunc_Buffer_Send_Async", 32768,
     32768 + 16},
    {"t1040", [] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); }, "TestFunc_Buffer_Send_Multiple", 32768,
     5 * 32768 + 16},
    // 1000 KiB does not divide 100 MiB: 102 whole chunks.
    {"t31_1000", [] { return TestFunc_Buffer_Send_Multiple_Profile(1000, false); }, "TestFunc_Buffer_Send_Sync",
     1024000, 1024000 + 16},
};
INSTANTIATE_TEST_SUITE_P(Link, LinkProfiles, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

TEST(LinkProfilesBurst, APassingRunPrintsItsAverageAndPeak) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunWith([] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); }, &out));
  // One line for each chunk: 104857600 / 32768 = 3200.
  EXPECT_EQ(3200u, CountOf(out, "SendAsync time("));
  EXPECT_TRUE(Has(out, "SendAsync avg(")) << out.substr(out.size() - 500);
  // A failed run prints no rate, API or average line.
  ASSERT_TRUE(svc->SetFaults("refuse_close"));
  EXPECT_FALSE(RunWith([] { return TestFunc_Buffer_SendAsync_Multiple_Profile(32); }, &out));
  // The passing run printed both of these lines, so the two checks hold only if RunWith replaces
  // the text in out instead of adding to it.
  EXPECT_FALSE(Has(out, "SendAsync avg(")) << out;
  EXPECT_FALSE(Has(out, "Total API time")) << out;
}

// ---- file profiles: 60 MiB ----

class FileProfiles : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the 60 MiB are written and hashed a single
  // time. A temporary file that cannot be made leaves its pointers null, and SetUp turns that into
  // a failure of every test.
  static void SetUpTestSuite() {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zlink_input.XXXXXX";
    // mkstemp writes the final name over the X's, so it needs a writable buffer, and the name can
    // be copied to input_ only afterwards.
    int fd = mkstemp(&tmpl[0]);
    if (fd < 0) return;
    input_ = new std::string(tmpl);
    // Random bytes of a plain xorshift generator.
    std::vector<uint32_t> words(1 << 16);
    // The seed must not be zero: xorshift maps 0 to 0, and the file would then be all zero bytes.
    // A constant seed gives the same file on every run.
    uint32_t x = 0x9E3779B9u;
    for (long long done = 0; done < kFileTotal; done += words.size() * 4) {
      for (auto& w : words) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        w = x;
      }
      // The cast keeps the comparison signed, so an error (-1) ends the loop just as a short write
      // does.
      if (write(fd, words.data(), words.size() * 4) != (ssize_t)(words.size() * 4)) break;
    }
    close(fd);
    input_sha_ = new std::string(Sha256sumOf(*input_));
    std::string zeros = std::string(tmp && *tmp ? tmp : "/tmp") + "/zlink_zeros.XXXXXX";
    fd = mkstemp(&zeros[0]);
    if (fd >= 0) {
      // ftruncate extends the empty file to 60 MiB that read as zero bytes, with no data written.
      // The file goes away below; its digest is what the tests keep.
      if (ftruncate(fd, kFileTotal) == 0) zeros_sha_ = new std::string(Sha256sumOf(zeros));
      close(fd);
      unlink(zeros.c_str());
    }
  }
  // Deleting a null pointer does nothing, so this also suits a set-up that stopped half way. The
  // pointers go back to null so that SetUp cannot mistake freed strings for live ones.
  static void TearDownTestSuite() {
    if (input_) unlink(input_->c_str());
    delete input_;
    delete input_sha_;
    delete zeros_sha_;
    input_ = input_sha_ = zeros_sha_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so the bodies may dereference all three
  // pointers. A SHA-256 in hexadecimal has 64 digits; any other length means the input was not
  // hashed.
  void SetUp() override {
    ASSERT_TRUE(input_ && input_sha_ && zeros_sha_);
    ASSERT_EQ(64u, input_sha_->size());
  }
  static std::string* input_;
  static std::string* input_sha_;
  static std::string* zeros_sha_;  // of 60 MiB of zero bytes
};
std::string* FileProfiles::input_ = nullptr;
std::string* FileProfiles::input_sha_ = nullptr;
std::string* FileProfiles::zeros_sha_ = nullptr;

// Indexed by the case number itself, hence the null entry at 0; callers use 1 to 4.
bool (*const kCase[])(int, const char*) = {nullptr, TestFunc_Buffer_Send_Profile_Case1,
                                           TestFunc_Buffer_Send_Profile_Case2, TestFunc_Buffer_Send_Profile_Case3,
                                           TestFunc_Buffer_Send_Profile_Case4};

std::string CaseName(int which) { return "TestFunc_Buffer_Send_Profile_Case" + std::to_string(which); }

TEST_F(FileProfiles, EveryCaseDeliversTheInputWhole) {
  // 7 KiB chunks do not divide 60 MiB: the last chunk is 1 KiB, no more.
  for (int count : {32, 7})
  for (int which = 1; which <= 4; which++) {
    SCOPED_TRACE("count " + std::to_string(count));
    zlinkcomp::ScopedCompanion svc;
    ASSERT_TRUE(svc.ok());
    // Made anew for each case, so that the device file and the command file compared below hold
    // the output of this run alone.
    DeviceRoot root;
    ASSERT_TRUE(root.ok());
    std::string out;
    const char* path = input_->c_str();
    EXPECT_TRUE(RunWith([&] { return kCase[which](count, path); }, &out)) << which << out.substr(0, 2000);
    EXPECT_TRUE(EndsWith(out, Banner(CaseName(which), true))) << which;
    EXPECT_TRUE(Has(out, "Send 62914560 bytes in ")) << which;
    EXPECT_FALSE(Has(out, "error")) << which << out.substr(0, 2000);
    EXPECT_FALSE(Has(out, "failed")) << which << out.substr(0, 2000);
    // Cases 1 and 3 deliver through the debug device and leave one start_trans in the command
    // file. Cases 2 and 4 go over the link, through a buffer of two chunks, and leave the command
    // file untouched.
    if (which == 1 || which == 3) {
      EXPECT_EQ(*input_sha_, Sha256sumOf(root.device())) << which;
      EXPECT_EQ("start_trans\n", root.CommandFileText()) << which;
    } else {
      zlinkcomp::BufferStats b = BufferOf(svc, 2 * count * 1024);
      EXPECT_EQ((uint64_t)kFileTotal, b.received) << which;
      EXPECT_EQ(*input_sha_, b.sha256_hex) << which;
      EXPECT_EQ("", root.CommandFileText()) << which;
    }
    if (which <= 2) {
      EXPECT_TRUE(Has(out, "ThreadFunc_Read start.\n")) << which;
      EXPECT_TRUE(Has(out, "ThreadFunc_Write stop.\n")) << which;
    }
    EXPECT_EQ(0, SessionsLeft(svc));
  }
}

// A null path still prints the file name error, but cases 3 and 4 then go on with 60 MiB of zeros
// and pass. Cases 1 and 2 fail on the same input.
TEST_F(FileProfiles, CasesThreeAndFourWithoutAFileSendZeroBytes) {
  for (int which : {3, 4}) {
    zlinkcomp::ScopedCompanion svc;
    ASSERT_TRUE(svc.ok());
    DeviceRoot root;
    ASSERT_TRUE(root.ok());
    std::string out;
    EXPECT_TRUE(RunWith([&] { return kCase[which](32, nullptr); }, &out)) << out.substr(0, 2000);
    EXPECT_TRUE(Has(out, CaseName(which) + ": input file name error.\n")) << out.substr(0, 2000);
    if (which == 3)
      EXPECT_EQ(*zeros_sha_, Sha256sumOf(root.device()));
    else
      EXPECT_EQ(*zeros_sha_, BufferOf(svc, 2 * 32768).sha256_hex);
  }
}

TEST_F(FileProfiles, FailedSendsArePrintedYetTheCasePasses) {
  // As the tool has it: only set-up fails a file profile. The printed
  // failures and the companion's count show the transfer was not clean.
  struct Case {
    int which;
    const char* faults;
    const char* line;
  };
  // One fault for each of the two cases that use the link: flushes that do nothing for case 2, and
  // a refused third send for case 4.
  for (const Case& c : {Case{2, "flush_noop", "SendBuffer failed.\n"}, Case{4, "fail_send=3", "SendBuffer failed.\n"}}) {
    zlinkcomp::ScopedCompanion svc(c.faults);
    ASSERT_TRUE(svc.ok());
    DeviceRoot root;
    std::string out;
    const char* path = input_->c_str();
    EXPECT_TRUE(RunWith([&] { return kCase[c.which](32, path); }, &out)) << c.faults;
    EXPECT_TRUE(Has(out, c.line)) << c.faults;
    zlinkcomp::BufferStats b = BufferOf(svc, 2 * 32768);
    EXPECT_LT(b.received, (uint64_t)kFileTotal) << c.faults;
    EXPECT_NE(*input_sha_, b.sha256_hex) << c.faults;
  }
}

// ---- high priority ----

double Seconds(const std::function<void()>& f) {
  // The steady clock does not jump when the system time is set, so the difference is real elapsed
  // time.
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(HighPriority, SlaveInvokesOvertakeTheDelays) {
  CompanionProcess svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunCaptured(TestFunc_Slave_Send_HighPriority, &out)) << out;
  EXPECT_FALSE(Has(out, "Failed, ")) << out;
  // Without priority the high-priority invoke comes after all three delays.
  ASSERT_TRUE(svc.SetFaults("no_priority"));
  EXPECT_FALSE(RunCaptured(TestFunc_Slave_Send_HighPriority, &out)) << out;
  // The trailing 3 is the number of the last delay handled, which shows that all three ran before
  // the high-priority invoke.
  EXPECT_TRUE(Has(out, "Command_Slave_Test_High_Priority[388]: ZLNK_TEST_CMD_HighPriority Failed, 3\n")) << out;
  // The asynchronous command taken, then refused: nothing is invoked, and
  // the close reports the refusal.
  ASSERT_TRUE(svc.SetFaults("fail_async=1"));
  EXPECT_FALSE(RunCaptured(TestFunc_Slave_Send_HighPriority, &out)) << out;
  EXPECT_TRUE(Has(out, ") failed.\n")) << out;
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(HighPriority, AHighPriorityCommandOvertakesQueuedAsyncOnes) {
  CompanionProcess svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunCaptured(TestFunc_Send_HighPriority, &out)) << out;
  EXPECT_EQ(5u, CountOf(out, "Before SendAsync Command.\nSendAsync OK.\n")) << out;
  ASSERT_TRUE(svc.SetFaults("no_priority"));
  EXPECT_FALSE(RunCaptured(TestFunc_Send_HighPriority, &out)) << out;
  // One delay taken, then refused: the high-priority command still overtakes
  // the rest, but the test fails on the refusal.
  for (const char* faults : {"fail_async=1", "fail_async=3", "fail_async=5"}) {
    ASSERT_TRUE(svc.SetFaults(faults));
    EXPECT_FALSE(RunCaptured(TestFunc_Send_HighPriority, &out)) << faults << out;
    EXPECT_EQ(5u, CountOf(out, "Before SendAsync Command.\nSendAsync OK.\n")) << faults << out;
    EXPECT_TRUE(Has(out, "SendHighPriority Command error.\n")) << faults << out;
  }
  EXPECT_EQ(0, SessionsLeft(svc));
}

TEST(HighPriority, AHostileDelayDoesNotHoldTheTestForEver) {
  // The companion asks the handler to sleep 0xFFFFFFFF ms; the test still
  // ends after its own 7 s and the bounded wait of deleting the link.
  zlinkcomp::ScopedCompanion svc("hostile_delay");
  ASSERT_TRUE(svc.ok());
  std::string out;
  // The result of the run is ignored: what counts is that it returns in time and prints its
  // closing lines. 0xFFFFFFFF ms is 4294967 s, or about 49.7 days.
  double s = Seconds([&] { RunCaptured(TestFunc_Slave_Send_HighPriority, &out); });
  EXPECT_LT(s, 60) << out;  // not the 49 days asked for
  EXPECT_TRUE(EndsWith(out, "**********************************************\n\n")) << out;
  EXPECT_EQ(0, SessionsLeft(svc));
}

}  // namespace
