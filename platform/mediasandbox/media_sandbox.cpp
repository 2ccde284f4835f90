#include "media_sandbox.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {
const char* const kBusybox = "/usr/bin/busybox";
const char* const kTftpd = "/usr/sbin/in.tftpd";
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

bool UdpPortBound(int port) {
  char want[16];
  snprintf(want, sizeof want, ":%04X ", port);
  for (const char* f : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line)) {
      // local_address is the second column: "0100007F:0045" or "00000000:0045".
      const size_t colon = line.find(':', line.find(':') + 1);
      if (colon != std::string::npos && line.compare(colon, 6, want) == 0) return true;
    }
  }
  return false;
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

void MediaSandbox::Tool(const std::string& dir, const std::string& name, const std::string& script) {
  const std::string p = dir + "/" + name;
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
  const std::string addr = gPrivateNet ? ":69" : "127.0.0.1:" + std::to_string(port_);
  server_ = fork();
  if (server_ == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // A write request unanswered for 100 ms is sent again by busybox tftp,
    // and a second receiver of the same file truncates it mid-transfer:
    // under load the server must answer first.
    setpriority(PRIO_PROCESS, 0, -15);
    execl(kTftpd, kTftpd, "-L", "-c", "-s", "-u", "root", "-a", addr.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (server_ < 0) return false;
  for (int i = 0; i < 100; ++i) {
    if (UdpPortBound(port_)) return true;
    int status = 0;
    if (waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      return false;
    }
    usleep(20000);
  }
  return false;
}

std::string MediaSandbox::Log() const {
  std::ifstream in(root_ + "/sandbox.log");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
