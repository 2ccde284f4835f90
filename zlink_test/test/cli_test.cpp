// zlink_host_test as a subprocess: usage, fixed messages, exit statuses and
// the fork tests through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zlinkcomp/ScopedCompanion.h"

extern char** environ;

namespace {

struct ToolRun {
  std::string out;
  int status = -1;  // exit status, -1 when it did not exit normally
};

// Starts the tool (through the emulator on a cross build) with its standard
// output on a pipe; bounded to 60 s.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& socket = "") {
  std::vector<std::string> argv;
#ifdef ZLINK_TEST_EMULATOR
  std::stringstream emu(ZLINK_TEST_EMULATOR);
  for (std::string w; std::getline(emu, w, '|');) argv.push_back(w);
#endif
  argv.push_back(ZLINK_HOST_TEST_BIN);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(&a[0]);
  cargv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "ZLINKCOMP_SOCKET=", 17) != 0) env.push_back(*e);
  if (!socket.empty()) env.push_back("ZLINKCOMP_SOCKET=" + socket);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(&e[0]);
  cenv.push_back(nullptr);

  ToolRun r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  pid_t pid;
  int rc = posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  time_t deadline = time(nullptr) + 60;
  char buf[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n <= 0) break;
    r.out.append(buf, n);
  }
  close(fds[0]);
  int st;
  if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

std::string Banner(const std::string& name, bool passed) {
  std::string stars(46, '*');
  return "\n" + stars + "\n" + name + (passed ? " Passed.\n" : " Failed.\n") + stars + "\n\n";
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

TEST(CommandLine, UsageMatchesTheGoldenText) {
  std::ifstream f(ZLINK_USAGE_GOLDEN);
  std::stringstream golden;
  golden << f.rdbuf();
  ASSERT_FALSE(golden.str().empty());
  ToolRun r = RunTool({});
  EXPECT_EQ(golden.str(), r.out);
  EXPECT_EQ(0, r.status);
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
      {{"abc"}, "No test function."},
      {{"31"}, "No test function."},  // the profiles are not in this build's table yet
      {{"99999"}, "No test function."},
      {{"32"}, "\x1b[31mThis test is longer supported.\x1b[0m"},
      {{"32", "-5", "/no/such"}, "\x1b[31mThis test is longer supported.\x1b[0m"},
  };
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
  r = RunTool({"16"}, svc.socket_path());
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find(Banner("TestFunc_Send_Test1", false))) << r.out;
}

struct ForkCase {
  const char* number;
  const char* name;
};

class ForkTests : public testing::TestWithParam<ForkCase> {};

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
  EXPECT_EQ(0, svc->GetStatus().sessions);
}

INSTANTIATE_TEST_SUITE_P(Link, ForkTests,
                         testing::Values(ForkCase{"8", "TestFunc_Multi_Zlink_2"},
                                         ForkCase{"15", "TestFunc_Multi_Zlink_2_Send"}),
                         [](const testing::TestParamInfo<ForkCase>& i) { return std::string("t") + i.param.number; });

}  // namespace
