// zlink_host_test as a subprocess: usage, fixed messages, exit statuses and
// the fork tests through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "companion_process.h"
#include "zlinkcomp/Packet.h"
#include "zlinkcomp/ScopedCompanion.h"

// Runs the link test tool as a child process and judges it by its output and exit status.
// StartProgram spawns it with a pipe and an environment naming the companion's socket, ReadOutput
// drains the pipe and Reap collects the status; RunTool does the three in that order. The later
// tests turn one side hostile: first a companion with faults switched on faces the tool, then
// RawHost sends hand-made packets to a companion process, which must answer and stay alive.
extern char** environ;

namespace {

// A tool that could not be started also leaves status at -1, with out empty.
struct ToolRun {
  std::string out;
  int status = -1;  // exit status, -1 when it did not exit normally
};

// A pid of -1 marks a failed start. There is no destructor, so whoever starts a process must pass
// it to Reap, which closes the pipe and waits for the child.
struct ToolProcess {
  pid_t pid = -1;
  int out = -1;  // read end of its standard output
};

// Starts a program of the build (through the emulator on a cross build)
// with its standard output on a pipe (standard error too when merge_stderr),
// the companion's socket and fault switches in its environment when given.
// `wrapper` words go before it (a program that execs the rest).
ToolProcess StartProgram(const char* program, const std::vector<std::string>& args, const std::string& socket,
                         bool merge_stderr = false, const std::vector<std::string>& wrapper = {},
                         const std::string& faults = "") {
  // The order is wrapper, emulator, program, arguments: each part runs what follows it, and the
  // first word is what posix_spawnp looks up.
  std::vector<std::string> argv = wrapper;
#ifdef ZLINK_TEST_EMULATOR
  std::stringstream emu(ZLINK_TEST_EMULATOR);
  // Words are split at '|' rather than at spaces, so "emu|-L|/my dir" gives three words and the
  // last keeps its space.
  for (std::string w; std::getline(emu, w, '|');) argv.push_back(w);
#endif
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers lead into the strings of argv, so argv must not change from here until the spawn.
  for (auto& a : argv) cargv.push_back(&a[0]);
  cargv.push_back(nullptr);

  std::vector<std::string> env;
  // Settings inherited from the test's own environment are dropped, so only this call's arguments
  // choose socket and faults. Both prefixes are 17 characters long, '=' included.
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "ZLINKCOMP_SOCKET=", 17) != 0 && strncmp(*e, "ZLINKCOMP_FAULTS=", 17) != 0) env.push_back(*e);
  if (!socket.empty()) env.push_back("ZLINKCOMP_SOCKET=" + socket);
  if (!faults.empty()) env.push_back("ZLINKCOMP_FAULTS=" + faults);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(&e[0]);
  cenv.push_back(nullptr);

  ToolProcess t;
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by adddup2 as
  // 1 and 2 do not inherit the flag and stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) return t;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (merge_stderr) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  pid_t pid;
  int rc = posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write end, or the pipe would never report its end after the tool
  // exits.
  close(fds[1]);
  // posix_spawnp returns the error number itself. The read end is closed here because t still says
  // "not started" and the caller will not reap it.
  if (rc != 0) {
    close(fds[0]);
    return t;
  }
  t.pid = pid;
  t.out = fds[0];
  return t;
}

// Passes no faults, so a ZLINKCOMP_FAULTS set around the test run does not reach the tool either.
ToolProcess StartTool(const std::vector<std::string>& args, const std::string& socket, bool merge_stderr = false,
                      const std::vector<std::string>& wrapper = {}) {
  return StartProgram(ZLINK_HOST_TEST_BIN, args, socket, merge_stderr, wrapper);
}

// Reads the tool's output until it ends, or until `until` appears when
// given; bounded to `limit_s` seconds (then the tool is killed).
bool ReadOutput(const ToolProcess& t, std::string* out, const std::string& until = "", int limit_s = 60) {
  time_t deadline = time(nullptr) + limit_s;
  char buf[4096];
  for (;;) {
    // The search covers everything collected so far, so a text split over two reads is still
    // found. The tool is left running on this return.
    if (!until.empty() && out->find(until) != std::string::npos) return true;
    pollfd p{t.out, POLLIN, 0};
    if (time(nullptr) > deadline) {
      // poll below waits at most 1000 ms, so the deadline is looked at about once a second even
      // when the tool is silent. The killed process still has to be reaped by the caller.
      kill(t.pid, SIGKILL);
      return false;
    }
    // A timeout and an interrupted wait both lead back to the deadline check.
    if (poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = read(t.out, buf, sizeof(buf));
    // The end of the output is success when the whole output was wanted, but failure when a text
    // was awaited and never came.
    if (n <= 0) return until.empty();
    out->append(buf, n);
  }
}

// Exit status, -1 when the tool did not exit normally.
int Reap(ToolProcess& t) {
  // Closed before the wait: a tool still writing then gets an error or SIGPIPE instead of blocking
  // on a full pipe while waitpid waits for it.
  if (t.out >= 0) close(t.out);
  t.out = -1;
  int st;
  if (waitpid(t.pid, &st, 0) == t.pid && WIFEXITED(st)) return WEXITSTATUS(st);
  return -1;
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& socket = "", bool merge_stderr = false,
                const std::vector<std::string>& wrapper = {}) {
  ToolRun r;
  ToolProcess t = StartTool(args, socket, merge_stderr, wrapper);
  if (t.pid < 0) return r;
  // The result can be ignored: a tool that ran out of time was ended with SIGKILL, so Reap gives
  // -1 and the status check of the test fails.
  ReadOutput(t, &r.out);
  r.status = Reap(t);
  return r;
}

// Without a newline find returns npos, and substr then yields the whole text.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// The name stands between a newline and its result word, so a search for "X" does not match the
// banner of "X(parent)" or of a longer name ending in X.
std::string Banner(const std::string& name, bool passed) {
  std::string stars(46, '*');
  return "\n" + stars + "\n" + name + (passed ? " Passed.\n" : " Failed.\n") + stars + "\n\n";
}

// The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

TEST(CommandLine, UsageMatchesTheGoldenText) {
  std::ifstream f(ZLINK_USAGE_GOLDEN);
  std::stringstream golden;
  golden << f.rdbuf();
  // A golden file that cannot be opened reads as empty text; stopping here keeps it from matching
  // a tool that prints nothing.
  ASSERT_FALSE(golden.str().empty());
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"--help"}}) {
    ToolRun r = RunTool(args);
    EXPECT_EQ(golden.str(), r.out) << testing::PrintToString(args);
    EXPECT_EQ(0, r.status) << testing::PrintToString(args);
  }
}

struct ArgCase {
  std::vector<std::string> args;
  std::string first_line;
};

TEST(CommandLine, ArgumentListsGiveTheirFirstLineAndStatusZero) {
  const ArgCase cases[] = {
      {{}, "Usage: zlink_host_test x #cnt(if necessary)"},
      {{"1", "2", "3", "4"}, "Usage: zlink_host_test x #cnt(if necessary)"},
      {{"3"}, "No test function."},
      {{"4"}, "No test function."},
      {{"5", "10"}, "No test function."},
      // A test number that is not whole decimal text counts as 0.
      {{"abc"}, "No test function."},
      {{"1x"}, "No test function."},
      {{"16abc", "8"}, "No test function."},
      {{" 16"}, "No test function."},
      {{"+16"}, "No test function."},
      {{""}, "No test function."},
      {{"-"}, "No test function."},
      {{"0"}, "No test function."},
      {{"-h"}, "Usage: zlink_host_test x #cnt(if necessary)"},
      {{"--help"}, "Usage: zlink_host_test x #cnt(if necessary)"},
      // Each range is what the test can run: link buffers end at 64 MiB.
      {{"31", "-1"}, "Invalid count: -1 (the test takes 0 to 65535)."},
      {{"33", "65536"}, "Invalid count: 65536 (the test takes 0 to 65535)."},
      {{"1036", "0"}, "Invalid count: 0 (the test takes 1 to 32768)."},
      {{"1039", "32769", "/no/such"}, "Invalid count: 32769 (the test takes 1 to 32768)."},
      {{"1040", "13108"}, "Invalid count: 13108 (the test takes 0 to 13107)."},
      {{"1043", "x"}, "Invalid count: x (the test takes 0 to 10922)."},
      {{"1043", "16abc"}, "Invalid count: 16abc (the test takes 0 to 10922)."},
      // 64 KiB chunks and no input file: case 1 needs one.
      {{"1036", "64"}, "TestFunc_Buffer_Send_Profile_Case1: input file name error."},
      {{"1042", "4096"}, "cal_size = 4096 fail. cal_size must be 0 ~ 2048."},
      {{"1042", "-3"}, "cal_size = -3 fail. cal_size must be 0 ~ 2048."},
      {{"1042", "2147483648"}, "Invalid count: 2147483648 (the test takes 0 to 2048)."},
      {{"1032"}, "No test function."},
      {{"1047"}, "No test function."},
      {{"99999"}, "No test function."},
      {{"32"}, "\x1b[31mThis test is longer supported.\x1b[0m"},
      {{"32", "-5", "/no/such"}, "\x1b[31mThis test is longer supported.\x1b[0m"},
  };
  // The runs get no socket, and an inherited one is removed, so each line has to appear without a
  // companion being named. Only the first line is compared, since usage text goes on after it.
  for (const ArgCase& c : cases) {
    ToolRun r = RunTool(c.args);
    EXPECT_EQ(c.first_line, FirstLine(r.out)) << testing::PrintToString(c.args);
    EXPECT_EQ(0, r.status) << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, AFunctionalTestPassesWithStatusZero) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  ToolRun r = RunTool({"16"}, svc.socket_path());
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find(Banner("TestFunc_Send_Test1", true))) << r.out;
  // A failing test leaves the status at 0 as well.
  ASSERT_TRUE(svc->SetFaults("corrupt_word=0x1001:0"));
  // The same companion serves both runs; only the fault set here differs, and the banner is the
  // only place where the result shows.
  r = RunTool({"16"}, svc.socket_path());
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find(Banner("TestFunc_Send_Test1", false))) << r.out;
}

struct ForkCase {
  const char* number;
  const char* name;
};

class ForkTests : public testing::TestWithParam<ForkCase> {};

// Exactly one of each text is required, because a fork with unflushed output would make both
// processes print the buffered part. RunTool reads until every writer has closed the pipe, so the
// child's lines are included even if the parent exits first.
TEST_P(ForkTests, ParentAndChildPrintOnceEach) {
  const ForkCase& c = GetParam();
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  std::string parent = std::string(c.name) + "(parent)", child = std::string(c.name) + "(child)";
  ToolRun r = RunTool({c.number}, svc.socket_path());
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(1u, Count(r.out, Banner(parent, true))) << r.out;
  EXPECT_EQ(1u, Count(r.out, Banner(child, true))) << r.out;
  EXPECT_EQ(1u, Count(r.out, "Parent process!\n")) << r.out;
  EXPECT_EQ(1u, Count(r.out, "Child process!\n")) << r.out;

  // The child's class refused: only the child fails.
  ASSERT_TRUE(svc->SetFaults("refuse_open=TESS"));
  r = RunTool({c.number}, svc.socket_path());
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(1u, Count(r.out, Banner(parent, true))) << r.out;
  EXPECT_EQ(1u, Count(r.out, Banner(child, false))) << r.out;
  // The refused open and the parent's finished run must both leave nothing behind in the
  // companion.
  EXPECT_EQ(0, svc->GetStatus().sessions);
}

// The suffix turns the test number into a valid name, so number 8 becomes t8.
INSTANTIATE_TEST_SUITE_P(Link, ForkTests,
                         testing::Values(ForkCase{"8", "TestFunc_Multi_Zlink_2"},
                                         ForkCase{"15", "TestFunc_Multi_Zlink_2_Send"}),
                         [](const testing::TestParamInfo<ForkCase>& i) { return std::string("t") + i.param.number; });

}  // namespace

namespace {

TEST(CommandLine, ShaEstimateDefaultsToOneHundredAndTwentyEightBytes) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  ToolRun r = RunTool({"1042"}, svc.socket_path());
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find(Banner("TestFunc_SHA256_Estimate", true))) << r.out;
  int execs = 0, others = 0;
  // The conditional picks the counter to raise: an exec entry with command 0x100E and b = 128 goes
  // to execs, any other exec entry to others. 1024 and 0 together show that no command used a
  // different size.
  for (const auto& e : svc->Trace())
    if (e.event == "exec") (e.cmd_id == 0x100E && e.b == 128 ? execs : others)++;
  EXPECT_EQ(1024, execs);
  EXPECT_EQ(0, others);
}

TEST(CommandLine, AKilledToolLeavesNoSessionOpen) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  ToolProcess t = StartTool({"1033"}, svc.socket_path());
  ASSERT_GT(t.pid, 0);
  std::string out;
  // Waiting for this text makes sure the tool has reached its pause before the session count is
  // read. The 30 s limit is shorter than the 40 s pause the tool announces.
  ASSERT_TRUE(ReadOutput(t, &out, "Kill me (pid: ", 30)) << out;
  EXPECT_NE(std::string::npos, out.find("Wait 40s. Kill me (pid: ")) << out;
  EXPECT_EQ(1, svc->GetStatus().sessions);
  kill(t.pid, SIGKILL);
  // Death by SIGKILL is not a normal exit, hence -1.
  EXPECT_EQ(-1, Reap(t));
  // The companion learns of the death through its socket, a little after the kill, so the count is
  // polled: 500 rounds of 10 ms, about 5 s at the least before giving up.
  for (int i = 0; i < 500 && svc->GetStatus().sessions != 0; i++) usleep(10 * 1000);
  EXPECT_EQ(0, svc->GetStatus().sessions);
  // A fresh run shows that the companion still serves others after losing a host abruptly.
  ToolRun r = RunTool({"1"}, svc.socket_path());
  EXPECT_NE(std::string::npos, r.out.find(Banner("TestFunc_OpenCloseSession", true))) << r.out;
  EXPECT_EQ(0, svc->GetStatus().sessions);
}

TEST(CommandLine, RealTimeProfileRunsOnARealTimeThread) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  ToolRun r = RunTool({"1046"}, svc.socket_path(), true);
  EXPECT_EQ(0, r.status) << r.out;
  // Position 0 with standard error merged in means that neither stream printed anything earlier.
  EXPECT_EQ(0u, r.out.find("pid(")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\n peak_time = ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(Banner("TestFunc_Send_HighPriority_Profile", true))) << r.out;
  int execs = 0;
  for (const auto& e : svc->Trace())
    if (e.event == "exec" && e.cmd_id == 0x100C) execs++;
  EXPECT_EQ(1024, execs);
}

TEST(CommandLine, WithoutTheRightToRealTimeTheProfileEndsWithStatusOne) {
  // As root a zero RLIMIT_RTPRIO is no bar; without CAP_SYS_NICE it is.
  const char* capsh = access("/usr/sbin/capsh", X_OK) == 0 ? "/usr/sbin/capsh" : "/sbin/capsh";
  // Skips rather than fails: without capsh a run as root could not be stripped of the right.
  if (access(capsh, X_OK) != 0) GTEST_SKIP() << "no capsh (package libcap2-bin)";
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  // capsh drops the capability and passes the rest to a shell, where the first word after the
  // script becomes $0 and the others "$@". The exec replaces the shell with the tool, so the exit
  // status seen is the tool's own.
  ToolRun r = RunTool({"1046"}, svc.socket_path(), true,
                      {capsh, "--drop=cap_sys_nice", "--", "-c", "exec \"$0\" \"$@\""});
  EXPECT_EQ(1, r.status) << r.out;
  // Equality, not a search: the refusal must be the only output on both streams, and the empty
  // trace shows that nothing reached the companion.
  EXPECT_EQ("pthread_create: Operation not permitted\n", r.out);
  EXPECT_TRUE(svc->Trace().empty());
}

}  // namespace

// ---- misbehaving peers, each in its own process ----

namespace {

using namespace zlinkwire;


// The second argument list of the table: a tool run against a companion that
// breaks the link's rules, which must end in a failed test, never a signal.
struct HostileCompanionCase {
  const char* name;
  const char* faults;
  std::vector<std::string> args;
  const char* banner;
  const char* line;  // the test's line for the refusal
};

// Makes a failure message name the case; without it gtest would print the struct's raw bytes.
void PrintTo(const HostileCompanionCase& c, std::ostream* os) { *os << c.name; }

class HostileCompanion : public testing::TestWithParam<HostileCompanionCase> {};

TEST_P(HostileCompanion, TheToolFailsTheTestAndExits) {
  const HostileCompanionCase& c = GetParam();
  // The faults are in force from the start, and the peer is a process of its own, so Alive below
  // can tell whether it outlived the run.
  CompanionProcess peer(c.faults);
  ASSERT_TRUE(peer.ok());
  ToolRun r = RunTool(c.args, peer.socket_path());
  EXPECT_EQ(0, r.status) << r.out.substr(0, 2000);  // -1: killed by a signal
  EXPECT_NE(std::string::npos, r.out.find(Banner(c.banner, false))) << r.out.substr(0, 2000);
  EXPECT_NE(std::string::npos, r.out.find(c.line)) << r.out.substr(0, 2000);
  EXPECT_TRUE(peer.Alive());
}

// In the first four rows the allocation itself must fail. In the last two the tool gets its buffer
// and must report the impossible counters as a size of -1 rather than use them.
INSTANTIATE_TEST_SUITE_P(
    Link, HostileCompanion,
    testing::Values(
        HostileCompanionCase{"truncate_sync", "truncate_buffer", {"31"}, "TestFunc_Buffer_Send_Sync",
                             "AllocateBuffer failed.\n"},
        HostileCompanionCase{"truncate_async", "truncate_buffer", {"33"}, "TestFunc_Buffer_Send_Async",
                             "AllocateBuffer failed.\n"},
        HostileCompanionCase{"shrink_to_data", "truncate_buffer=4096", {"31", "8"}, "TestFunc_Buffer_Send_Sync",
                             "AllocateBuffer failed.\n"},
        HostileCompanionCase{"shrink_recv", "truncate_buffer", {"28"}, "TestFunc_Buffer_Recv_Flush",
                             "AllocateBuffer failed.\n"},
        HostileCompanionCase{"read_ahead_of_write", "bad_counters=ahead", {"27"}, "TestFunc_Buffer_Send_Flush",
                             "Buffer free size(-1) incorrect after flushing buffer.\n"},
        HostileCompanionCase{"write_past_capacity", "bad_counters=past", {"28"}, "TestFunc_Buffer_Recv_Flush",
                             "Buffer data size(-1) incorrect after flushing buffer.\n"}),
    [](const testing::TestParamInfo<HostileCompanionCase>& i) { return std::string(i.param.name); });

// A host that speaks the wire protocol itself and breaks its rules.
class RawHost {
 public:
  // A constructor cannot return failure, so a path that is too long or a refused connection leaves
  // fd_ at -1. Call then gives kNoAnswer and Open gives 0, which the tests assert against.
  explicit RawHost(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equal length is refused too, because the copy below includes the terminating zero.
    if (path.size() >= sizeof(addr.sun_path)) return;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, so a packet is received whole and never joined to
    // the next.
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      close(fd_);
      fd_ = -1;
    }
    timeval tv{10, 0};  // an answer that does not come in 10 s is a hang
    if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  }
  ~RawHost() {
    // Ring pointers lead into these mappings and are valid only while the host lives.
    for (auto& m : maps_) munmap(m.first, m.second);
    if (fd_ >= 0) close(fd_);
  }
  // Status of the answer; kNoAnswer when none came. The reply stays in last().
  static constexpr int32_t kNoAnswer = INT32_MIN;
  // h is a copy, so a caller can send the same header repeatedly and each call stamps its own
  // number. Packets that are not a reply to that number are skipped: after sending 7, a late reply
  // to 6 does not end the wait.
  int32_t Call(MsgHeader h, const void* body = nullptr, uint32_t n = 0) {
    h.seq = ++seq_;
    // Closes the descriptor that came with the previous reply. Alloc has used it by then, and a
    // mapping stays valid after its descriptor is closed.
    if (last_.fd >= 0) close(last_.fd);
    last_.fd = -1;
    if (fd_ < 0 || !SendPacket(fd_, h, body, n)) return kNoAnswer;
    for (;;) {
      RecvResult rr = RecvPacket(fd_, &last_);
      if (rr == RecvResult::kClosed) return kNoAnswer;
      if (rr == RecvResult::kOk && last_.hdr.type == kReply && last_.hdr.seq == h.seq) return last_.hdr.status;
    }
  }
  const Packet& last() const { return last_; }
  // Returns the session id, with 0 standing for any failure.
  uint32_t Open() {
    MsgHeader h{};
    h.type = kOpen;
    h.arg[0] = 0x54455354;
    return Call(h) == 0 ? last_.hdr.session_id : 0;
  }
  // Both pointers lead into one shared mapping: the data from its start, the control block at the
  // offset RingCtrlOffset gives. The host can therefore change the counters behind the companion's
  // back, which the cases below do.
  struct Ring {
    uint32_t handle = 0, capacity = 0;
    unsigned char* data = nullptr;
    RingCtrl* ctrl = nullptr;
  };
  bool Alloc(uint32_t sid, uint32_t size, uint32_t dir, Ring* ring) {
    MsgHeader h{};
    h.type = kAlloc;
    h.session_id = sid;
    h.arg[0] = size;
    h.arg[1] = dir;
    if (Call(h) != 0 || last_.fd < 0) return false;
    ring->handle = last_.hdr.arg[0];
    // Taken from the reply, not from the size asked for; the mapping's length and the control
    // block's place both follow from it.
    ring->capacity = last_.hdr.arg[2];
    const size_t bytes = RingMapBytes(ring->capacity);
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, last_.fd, 0);
    if (m == MAP_FAILED) return false;
    // Recorded at once so that the destructor unmaps it.
    maps_.push_back({m, bytes});
    ring->data = static_cast<unsigned char*>(m);
    ring->ctrl = reinterpret_cast<RingCtrl*>(ring->data + RingCtrlOffset(ring->capacity));
    return true;
  }
  // 0x1005 or 0x1006 for n bytes of the buffer, synchronously.
  int32_t BufferCommand(uint32_t sid, uint32_t cmd_id, uint32_t handle, uint32_t n) {
    WireCmd cmd{};
    cmd.cmd_id = cmd_id;
    cmd.paramTypes = 0x211;
    cmd.p[0] = WireParam{handle, n};
    MsgHeader h{};
    h.type = kCommand;
    h.session_id = sid;
    h.arg[0] = kModeSync;
    return Call(h, &cmd, sizeof(cmd));
  }
  // Announces n bytes written from counter position `from`.
  int32_t Announce(uint32_t sid, uint32_t handle, uint32_t from, uint32_t n) {
    MsgHeader h{};
    h.type = kSendBuf;
    h.session_id = sid;
    h.arg[0] = handle;
    h.arg[1] = from;
    h.arg[2] = n;
    return Call(h);
  }

 private:
  int fd_ = -1;
  uint32_t seq_ = 0;
  Packet last_;
  std::vector<std::pair<void*, size_t>> maps_;
};

// The expected answer of a hostile host's request.
enum class Answer { kRefused, kAny };

struct HostileHostCase {
  const char* name;
  uint32_t dir;                                      // of the 4096-byte buffer
  std::function<int32_t(RawHost&, uint32_t, RawHost::Ring&)> act;  // the last request's status
  Answer answer;
};

void PrintTo(const HostileHostCase& c, std::ostream* os) { *os << c.name; }

class HostileHost : public testing::TestWithParam<HostileHostCase> {};

TEST_P(HostileHost, TheCompanionAnswersAndLivesOn) {
  const HostileHostCase& c = GetParam();
  CompanionProcess companion;
  ASSERT_TRUE(companion.ok());
  // The peak before any request, so that only growth caused by the case is measured.
  const long start_kib = companion.PeakKiB();
  RawHost host(companion.socket_path());
  const uint32_t sid = host.Open();
  ASSERT_NE(0u, sid);
  RawHost::Ring ring;
  ASSERT_TRUE(host.Alloc(sid, 4096, c.dir, &ring));
  // The cases rely on this exact capacity: 4097 is one byte too many only if it was not rounded
  // up.
  ASSERT_EQ(4096u, ring.capacity);
  const int32_t status = c.act(host, sid, ring);
  // Checked on its own because kNoAnswer is not 0 either and would pass as a refusal.
  EXPECT_NE(RawHost::kNoAnswer, status) << "no answer within 10 s";
  if (c.answer == Answer::kRefused) {
    EXPECT_NE(0, status);
  }
  EXPECT_TRUE(companion.Alive());
  // find must give 0, so the reply has to begin with this word; an empty reply gives npos and
  // fails.
  EXPECT_EQ(0u, companion.Control("status").find("connections ")) << "no longer answers";
  EXPECT_LT(companion.PeakKiB() - start_kib, 64 * 1024) << "resident memory grew by 64 MiB or more";
}

uint32_t Write(RawHost::Ring& r) { return r.ctrl->write.load(); }

INSTANTIATE_TEST_SUITE_P(
    Link, HostileHost,
    testing::Values(
        HostileHostCase{"read_past_write_then_fill_64k", 1,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          // Counters like these can make a buffer look emptier than empty: write -
                          // read is -65536, so 4096 - (-65536) = 69632 bytes would seem free and a
                          // fill of 65536 would seem to fit.
                          r.ctrl->read.store(Write(r) + 65536);
                          return h.BufferCommand(sid, 0x1006, r.handle, 65536);
                        },
                        Answer::kRefused},
        HostileHostCase{"read_past_write_then_fill_1k", 1,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          // The same broken counters with a size that does fit the capacity, so a
                          // check of the size alone would let it through.
                          r.ctrl->read.store(Write(r) + 65536);
                          return h.BufferCommand(sid, 0x1006, r.handle, 1024);
                        },
                        Answer::kRefused},
        HostileHostCase{"fill_0", 1, [](RawHost& h, uint32_t sid,
                                        RawHost::Ring& r) { return h.BufferCommand(sid, 0x1006, r.handle, 0); },
                        Answer::kAny},
        HostileHostCase{"fill_capacity_plus_1", 1,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          return h.BufferCommand(sid, 0x1006, r.handle, 4097);
                        },
                        Answer::kRefused},
        HostileHostCase{"fill_ffffffff", 1,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          // The largest 32-bit count: read as signed it is -1, and added to a
                          // position it wraps to one byte before it.
                          return h.BufferCommand(sid, 0x1006, r.handle, 0xFFFFFFFFu);
                        },
                        Answer::kRefused},
        HostileHostCase{"check_ffffffff", 0,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          return h.BufferCommand(sid, 0x1005, r.handle, 0xFFFFFFFFu);
                        },
                        Answer::kRefused},
        HostileHostCase{"announce_0", 0, [](RawHost& h, uint32_t sid,
                                            RawHost::Ring& r) { return h.Announce(sid, r.handle, Write(r), 0); },
                        Answer::kAny},
        HostileHostCase{"announce_capacity_plus_1", 0,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          const uint32_t from = Write(r);
                          // The write counter is moved to agree with the announcement, leaving the
                          // size over capacity as the only thing wrong.
                          r.ctrl->write.store(from + 4097);
                          return h.Announce(sid, r.handle, from, 4097);
                        },
                        Answer::kRefused},
        HostileHostCase{"announce_ffffffff", 0,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          const uint32_t from = Write(r);
                          // The sum wraps, so the counter ends at from - 1.
                          r.ctrl->write.store(from + 0xFFFFFFFFu);
                          return h.Announce(sid, r.handle, from, 0xFFFFFFFFu);
                        },
                        Answer::kRefused},
        HostileHostCase{"announce_beyond_written", 0,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          // The write counter stays at from, so 1024 bytes are announced of which
                          // none were written.
                          return h.Announce(sid, r.handle, Write(r), 1024);
                        },
                        Answer::kRefused},
        HostileHostCase{"send_read_ahead_of_write", 0,
                        [](RawHost& h, uint32_t sid, RawHost::Ring& r) {
                          // The read counter is the companion's: a host that moves it
                          // changes nothing the companion relies on.
                          const uint32_t from = Write(r);
                          memset(r.data, 1, 4096);
                          r.ctrl->write.store(from + 4096);
                          r.ctrl->read.store(from + 4096 + 65536);
                          // This announcement is valid and must be accepted despite the moved read
                          // counter. If it is not, returning kNoAnswer fails the case, where the
                          // plain status would pass as the expected refusal.
                          if (h.Announce(sid, r.handle, from, 4096) != 0) return RawHost::kNoAnswer;
                          return h.BufferCommand(sid, 0x1005, r.handle, 0xFFFFFFFFu);
                        },
                        Answer::kRefused}),
    [](const testing::TestParamInfo<HostileHostCase>& i) { return std::string(i.param.name); });

TEST(HostileHostTrace, AFullTraceShowsTheNewestWholeLines) {
  CompanionProcess companion;
  ASSERT_TRUE(companion.ok());
  RawHost host(companion.socket_path());
  const uint32_t sid = host.Open();
  ASSERT_NE(0u, sid);
  // 3000 commands: open, 3000 exec entries and the close, well past one reply.
  WireCmd cmd{};
  cmd.cmd_id = 0x1010;
  MsgHeader h{};
  h.type = kCommand;
  h.session_id = sid;
  h.arg[0] = kModeSync;
  for (uint32_t i = 0; i < 3000; i++) {
    // The running number travels as the first value and comes back as a= in the trace, which makes
    // each entry recognisable below.
    cmd.p[0] = WireParam{i, 0};
    cmd.paramTypes = 0x1;
    ASSERT_EQ(0, host.Call(h, &cmd, sizeof(cmd))) << i;
  }
  MsgHeader close_req{};
  close_req.type = kClose;
  close_req.session_id = sid;
  ASSERT_EQ(0, host.Call(close_req));
  const std::string text = companion.Control("trace");
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), kMaxBody);
  ASSERT_EQ('\n', text.back()) << "cut mid-line";
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 2u);
  unsigned left_out = 0;
  // One converted number means that the first line is the note about dropped entries, so the trace
  // really was cut.
  ASSERT_EQ(1, sscanf(lines[0].c_str(), "(%u older entries left out)", &left_out)) << lines[0];
  // One open, 3000 commands and one close make 3002; the kept entries are all lines but the note.
  EXPECT_EQ(3002u, left_out + (lines.size() - 1));
  char sid_hex[16];
  snprintf(sid_hex, sizeof(sid_hex), "%08x", sid);
  EXPECT_EQ(std::string("close session=") + sid_hex + " cmd=00000000 a=0 b=0", lines.back());
  // Every kept line is an exec entry in order, up to the last command.
  for (size_t i = 1; i + 1 < lines.size(); i++) {
    // Counts back from the end, where the close is the last line. With 11 lines, index 9 gives
    // 3000 - (11 - 1 - 9) = 2999, the last command sent, and index 1 gives 2991.
    const unsigned number = 3000 - (lines.size() - 1 - i);
    char want[96];
    snprintf(want, sizeof(want), "exec session=%s cmd=00001010 a=%u b=0", sid_hex, number);
    EXPECT_EQ(want, lines[i]);
  }
}

TEST(HostileHostTrace, ASecondServiceOnALiveSocketRefusesToStart) {
  CompanionProcess first;
  ASSERT_TRUE(first.ok());
  ToolRun second;
  // The daemon takes the socket path as an argument, so none goes into the environment. Standard
  // error is merged so that the refusal is seen on either stream.
  ToolProcess t = StartProgram(ZLINKCOMP_DAEMON_BIN, {first.socket_path()}, "", true);
  ASSERT_GT(t.pid, 0);
  // A second service that did start would keep running; after 30 s it is killed, and the status of
  // -1 fails the check for 1.
  ReadOutput(t, &second.out, "", 30);
  second.status = Reap(t);
  EXPECT_EQ(1, second.status) << second.out;
  EXPECT_NE(std::string::npos, second.out.find("a service already answers there")) << second.out;
  EXPECT_TRUE(first.Alive());
  // The second service's probe connection may still be closing in the first:
  // it still answers, and the probe is gone within a bounded wait.
  std::string status;
  // Up to 1000 rounds of 10 ms, at least 10 s in all. The last reply is kept outside the loop so
  // that a failure shows what the service still counted.
  for (int i = 0; i < 1000; i++) {
    status = first.Control("status");
    if (status == "connections 1 sessions 0 buffers 0\n") break;
    usleep(10 * 1000);
  }
  EXPECT_EQ("connections 1 sessions 0 buffers 0\n", status);
}

}  // namespace
