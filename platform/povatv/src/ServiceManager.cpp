// The service manager: one listening socket per service in the registry
// directory, the connections this process makes to services (one per
// service, closed when nothing here uses it), and the service records of
// frames, reached when they are read.
#include "ServiceManager.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "FakeTv.h"
#include "Threads.h"
#include "Transport.h"
#include "UnixSocket.h"
#include "Wire.h"
#include "povatv/IServiceManager.h"

namespace povatv_internal {

using namespace pova_android;

namespace {

// Places held in all and per key of each kind (a uid, a pid, ...), each
// against its limit.
class Quota {
public:
    // No key of a kind: the place does not count in that kind.
    static constexpr int64_t kNoKey = INT64_MIN;

    Quota(int total, std::vector<int> perKind)
        : mTotalLimit(total), mLimits(std::move(perKind)), mHeld(mLimits.size()) {}
    // -1 when a place is taken for every key; else the kind whose limit is
    // reached (the number of kinds: the total), and nothing is taken.
    int take(const std::vector<int64_t>& keys) {
        std::lock_guard<std::mutex> lk(mLock);
        if (mTotal >= mTotalLimit) return static_cast<int>(mLimits.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == kNoKey) continue;
            auto it = mHeld[i].find(keys[i]);
            if (it != mHeld[i].end() && it->second >= mLimits[i]) return static_cast<int>(i);
        }
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kNoKey) ++mHeld[i][keys[i]];
        ++mTotal;
        return -1;
    }
    void give(const std::vector<int64_t>& keys) {
        std::lock_guard<std::mutex> lk(mLock);
        for (size_t i = 0; i < keys.size(); ++i) {
            auto it = keys[i] == kNoKey ? mHeld[i].end() : mHeld[i].find(keys[i]);
            if (it != mHeld[i].end() && --it->second == 0) mHeld[i].erase(it);
        }
        --mTotal;
    }

private:
    std::mutex mLock;
    const int mTotalLimit;
    const std::vector<int> mLimits;
    std::vector<std::map<int64_t, int>> mHeld;
    int mTotal = 0;
};

// Connections a service process takes, per peer uid and in total; each one
// costs a reader thread and a descriptor. Beyond them a connection is
// closed at once. With an allow-list set, the uids outside it share a
// smaller pool of their own, so they never take the connections the listed
// ones need.
constexpr int kMaxConnections = 256;
constexpr int kMaxConnectionsPerUid = 64;
constexpr int kMaxOutsiderConnections = 128;

// Kinds: the peer's uid, then the outsiders' share (one key).
Quota& connectionQuota() {
    static Quota* q = new Quota(kMaxConnections, {kMaxConnectionsPerUid, kMaxOutsiderConnections});
    return *q;
}

// Kinds: the sender's pid, then its uid.
Quota& passedOnQuota() {
    static Quota* q = new Quota(kMaxPassedOn, {kMaxPassedOnPerProcess, kMaxPassedOnPerUid});
    return *q;
}

// The callers a process's services keep connections for: the uids of the
// bridge's allow-list (the system property its callers are checked
// against) and the process's own. The property unset or empty: no list, no
// caller stands out.
const char kAllowListProperty[] = "persist.ginga.binder.allowed_uids";

struct AllowList {
    bool set = false;
    std::vector<int32_t> uids;
    bool outsider(int32_t uid) const { return set && std::find(uids.begin(), uids.end(), uid) == uids.end(); }
};

// Decimal uids apart by commas, spaces or tabs; false when a word is none.
bool parseUids(const std::string& text, std::vector<int32_t>* out) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',' || text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        int64_t v = 0;
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= INT32_MAX) v = v * 10 + (text[i++] - '0');
        if (i == start || v > INT32_MAX || (i < text.size() && text[i] != ',' && text[i] != ' ' && text[i] != '\t'))
            return false;
        out->push_back(static_cast<int32_t>(v));
    }
    return true;
}

// A list that names no uid, or cannot be read, leaves the process's own.
AllowList readAllowList() {
    AllowList a;
    std::string text;
    if (!povatv_fake_internal::propertyValue(kAllowListProperty, &text) || text.empty()) return a;
    a.set = true;
    std::vector<int32_t> listed;
    if (parseUids(text, &listed)) a.uids = listed;
    a.uids.push_back(static_cast<int32_t>(geteuid()));
    return a;
}

std::string registryDir() {
    const char* d = std::getenv("POVATV_BINDER_DIR");
    return (d && *d) ? d : "/tmp/povatv_binder";
}

// A connection to a service whose process does not take it (its queue
// full) is given up after this long.
constexpr int kConnectTimeoutMs = 1000;

bool connectBounded(int fd, const sockaddr_un& addr) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    for (int waited = 0;; waited += 10) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || waited >= kConnectTimeoutMs) return false;
        usleep(10000);
    }
    return fcntl(fd, F_SETFL, flags) == 0;
}

// The services this process added, by name.
std::mutex gLocalLock;
std::map<std::string, sp<IBinder>>& localServices() {
    static auto* m = new std::map<std::string, sp<IBinder>>;
    return *m;
}

void makeDirs(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
    }
}

// A descriptor held back for when the process has none left: given up for
// a moment to take a pending connection and close it, so its client learns
// at once instead of waiting unanswered, then taken again. Taken again
// before any connection is accepted, so a descriptor that frees goes to
// the spare first.
class SpareDescriptor {
public:
    void keep() {
        std::lock_guard<std::mutex> lk(mLock);
        if (mFd < 0) mFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // False when there was no spare (taken by another thread meanwhile).
    bool refuseOne(int listener) {
        std::lock_guard<std::mutex> lk(mLock);
        if (mFd < 0) mFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (mFd < 0) return false;
        close(mFd);
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            int32_t pid = -1, uid = -1;
            readPeerCred(c, &pid, &uid);
            std::fprintf(stderr, "povatv: no descriptor left (uid %d, pid %d), connection refused\n", uid, pid);
            close(c);
        }
        mFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        return true;
    }

private:
    std::mutex mLock;
    int mFd = -1;
};

SpareDescriptor& spare() {
    static SpareDescriptor* s = new SpareDescriptor;
    return *s;
}

// Out of descriptors with no spare either: the next try waits this long.
constexpr int kNoDescriptorBackoffMs = 100;

// Takes the connections of one service's listening socket (non-blocking)
// for ever, each within the connection quota.
void acceptLoop(int fd, const sp<IBinder>& service, const AllowList& allowed) {
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
        spare().keep();
        const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                if (!spare().refuseOne(fd)) poll(nullptr, 0, kNoDescriptorBackoffMs);
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        int32_t pid = -1, uid = -1;
        readPeerCred(c, &pid, &uid);
        const bool outsider = allowed.outsider(uid);
        const std::vector<int64_t> keys = {uid, outsider ? 0 : Quota::kNoKey};
        if (const int full = connectionQuota().take(keys); full >= 0) {
            std::fprintf(stderr, "povatv: %s (uid %d, pid %d), connection refused\n",
                         full == 1 ? "too many connections from outside the allow-list" : "too many connections", uid,
                         pid);
            close(c);
            continue;
        }
        std::shared_ptr<Connection> conn = Connection::create(c, service);
        conn->setOutsider(outsider);
        conn->onEnd([keys] { connectionQuota().give(keys); });
        conn->start();
    }
}

class ServiceManager : public IServiceManager {
public:
    sp<IBinder> getService(const String16& name) const override {
        for (int i = 0; i < 50; ++i) {
            sp<IBinder> b = checkService(name);
            if (b) return b;
            usleep(100000);
        }
        return nullptr;
    }

    sp<IBinder> checkService(const String16& name16) const override {
        const std::string name = name16.toUtf8();
        sp<IBinder> b;
        if (validServiceName(name)) reach(name, nullptr, &b);
        return b;
    }

    // The binder of service name over the connection this process holds to
    // it, or a new one. For a record (its sender charged for a new
    // connection), only when the process serving the name is the record's
    // owner: checked before a connection is made.
    status_t reach(const std::string& name, const Parcel::ServiceRecord* record, sp<IBinder>* out) const {
        const std::string path = registryDir() + "/" + name;
        if (sp<IBinder> b = held(path)) {
            if (record && b->remoteBinder()->peerPid() != record->ownerPid) return DEAD_OBJECT;
            *out = b;
            return OK;
        }
        std::vector<int64_t> keys;
        if (record) {
            keys = {record->senderPid, record->senderUid};
            if (const int full = passedOnQuota().take(keys); full >= 0) {
                static const int limits[] = {kMaxPassedOnPerProcess, kMaxPassedOnPerUid, kMaxPassedOn};
                static const char* const whose[] = {"of its process", "of its uid", "in all"};
                std::fprintf(stderr,
                             "povatv: %d services passed on %s reached already, service %s from pid %d (uid %d) "
                             "refused\n",
                             limits[full], whose[full], name.c_str(), record->senderPid, record->senderUid);
                return NO_MEMORY;
            }
        }
        auto giveBack = [keys] {
            if (!keys.empty()) passedOnQuota().give(keys);
        };
        sockaddr_un addr;
        const int fd = makeAddress(path, &addr) ? socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0) : -2;
        if (fd < 0) {
            giveBack();
            if (fd == -2) return DEAD_OBJECT;
            std::fprintf(stderr, "povatv: no descriptor for service %s (%s)\n", name.c_str(), strerror(errno));
            return NO_MEMORY;
        }
        int32_t pid = -1, uid = -1;
        if (connectBounded(fd, addr)) readPeerCred(fd, &pid, &uid);
        if (pid < 0 || (record && pid != record->ownerPid)) {
            // Gone, or another process serves the name now: nothing kept.
            close(fd);
            giveBack();
            return DEAD_OBJECT;
        }
        std::shared_ptr<Connection> conn = Connection::create(fd, nullptr, name);
        conn->closeWhenUnused();
        conn->onEnd(giveBack);
        if (!conn->start()) return NO_MEMORY;
        sp<IBinder> b = conn->remoteFor(0);
        {
            // Two look-ups at once may each make one; the later is kept
            // here, the other closes when its users are done.
            std::lock_guard<std::mutex> lk(mLock);
            for (auto it = mClients.begin(); it != mClients.end();) it = it->second.expired() ? mClients.erase(it) : ++it;
            mClients[path] = conn;
        }
        if (!b) return DEAD_OBJECT;
        *out = b;
        return OK;
    }

    status_t addService(const String16& name16, const sp<IBinder>& service, bool) override {
        const std::string name = name16.toUtf8();
        if (!service || !validServiceName(name)) return BAD_VALUE;
        const std::string dir = registryDir();
        makeDirs(dir);
        const std::string path = dir + "/" + name;
        sockaddr_un addr;
        if (!makeAddress(path, &addr)) return BAD_VALUE;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return UNKNOWN_ERROR;
        const BindResult bound = bindReplacingStale(fd, path, SOCK_SEQPACKET);
        if (bound != BindResult::kBound) {
            close(fd);
            return bound == BindResult::kLive ? ALREADY_EXISTS : UNKNOWN_ERROR;
        }
        if (listen(fd, 64) != 0) {
            close(fd);
            return UNKNOWN_ERROR;
        }
        spare().keep();
        // Read once, as the service reads its own list when it starts.
        const AllowList allowed = readAllowList();
        sp<IBinder> keep = service;
        if (!startDetached([fd, keep, allowed] { acceptLoop(fd, keep, allowed); })) {
            std::fprintf(stderr, "povatv: no thread to take the connections of service %s\n", name.c_str());
            unlink(path.c_str());
            close(fd);
            return NO_MEMORY;
        }
        std::lock_guard<std::mutex> lk(gLocalLock);
        localServices()[name] = service;
        return OK;
    }

private:
    // The proxy of the service at path over the connection held to it;
    // null when none is in use.
    sp<IBinder> held(const std::string& path) const {
        std::lock_guard<std::mutex> lk(mLock);
        auto it = mClients.find(path);
        if (it == mClients.end()) return nullptr;
        if (std::shared_ptr<Connection> c = it->second.lock()) {
            if (sp<IBinder> b = c->remoteFor(0)) return b;
        }
        mClients.erase(it);
        return nullptr;
    }

    mutable std::mutex mLock;
    mutable std::map<std::string, std::weak_ptr<Connection>> mClients;
};

// Never destroyed: reader threads may use it while the process exits.
ServiceManager& manager() {
    static sp<ServiceManager>* m = new sp<ServiceManager>(new ServiceManager);
    return *m->get();
}

}  // namespace

sp<IBinder> localService(const std::string& name) {
    std::lock_guard<std::mutex> lk(gLocalLock);
    auto it = localServices().find(name);
    return it == localServices().end() ? nullptr : it->second;
}

status_t reachServiceRecord(const Parcel::ServiceRecord& record, sp<IBinder>* out) {
    status_t st = DEAD_OBJECT;
    if (sp<IBinder> mine = localService(record.name)) {
        // Passed back to its owner.
        if (record.ownerPid == static_cast<int32_t>(getpid())) {
            *out = mine;
            st = OK;
        }
    } else {
        st = manager().reach(record.name, &record, out);
    }
    if (st == DEAD_OBJECT)
        std::fprintf(stderr, "povatv: service %s of pid %d passed on is gone\n", record.name.c_str(), record.ownerPid);
    return st;
}

}  // namespace povatv_internal

namespace pova_android {

sp<IServiceManager> defaultServiceManager() {
    static sp<IServiceManager>* sm = new sp<IServiceManager>(&povatv_internal::manager());
    return *sm;
}

}  // namespace pova_android
