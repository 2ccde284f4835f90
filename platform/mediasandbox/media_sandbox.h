// The media sandbox: a board's tools and TFTP server inside a temporary root,
// for cross-module runs through a real shell. The child shells see a PATH
// holding only the sandbox's tool folder; real Debian busybox serves the
// board's tools (tar, tftp, cp, rm, ...), stubs stand in for what must not
// really happen here (mount, reboot, setenforce, network set-up, the bus
// tool); a TFTP receiver of its own takes deliveries in a private network
// namespace.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

class MediaSandbox {
 public:
  // root: the board's "/" (exists). Sets PATH and MEDIASANDBOX_ROOT.
  explicit MediaSandbox(const std::string& root);
  ~MediaSandbox();  // stops the server, puts PATH back
  MediaSandbox(const MediaSandbox&) = delete;
  MediaSandbox& operator=(const MediaSandbox&) = delete;

  // Enters a private network namespace with loopback up; false when the
  // system refuses (then the server listens on a high loopback port).
  static bool EnterPrivateNetwork();
  // Starts the TFTP receiver (a child process) storing into dir; false when
  // its port cannot be had. A write request re-sent by the client is served
  // once, and a file appears in dir only when it was received whole.
  bool StartTftpServer(const std::string& dir);
  // Port the server listens on (69 in a private network namespace).
  int Port() const { return port_; }

  // A Tervix board: the player is the system's own, found on the tool path,
  // and it is told to expect none of the framework's variables.
  bool InstallTervixPlayer(const std::string& player);

  // A stand-in for the applet `tool` on the tool path that waits on a latch
  // the test holds: its next run whose arguments hold `match` (every run
  // when empty) says so and then blocks until Release (or until it is
  // killed), before the applet runs. False when the latch cannot be made.
  bool Latch(const std::string& tool, const std::string& match = std::string());
  // Waits until a latched run of `tool` has come (bounded by `timeoutMs`, a
  // bound for a hang, not a time); true when it came.
  bool WaitLatched(const std::string& tool, int timeoutMs = 20000);
  // Lets a latched run go on; later runs do not wait.
  void Release(const std::string& tool);

  const std::string& ToolDir() const { return tools_; }
  std::string Log() const;  // every line the stubs and the player logged

 private:
  void Tool(const std::string& dir, const std::string& name, const std::string& script);
  std::string root_, tools_, oldPath_;
  bool hadPath_ = false;
  pid_t server_ = -1;
  std::map<std::string, int> latched_;  // tool: the read end of its "came" FIFO
  int port_ = 69;
};
