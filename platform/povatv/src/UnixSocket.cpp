/*
 * Claims a Unix-domain path for a listener and reads who is at the other end of a socket. A path
 * already taken is tested by connecting to it, and the answer decides between leaving it alone and
 * unlinking it for a second bind.
 */
#include "UnixSocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace povatv_internal {

bool makeAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    // The path must be shorter than sun_path so that its terminating zero fits too.
    if (path.empty() || path.size() >= sizeof(addr->sun_path)) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

BindResult bindReplacingStale(int fd, const std::string& path, int type) {
    sockaddr_un addr;
    if (!makeAddress(path, &addr)) return BindResult::kFailed;
    sockaddr* const a = reinterpret_cast<sockaddr*>(&addr);
    if (bind(fd, a, sizeof(addr)) == 0) return BindResult::kBound;
    if (errno != EADDRINUSE) return BindResult::kFailed;
    // The probe has the caller's type, because connecting with another type fails even on a live
    // socket, which would then pass for stale.
    const int probe = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && connect(probe, a, sizeof(addr)) == 0;
    if (probe >= 0) close(probe);
    if (live) return BindResult::kLive;
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // socket.
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0 ||
        bind(fd, a, sizeof(addr)) != 0)
        return BindResult::kFailed;
    return BindResult::kBound;
}

void readPeerCred(int fd, int32_t* pid, int32_t* uid) {
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
        *pid = cred.pid;
        *uid = static_cast<int32_t>(cred.uid);
    }
}

}  // namespace povatv_internal
