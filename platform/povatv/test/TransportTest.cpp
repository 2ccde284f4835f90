// The transport across two processes: this test program is the client of
// an echo service run as a child process (tools/povatv_echo).
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tools/EchoProtocol.h"
#include "../tools/Latch.h"
#include "../tools/ProcCounts.h"
#include "Transport.h"
#include "Wire.h"
#include "povatv/IServiceManager.h"

extern char** environ;

using namespace pova_android;
using namespace povatv_echo;

namespace {

// One registry directory for this test program, set before any thread.
class Registry : public ::testing::Environment {
public:
    static std::string dir;
    void SetUp() override {
        char t[] = "/tmp/povatv_test_XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        setenv("POVATV_BINDER_DIR", t, 1);
    }
    void TearDown() override {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
            }
            closedir(d);
        }
        rmdir(dir.c_str());
    }
};
std::string Registry::dir;
::testing::Environment* const kRegistry = ::testing::AddGlobalTestEnvironment(new Registry);

// A child process running the echo tool, killed when the test ends.
struct Child {
    pid_t pid = -1;
    int out = -1;
    // threads: the service's pool maximum (0: its default); env: more
    // NAME=VALUE words for its environment; more: further words after them.
    Child(const char* mode, const std::string& name, int threads = 0, const std::vector<std::string>& env = {},
          const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv;
#ifdef POVATV_EMULATOR
        // The cross build's programs run under the emulator.
        std::string emu = POVATV_EMULATOR;
        for (size_t a = 0, b; a <= emu.size(); a = b + 1) {
            b = emu.find(';', a);
            if (b == std::string::npos) b = emu.size();
            if (b > a) argv.push_back(emu.substr(a, b - a));
        }
#endif
        argv.push_back(POVATV_ECHO);
        argv.push_back(mode);
        argv.push_back(name);
        if (threads > 0) argv.push_back(std::to_string(threads));
        argv.insert(argv.end(), more.begin(), more.end());
        std::vector<char*> args;
        for (auto& s : argv) args.push_back(&s[0]);
        args.push_back(nullptr);
        std::vector<std::string> envs(env);
        for (char** e = environ; *e; ++e) envs.push_back(*e);
        std::vector<char*> envp;
        for (auto& s : envs) envp.push_back(&s[0]);
        envp.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out = fds[0];
    }
    // Waits (bounded) for one line on the child's standard output.
    std::string line(int timeoutMs) {
        std::string s;
        char c;
        struct pollfd p = {out, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) > 0 && read(out, &c, 1) == 1 && c != '\n') s += c;
        return s;
    }
    void kill9() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Child() {
        kill9();
        if (out >= 0) close(out);
    }
};

// Polls (bounded) until pred holds.
template <typename F>
bool eventually(F pred, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (pred()) return true;
        usleep(10000);
    }
    return pred();
}

std::string uniqueName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("echo.") + info->name();
}

Parcel& request(Parcel& p) {
    p.writeInterfaceToken(String16(kToken));
    return p;
}

// The test's own callback: answers value * 10, or, with a depth, calls the
// service back first (an ECHO, then at depth 2 a nested broadcast).
class Callback : public BBinder {
public:
    sp<IBinder> service;
    std::atomic<int> calls{0};
    // Set: every call waits until release() (at most 20 s).
    std::atomic<bool> hold{false};
    void release() { mLatch.open(); }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != CB_VALUE) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16(kCallbackToken))) return PERMISSION_DENIED;
        const int32_t value = data.readInt32();
        const int32_t depth = data.readInt32();
        ++calls;
        if (hold) mLatch.wait(std::chrono::seconds(20));
        int32_t answer = value * 10;
        if (depth == 1) {
            Parcel req, rep;
            request(req).writeInt32(value + 1);
            req.writeInt64(0);
            req.writeString16(String16(""));
            if (service->transact(ECHO, req, &rep) != OK || rep.readExceptionCode() != 0) return UNKNOWN_ERROR;
            answer = rep.readInt32() * 10;
        } else if (depth == 2) {
            Parcel req, rep;
            request(req).writeInt32(value);
            req.writeInt32(0);
            req.writeInt32(0);
            if (service->transact(BROADCAST, req, &rep) != OK || rep.readExceptionCode() != 0) return UNKNOWN_ERROR;
            rep.readInt32();
            answer = rep.readInt32() + 1;
        }
        reply->writeNoException();
        reply->writeInt32(answer);
        return OK;
    }

private:
    Latch mLatch;
};

class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        name = uniqueName();
        service_.reset(new Child("service", name));
        ASSERT_GT(service_->pid, 0);
        echo = defaultServiceManager()->getService(String16(name.c_str()));
        ASSERT_NE(echo, nullptr);
    }
    void TearDown() override { service_.reset(); }

    struct Broadcast {
        status_t status;
        int32_t answered, sum;
    };
    Broadcast broadcast(int32_t value, int32_t limitMs, int32_t depth) {
        Parcel req, rep;
        request(req).writeInt32(value);
        req.writeInt32(limitMs);
        req.writeInt32(depth);
        Broadcast b{echo->transact(BROADCAST, req, &rep), -1, -1};
        if (b.status == OK && rep.readExceptionCode() == 0) {
            b.answered = rep.readInt32();
            b.sum = rep.readInt32();
        }
        return b;
    }
    int32_t simple(uint32_t code, sp<IBinder> binder = nullptr) {
        Parcel req, rep;
        request(req);
        if (binder) req.writeStrongBinder(binder);
        if (echo->transact(code, req, &rep) != OK || rep.readExceptionCode() != 0) return -1000;
        return rep.readInt32();
    }

    std::string name;
    std::unique_ptr<Child> service_;
    sp<IBinder> echo;
};

TEST_F(Transport, ValuesRoundTrip) {
    struct V {
        int32_t a;
        int64_t b;
        const char* s;
    };
    const V values[] = {{0, 0, ""}, {-1, INT64_MIN, "pbinder_new_ginga"}, {INT32_MAX, INT64_MAX, "S\xC3\xA3o Paulo"}};
    for (const V& v : values) {
        Parcel req, rep;
        request(req).writeInt32(v.a);
        req.writeInt64(v.b);
        req.writeString16(String16(v.s));
        ASSERT_EQ(echo->transact(ECHO, req, &rep), OK);
        EXPECT_EQ(rep.readExceptionCode(), 0);
        EXPECT_EQ(rep.readInt32(), v.a);
        EXPECT_EQ(rep.readInt64(), v.b);
        EXPECT_EQ(rep.readString16().toUtf8(), v.s);
        EXPECT_EQ(rep.errorCheck(), OK);
    }
}

TEST_F(Transport, BlobsBothWays) {
    for (int32_t len : {1, 3, 4096, 50000}) {
        SCOPED_TRACE(len);
        Parcel req, rep;
        request(req).writeInt32(len);
        ASSERT_EQ(echo->transact(BLOB_OUT, req, &rep), OK);
        ASSERT_EQ(rep.readExceptionCode(), 0);
        ASSERT_EQ(rep.readInt32(), len);
        Parcel::ReadableBlob blob;
        ASSERT_EQ(rep.readBlob(static_cast<size_t>(len), &blob), OK);
        const uint8_t* p = static_cast<const uint8_t*>(blob.data());
        int bad = 0;
        for (int32_t i = 0; i < len; ++i) bad += p[i] != static_cast<uint8_t>(i * 7 + 1);
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(rep.readInt32(), 0x5A5A5A5A);
        EXPECT_EQ(rep.readInt32(), 0x1234);

        Parcel in, inRep;
        request(in).writeInt32(len);
        Parcel::WritableBlob w;
        ASSERT_EQ(in.writeBlob(static_cast<size_t>(len), &w), OK);
        int32_t sum = 0;
        for (int32_t i = 0; i < len; ++i) {
            static_cast<uint8_t*>(w.data())[i] = static_cast<uint8_t>(i);
            sum += static_cast<uint8_t>(i);
        }
        ASSERT_EQ(echo->transact(BLOB_IN, in, &inRep), OK);
        EXPECT_EQ(inRep.readExceptionCode(), 0);
        EXPECT_EQ(inRep.readInt32(), sum);
    }
}

TEST_F(Transport, CallerIdentityUnknownCodeAndWrongToken) {
    Parcel req, rep;
    request(req);
    ASSERT_EQ(echo->transact(CALLER, req, &rep), OK);
    rep.readExceptionCode();
    EXPECT_EQ(rep.readInt32(), static_cast<int32_t>(getpid()));
    EXPECT_EQ(rep.readInt32(), static_cast<int32_t>(getuid()));

    Parcel unknown, unknownRep;
    request(unknown);
    EXPECT_EQ(echo->transact(99, unknown, &unknownRep), UNKNOWN_TRANSACTION);
    EXPECT_NE(unknownRep.readExceptionCode(), 0);

    Parcel wrong, wrongRep;
    wrong.writeInterfaceToken(String16("someone.else"));
    EXPECT_EQ(echo->transact(ECHO, wrong, &wrongRep), PERMISSION_DENIED);
    EXPECT_EQ(wrongRep.dataSize(), 0u);
    EXPECT_NE(wrongRep.readExceptionCode(), 0);
    EXPECT_EQ(echo->pingBinder(), OK);
}

TEST_F(Transport, ClientCallbackIsCalledBackAndNestedCallsComplete) {
    sp<Callback> cb = new Callback;
    cb->service = echo;
    ASSERT_EQ(simple(REGISTER, cb), 1);
    EXPECT_EQ(simple(REGISTER, cb), 0);  // the same binder comes back as the same object
    EXPECT_EQ(simple(COUNT), 1);
    // A watchdog on the outer call: a deadlock would end as TIMED_OUT.
    ScopedCallTimeout watchdog(10000);
    Broadcast b = broadcast(4, 0, 0);
    EXPECT_EQ(b.status, OK);
    EXPECT_EQ(b.answered, 1);
    EXPECT_EQ(b.sum, 40);
    b = broadcast(4, 0, 1);  // the callback calls the service from inside
    EXPECT_EQ(b.status, OK);
    EXPECT_EQ(b.sum, 50);
    b = broadcast(4, 0, 2);  // ... and starts a broadcast inside the broadcast
    EXPECT_EQ(b.status, OK);
    EXPECT_EQ(b.sum, 41);
    EXPECT_EQ(cb->calls, 4);
    EXPECT_EQ(simple(UNREGISTER, cb), 1);
    EXPECT_EQ(broadcast(4, 0, 0).answered, 0);
}

TEST_F(Transport, ConcurrentBroadcasts) {
    sp<Callback> a = new Callback, b = new Callback;
    ASSERT_EQ(simple(REGISTER, a), 1);
    ASSERT_EQ(simple(REGISTER, b), 1);
    constexpr int kThreads = 6, kEach = 15;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ScopedCallTimeout watchdog(20000);
            for (int i = 0; i < kEach; ++i) {
                const Broadcast r = broadcast(t, 0, 0);
                if (r.status == OK && r.answered == 2 && r.sum == 2 * t * 10) ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good, kThreads * kEach);
    EXPECT_EQ(a->calls, kThreads * kEach);
    EXPECT_EQ(b->calls, kThreads * kEach);
}

// The calls that are not answered are held on latches the test opens only
// afterwards, so only the time limit can end them.
TEST_F(Transport, TimeLimitEndsACallThatIsNotAnswered) {
    {
        ScopedCallTimeout limit(200);
        Parcel req, rep;
        request(req);
        EXPECT_EQ(echo->transact(HOLD, req, &rep), TIMED_OUT);
        EXPECT_NE(rep.readExceptionCode(), 0);
    }
    // The service's own limit on a callback that answers too late.
    sp<Callback> slow = new Callback;
    slow->hold = true;
    ASSERT_EQ(simple(REGISTER, slow), 1);
    const Broadcast b = broadcast(1, 200, 0);
    EXPECT_EQ(b.status, OK);
    EXPECT_EQ(b.answered, 0);
    // The late answers are dropped; the connection goes on.
    slow->release();
    EXPECT_EQ(simple(RELEASE), 1);
    EXPECT_EQ(simple(COUNT), 1);
}

// A nested call that timed out stays unanswered while its broadcast is
// answered: its callback, still served here, no longer counts as nested
// for any call of this end, and this end closes a peer that claims more
// nested requests than its calls justify. So the service's next call to
// the callback goes unmarked, the connection stands, and once the late
// answer comes a broadcast reaches the callback again.
TEST_F(Transport, ACallBackAfterALateNestedCallGoesUnmarked) {
    sp<Callback> slow = new Callback;
    slow->hold = true;
    ASSERT_EQ(simple(REGISTER, slow), 1);
    const Broadcast first = broadcast(1, 200, 0);
    EXPECT_EQ(first.status, OK);
    EXPECT_EQ(first.answered, 0);
    const Broadcast again = broadcast(2, 200, 0);
    EXPECT_EQ(again.status, OK);
    EXPECT_EQ(again.answered, 0);
    EXPECT_TRUE(eventually([&] { return slow->calls.load() == 2; }));
    slow->hold = false;
    slow->release();
    ScopedCallTimeout watchdog(10000);
    const Broadcast after = broadcast(3, 5000, 0);
    EXPECT_EQ(after.status, OK);
    EXPECT_EQ(after.answered, 1);
    EXPECT_EQ(after.sum, 30);
}

TEST_F(Transport, ClientDeathShrinksTheCallbackList) {
    Child client("client", name);
    EXPECT_EQ(client.line(10000), "registered");
    EXPECT_TRUE(eventually([&] { return simple(COUNT) == 1; }));
    client.kill9();
    EXPECT_TRUE(eventually([&] { return simple(COUNT) == 0; }));
}

class Recipient : public IBinder::DeathRecipient {
public:
    std::mutex lock;
    std::condition_variable cv;
    bool died = false;
    void binderDied(const wp<IBinder>&) override {
        std::lock_guard<std::mutex> lk(lock);
        died = true;
        cv.notify_all();
    }
};

TEST_F(Transport, ServiceDeathFailsPendingCallsAndNotifies) {
    sp<Recipient> r = new Recipient;
    ASSERT_EQ(echo->linkToDeath(r), OK);
    status_t pending = OK;
    std::thread caller([&] {
        Parcel req, rep;
        request(req).writeInt32(20000);
        pending = echo->transact(SLEEP, req, &rep);
    });
    usleep(200000);
    service_->kill9();
    caller.join();
    EXPECT_EQ(pending, DEAD_OBJECT);
    {
        std::unique_lock<std::mutex> lk(r->lock);
        EXPECT_TRUE(r->cv.wait_for(lk, std::chrono::seconds(5), [&] { return r->died; }));
    }
    EXPECT_FALSE(echo->isBinderAlive());
    EXPECT_EQ(simple(COUNT), -1000);
    EXPECT_EQ(echo->linkToDeath(r), DEAD_OBJECT);
}

// Raw frames from a hostile peer: each closes its own connection only.
TEST_F(Transport, BadFramesCloseOnlyTheirConnection) {
    using namespace povatv_internal;
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = 1;
    h.target = 77;  // no such object
    const std::vector<uint8_t> unknownTarget = encodeFrame(h, nullptr, 0, {});
    h.target = 0;
    std::vector<uint8_t> lying = encodeFrame(h, nullptr, 0, {});
    lying[28] = 8;  // claims data it does not carry
    FrameHeader r{};
    r.kind = kRelease;
    r.target = 77;  // gives back what it was never given
    r.code = 1;
    // A request marked nested while the service waits in no call to it
    // (naming none, or one it never made), and one marked both nested and
    // one-way (a nested call is two-way).
    Parcel count;
    request(count);
    FrameHeader nested{};
    nested.kind = kTransaction;
    nested.txn = 1;
    nested.code = COUNT;
    nested.flags = kFlagNested;
    const std::vector<uint8_t> nestedUnasked = encodeFrame(nested, count.data(), count.dataSize(), {});
    nested.inside = 5;
    const std::vector<uint8_t> nestedInsideNone = encodeFrame(nested, count.data(), count.dataSize(), {});
    nested.flags = kFlagNested | IBinder::FLAG_ONEWAY;
    const std::vector<uint8_t> nestedOneWay = encodeFrame(nested, count.data(), count.dataSize(), {});
    const std::vector<std::vector<uint8_t>> frames = {
        std::vector<uint8_t>(50, 0xAB),
        std::vector<uint8_t>(kMaxFrame + 100, 0),
        unknownTarget,
        lying,
        std::vector<uint8_t>(1, 0),
        encodeFrame(r, nullptr, 0, {}),
        nestedUnasked,
        nestedInsideNone,
        nestedOneWay,
    };
    const std::string path = Registry::dir + "/" + name;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        int sz = 512 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sz, sizeof(sz));
        ASSERT_EQ(send(fd, frames[i].data(), frames[i].size(), MSG_NOSIGNAL), static_cast<ssize_t>(frames[i].size()));
        struct pollfd p = {fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        char buf[64];
        EXPECT_EQ(recv(fd, buf, sizeof(buf), 0), 0);  // closed by the service
        close(fd);
    }
    EXPECT_EQ(simple(COUNT), 0);  // the well-behaved connection still works
}

// Every request of the flood is held on the service's latch, so they stay
// in flight until the test lets them go: the 129th closes the connection,
// and the threads kept for new callers still answer another connection.
TEST_F(Transport, RequestFloodClosesThatConnection) {
    using namespace povatv_internal;
    Parcel req;
    request(req);
    FrameHeader h{};
    h.kind = kTransaction;
    h.code = HOLD;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (Registry::dir + "/" + name).c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    int sent = 0;
    for (uint32_t txn = 1; txn <= 200; ++txn) {
        h.txn = txn;
        const std::vector<uint8_t> f = encodeFrame(h, req.data(), req.dataSize(), {});
        if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size())) break;
        ++sent;
    }
    EXPECT_GT(sent, 128);
    // Read until the end: nothing is answered while the latch holds.
    int answers = 0;
    bool closed = false;
    char buf[256];
    struct pollfd p = {fd, POLLIN, 0};
    while (!closed && poll(&p, 1, 10000) == 1) {
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        closed = n <= 0;
        answers += n > 0;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(answers, 0);
    close(fd);
    {
        // Well inside the held requests' own 30 s.
        ScopedCallTimeout limit(10000);
        EXPECT_EQ(simple(COUNT), 0);
    }
    EXPECT_EQ(simple(RELEASE), 1);
}

// Every object sent takes an entry in the connection's tables on both ends
// until the other end lets it go. 1024 at once fit; one more is an error
// the caller sees (nothing sent), while one already there still goes. Once
// the service lets go of them all, this end releases them too (the objects
// die), and as many fit again.
TEST_F(Transport, ObjectTablesReleaseWhatBothEndsLetGo) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<wp<IBinder>> watch;
        {
            std::vector<sp<IBinder>> mine;
            for (int batch = 0; batch < 16; ++batch) {
                Parcel req, rep;
                request(req).writeInt32(64);
                for (int i = 0; i < 64; ++i) {
                    mine.push_back(new Callback);
                    req.writeStrongBinder(mine.back());
                }
                ASSERT_EQ(echo->transact(KEEP, req, &rep), OK);
                ASSERT_EQ(rep.readExceptionCode(), 0);
                EXPECT_EQ(rep.readInt32(), OK);
                ASSERT_EQ(rep.readInt32(), 64 * (batch + 1));
            }
            Parcel more, moreRep;
            request(more).writeInt32(1);
            more.writeStrongBinder(sp<IBinder>(new Callback));
            EXPECT_EQ(echo->transact(KEEP, more, &moreRep), NO_MEMORY);
            EXPECT_NE(moreRep.readExceptionCode(), 0);
            Parcel again, againRep;
            request(again).writeInt32(1);
            again.writeStrongBinder(mine[5]);
            ASSERT_EQ(echo->transact(KEEP, again, &againRep), OK);
            againRep.readExceptionCode();
            EXPECT_EQ(againRep.readInt32(), OK);
            EXPECT_EQ(againRep.readInt32(), 1025);
            watch.assign(mine.begin(), mine.end());
        }
        // Only the table holds them now, for the service.
        EXPECT_TRUE(watch[0].promote() != nullptr);
        // The service lets go before it answers; this end takes its word in
        // order, so by the answer every object here is gone.
        EXPECT_EQ(simple(DROP), 1025);
        int alive = 0;
        for (const wp<IBinder>& w : watch) alive += w.promote() != nullptr;
        EXPECT_EQ(alive, 0);
    }
}

// A frame carries at most 64 objects: a parcel with more fails its call,
// nothing sent, rather than arriving with one of them missing.
TEST_F(Transport, MoreObjectsThanAFrameCarriesFailTheCall) {
    std::vector<sp<IBinder>> mine;
    Parcel req, rep;
    request(req).writeInt32(64);
    for (int i = 0; i < 65; ++i) {
        mine.push_back(new Callback);
        req.writeStrongBinder(mine.back());
    }
    EXPECT_EQ(echo->transact(KEEP, req, &rep), FAILED_TRANSACTION);
    EXPECT_EQ(simple(DROP), 0);
}

// A raw connection to the service.
int connectRaw(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (Registry::dir + "/" + name).c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The same on the wire, seen by a peer of raw frames: the service takes
// 1024 of its objects; the next one reads as an error, not as a null, and
// is handed back at once; when the service lets go, each one is handed back
// with the count of times it came.
TEST_F(Transport, ObjectsAreHandedBackOnTheWire) {
    using namespace povatv_internal;
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    std::vector<std::pair<uint32_t, uint32_t>> released;  // handle, count
    // Frames up to the reply of txn: its words (after none), the hand-backs seen.
    auto replyTo = [&](uint32_t txn, std::vector<int32_t>* words) {
        std::vector<uint8_t> buf(kMaxFrame);
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, 10000) == 1) {
            const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            DecodedFrame f;
            if (n <= 0 || decodeFrame(buf.data(), static_cast<size_t>(n), &f) != FrameError::kNone) return false;
            if (f.header.kind == kRelease) {
                released.emplace_back(f.header.target, f.header.code);
                continue;
            }
            if (f.header.kind != kReply || f.header.txn != txn || f.header.status != OK) return false;
            words->assign(f.header.dataSize / 4, 0);
            std::memcpy(words->data(), f.data, f.header.dataSize);
            return true;
        }
        return false;
    };
    auto send = [&](uint32_t txn, uint32_t code, uint32_t firstHandle, int count) {
        Parcel req;
        request(req);
        std::vector<FlatObject> objs;
        if (code == KEEP) {
            req.writeInt32(count);
            for (int i = 0; i < count; ++i) {
                objs.push_back({kFlatSenderObject, firstHandle + i, static_cast<uint32_t>(req.dataSize())});
                for (int w = 0; w < 3; ++w) req.writeInt32(0);
            }
        }
        FrameHeader h{};
        h.kind = kTransaction;
        h.txn = txn;
        h.code = code;
        const std::vector<uint8_t> f = encodeFrame(h, req.data(), req.dataSize(), objs);
        return ::send(fd, f.data(), f.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(f.size());
    };
    std::vector<int32_t> words;
    for (uint32_t batch = 0; batch < 16; ++batch) {
        ASSERT_TRUE(send(batch + 1, KEEP, 1 + 64 * batch, 64));
        ASSERT_TRUE(replyTo(batch + 1, &words));
        ASSERT_EQ(words, (std::vector<int32_t>{0, OK, static_cast<int32_t>(64 * (batch + 1))}));
    }
    EXPECT_TRUE(released.empty());
    ASSERT_TRUE(send(17, KEEP, 1025, 1));
    ASSERT_TRUE(replyTo(17, &words));
    EXPECT_EQ(words, (std::vector<int32_t>{0, NO_MEMORY, 1024}));
    EXPECT_EQ(released, (std::vector<std::pair<uint32_t, uint32_t>>{{1025, 1}}));
    released.clear();
    ASSERT_TRUE(send(18, DROP, 0, 0));
    ASSERT_TRUE(replyTo(18, &words));
    EXPECT_EQ(words, (std::vector<int32_t>{0, 1024}));
    std::sort(released.begin(), released.end());
    ASSERT_EQ(released.size(), 1024u);
    for (uint32_t h = 1; h <= 1024; ++h) EXPECT_EQ(released[h - 1], std::make_pair(h, 1u)) << h;
    close(fd);
}


// Service records from a raw peer, naming sockets this process listens on
// and never accepts: the service reaches them when it reads them, one
// connection (one descriptor) each, at most 16 for one sending process
// (the next reads as NO_MEMORY), none for a record whose owner is not the
// process serving the name, and each closed when the service lets its
// binder go.
TEST_F(Transport, ServiceRecordsAreReachedWithinTheSendersBound) {
    using namespace povatv_internal;
    std::vector<int> listeners;
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back(name + ".rec" + std::to_string(i));
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, (Registry::dir + "/" + names.back()).c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ASSERT_EQ(listen(fd, 4), 0);
        listeners.push_back(fd);
    }
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    // The reply's words to a request of code with one record per name.
    uint32_t txn = 0;
    auto call = [&](uint32_t code, const std::vector<std::string>& named, int32_t owner) {
        Parcel req;
        request(req);
        std::vector<FlatObject> objs;
        if (code == KEEP) {
            req.writeInt32(static_cast<int32_t>(named.size()));
            for (const std::string& n : named) {
                objs.push_back({kFlatServiceObject, static_cast<uint32_t>(owner), static_cast<uint32_t>(req.dataSize()), n});
                for (int w = 0; w < 3; ++w) req.writeInt32(0);
            }
        }
        FrameHeader h{};
        h.kind = kTransaction;
        h.txn = ++txn;
        h.code = code;
        const std::vector<uint8_t> f = encodeFrame(h, req.data(), req.dataSize(), objs);
        std::vector<int32_t> words;
        if (::send(fd, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size())) return words;
        std::vector<uint8_t> buf(kMaxFrame);
        struct pollfd p = {fd, POLLIN, 0};
        DecodedFrame r;
        while (poll(&p, 1, 10000) == 1) {
            const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0 || decodeFrame(buf.data(), static_cast<size_t>(n), &r) != FrameError::kNone) break;
            if (r.header.kind != kReply || r.header.txn != txn) continue;
            words.assign(r.header.dataSize / 4, 0);
            std::memcpy(words.data(), r.data, r.header.dataSize);
            break;
        }
        return words;
    };
    const pid_t pid = service_->pid;
    ASSERT_EQ(call(DROP, {}, 0), (std::vector<int32_t>{0, 0}));
    const int base = povatv_echo::descriptorsOf(pid);
    const int32_t me = static_cast<int32_t>(getpid());
    // A pid that serves none of the names.
    EXPECT_EQ(call(KEEP, {names.begin(), names.begin() + 4}, me + 100000),
              (std::vector<int32_t>{0, DEAD_OBJECT, 0}));
    EXPECT_EQ(povatv_echo::descriptorsOf(pid), base);
    EXPECT_EQ(call(KEEP, names, me), (std::vector<int32_t>{0, NO_MEMORY, 16}));
    EXPECT_EQ(povatv_echo::descriptorsOf(pid), base + 16);
    // A name reached already costs nothing more.
    EXPECT_EQ(call(KEEP, {names[0]}, me), (std::vector<int32_t>{0, OK, 17}));
    EXPECT_EQ(call(DROP, {}, 0), (std::vector<int32_t>{0, 17}));
    EXPECT_TRUE(eventually([&] { return povatv_echo::descriptorsOf(pid) == base; })) << base << " -> " << povatv_echo::descriptorsOf(pid);
    // The bound is given back with the connections.
    EXPECT_EQ(call(KEEP, {names.begin() + 4, names.end()}, me), (std::vector<int32_t>{0, OK, 16}));
    EXPECT_EQ(call(DROP, {}, 0), (std::vector<int32_t>{0, 16}));
    close(fd);
    for (int l : listeners) close(l);
}

// A proxy this process holds of a third process's object, passed on: a
// service's own binder goes to the receiver as a reference to that same
// object (its calls reach the owner directly, from the receiver), and an
// object the receiver cannot reach fails the call that carries it, nothing
// sent, never a null in its place.
TEST_F(Transport, AThirdProcesssObjectReachesItsOwnerOrFailsTheCall) {
    Child other("service", name + ".other");
    ASSERT_GT(other.pid, 0);
    const sp<IBinder> otherService = defaultServiceManager()->getService(String16((name + ".other").c_str()));
    ASSERT_NE(otherService, nullptr);
    auto keep = [&](const sp<IBinder>& b, status_t* status) {
        Parcel req, rep;
        request(req).writeInt32(1);
        req.writeStrongBinder(b);
        *status = echo->transact(KEEP, req, &rep);
        if (*status != OK || rep.readExceptionCode() != 0) return -1;
        EXPECT_EQ(rep.readInt32(), OK);
        return rep.readInt32();
    };
    status_t st;
    EXPECT_EQ(keep(otherService, &st), 1);
    EXPECT_EQ(st, OK);
    Parcel ask, askRep;
    request(ask).writeInt32(0);
    ASSERT_EQ(echo->transact(ASK, ask, &askRep), OK);
    ASSERT_EQ(askRep.readExceptionCode(), 0);
    EXPECT_EQ(askRep.readInt32(), OK);
    EXPECT_EQ(askRep.readInt32(), service_->pid);
    EXPECT_EQ(askRep.readInt32(), static_cast<int32_t>(getuid()));

    // An object of this process, which the service holds a proxy of: the
    // other service could not reach it, so passing it on fails.
    EXPECT_EQ(keep(new Callback, &st), 2);
    Parcel pass, passRep;
    request(pass).writeInt32(1);
    pass.writeString16(String16((name + ".other").c_str()));
    ASSERT_EQ(echo->transact(PASS, pass, &passRep), OK);
    ASSERT_EQ(passRep.readExceptionCode(), 0);
    EXPECT_EQ(passRep.readInt32(), INVALID_OPERATION);
    EXPECT_EQ(passRep.readInt32(), -1);
    Parcel drop, dropRep;
    request(drop);
    ASSERT_EQ(otherService->transact(DROP, drop, &dropRep), OK);
    dropRep.readExceptionCode();
    EXPECT_EQ(dropRep.readInt32(), 0);
}

// A service of eight threads keeps one for new callers: with seven of its
// threads waiting in nested calls (broadcasts to a callback held on the
// test's latch), a further broadcast is served and its nested call goes,
// not refused: each thread waiting in one makes room for another.
TEST_F(Transport, NestedCallsLeaveAThreadForNewCallers) {
    service_.reset(new Child("service", name + ".small", 8));
    echo = defaultServiceManager()->getService(String16((name + ".small").c_str()));
    ASSERT_NE(echo, nullptr);
    sp<Callback> held = new Callback;
    held->hold = true;
    ASSERT_EQ(simple(REGISTER, held), 1);
    // Released and joined on every way out of the test.
    struct Waiting {
        sp<Callback> held;
        std::vector<std::thread> threads;
        ~Waiting() {
            held->release();
            for (std::thread& t : threads) t.join();
        }
    } waiting{held, {}};
    for (int i = 0; i < 7; ++i) waiting.threads.emplace_back([&] { broadcast(1, 0, 0); });
    EXPECT_TRUE(eventually([&] { return held->calls.load() == 7; }, 10000));

    // Another connection asks for a broadcast too.
    using namespace povatv_internal;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (Registry::dir + "/" + name + ".small").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    Parcel req;
    request(req).writeInt32(1);
    req.writeInt32(0);
    req.writeInt32(0);
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = 1;
    h.code = BROADCAST;
    const std::vector<uint8_t> f = encodeFrame(h, req.data(), req.dataSize(), {});
    ASSERT_EQ(send(fd, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
    EXPECT_TRUE(eventually([&] { return held->calls.load() == 8; }, 10000)) << held->calls.load();
    held->release();
    std::vector<uint8_t> buf(kMaxFrame);
    struct pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    DecodedFrame reply;
    ASSERT_GT(n, 0);
    ASSERT_EQ(decodeFrame(buf.data(), static_cast<size_t>(n), &reply), FrameError::kNone);
    EXPECT_EQ(reply.header.kind, kReply);
    ASSERT_EQ(reply.header.dataSize, 12u);  // no exception, answered, sum
    int32_t words[3];
    std::memcpy(words, reply.data, sizeof words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 1);  // the callback was reached
    close(fd);
    EXPECT_EQ(held->calls.load(), 8);
}

// The service's COUNT, -1000 when the call fails.
int32_t simpleCount(const sp<IBinder>& echo) {
    Parcel req, rep;
    request(req);
    if (echo->transact(COUNT, req, &rep) != OK || rep.readExceptionCode() != 0) return -1000;
    return rep.readInt32();
}

// One request line to a control socket; its whole answer ("" when nothing
// answers there).
std::string control(const std::string& path, const std::string& line) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    std::string out;
    const std::string req = line + "\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
        char c;
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, 10000) == 1 && recv(fd, &c, 1, 0) == 1) {
            out += c;
            const size_t start = out.rfind('\n', out.size() - 2);
            const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
            if (c == '\n' && (last.rfind("OK", 0) == 0 || last.rfind("ERR", 0) == 0)) break;
        }
    }
    close(fd);
    return out;
}

// The control socket stays with the process that serves it: a second one
// started on the same path leaves it alone, and only a stale socket (its
// process gone) is taken over.
TEST(ControlSocket, ALiveOneIsLeftToItsOwnerAndOnlyAStaleOneReplaced) {
    const std::string path = Registry::dir + "/control";
    const std::vector<std::string> env = {"POVATV_CONTROL_SOCKET=" + path};
    auto up = [](const char* name) { return defaultServiceManager()->getService(String16(name)) != nullptr; };
    Child first("service", "ctl.first", 0, env);
    ASSERT_TRUE(up("ctl.first"));
    EXPECT_EQ(control(path, "set scan 7"), "OK\n");
    {
        // Its start-up, control socket included, is over once it serves.
        Child second("service", "ctl.second", 0, env);
        ASSERT_TRUE(up("ctl.second"));
        EXPECT_EQ(control(path, "get scan"), "| 7\nOK\n");
    }
    EXPECT_EQ(control(path, "get scan"), "| 7\nOK\n");
    first.kill9();
    Child third("service", "ctl.third", 0, env);
    ASSERT_TRUE(up("ctl.third"));
    EXPECT_EQ(control(path, "get scan"), "| 0\nOK\n");
}

// What the service says it has held at most of one connection: requests,
// their bytes, bytes queued for the peer (-1 each when it does not say).
struct Held {
    long long requests = -1, requestBytes = -1, queuedBytes = -1;
};
Held held(const std::string& path) {
    Held h;
    std::istringstream in(control(path, "held"));
    std::string bar, key;
    long long v;
    while (in >> bar >> key >> v) {
        if (key == "requests") h.requests = v;
        if (key == "request_bytes") h.requestBytes = v;
        if (key == "queued_bytes") h.queuedBytes = v;
    }
    return h;
}

// A peer that asks for replies and reads none of them.
int unreadReplies(const std::string& name, int requests, int32_t len) {
    using namespace povatv_internal;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (Registry::dir + "/" + name).c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return fd;
    Parcel req;
    request(req).writeInt32(len);
    FrameHeader h{};
    h.kind = kTransaction;
    h.code = BLOB_OUT;
    for (int i = 1; i <= requests; ++i) {
        h.txn = static_cast<uint32_t>(i);
        const std::vector<uint8_t> f = encodeFrame(h, req.data(), req.dataSize(), {});
        if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size())) break;
    }
    return fd;
}

struct ManyThreadsRow {
    int threads;
    int32_t len;  // reply blob
    int calls;    // each thread's, after its held one
    bool beside;  // honest clients of the same uid and a peer holding unread replies beside it
};
void PrintTo(const ManyThreadsRow& r, std::ostream* os) {
    *os << r.threads << " threads, " << r.len << "-byte replies" << (r.beside ? ", beside others" : "");
}

// One process whose threads each make one call at a time, as many as it
// likes, with replies up to the largest. Each thread's first call is held
// on the service's latch, so the most the service holds of one connection
// is reached before anything is answered: the process's further calls wait
// in it, nothing is closed, and once the latch opens every call is
// answered. What the service held of any connection stays within its
// stated bound; beside it, other clients of the same uid are served in full
// while those calls are still held.
class ManyThreads : public ::testing::TestWithParam<ManyThreadsRow> {};

TEST_P(ManyThreads, EveryCallIsAnsweredAndTheServiceHoldsItsBound) {
    using namespace povatv_internal;
    const ManyThreadsRow& row = GetParam();
    const std::string name = "echo.many." + std::to_string(row.threads) + "." + std::to_string(row.len) +
                             (row.beside ? ".beside" : "");
    const std::string ctl = Registry::dir + "/" + name + ".ctl";
    Child service("service", name, 0, {"POVATV_CONTROL_SOCKET=" + ctl});
    const sp<IBinder> echo = defaultServiceManager()->getService(String16(name.c_str()));
    ASSERT_NE(echo, nullptr);
    const int unread = row.beside ? unreadReplies(name, 100, kMaxBlobOut) : -1;
    Child many("calls", name, 0, {},
               {std::to_string(row.threads), std::to_string(row.calls), std::to_string(row.len), "1"});
    ASSERT_TRUE(eventually([&] { return held(ctl).requests == kMaxOrdinaryInFlight; }, 30000)) << held(ctl).requests;
    if (row.beside) {
        std::vector<std::unique_ptr<Child>> others;
        for (int i = 0; i < 3; ++i)
            others.emplace_back(new Child("calls", name, 0, {}, {"8", "10", std::to_string(row.len), "0"}));
        for (auto& o : others) EXPECT_EQ(o->line(60000), "ok 80 failed 0");
    }
    Parcel req, rep;
    request(req);
    ASSERT_EQ(echo->transact(RELEASE, req, &rep), OK);
    EXPECT_EQ(many.line(240000), "ok " + std::to_string(row.threads * (row.calls + 1)) + " failed 0");
    const Held h = held(ctl);
    EXPECT_EQ(h.requests, kMaxOrdinaryInFlight);
    EXPECT_GT(h.requestBytes, 0);
    EXPECT_LE(h.requestBytes, static_cast<long long>(kMaxInFlightBytes));
    // Its queue's bound, and the replies of the requests it had running
    // (the connection's 56 of 64 workers).
    EXPECT_LE(h.queuedBytes, static_cast<long long>(kMaxQueuedOut + 56 * kMaxFrame));
    if (row.beside) {
        EXPECT_GE(h.queuedBytes, static_cast<long long>(kMaxQueuedOut));
    }
    if (unread >= 0) close(unread);
}

// A burst of one-way calls from one process: the first 112 are sent at
// once (held here on the service's latch), a further one waits in the
// caller, bounded by its time limit (nothing sent), and once the latch
// opens (from another connection) the burst goes on to its end with
// nothing closed.
TEST(OneWay, ABurstBeyondTheBoundWaitsInTheCaller) {
    using namespace povatv_internal;
    const std::string name = "echo.oneway";
    const std::string ctl = Registry::dir + "/" + name + ".ctl";
    Child service("service", name, 0, {"POVATV_CONTROL_SOCKET=" + ctl});
    const sp<IBinder> echo = defaultServiceManager()->getService(String16(name.c_str()));
    ASSERT_NE(echo, nullptr);
    for (int i = 0; i < kMaxOrdinaryInFlight; ++i) {
        Parcel req;
        request(req);
        ASSERT_EQ(echo->transact(HOLD, req, nullptr, IBinder::FLAG_ONEWAY), OK) << i;
    }
    ASSERT_TRUE(eventually([&] { return held(ctl).requests == kMaxOrdinaryInFlight; })) << held(ctl).requests;
    {
        ScopedCallTimeout limit(200);
        Parcel req;
        request(req);
        EXPECT_EQ(echo->transact(SLEEP, req, nullptr, IBinder::FLAG_ONEWAY), TIMED_OUT);
    }
    // The latch opened by another connection of this process's uid.
    const int other = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (Registry::dir + "/" + name).c_str());
    ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    Parcel open;
    request(open);
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = 1;
    h.code = RELEASE;
    const std::vector<uint8_t> f = encodeFrame(h, open.data(), open.dataSize(), {});
    ASSERT_EQ(send(other, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
    for (int i = 0; i < 3 * kMaxInFlight; ++i) {
        Parcel req;
        request(req).writeInt32(0);
        ASSERT_EQ(echo->transact(SLEEP, req, nullptr, IBinder::FLAG_ONEWAY), OK) << i;
    }
    Parcel req, rep;
    request(req);
    ASSERT_EQ(echo->transact(COUNT, req, &rep), OK);
    EXPECT_EQ(held(ctl).requests, kMaxOrdinaryInFlight);
    close(other);
}

// Frames that answer what was never asked break the protocol: a done
// frame for a one-way request the peer was never sent, a reply for a
// request it was never sent. Each closes its peer's connection; an honest
// client beside it is served.
TEST_F(Transport, AnAnswerNeverAskedForClosesItsPeer) {
    using namespace povatv_internal;
    for (uint16_t kind : {static_cast<uint16_t>(kDone), static_cast<uint16_t>(kReply)}) {
        const int fd = connectRaw(name);
        ASSERT_GE(fd, 0);
        FrameHeader h{};
        h.kind = kind;
        h.txn = 77;
        const std::vector<uint8_t> f = encodeFrame(h, nullptr, 0, {});
        ASSERT_EQ(send(fd, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
        // Nothing was asked of it: the next thing it sees is the close.
        std::vector<uint8_t> buf(kMaxFrame);
        struct pollfd p = {fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << kind;
        EXPECT_EQ(recv(fd, buf.data(), buf.size(), 0), 0) << kind;
        close(fd);
        EXPECT_EQ(simple(COUNT), 0);
    }
}

struct NestedRow {
    int threads;
    int calls;  // each thread's broadcasts, after its held call
    int depth;  // of each broadcast: its callback calls back a broadcast of one less, at 0 an echo
    int processes = 1;  // more than one: each broadcast reaches every process's callback, none held first
};
void PrintTo(const NestedRow& r, std::ostream* os) {
    *os << r.processes << " x " << r.threads << " threads, depth " << r.depth;
}

// One process (or two at once) with many threads whose registered callback
// calls back into the service from inside each broadcast, at depth 1 and 2
// with a broadcast that calls the callback again: the callback's call never
// waits behind the process's ordinary calls, and runs on the service thread
// waiting for the broadcast it is made inside, so every broadcast reaches
// the callback and every call is answered, none refused. In one process,
// each thread's first call is held on the service's latch until the
// service holds all the ordinary calls it takes of the connection (or all
// the threads'); the broadcasts then meet the bound.
class NestedAtTheBound : public ::testing::TestWithParam<NestedRow> {};

TEST_P(NestedAtTheBound, EveryBroadcastReachesTheCallbackAndEveryCallIsAnswered) {
    using namespace povatv_internal;
    const NestedRow& row = GetParam();
    const std::string name = "echo.nested." + std::to_string(row.threads) + "." + std::to_string(row.depth);
    const std::string ctl = Registry::dir + "/" + name + ".ctl";
    Child service("service", name, 0, {"POVATV_CONTROL_SOCKET=" + ctl});
    const sp<IBinder> echo = defaultServiceManager()->getService(String16(name.c_str()));
    ASSERT_NE(echo, nullptr);
    if (row.processes > 1) {
        // Each process's callbacks call back into the service while the
        // others' do: every nested request runs on the service thread whose
        // call it serves, whichever thread waits on the connection.
        std::vector<std::unique_ptr<Child>> all;
        for (int i = 0; i < row.processes; ++i)
            all.emplace_back(new Child("nested", name, 0, {},
                                       {std::to_string(row.threads), std::to_string(row.calls), "600000",
                                        std::to_string(row.depth), "0"}));
        for (auto& c : all)
            EXPECT_EQ(c->line(120000), "ok " + std::to_string(row.threads * row.calls) + " failed 0");
        return;
    }
    Child many("nested", name, 0, {},
               {std::to_string(row.threads), std::to_string(row.calls), "600000", std::to_string(row.depth)});
    const int heldAtOnce = std::min(row.threads, kMaxOrdinaryInFlight);
    ASSERT_TRUE(eventually([&] { return held(ctl).requests == heldAtOnce; }, 30000)) << held(ctl).requests;
    Parcel req, rep;
    request(req);
    ASSERT_EQ(echo->transact(RELEASE, req, &rep), OK);
    EXPECT_EQ(many.line(600000), "ok " + std::to_string(row.threads * (row.calls + 1)) + " failed 0");
    const Held h = held(ctl);
    EXPECT_LE(h.requests, kMaxInFlight + kMaxNestedInFlight);
    EXPECT_LE(h.requestBytes, static_cast<long long>(kMaxInFlightBytes + kMaxNestedInFlightBytes));
}

INSTANTIATE_TEST_SUITE_P(Table, NestedAtTheBound,
                         ::testing::Values(NestedRow{200, 2, 0}, NestedRow{1000, 1, 0}, NestedRow{29, 5, 1},
                                           NestedRow{40, 5, 1}, NestedRow{56, 4, 1}, NestedRow{200, 2, 1},
                                           NestedRow{29, 3, 2}, NestedRow{40, 3, 2}, NestedRow{56, 2, 2},
                                           NestedRow{200, 1, 2}, NestedRow{8, 40, 1, 2}, NestedRow{8, 20, 2, 2},
                                           NestedRow{29, 5, 0, 2}, NestedRow{29, 3, 2, 2}),
                         [](const ::testing::TestParamInfo<NestedRow>& i) {
                             return (i.param.processes > 1 ? std::to_string(i.param.processes) + "x" : std::string()) +
                                    std::to_string(i.param.threads) + "ThreadsDepth" + std::to_string(i.param.depth);
                         });

// What the echo service says ran: HOLDs begun and ended, BLOB_OUTs begun.
struct Counts {
    int32_t holds = -1, holdsEnded = -1, blobOuts = -1;
};
Counts counts(const sp<IBinder>& echo) {
    Counts c;
    Parcel req, rep;
    request(req);
    if (echo->transact(COUNTS, req, &rep) == OK && rep.readExceptionCode() == 0) {
        c.holds = rep.readInt32();
        c.holdsEnded = rep.readInt32();
        c.blobOuts = rep.readInt32();
    }
    return c;
}

// A raw peer's frames: one request sent, one frame read (bounded).
bool sendRequest(int fd, uint32_t txn, uint32_t code, const Parcel& data, uint32_t flags = 0,
                 const std::vector<povatv_internal::FlatObject>& objs = {}, uint32_t inside = 0) {
    using namespace povatv_internal;
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = txn;
    h.code = code;
    h.flags = flags;
    h.inside = inside;
    const std::vector<uint8_t> f = encodeFrame(h, data.data(), data.dataSize(), objs);
    return send(fd, f.data(), f.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(f.size());
}
bool readFrame(int fd, std::vector<uint8_t>* buf, povatv_internal::DecodedFrame* f, int timeoutMs = 10000) {
    using namespace povatv_internal;
    buf->resize(kMaxFrame);
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    const ssize_t n = recv(fd, buf->data(), buf->size(), 0);
    return n > 0 && decodeFrame(buf->data(), static_cast<size_t>(n), f) == FrameError::kNone;
}
// The service closed the raw peer's connection (whatever it left unread).
bool closedByService(int fd) {
    struct pollfd p = {fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

// A nested request is the peer's claim that it calls from inside one of
// the service's calls to it: believed only while such a call is
// unanswered, and counted like any request from its arrival until its
// reply is sent. A raw peer registers a callback and asks for a broadcast,
// so that a service thread waits in a call to it that it never answers,
// then sends requests marked nested for 60 KiB replies and reads nothing:
// the service runs them only while its queue for the peer has room, each
// keeps its place until its reply goes, and the peer that goes on sending
// beyond the bound is closed; what the service held stays within its
// stated figures. (The peer paces itself by what the service shows: each
// request served, or held.)
TEST(HostilePeer, NestedRequestsKeepTheirPlacesUntilTheirRepliesGo) {
    using namespace povatv_internal;
    const std::string name = "echo.nestedclaims";
    const std::string ctl = Registry::dir + "/" + name + ".ctl";
    Child service("service", name, 0, {"POVATV_CONTROL_SOCKET=" + ctl});
    const sp<IBinder> echo = defaultServiceManager()->getService(String16(name.c_str()));
    ASSERT_NE(echo, nullptr);
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    std::vector<uint8_t> buf;
    DecodedFrame f;
    {
        // Its callback: its own object 1.
        Parcel reg;
        request(reg);
        const uint32_t at = static_cast<uint32_t>(reg.dataSize());
        reg.writeInt32(0);
        reg.writeInt32(0);
        reg.writeInt32(0);
        ASSERT_TRUE(sendRequest(fd, 1, REGISTER, reg, 0, {FlatObject{kFlatSenderObject, 1, at}}));
        ASSERT_TRUE(readFrame(fd, &buf, &f));
        ASSERT_EQ(f.header.kind, kReply);
        ASSERT_EQ(f.header.txn, 1u);
    }
    Parcel bc;
    request(bc).writeInt32(1);
    bc.writeInt32(60000);
    bc.writeInt32(0);
    ASSERT_TRUE(sendRequest(fd, 2, BROADCAST, bc));
    // The service's call to the callback, never answered.
    ASSERT_TRUE(readFrame(fd, &buf, &f));
    ASSERT_EQ(f.header.kind, kTransaction);
    ASSERT_EQ(f.header.target, 1u);
    const uint32_t inside = f.header.txn;
    Parcel blob;
    request(blob).writeInt32(kMaxBlobOut);
    bool closed = false;
    int sent = 0;
    for (int i = 1; i <= 400 && !closed; ++i) {
        if (!sendRequest(fd, static_cast<uint32_t>(2 + i), BLOB_OUT, blob, kFlagNested, {}, inside)) {
            closed = true;
            break;
        }
        sent = i;
        ASSERT_TRUE(eventually([&] {
            if (closedByService(fd)) return closed = true;
            const long long most = held(ctl).requests;
            const Counts c = counts(echo);
            return c.blobOuts >= i || most >= 1 + i - c.blobOuts;
        }, 10000)) << i;
    }
    EXPECT_TRUE(closed || eventually([&] { return closedByService(fd); }, 10000)) << sent;
    EXPECT_LE(sent, 2 * kMaxInFlight);
    const Held h = held(ctl);
    EXPECT_LE(h.requests, kMaxInFlight);
    EXPECT_LE(h.requestBytes, static_cast<long long>(kMaxInFlightBytes));
    EXPECT_LE(h.queuedBytes, static_cast<long long>(kMaxQueuedOut + 56 * kMaxFrame));
    EXPECT_EQ(counts(echo).holds, 0);  // the service still answers
}

// A peer closed for a breach takes its unstarted requests with it. A raw
// peer sends 128 requests held on the service's latch (the connection's 56
// run, the rest wait their turn), then a 129th, and is closed. Beside it
// a client with 60 KiB replies, one of one-way calls and two processes
// whose broadcasts reach each other's callbacks, which call back in, keep
// the service's other threads busy; this end's two-way calls, each with a 1000 ms limit, are
// all answered in time: nested calls never take the threads kept for new
// callers, whatever else (here the closed peer's held requests) holds the
// pool. Once the latch opens, none of the closed peer's waiting requests
// runs.
TEST(HostilePeer, AClosedPeersUnstartedRequestsNeverRun) {
    using namespace povatv_internal;
    const std::string name = "echo.closedpeer";
    const std::string ctl = Registry::dir + "/" + name + ".ctl";
    Child service("service", name, 0, {"POVATV_CONTROL_SOCKET=" + ctl});
    const sp<IBinder> echo = defaultServiceManager()->getService(String16(name.c_str()));
    ASSERT_NE(echo, nullptr);
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    Parcel hold;
    request(hold);
    for (uint32_t txn = 1; txn <= kMaxInFlight; ++txn) ASSERT_TRUE(sendRequest(fd, txn, HOLD, hold));
    const int share = 64 - 64 / 8;
    ASSERT_TRUE(eventually([&] { return counts(echo).holds == share && held(ctl).requests == kMaxInFlight; }))
        << counts(echo).holds;
    std::vector<std::unique_ptr<Child>> beside;
    beside.emplace_back(new Child("calls", name, 0, {}, {"16", "20", std::to_string(kMaxBlobOut), "0"}));
    beside.emplace_back(new Child("oneway", name, 0, {}, {"16", "50"}));
    for (int i = 0; i < 2; ++i) beside.emplace_back(new Child("nested", name, 0, {}, {"8", "20", "5000", "0", "0"}));
    ASSERT_TRUE(sendRequest(fd, kMaxInFlight + 1, HOLD, hold));
    ASSERT_TRUE(eventually([&] { return closedByService(fd); }, 10000));
    close(fd);
    int late = 0;
    for (int i = 0; i < 40; ++i) {
        ScopedCallTimeout limit(1000);
        Parcel req, rep;
        request(req).writeInt32(i);
        req.writeInt64(i);
        req.writeString16(String16("two-way"));
        late += !(echo->transact(ECHO, req, &rep) == OK && rep.readExceptionCode() == 0 && rep.readInt32() == i);
    }
    EXPECT_EQ(late, 0);
    Parcel req, rep;
    request(req);
    ASSERT_EQ(echo->transact(RELEASE, req, &rep), OK);
    EXPECT_EQ(beside[0]->line(120000), "ok 320 failed 0");
    EXPECT_EQ(beside[1]->line(120000), "ok 800 failed 0");
    // The nested clients' broadcasts all reach their callbacks, whatever
    // the closed peer's requests hold.
    for (size_t i = 2; i < beside.size(); ++i) EXPECT_EQ(beside[i]->line(120000), "ok 160 failed 0");
    ASSERT_TRUE(eventually([&] { return counts(echo).holdsEnded >= share; }, 10000)) << counts(echo).holdsEnded;
    // The pool has gone round since: a waiting request of the closed peer
    // would have run by now.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(counts(echo).holds, share) << i;
}

struct FrameRow {
    size_t data;  // the parcel's bytes, call or reply
    bool reply;   // the reply carries them (else the call)
    status_t status;
};
void PrintTo(const FrameRow& r, std::ostream* os) {
    *os << (r.reply ? "reply of " : "call of ") << r.data << " bytes";
}

// A frame is at most 64 KiB, padding included, and both ends agree on it:
// a call or a reply whose frame is exactly 64 KiB (65,500 bytes of data)
// goes, as does one a word shorter; one a word longer fails the call with
// nothing sent.
class FrameAtTheBound : public ::testing::TestWithParam<FrameRow> {};

TEST_P(FrameAtTheBound, BothEndsAgreeOnTheBound) {
    using namespace povatv_internal;
    const FrameRow& row = GetParam();
    const std::string name = "echo.frame." + std::to_string(row.data) + (row.reply ? ".reply" : ".call");
    Child service("service", name);
    const sp<IBinder> echo = defaultServiceManager()->getService(String16(name.c_str()));
    ASSERT_NE(echo, nullptr);
    Parcel req, rep;
    request(req);
    int32_t len = 0;
    if (row.reply) {
        req.writeInt32(static_cast<int32_t>(row.data));
    } else {
        len = static_cast<int32_t>(row.data - req.dataSize() - 4);
        req.writeInt32(len);
        Parcel::WritableBlob blob;
        ASSERT_EQ(req.writeBlob(static_cast<size_t>(len), &blob), OK);
        std::memset(blob.data(), 1, static_cast<size_t>(len));
        blob.release();
        ASSERT_EQ(req.dataSize(), row.data);
    }
    const status_t st = echo->transact(row.reply ? FILL : BLOB_IN, req, &rep);
    EXPECT_EQ(st, row.status);
    if (row.status == OK && st == OK) {
        if (row.reply) {
            EXPECT_EQ(rep.dataSize(), row.data);
            EXPECT_EQ(rep.readExceptionCode(), 0);
            int32_t bad = 0;
            for (int32_t i = 1; i < static_cast<int32_t>(row.data / 4); ++i) bad += rep.readInt32() != i;
            EXPECT_EQ(bad, 0);
        } else {
            EXPECT_EQ(rep.readExceptionCode(), 0);
            EXPECT_EQ(rep.readInt32(), len);
        }
    }
    EXPECT_EQ(simpleCount(echo), 0);  // the connection stands
}

INSTANTIATE_TEST_SUITE_P(Table, FrameAtTheBound,
                         ::testing::Values(FrameRow{65496, false, OK}, FrameRow{65500, false, OK},
                                           FrameRow{65504, false, FAILED_TRANSACTION}, FrameRow{65496, true, OK},
                                           FrameRow{65500, true, OK}, FrameRow{65504, true, FAILED_TRANSACTION}),
                         [](const ::testing::TestParamInfo<FrameRow>& i) {
                             return (i.param.reply ? std::string("Reply") : std::string("Call")) +
                                    std::to_string(i.param.data);
                         });

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

std::vector<ManyThreadsRow> manyThreadsRows() {
    std::vector<ManyThreadsRow> rows;
    for (bool beside : {false, true})
        for (int threads : {129, 200, 1000})
            for (int32_t len : {4, 18 * 1024, kMaxBlobOut}) {
                // Under ThreadSanitizer a thousand threads cost minutes a
                // row: there the largest one stands for them.
                if (kThreadSanitizer && threads == 1000 && !(beside && len == kMaxBlobOut)) continue;
                rows.push_back({threads, len, threads >= 1000 ? 1 : 3, beside});
            }
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Table, ManyThreads, ::testing::ValuesIn(manyThreadsRows()),
                         [](const ::testing::TestParamInfo<ManyThreadsRow>& i) {
                             return std::to_string(i.param.threads) + "Threads" + std::to_string(i.param.len) +
                                    "BytesReplies" + (i.param.beside ? "BesideOthers" : "Alone");
                         });

}  // namespace
