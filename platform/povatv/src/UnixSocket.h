// Listening Unix-domain sockets at paths another process may hold already
// (the service registry, the control socket), and who is at the other end.
#pragma once
#include <sys/un.h>

#include <cstdint>
#include <string>

namespace povatv_internal {

// False when path does not fit an address.
bool makeAddress(const std::string& path, sockaddr_un* addr);

enum class BindResult { kBound, kLive, kFailed };

// Binds fd (a socket of type) to path. A socket there that answers belongs
// to a live process and is left to it (kLive); a stale one is replaced; any
// other kind of file is never touched (kFailed).
BindResult bindReplacingStale(int fd, const std::string& path, int type);

// The pid and uid of the process at the other end of fd (SO_PEERCRED);
// left as they are when they cannot be read.
void readPeerCred(int fd, int32_t* pid, int32_t* uid);

}  // namespace povatv_internal
