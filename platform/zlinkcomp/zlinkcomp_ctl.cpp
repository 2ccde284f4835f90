// zlinkcomp_ctl: asks a running companion test service.
//   zlinkcomp_ctl [-s socket-path] status | trace | buffers | faults [spec]
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zlinkcomp/Packet.h"

int main(int argc, char** argv) {
  using namespace zlinkwire;
  const char* env = std::getenv(kSocketEnv);
  std::string path = env && *env ? env : kDefaultSocket;
  int i = 1;
  if (argc > 2 && std::strcmp(argv[1], "-s") == 0) {
    path = argv[2];
    i = 3;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: zlinkcomp_ctl [-s socket-path] status | trace | buffers | faults [spec]\n");
    return 2;
  }
  std::string request = argv[i];
  for (int k = i + 1; k < argc; ++k) request += std::string(" ") + argv[k];
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return 2;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    std::fprintf(stderr, "zlinkcomp_ctl: no service at %s\n", path.c_str());
    return 1;
  }
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  MsgHeader h{};
  h.type = kControl;
  h.seq = 1;
  Packet pk;
  if (!SendPacket(fd, h, request.data(), static_cast<uint32_t>(request.size())) ||
      RecvPacket(fd, &pk) != RecvResult::kOk || pk.hdr.type != kReply) {
    std::fprintf(stderr, "zlinkcomp_ctl: no answer\n");
    return 1;
  }
  std::fwrite(pk.body, 1, pk.body_size, stdout);
  close(fd);
  return pk.hdr.status == 0 ? 0 : 1;
}
