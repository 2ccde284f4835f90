// The companion test service as a daemon of its own (through the emulator on
// a cross build), for link tests whose peer must be another process: started
// on a socket in a fresh temporary directory with the switches it starts
// with, steered and read through control requests, ended on destruction.
#pragma once

#include <fcntl.h>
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

#include "q5mhal/q5m_standin_zlink.h"
#include "zlinkcomp/Companion.h"
#include "zlinkcomp/Packet.h"

extern char** environ;

class CompanionProcess {
 public:
  // faults: the text form of the switches to start with ("" none). The
  // client of this process is pointed at it with the given answer bound.
  explicit CompanionProcess(const std::string& faults = "", int reply_timeout_ms = 5000) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zlinkcomp_proc.XXXXXX";
    if (!mkdtemp(&tmpl[0])) return;
    dir_ = tmpl;
    socket_ = dir_ + "/link.sock";
    if (!Spawn(faults)) return;
    q5m_standin_zlink_set_socket_path(socket_.c_str());
    q5m_standin_zlink_set_reply_timeout_ms(reply_timeout_ms);
    ok_ = true;
  }
  ~CompanionProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGTERM);
      kill(pid_, SIGCONT);  // a stopped one takes the end only when it runs
      int st;
      bool ended = false;
      for (int i = 0; i < 1000 && !ended; i++) {
        ended = waitpid(pid_, &st, WNOHANG) == pid_;
        if (!ended) usleep(10 * 1000);
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
      }
    }
    if (out_ >= 0) close(out_);
    q5m_standin_zlink_set_socket_path(nullptr);
    q5m_standin_zlink_set_reply_timeout_ms(0);
    q5m_standin_zlink_set_delete_wait_ms(0);
    if (!socket_.empty()) unlink(socket_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  CompanionProcess(const CompanionProcess&) = delete;
  CompanionProcess& operator=(const CompanionProcess&) = delete;

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  const std::string& socket_path() const { return socket_; }
  // True while it has neither ended nor been killed by a signal.
  bool Alive() {
    int st;
    if (pid_ > 0 && !reaped_ && waitpid(pid_, &st, WNOHANG) == pid_) reaped_ = true;
    return pid_ > 0 && !reaped_;
  }
  // Peak resident memory so far, in KiB (-1 when it cannot be read).
  long PeakKiB() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(f, line);)
      if (line.compare(0, 6, "VmHWM:") == 0) return atol(line.c_str() + 6);
    return -1;
  }

  // The reply text of a control request ("" when none came within 10 s).
  std::string Control(const std::string& text) const {
    return zlinkwire::SendControl(socket_, text, 10 * 1000).text;
  }
  bool SetFaults(const std::string& spec) const { return Control("faults " + spec) == "ok\n"; }
  // Open sessions, -1 when it does not answer.
  int Sessions() const {
    int connections, sessions, buffers;
    const std::string s = Control("status");
    if (sscanf(s.c_str(), "connections %d sessions %d buffers %d", &connections, &sessions, &buffers) != 3) return -1;
    return sessions;
  }
  // Its record of the buffers, open ones and the last released.
  std::vector<zlinkcomp::BufferStats> Buffers() const {
    std::vector<zlinkcomp::BufferStats> out;
    std::stringstream lines(Control("buffers"));
    for (std::string line; std::getline(lines, line);) {
      zlinkcomp::BufferStats b;
      char state[16] = {0}, sha[80] = {0};
      unsigned long long received = 0, delivered = 0;
      if (sscanf(line.c_str(), "handle %x session %x dir %u capacity %u %15s received %llu sends %u delivered %llu sha256 %79s",
                 &b.handle, &b.session_id, &b.dir, &b.capacity, state, &received, &b.sends, &delivered, sha) != 9)
        continue;
      b.open = strcmp(state, "open") == 0;
      b.received = received;
      b.delivered = delivered;
      b.sha256_hex = sha;
      out.push_back(b);
    }
    return out;
  }

 private:
  bool Spawn(const std::string& faults) {
    std::vector<std::string> argv;
#ifdef ZLINK_TEST_EMULATOR
    std::stringstream emu(ZLINK_TEST_EMULATOR);
    for (std::string w; std::getline(emu, w, '|');) argv.push_back(w);
#endif
    argv.push_back(ZLINKCOMP_DAEMON_BIN);
    argv.push_back(socket_);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
      if (strncmp(*e, "ZLINKCOMP_FAULTS=", 17) != 0) env.push_back(*e);
    if (!faults.empty()) env.push_back("ZLINKCOMP_FAULTS=" + faults);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(&e[0]);
    cenv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    const int rc = posix_spawnp(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    // Ready once it says it listens; bounded.
    std::string said;
    const time_t deadline = time(nullptr) + 30;
    char buf[256];
    while (said.find("listening on ") == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (time(nullptr) > deadline) return false;
      if (poll(&p, 1, 1000) <= 0) continue;
      ssize_t n = read(out_, buf, sizeof(buf));
      if (n <= 0) return false;
      said.append(buf, n);
    }
    return true;
  }

  std::string dir_, socket_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_ = -1;
  bool ok_ = false;
};
