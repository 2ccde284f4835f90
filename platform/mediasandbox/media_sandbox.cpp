#include "media_sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

namespace {
const char* const kBusybox = "/usr/bin/busybox";
// Applets the suite's commands use.
const char* const kApplets[] = {"rm", "cp", "mv", "mkdir", "chmod", "touch", "du", "tar", "cat", "ls", "gzip",
                                "sleep", "sh"};
// Stubs: they log their arguments and do nothing else.
const char* const kStubs[] = {"mount", "umount", "reboot", "setenforce", "ifconfig", "route", "udhcpc", "zelq-send", "sync",
                              "dvo-scalar-setup"};
bool gPrivateNet = false;

void MakeDirs(const std::string& path) {
  std::string p;
  std::stringstream s(path);
  std::string part;
  while (std::getline(s, part, '/')) {
    if (part.empty()) continue;
    p += "/" + part;
    mkdir(p.c_str(), 0755);
  }
}

// ---- The TFTP receiver -------------------------------------------------------
// Write requests only, blocks of 512 bytes, options ignored (a client that
// asked for some falls back to the plain protocol on the plain ACK 0).
// busybox tftp sends its write request again when no answer came within
// 100 ms; a second receiver of the same request would truncate the file the
// first is writing. Here a request is served once per client port and name,
// and a file is received under a hidden name and renamed when whole: a
// delivered file is complete or absent, however late either side runs.
enum : uint16_t { kOpWrq = 2, kOpData = 3, kOpAck = 4, kOpError = 5 };
constexpr size_t kBlock = 512;
constexpr int kWaitMs = 1000;  // per packet; a silent client is given up after kTries
constexpr int kTries = 10;

void SendAck(int fd, uint16_t block) {
  const uint16_t pkt[2] = {htons(kOpAck), htons(block)};
  send(fd, pkt, sizeof pkt, 0);
}

void SendError(int fd, const sockaddr_in& to, uint16_t code, const char* text) {
  char pkt[128];
  const uint16_t head[2] = {htons(kOpError), htons(code)};
  std::memcpy(pkt, head, sizeof head);
  const size_t n = std::strlen(text);
  std::memcpy(pkt + 4, text, n + 1);
  sendto(fd, pkt, 4 + n + 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool PlainName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

void Receive(const std::string& dir, const std::string& name, const sockaddr_in& peer, const sockaddr_in& local) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return;
  sockaddr_in me = local;
  me.sin_port = 0;  // a transfer port of its own
  if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    close(fd);
    return;
  }
  const std::string part = dir + "/." + name + ".part";
  unlink(part.c_str());
  const int out = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    SendError(fd, peer, 2, "cannot create");
    close(fd);
    return;
  }
  uint16_t acked = 0;
  SendAck(fd, acked);
  bool whole = false, ok = true;
  for (int tries = 0; ok && !whole && tries < kTries;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) {
      SendAck(fd, acked);  // lost or late: ask again
      ++tries;
      continue;
    }
    unsigned char buf[4 + kBlock];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 4) continue;
    const uint16_t op = static_cast<uint16_t>(buf[0] << 8 | buf[1]);
    const uint16_t block = static_cast<uint16_t>(buf[2] << 8 | buf[3]);
    if (op == kOpError) break;
    if (op != kOpData) continue;
    if (block == static_cast<uint16_t>(acked + 1)) {
      const size_t len = static_cast<size_t>(n) - 4;
      ok = write(out, buf + 4, len) == static_cast<ssize_t>(len);
      acked = block;
      whole = ok && len < kBlock;
      tries = 0;
    }
    // A block sent again is acknowledged again; the last one only once the
    // file is in place, so that a client told "done" finds it there.
    if (ok && !whole) SendAck(fd, acked);
  }
  ok = close(out) == 0 && whole && rename(part.c_str(), (dir + "/" + name).c_str()) == 0;
  if (ok) {
    SendAck(fd, acked);
  } else {
    unlink(part.c_str());
    SendError(fd, peer, 3, "not stored");
  }
  close(fd);
}

[[noreturn]] void ServeTftp(int fd, const std::string& dir, const sockaddr_in& local) {
  std::deque<std::string> served;  // client address, port and name of the requests taken
  for (;;) {
    char buf[1024];
    sockaddr_in peer;
    socklen_t len = sizeof peer;
    const ssize_t n = recvfrom(fd, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n < 4) continue;
    buf[n] = '\0';
    const uint16_t op = static_cast<uint16_t>(static_cast<unsigned char>(buf[0]) << 8 | static_cast<unsigned char>(buf[1]));
    if (op != kOpWrq) {
      SendError(fd, peer, 4, "write requests only");
      continue;
    }
    const std::string name(buf + 2);
    const std::string key = std::to_string(peer.sin_addr.s_addr) + ":" + std::to_string(peer.sin_port) + "/" + name;
    bool again = false;
    for (const std::string& k : served) again = again || k == key;
    if (again) continue;  // the same request re-sent: its transfer ran or runs
    served.push_back(key);
    if (served.size() > 256) served.pop_front();
    if (!PlainName(name)) {
      SendError(fd, peer, 2, "access violation");
      continue;
    }
    Receive(dir, name, peer, local);
  }
}
}  // namespace

MediaSandbox::MediaSandbox(const std::string& root) : root_(root), tools_(root + "/sandbox_bin") {
  MakeDirs(tools_);
  for (const char* a : kApplets) symlink(kBusybox, (tools_ + "/" + a).c_str());
  for (const char* s : kStubs) {
    Tool(tools_, s, std::string("echo \"stub: ") + s + " $*\" >> \"$MEDIASANDBOX_ROOT/sandbox.log\"\n");
  }
  // The board's own busybox and TFTP clients, at their board paths.
  MakeDirs(root + "/vendor/qvd_rootfs/bin");
  MakeDirs(root + "/vendor/qvd_rootfs/usr/bin");
  MakeDirs(root + "/vendor/corvane");
  // Wrappers and not links: the DHCP client must not run, and a fallback
  // port is added to every put.
  const std::string bb = kBusybox;
  const std::string board = "if [ \"$1\" = udhcpc ]; then echo \"stub: $*\" >> \"$MEDIASANDBOX_ROOT/sandbox.log\"; exit 0; fi\n"
                            "if [ \"$1\" = tftp ]; then shift; exec " + bb + " tftp \"$@\" $MEDIASANDBOX_TFTP_PORT; fi\n"
                            "exec " + bb + " \"$@\"\n";
  Tool(root + "/vendor/qvd_rootfs/bin", "busybox", board);
  Tool(root + "/vendor/corvane", "busybox", board);
  Tool(tools_, "busybox", board);
  Tool(root + "/vendor/qvd_rootfs/usr/bin", "tftp", "exec " + bb + " tftp \"$@\" $MEDIASANDBOX_TFTP_PORT\n");
  const char* path = getenv("PATH");
  hadPath_ = path != nullptr;
  if (hadPath_) oldPath_ = path;
  setenv("PATH", tools_.c_str(), 1);
  setenv("MEDIASANDBOX_ROOT", root_.c_str(), 1);
  unsetenv("MEDIASANDBOX_TFTP_PORT");
  unsetenv("MEDIASANDBOX_OS");
}

MediaSandbox::~MediaSandbox() {
  for (const auto& l : latched_) close(l.second);
  if (server_ > 0) {
    kill(server_, SIGTERM);
    int status = 0;
    waitpid(server_, &status, 0);
  }
  if (hadPath_) setenv("PATH", oldPath_.c_str(), 1);
  else unsetenv("PATH");
  unsetenv("MEDIASANDBOX_ROOT");
  unsetenv("MEDIASANDBOX_TFTP_PORT");
  unsetenv("MEDIASANDBOX_OS");
}

bool MediaSandbox::InstallTervixPlayer(const std::string& player) {
  const std::string to = tools_ + "/gst-qvd-test-1.0";
  bool copied = false;
  {
    std::ifstream in(player, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // An empty copy would run as a player that plays nothing and exits 0.
    copied = in && out && (out << in.rdbuf()) && out.flush();
  }
  if (!copied || chmod(to.c_str(), 0755) != 0) return false;
  setenv("MEDIASANDBOX_OS", "tervix", 1);
  return true;
}

bool MediaSandbox::Latch(const std::string& tool, const std::string& match) {
  const std::string dir = root_ + "/latch", came = dir + "/" + tool + ".came", go = dir + "/" + tool + ".go";
  MakeDirs(dir);
  unlink(came.c_str());
  unlink(go.c_str());
  if (mkfifo(came.c_str(), 0600) != 0 || mkfifo(go.c_str(), 0600) != 0) return false;
  // Held open for reading from now on, so that the stand-in's "came" never
  // waits for the test.
  const int fd = open(came.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  latched_[tool] = fd;
  std::string quoted;
  for (char c : match) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  Tool(tools_, tool,
       "case \"$*\" in *'" + quoted + "'*)\n"
       "  if [ -p '" + go + "' ]; then echo came > '" + came + "'; read x < '" + go + "'; fi ;;\n"
       "esac\n"
       "exec " + std::string(kBusybox) + " " + tool + " \"$@\"\n");
  return true;
}

bool MediaSandbox::WaitLatched(const std::string& tool, int timeoutMs) {
  const auto it = latched_.find(tool);
  if (it == latched_.end()) return false;
  pollfd p = {it->second, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return false;
  char buf[64];
  return read(it->second, buf, sizeof buf) > 0;
}

void MediaSandbox::Release(const std::string& tool) {
  const std::string go = root_ + "/latch/" + tool + ".go";
  const int fd = open(go.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  unlink(go.c_str());  // later runs pass
  if (fd >= 0) {
    const char line[] = "go\n";
    if (write(fd, line, sizeof line - 1) < 0) {
    }
    close(fd);
  }
}

void MediaSandbox::Tool(const std::string& dir, const std::string& name, const std::string& script) {
  const std::string p = dir + "/" + name;
  unlink(p.c_str());  // an applet's link: never written through
  std::ofstream(p, std::ios::trunc) << "#!/bin/sh\n" << script;
  chmod(p.c_str(), 0755);
}

bool MediaSandbox::EnterPrivateNetwork() {
  if (gPrivateNet) return true;
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  close(fd);
  gPrivateNet = ok;
  return ok;
}

bool MediaSandbox::StartTftpServer(const std::string& dir) {
  MakeDirs(dir);
  chmod(dir.c_str(), 0777);
  if (!gPrivateNet) {
    // Shared network: a port of our own above the well-known range.
    port_ = 20000 + static_cast<int>(getpid() % 20000);
    setenv("MEDIASANDBOX_TFTP_PORT", std::to_string(port_).c_str(), 1);
  }
  // In the private namespace only loopback exists, so every address is it.
  sockaddr_in local;
  std::memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port_));
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  // Bound before the fork: the port takes requests from here on.
  server_ = fork();
  if (server_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
    ServeTftp(fd, dir, local);
  }
  close(fd);
  return server_ > 0;
}

std::string MediaSandbox::Log() const {
  std::ifstream in(root_ + "/sandbox.log");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
