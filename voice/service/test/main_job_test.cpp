// The main job (scripts/run_murend.sh) in a terminal, on the programs of this
// build tree: whatever ends it early (Ctrl-C, SIGTERM, a program of it that
// fails) stops every program it started, says so, exits non-zero, removes
// its board root and keeps the log where it says.
#include <gtest/gtest.h>

#ifdef MUREND_JOB_SCRIPT
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "service_test_kit.h"

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Processes of a session (pid, name), read from /proc.
std::vector<std::pair<pid_t, std::string>> SessionMembers(pid_t sid) {
  std::vector<std::pair<pid_t, std::string>> found;
  DIR* d = opendir("/proc");
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string stat = servicetest::ReadFile("/proc/" + std::string(e->d_name) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4) continue;
    // A zombie runs no more; an orphan's waits for a slow reaper.
    if (session == sid && state != 'Z' && state != 'X') found.emplace_back(pid, stat.substr(stat.find('(') + 1, close - stat.find('(') - 1));
  }
  closedir(d);
  return found;
}

// The job in a session of its own, its output read from a terminal of its
// own (as a user starts it) or from a pipe (as a runner starts it: no
// terminal, so nothing sends its programs a hang-up when it dies).
// `before_exec` runs in the child first; a false answer ends the child with
// status 77 (the test cannot be made here). With `built` empty the job sets
// up and builds first; `script` is the job's script (a link to it in a
// stand-in tree runs it on that tree), `env` set in the child.
class Job {
 public:
  enum Out { kTerminal, kPipe };
  bool Start(Out out, const std::string& built, bool (*before_exec)() = nullptr,
             const std::string& script = MUREND_JOB_SCRIPT,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    terminal_ = out == kTerminal;
    int p[2] = {-1, -1};
    if (terminal_) {
      pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    } else {
      if (pipe(p) != 0) return false;
      pid_ = fork();
    }
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (!terminal_) {
        setsid();
        dup2(p[1], 1);
        dup2(p[1], 2);
        close(p[0]);
        close(p[1]);
      }
      for (const auto& e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
      if (before_exec && !before_exec()) _exit(77);
      if (built.empty()) {
        execlp("bash", "bash", script.c_str(), static_cast<char*>(nullptr));
      } else {
        execlp("bash", "bash", script.c_str(), "--built", built.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    if (!terminal_) {
      close(p[1]);
      fd_ = p[0];
    }
    return true;
  }
  ~Job() {
    for (const auto& p : SessionMembers(pid_)) kill(p.first, SIGKILL);  // a failed test leaves nothing
    if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
    if (fd_ >= 0) close(fd_);
  }
  // Reads the output until `text` shows or the job ends (false) or the
  // bound passes (false).
  bool WaitFor(const std::string& text, int64_t bound_ms) {
    const int64_t until = NowMs() + bound_ms;
    while (out_.find(text) == std::string::npos) {
      if (eof_ || NowMs() > until) return false;
      Pump(100);
    }
    return true;
  }
  // The job's status once it has ended (-1 at the bound); the output is
  // read on until every program holding it has gone, from a pipe no longer
  // than the bound: there nothing hangs up a program that outlives the job.
  int Status(int64_t bound_ms) {
    const int64_t until = NowMs() + bound_ms;
    int st = 0;
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (NowMs() > until) return -1;
      Pump(50);
    }
    reaped_ = true;
    while (!eof_ && (terminal_ || NowMs() <= until)) Pump(50);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  // Waits up to the bound for every program of the job's session to end;
  // each one still running then fails the test.
  void ExpectAllEnd(int64_t bound_ms) const {
    const int64_t until = NowMs() + bound_ms;
    std::vector<std::pair<pid_t, std::string>> left;
    while (!(left = SessionMembers(pid_)).empty() && NowMs() < until) usleep(50000);
    for (const auto& p : left) ADD_FAILURE() << "left running: " << p.second << " (pid " << p.first << ")";
  }
  // Keys typed at the terminal.
  void Type(const char* keys) { ASSERT_EQ(write(fd_, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys))); }
  // The board root the job said it runs on.
  std::string Root() const {
    const size_t at = out_.find("running on ");
    if (at == std::string::npos) return "";
    return out_.substr(at + 11, out_.find(' ', at + 11) - at - 11);
  }
  std::string LastLine() const {
    std::string o = out_;
    while (!o.empty() && o.back() == '\n') o.pop_back();
    return o.substr(o.rfind('\n') == std::string::npos ? 0 : o.rfind('\n') + 1);
  }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }

 private:
  void Pump(int ms) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      out_.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      eof_ = true;  // a terminal answers EIO once every writer is gone
    }
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  bool terminal_ = false, eof_ = false, reaped_ = false;
  std::string out_;
};

bool Gone(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) != 0;
}

struct EndCase {
  const char* name;
  int want_status;
  const char* says;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A tree of the job's own, its script a link to this one's, its set-up a
// stand-in, and a CMake project that makes the job's four programs with a
// stand-in compiler for simfw: one that says it has started and then waits,
// one that fails with a compiler's line, one whose link fails (the linker's
// line, then collect2's summary), one that finds the disk full (as ar does),
// one that floods the build's output with warnings without end (straight to
// ninja's output: a step of the console pool), a project whose configuration
// misses a package, or a set-up that fails as apt-get does.
class SetUpTree {
 public:
  enum Kind { kCompilerWaits, kCompilerFails, kLinkFails, kDiskFull, kCompilerFloods, kPackageMissing, kSetUpFails };
  explicit SetUpTree(Kind kind) {
    std::string t = std::string(MUREND_BUILD_DIR) + "/main-job-setup-XXXXXX";
    std::vector<char> tmpl(t.begin(), t.end());
    tmpl.push_back('\0');
    if (mkdtemp(tmpl.data()) == nullptr) return;
    path = tmpl.data();
    mkdir((path + "/scripts").c_str(), 0755);
    symlink(MUREND_JOB_SCRIPT, (path + "/scripts/run_murend.sh").c_str());
    Write("scripts/setup.sh", kind == kSetUpFails ? "echo 'E: Unable to locate package no-such-package' >&2\nexit 100\n"
                                                  : "exit 0\n");
    std::string cc = "#!/bin/sh\n: >'" + Latch() + "'\nexec sleep 600\n";
    if (kind == kCompilerFails) cc = "#!/bin/sh\necho 'stand_in.cpp:1:1: error: no such thing' >&2\nexit 1\n";
    if (kind == kLinkFails) {
      cc = "#!/bin/sh\necho \"/usr/bin/ld: stand_in.o: in function \\`main':\" >&2\n"
           "echo \"stand_in.cpp:(.text+0x5): undefined reference to \\`not_defined()'\" >&2\n"
           "echo 'collect2: error: ld returned 1 exit status' >&2\nexit 1\n";
    }
    if (kind == kDiskFull) {
      cc = "#!/bin/sh\necho \"/usr/bin/ar: unable to copy file 'libstand_in.a'; reason: No space left on device\" >&2\n"
           "exit 1\n";
    }
    if (kind == kCompilerFloods) {
      cc = "#!/bin/sh\n: >'" + Latch() + "'\nexec yes 'stand_in.cpp:1:1: warning: a line of a build that warns much'\n";
    }
    Write("cc.sh", cc);
    chmod((path + "/cc.sh").c_str(), 0755);
    Write("CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.16)\nproject(stand_in NONE)\n") +
                                (kind == kPackageMissing ? "find_package(NoSuchPackageHere REQUIRED)\n" : "") +
                                "add_custom_target(simfw COMMAND ${CMAKE_SOURCE_DIR}/cc.sh" +
                                (kind == kCompilerFloods ? " USES_TERMINAL" : "") + ")\n"
                                "foreach(t murend_sim murend_offline murend_score)\n"
                                "  add_custom_target(${t} COMMAND ${CMAKE_COMMAND} -E true)\n"
                                "endforeach()\n");
  }
  ~SetUpTree() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string Script() const { return path + "/scripts/run_murend.sh"; }
  std::string Build() const { return path + "/build"; }
  // Made by the waiting compiler once it runs.
  std::string Latch() const { return path + "/compiling"; }
  std::string path;

 private:
  void Write(const std::string& name, const std::string& text) const {
    servicetest::WriteBytes(path + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  }
};

// Rows "build_*", "configure_*" and "setup_*": the job from its set-up on, in a
// SetUpTree; whatever ends it while its build runs ends the whole build at
// once (cmake, ninja and the compiler), and its last line names the step.
void EndDuringTheSetUpBuild(const EndCase& c) {
  const std::string name = c.name;
  const SetUpTree::Kind kind = name == "build_fails" || name == "configure_no_cmake" ? SetUpTree::kCompilerFails
                               : name == "build_link_fails"  ? SetUpTree::kLinkFails
                               : name == "build_disk_full"   ? SetUpTree::kDiskFull
                               : StartsWith(name, "build_backed_up_") ? SetUpTree::kCompilerFloods
                               : name == "configure_fails"   ? SetUpTree::kPackageMissing
                               : name == "setup_fails"       ? SetUpTree::kSetUpFails
                                                             : SetUpTree::kCompilerWaits;
  const bool floods = kind == SetUpTree::kCompilerFloods;
  const bool waits = kind == SetUpTree::kCompilerWaits || floods;
  const bool ctrl_c = name == "build_ctrl_c" || name == "build_backed_up_ctrl_c";
  SetUpTree tree(kind);
  ASSERT_FALSE(tree.path.empty());
  std::vector<std::pair<std::string, std::string>> env = {{"MUREND_BUILD", tree.Build()}};
  if (name == "configure_no_cmake") {
    // Every program of the system but cmake, and a directory named cmake in
    // the tree, as the repository has one.
    const std::string bin = tree.path + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree.path + "/cmake").c_str(), 0755), 0);
    DIR* d = opendir("/usr/bin");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "cmake") symlink(("/usr/bin/" + n).c_str(), (bin + "/" + n).c_str());
    }
    closedir(d);
    env.emplace_back("PATH", bin);
  }
  // Killed outright from a pipe: no terminal hangs up what outlives it.
  Job job;
  ASSERT_TRUE(job.Start(ctrl_c ? Job::kTerminal : Job::kPipe, "", nullptr, tree.Script(), env));
  int status = -1;
  if (waits) {
    const int64_t bound = NowMs() + 60000;
    while (Gone(tree.Latch()) && NowMs() < bound) usleep(20000);
    ASSERT_FALSE(Gone(tree.Latch())) << job.out();
    if (floods) {
      // The job stopped, the build's output backs up until the stand-in
      // compiler blocks writing it; the signal comes then.
      ASSERT_EQ(kill(job.pid(), SIGSTOP), 0);
      bool blocked = false;
      const int64_t full_bound = NowMs() + 20000;
      while (!blocked && NowMs() < full_bound) {
        for (const auto& p : SessionMembers(job.pid())) {
          if (p.second == "yes" &&
              servicetest::ReadFile("/proc/" + std::to_string(p.first) + "/wchan").find("pipe_write") != std::string::npos)
            blocked = true;
        }
        if (!blocked) usleep(20000);
      }
      if (!blocked) kill(job.pid(), SIGCONT);
      ASSERT_TRUE(blocked) << "the stand-in compiler never blocked on its output";
    }
    if (ctrl_c) {
      job.Type("\x03");
    } else {
      ASSERT_EQ(kill(job.pid(), name == "build_killed" ? SIGKILL : SIGTERM), 0);
    }
    if (floods) {
      ASSERT_EQ(kill(job.pid(), SIGCONT), 0);
    }
    // At once, not when the build would have ended.
    status = job.Status(2000);
  } else {
    status = job.Status(60000);
  }
  EXPECT_EQ(status, c.want_status) << job.out();
  if (*c.says != '\0') {
    // A terminal echoes the ^C at the head of the line.
    EXPECT_NE(job.LastLine().find(c.says), std::string::npos) << job.out();
  }
  job.ExpectAllEnd(2000);
}

class MainJobEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(MainJobEnd, StopsWhatItStartedAndSaysSo) {
  const EndCase& c = GetParam();
  if (StartsWith(c.name, "build_") || StartsWith(c.name, "configure_") || StartsWith(c.name, "setup_")) {
    EndDuringTheSetUpBuild(c);
    return;
  }
  // A tree that holds this build's programs, so that the job writes its
  // results into the test's directory.
  servicetest::TempRoot built;
  ASSERT_EQ(symlink(MUREND_BUILD_DIR "/platform", (built.path + "/platform").c_str()), 0);
  ASSERT_EQ(symlink(MUREND_BUILD_DIR "/voice", (built.path + "/voice").c_str()), 0);
  Job job;
  ASSERT_TRUE(job.Start(Job::kTerminal, built.path));
  ASSERT_TRUE(job.WaitFor("(about 25 s; Ctrl-C stops both)", 60000)) << job.out();
  const size_t at = job.out().find("running on ") + 11;
  const std::string root = job.out().substr(at, job.out().find(' ', at) - at);
  // Both programs run (the service has written its log).
  std::vector<std::string> names;
  for (const auto& p : SessionMembers(job.pid())) names.push_back(p.second);
  EXPECT_NE(std::find(names.begin(), names.end(), "simfw"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "murend_sim"), names.end());
  if (std::string(c.name) == "ctrl_c") {
    job.Type("\x03");
  } else if (std::string(c.name) == "sigterm") {
    kill(job.pid(), SIGTERM);
  } else {  // a program of the job fails
    for (const auto& p : SessionMembers(job.pid()))
      if (p.second == "simfw") kill(p.first, SIGKILL);
  }
  // Far less than the 24 s the capture plays: the job does not run on.
  const int status = job.Status(15000);
  EXPECT_EQ(status, c.want_status) << job.out();
  EXPECT_NE(job.out().find(c.says), std::string::npos) << job.out();
  EXPECT_NE(job.out().find("murend_sim"), std::string::npos) << job.out();
  const auto left = SessionMembers(job.pid());
  for (const auto& p : left) ADD_FAILURE() << "left running: " << p.second << " (pid " << p.first << ")";
  struct stat st;
  EXPECT_NE(stat(root.c_str(), &st), 0) << root << " is left";
  EXPECT_EQ(stat((built.path + "/murend-job/voice.log").c_str(), &st), 0) << "no log kept";
}

INSTANTIATE_TEST_SUITE_P(Ends, MainJobEnd,
                         ::testing::Values(EndCase{"ctrl_c", 130, "interrupted (SIGINT); stopped simfw, murend_sim"},
                                           EndCase{"sigterm", 143, "ended by SIGTERM; stopped simfw, murend_sim"},
                                           EndCase{"program_fails", 137, "simfw failed (killed by SIGKILL); stopped murend_sim"},
                                           EndCase{"build_ctrl_c", 130,
                                                   "murend main job: interrupted (SIGINT); stopped the set-up build (cmake --build)"},
                                           EndCase{"build_sigterm", 143,
                                                   "murend main job: ended by SIGTERM; stopped the set-up build (cmake --build)"},
                                           EndCase{"build_killed", 128 + SIGKILL, ""},
                                           EndCase{"build_backed_up_sigterm", 143,
                                                   "murend main job: ended by SIGTERM; stopped the set-up build (cmake --build)"},
                                           EndCase{"build_backed_up_ctrl_c", 130,
                                                   "murend main job: interrupted (SIGINT); stopped the set-up build (cmake --build)"},
                                           EndCase{"build_link_fails", 1,
                                                   "murend main job: the set-up build (cmake --build) failed (status 1): "
                                                   "stand_in.cpp:(.text+0x5): undefined reference to `not_defined()'; stopped nothing"},
                                           EndCase{"build_disk_full", 1,
                                                   "murend main job: the set-up build (cmake --build) failed (status 1): "
                                                   "/usr/bin/ar: unable to copy file 'libstand_in.a'; reason: No space left on device; "
                                                   "stopped nothing"},
                                           EndCase{"configure_no_cmake", 1,
                                                   "murend main job: the build's configuration (cmake) failed: cmake: command not found; "
                                                   "stopped nothing"},
                                           EndCase{"build_fails", 1,
                                                   "murend main job: the set-up build (cmake --build) failed (status 1): "
                                                   "stand_in.cpp:1:1: error: no such thing; stopped nothing"},
                                           EndCase{"configure_fails", 1,
                                                   "murend main job: the build's configuration (cmake) failed (status 1): "
                                                   "CMake Error at CMakeLists.txt:3 (find_package): "},
                                           EndCase{"setup_fails", 1,
                                                   "murend main job: the set-up (scripts/setup.sh) failed (status 100): "
                                                   "E: Unable to locate package no-such-package; stopped nothing"}),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

// A tree that holds this build's programs, outside /tmp (a test may lay
// another /tmp over it), so that the job writes its results there.
class BuiltTree {
 public:
  BuiltTree() {
    std::string t = std::string(MUREND_BUILD_DIR) + "/main-job-test-XXXXXX";
    std::vector<char> tmpl(t.begin(), t.end());
    tmpl.push_back('\0');
    if (mkdtemp(tmpl.data()) == nullptr) return;
    path = tmpl.data();
    symlink(MUREND_BUILD_DIR "/platform", (path + "/platform").c_str());
    symlink(MUREND_BUILD_DIR "/voice", (path + "/voice").c_str());
  }
  ~BuiltTree() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
};

// The size of the /tmp SmallTmp lays.
const char* tmp_size = "size=256k";
// A /tmp of its own (tmp_size), seen by the job alone (not when the build
// tree itself lies under /tmp: the new one would hide it).
bool SmallTmp() {
  return std::strncmp(MUREND_BUILD_DIR, "/tmp/", 5) != 0 && unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", "/tmp", "tmpfs", 0, tmp_size) == 0;
}
// The same, read-only.
bool ReadOnlyTmp() {
  return std::strncmp(MUREND_BUILD_DIR, "/tmp/", 5) != 0 && unshare(CLONE_NEWNS) == 0 &&
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, "size=64k") == 0;
}

// The job from a pipe, in a tree of this build, under a /tmp of its own that
// `lay` lays in the child; the test is skipped where that cannot be made.
class JobUnderOwnTmp : public ::testing::Test {
 protected:
  // Runs the job to its end or the bound; the test goes on only where
  // neither HasFatalFailure() nor IsSkipped().
  void Run(bool (*lay)(), int64_t bound_ms) {
    ASSERT_FALSE(built.path.empty());
    ASSERT_TRUE(job.Start(Job::kPipe, built.path, lay));
    status = job.Status(bound_ms);
    if (status == 77) {
      GTEST_SKIP() << "no private /tmp here (needs root, a mount namespace and tmpfs, and a build tree outside /tmp)";
    }
  }
  BuiltTree built;
  Job job;
  int status = -1;
};
class MainJobFullTmp : public JobUnderOwnTmp {};
class MainJobReadOnlyTmp : public JobUnderOwnTmp {};

// A /tmp that fills while the capture plays: the job ends non-zero and its
// last line names the program and the system's reason.
TEST_F(MainJobFullTmp, EndsNamingTheProgramAndTheReason) {
  Run(SmallTmp, 180000);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_NE(status, 0) << job.out();
  EXPECT_NE(status, -1) << job.out();
  const std::string last = job.LastLine();
  EXPECT_NE(last.find("murend main job: simfw failed (status 1): simfw: cannot write "), std::string::npos) << job.out();
  EXPECT_NE(last.find("murend_out.wav: No space left on device"), std::string::npos) << job.out();
  EXPECT_EQ(job.out().find("blocks processed"), std::string::npos) << job.out();
}

// A /tmp of its own that is full before the job starts.
bool FullTmp() {
  if (!SmallTmp()) return false;
  const int fd = open("/tmp/filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

// A /tmp already full when the job starts: its own copy of the preset into
// the root fails, its last line names that copy and the reason, and the last
// run's murend-job/ stands (this run made nothing to keep there).
TEST_F(MainJobFullTmp, BeforeTheStartNamesThePresetCopyAndKeepsTheLastRun) {
  const std::string keep = built.path + "/murend-job";
  ASSERT_EQ(mkdir(keep.c_str(), 0755), 0);
  servicetest::WriteBytes(keep + "/murend_out.wav", std::vector<uint8_t>{'o', 'l', 'd'});
  Run(FullTmp, 60000);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(status, 1) << job.out();
  const std::string last = job.LastLine();
  EXPECT_TRUE(StartsWith(last, "murend main job: cannot copy the preset to /tmp/murend-run-")) << job.out();
  EXPECT_NE(last.find("/vendor/corvane/murend.dat: No space left on device; stopped nothing"), std::string::npos)
      << job.out();
  EXPECT_EQ(last.find("murend-job"), std::string::npos) << job.out();
  EXPECT_EQ(servicetest::ReadFile(keep + "/murend_out.wav"), "old");
}

// A /tmp so small that the board memory cannot be backed: the program that
// touches an unbacked page dies of SIGBUS, and the job says so, with the
// system's reason.
TEST_F(MainJobFullTmp, NamesADeathBySignalAndTheReason) {
  tmp_size = "size=40k";
  // A sanitizer's own SIGBUS handler would turn the death into an exit.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":handle_sigbus=0").c_str(), 1);
  Run(SmallTmp, 180000);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_NE(status, 0) << job.out();
  EXPECT_NE(status, -1) << job.out();
  const std::string last = job.LastLine();
  EXPECT_NE(last.find("murend main job: "), std::string::npos) << job.out();
  EXPECT_NE(last.find("(killed by SIGBUS)"), std::string::npos) << job.out();
  EXPECT_NE(last.find("is full: No space left on device"), std::string::npos) << job.out();
}

// A read-only /tmp: the job's own line says it, with the reason.
TEST_F(MainJobReadOnlyTmp, SaysItCannotMakeItsRoot) {
  Run(ReadOnlyTmp, 60000);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(status, 1) << job.out();
  EXPECT_EQ(job.LastLine().rfind("murend main job: cannot make a board root under /tmp: Read-only file system", 0), 0u)
      << job.out();
}

struct KeepCase {
  const char* name;
  const char* reason;
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class MainJobKeep : public ::testing::TestWithParam<KeepCase> {};

// A build tree that is full (a small file system of its own) or read-only
// when the job keeps its results: the job ends non-zero saying the keep
// failed and why, claims no place for the output, and leaves no cut file
// under murend-job/ (the last run's files, if any, as they were).
TEST_P(MainJobKeep, FailsWholeAndSaysWhy) {
  const bool full = std::string(GetParam().name) == "full";
  BuiltTree built;
  ASSERT_FALSE(built.path.empty());
  // The mounts are this test process's own (and so its job's), gone with it.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace here (needs root)";
  }
  const std::string keep = built.path + "/murend-job";
  if (full) {
    ASSERT_EQ(mount("tmpfs", built.path.c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    ASSERT_EQ(symlink(MUREND_BUILD_DIR "/platform", (built.path + "/platform").c_str()), 0);
    ASSERT_EQ(symlink(MUREND_BUILD_DIR "/voice", (built.path + "/voice").c_str()), 0);
  } else {
    ASSERT_EQ(mkdir(keep.c_str(), 0755), 0);
    servicetest::WriteBytes(keep + "/murend_out.wav", std::vector<uint8_t>{'o', 'l', 'd'});
    ASSERT_EQ(mount(built.path.c_str(), built.path.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, built.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }
  Job job;
  ASSERT_TRUE(job.Start(Job::kPipe, built.path));
  const int status = job.Status(180000);
  EXPECT_EQ(status, 1) << job.out();
  const std::string last = job.LastLine();
  EXPECT_NE(last.find("could not keep the output so far and the log in " + keep + "/: " + GetParam().reason),
            std::string::npos)
      << job.out();
  EXPECT_EQ(last.find("are in"), std::string::npos) << job.out();
  std::vector<std::string> names;
  if (DIR* d = opendir(built.path.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& n : names) EXPECT_EQ(n.rfind(".murend-job", 0), std::string::npos) << n << " is left";
  if (full) {
    EXPECT_TRUE(Gone(keep + "/murend_out.wav")) << "a cut output under the done name";
  } else {
    EXPECT_EQ(servicetest::ReadFile(keep + "/murend_out.wav"), "old");
  }
  umount2(built.path.c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Trees, MainJobKeep,
                         ::testing::Values(KeepCase{"full", "No space left on device"},
                                           KeepCase{"read_only", "Read-only file system"}),
                         [](const ::testing::TestParamInfo<KeepCase>& i) { return std::string(i.param.name); });

// Killed outright, the job leaves no program running; the next run removes
// the board root it left. Both runs share a /tmp of this test's own: another
// test's job would remove the killed root too, perhaps before it is looked at.
TEST(MainJobKilled, LeavesNothingRunningAndTheNextRunRemovesItsRoot) {
  BuiltTree built;
  ASSERT_FALSE(built.path.empty());
  if (std::strncmp(MUREND_BUILD_DIR, "/tmp/", 5) == 0 || unshare(CLONE_NEWNS) != 0 ||
      mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/tmp", "tmpfs", 0, "size=1g") != 0) {
    GTEST_SKIP() << "no private /tmp here (needs root, a mount namespace and tmpfs, and a build tree outside /tmp)";
  }
  Job first;
  ASSERT_TRUE(first.Start(Job::kPipe, built.path));
  ASSERT_TRUE(first.WaitFor("(about 25 s; Ctrl-C stops both)", 60000)) << first.out();
  const std::string root = first.Root();
  ASSERT_FALSE(Gone(root)) << first.out();
  ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
  EXPECT_EQ(first.Status(20000), 128 + SIGKILL);
  // Its programs end with it (bounded far below the 30 s simfw would run).
  first.ExpectAllEnd(20000);
  ASSERT_FALSE(Gone(root)) << "a killed job cannot remove its root itself";
  Job next;
  ASSERT_TRUE(next.Start(Job::kPipe, built.path));
  ASSERT_TRUE(next.WaitFor("(about 25 s; Ctrl-C stops both)", 60000)) << next.out();
  EXPECT_TRUE(Gone(root)) << root << " is left";
  const std::string own = next.Root();
  EXPECT_FALSE(Gone(own));
  kill(next.pid(), SIGTERM);
  EXPECT_EQ(next.Status(30000), 143) << next.out();
  EXPECT_TRUE(Gone(own)) << own << " is left";
}

struct ScoringCase {
  const char* name;
  int signal;
  int want_status;
  const char* says;
};

void PrintTo(const ScoringCase& c, std::ostream* os) { *os << c.name; }

class MainJobScoring : public ::testing::TestWithParam<ScoringCase> {};

// The job's own standard output, laid in the child (rows "stdout_*"): full,
// closed, or a pipe whose reader has gone.
bool StdoutFull() {
  const int fd = open("/dev/full", O_WRONLY);
  return fd >= 0 && dup2(fd, 1) == 1;
}
bool StdoutClosed() { return close(1) == 0; }
bool StdoutUnread() {
  int p[2];
  if (pipe(p) != 0) return false;
  close(p[0]);
  return dup2(p[1], 1) == 1 && signal(SIGPIPE, SIG_DFL) != SIG_ERR;
}

// Killed outright or ended by SIGTERM while it scores (its murend_offline a
// stand-in that says it has started and then waits; simfw and murend_sim
// stand-ins that play no capture), the job ends at once and leaves no
// program running: the tool it waits on ends with it too.
TEST_P(MainJobScoring, EndsAtOnceAndLeavesNothingRunning) {
  const ScoringCase& c = GetParam();
  BuiltTree built;
  ASSERT_FALSE(built.path.empty());
  const std::string svc = built.path + "/voice/service";
  const std::string fw = built.path + "/platform/simfw";
  for (const char* dir : {"/voice", "/platform"}) {
    ASSERT_EQ(unlink((built.path + dir).c_str()), 0);
    ASSERT_EQ(mkdir((built.path + dir).c_str(), 0755), 0);
  }
  ASSERT_EQ(mkdir(svc.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(fw.c_str(), 0755), 0);
  const std::string name = c.name;
  const bool keeps = StartsWith(c.name, "keep_");
  // Rows "stdout_*" and "simfw_*" end by themselves (no signal).
  const bool own_out = StartsWith(c.name, "stdout_"), early = StartsWith(c.name, "simfw_");
  const std::string started = svc + "/offline.started";
  const auto stand_in = [](const std::string& path, const std::string& body) {
    const std::string text = "#!/bin/sh\n" + body;
    servicetest::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  };
  // Publishes its queue and says it has played the capture; or dies before.
  stand_in(fw + "/simfw", early ? "echo 'simfw: starting'\nkill -SEGV $$\n"
                                : "printf q >\"$1/dev/qvdaudio\"\n"
                                  "echo 'simfw: 256 frames sent, 0 late slots, 0 frames never sent, 256 frames received'\n");
  if (own_out) {
    ASSERT_EQ(mkdir((built.path + "/murend-job").c_str(), 0755), 0);
    servicetest::WriteBytes(built.path + "/murend-job/murend_out.wav", std::vector<uint8_t>{'o', 'l', 'd'});
  }
  if (keeps) {
    // Rows "keep_*": the tools pass; the service's second log is a FIFO, so
    // that the job's copy of it into the hidden directory waits for this
    // test, which ends the job then.
    stand_in(svc + "/murend_sim",
             "echo started >\"$1/tmp/var/log/voice.log\"\nmkfifo \"$1/tmp/var/log/voice.log.1\"\nexec sleep 600\n");
    stand_in(svc + "/murend_offline", "echo 'real-time factor: 0.1'\n");
    stand_in(svc + "/murend_score", "echo 'echo reduction: 1 dB'\necho 'talker level: -1 dB'\n");
    ASSERT_EQ(mkdir((built.path + "/murend-job").c_str(), 0755), 0);
    servicetest::WriteBytes(built.path + "/murend-job/murend_out.wav", std::vector<uint8_t>{'o', 'l', 'd'});
  } else {
    ASSERT_EQ(symlink(MUREND_BUILD_DIR "/voice/service/murend_score", (svc + "/murend_score").c_str()), 0);
    stand_in(svc + "/murend_sim", "echo started >\"$1/tmp/var/log/voice.log\"\nexec sleep 600\n");
    stand_in(svc + "/murend_offline", ": >'" + started + "'\nexec sleep 600\n");
  }
  // The hidden directories beside murend-job/.
  const auto hidden = [&built]() {
    std::vector<std::string> names;
    if (DIR* d = opendir(built.path.c_str())) {
      while (dirent* e = readdir(d))
        if (StartsWith(e->d_name, ".murend-job")) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  };
  // Opens the FIFO once the job's copy reads it (a writer's open fails
  // until a reader has it open).
  const auto copying = [](Job& j) {
    const int64_t bound = NowMs() + 60000;
    int fd = -1;
    while (fd < 0 && NowMs() < bound) {
      const std::string root = j.Root();
      if (!root.empty()) fd = open((root + "/tmp/var/log/voice.log.1").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) j.WaitFor("\n\n\n", 20);  // reads on meanwhile
    }
    return fd;
  };
  Job job;
  ASSERT_TRUE(job.Start(Job::kPipe, built.path,
                        name == "stdout_full"     ? StdoutFull
                        : name == "stdout_closed" ? StdoutClosed
                        : name == "stdout_unread" ? StdoutUnread
                                                  : nullptr));
  if (own_out || early) {
    EXPECT_EQ(job.Status(20000), c.want_status) << job.out();
    EXPECT_NE(job.LastLine().find(c.says), std::string::npos) << job.out();
    job.ExpectAllEnd(2000);
    if (own_out) {
      // A run cut short so is not kept: the last run's stands.
      EXPECT_EQ(servicetest::ReadFile(built.path + "/murend-job/murend_out.wav"), "old");
      EXPECT_NE(job.LastLine().find("; removed /tmp/murend-run-"), std::string::npos) << job.out();
    }
    return;
  }
  int fifo = -1;
  if (keeps) {
    fifo = copying(job);
    ASSERT_GE(fifo, 0) << job.out();
  } else {
    const int64_t start_bound = NowMs() + 60000;
    while (Gone(started) && NowMs() < start_bound) usleep(20000);
    ASSERT_FALSE(Gone(started)) << job.out();
  }
  ASSERT_EQ(kill(job.pid(), c.signal), 0);
  if (fifo >= 0) {
    // The copy then ends.
    EXPECT_EQ(write(fifo, "x", 1), 1);
    close(fifo);
  }
  // A signal in the keep is judged by what the job leaves and says, not by
  // how soon its clean-up ends on a loaded machine.
  EXPECT_EQ(job.Status(keeps ? 20000 : 2000), c.want_status) << job.out();
  if (*c.says != '\0') {
    EXPECT_NE(job.LastLine().find(c.says), std::string::npos) << job.out();
  }
  job.ExpectAllEnd(2000);
  // No later run here sweeps the root a killed job left.
  const std::string root = job.Root();
  if (root.rfind("/tmp/murend-run-", 0) == 0) std::system(("rm -rf '" + root + "'").c_str());
  if (!keeps) return;
  // The last run's murend-job/ stands, and this one claims it for nothing.
  EXPECT_EQ(servicetest::ReadFile(built.path + "/murend-job/murend_out.wav"), "old");
  EXPECT_EQ(job.LastLine().find("are in"), std::string::npos) << job.out();
  if (c.signal != SIGKILL) {
    for (const std::string& n : hidden()) ADD_FAILURE() << n << " is left";
    return;
  }
  // Killed outright, the job leaves its hidden directory; the next run
  // removes it, then keeps its own output whole.
  const std::vector<std::string> left = hidden();
  EXPECT_FALSE(left.empty());
  Job next;
  ASSERT_TRUE(next.Start(Job::kPipe, built.path));
  fifo = copying(next);
  ASSERT_GE(fifo, 0) << next.out();
  const std::vector<std::string> now = hidden();
  for (const std::string& n : left)
    EXPECT_EQ(std::find(now.begin(), now.end(), n), now.end()) << n << " is left";
  EXPECT_EQ(write(fifo, "x", 1), 1);
  close(fifo);
  EXPECT_EQ(next.Status(20000), 0) << next.out();
  EXPECT_EQ(servicetest::ReadFile(built.path + "/murend-job/voice.log.1"), "x");
  EXPECT_TRUE(hidden().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, MainJobScoring,
                         ::testing::Values(ScoringCase{"killed", SIGKILL, 128 + SIGKILL, ""},
                                           ScoringCase{"sigterm", SIGTERM, 143,
                                                       "murend main job: ended by SIGTERM; stopped murend_offline; removed "},
                                           ScoringCase{"keep_killed", SIGKILL, 128 + SIGKILL, ""},
                                           ScoringCase{"stdout_full", 0, 1,
                                                       "murend main job: cannot write its own output: No space left on device; "},
                                           ScoringCase{"stdout_closed", 0, 1,
                                                       "murend main job: cannot write its own output: Bad file descriptor; "},
                                           ScoringCase{"stdout_unread", 0, 1,
                                                       "murend main job: cannot write its own output: Broken pipe; "},
                                           ScoringCase{"simfw_dies_early", 0, 1,
                                                       "murend main job: simfw ended (killed by SIGSEGV) before it published "
                                                       "its queue: simfw: starting; stopped nothing"},
                                           ScoringCase{"keep_sigterm", SIGTERM, 143,
                                                       "murend main job: ended by SIGTERM; stopped nothing (none was running); "
                                                       "removed "}),
                         [](const ::testing::TestParamInfo<ScoringCase>& i) { return std::string(i.param.name); });

}  // namespace
#endif
