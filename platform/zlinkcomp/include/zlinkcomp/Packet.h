// One message per SOCK_SEQPACKET packet, with at most one file descriptor
// passed alongside (SCM_RIGHTS). Shared by the link client and the companion.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "zlinkcomp/Wire.h"

namespace zlinkwire {

// Sends header + body (header.body_size is set here); fd_to_pass < 0 passes
// none. False when the peer is gone or the message does not fit.
inline bool SendPacket(int sock, MsgHeader hdr, const void* body, uint32_t body_size, int fd_to_pass = -1) {
  if (body_size > kMaxBody) return false;
  hdr.magic = kMagic;
  hdr.body_size = body_size;
  iovec iov[2];
  iov[0].iov_base = &hdr;
  iov[0].iov_len = sizeof(hdr);
  iov[1].iov_base = const_cast<void*>(body);
  iov[1].iov_len = body_size;
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = body_size ? 2 : 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (fd_to_pass >= 0) {
    std::memset(control, 0, sizeof(control));
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd_to_pass, sizeof(int));
  }
  for (;;) {
    ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(sizeof(hdr) + body_size)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

struct Packet {
  MsgHeader hdr{};
  std::vector<unsigned char> storage;
  const unsigned char* body = nullptr;
  uint32_t body_size = 0;
  int fd = -1;  // passed descriptor, owned by the receiver
};

enum class RecvResult { kOk, kClosed, kMalformed };

// Receives one packet. A malformed packet (short, truncated, bad magic or
// body size, descriptors on a message that carries none) is dropped with any
// descriptor in it closed; the caller reads the next one.
inline RecvResult RecvPacket(int sock, Packet* out) {
  out->storage.resize(kMaxMsg + 1);
  out->fd = -1;
  iovec iov{out->storage.data(), out->storage.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n;
  do {
    n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return RecvResult::kClosed;
  int fds = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (fds++ == 0)
        out->fd = fd;
      else
        close(fd);
    }
  }
  bool bad = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || static_cast<size_t>(n) < sizeof(MsgHeader) ||
             fds > 1;
  if (!bad) {
    std::memcpy(&out->hdr, out->storage.data(), sizeof(MsgHeader));
    bad = out->hdr.magic != kMagic || out->hdr.body_size > kMaxBody ||
          out->hdr.body_size != static_cast<size_t>(n) - sizeof(MsgHeader);
  }
  if (bad) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    return RecvResult::kMalformed;
  }
  out->body = out->storage.data() + sizeof(MsgHeader);
  out->body_size = out->hdr.body_size;
  return RecvResult::kOk;
}

enum class ControlOutcome { kOk, kPathTooLong, kNoService, kNoAnswer, kUntrustedPeer };

struct ControlReply {
  ControlOutcome outcome = ControlOutcome::kNoAnswer;
  int32_t status = 0;  // the reply's, when kOk
  std::string text;    // the reply's body, when kOk
};

// Sends one control request to the service at socket_path on a connection of
// its own and gives it timeout_ms in all, from the connection to the answer:
// malformed packets and replies to other requests are passed over, but a
// peer that keeps sending them does not earn more time. A service that runs
// as neither root nor our user is not asked (kUntrustedPeer).
inline ControlReply SendControl(const std::string& socket_path, const std::string& request, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  ControlReply out;
  sockaddr_un addr{};
  if (socket_path.size() >= sizeof(addr.sun_path)) {
    out.outcome = ControlOutcome::kPathTooLong;
    return out;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Bounds the socket's next wait of this kind by what is left of the
  // deadline; false once it has passed.
  auto bound = [&deadline](int sock, int option) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
    return setsockopt(sock, SOL_SOCKET, option, &tv, sizeof(tv)) == 0;
  };
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    out.outcome = ControlOutcome::kNoService;
    return out;
  }
  // The send time-out also bounds a connect to a service that takes no
  // connection.
  const bool in_time = bound(fd, SO_SNDTIMEO);
  if (!in_time || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // EAGAIN: the service is there but did not take the connection in time.
    if (in_time && errno != EAGAIN) out.outcome = ControlOutcome::kNoService;
    close(fd);
    return out;
  }
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || (cred.uid != 0 && cred.uid != geteuid())) {
    out.outcome = ControlOutcome::kUntrustedPeer;
    close(fd);
    return out;
  }
  MsgHeader h{};
  h.type = kControl;
  h.seq = 1;
  Packet pk;
  if (bound(fd, SO_SNDTIMEO) && SendPacket(fd, h, request.data(), static_cast<uint32_t>(request.size()))) {
    while (bound(fd, SO_RCVTIMEO)) {
      const RecvResult rr = RecvPacket(fd, &pk);
      if (rr == RecvResult::kClosed) break;
      if (pk.fd >= 0) close(pk.fd);
      if (rr == RecvResult::kOk && pk.hdr.type == kReply && pk.hdr.seq == h.seq) {
        out.outcome = ControlOutcome::kOk;
        out.status = pk.hdr.status;
        out.text.assign(reinterpret_cast<const char*>(pk.body), pk.body_size);
        break;
      }
    }
  }
  close(fd);
  return out;
}

}  // namespace zlinkwire
