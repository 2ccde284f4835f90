// Hostile clients against the running service (the sanitizer builds run the
// service under their checks): malformed requests, forged objects, floods,
// clients that hang, die or call back in, and callers outside the allow-list.
// After each case a fresh client process still gets an answer.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/un.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "Latch.h"
#include "Transport.h"
#include "ProcCounts.h"
#include "ServiceProcess.h"
#include "Wire.h"
#include "povatv/IServiceManager.h"

using namespace servicetest;
using namespace pova_android;

namespace {

const char kToken[] = "pbinder_new_ginga";

long rssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(in, l);)
        if (l.compare(0, 6, "VmRSS:") == 0) return std::stol(l.substr(6));
    return -1;
}

// A callback object of this process: counts calls and keeps the last
// userdata value it was sent.
class Recorder : public BBinder {
public:
    std::atomic<int> calls{0};
    std::atomic<int64_t> userdata{-1};

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16("pbinder_new_ginga_callback"))) return PERMISSION_DENIED;
        data.readInt32();
        data.readInt32();
        data.readInt32();
        if (data.readInt32() == 4) {
            Parcel::ReadableBlob b;
            if (data.readBlob(4, &b) == OK) {
                uint32_t v;
                memcpy(&v, b.data(), 4);
                userdata = v;
            }
        }
        ++calls;
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }
};

// A callback object that answers only when the test opens its latch
// (bounded, so no thread of this process stays behind).
class Hanger : public BBinder {
public:
    std::atomic<int> calls{0};
    void release() { mLatch.open(); }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        ++calls;
        mLatch.wait(std::chrono::seconds(20));
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }

private:
    povatv_echo::Latch mLatch;
};

class Hostile : public ::testing::Test {
protected:
    static Service* svc;
    static sp<IBinder> service;
    static void SetUpTestSuite() {
        svc = new Service({"persist.ginga.binder.callback_timeout_ms=1000"});
        ASSERT_TRUE(svc->waitUp());
        pbinder_start();
        service = defaultServiceManager()->getService(String16(kToken));
        ASSERT_TRUE(service != nullptr);
    }
    static void TearDownTestSuite() {
        service.clear();
        delete svc;
        svc = nullptr;
    }
    void TearDown() override {
        // The service is still there for a fresh client.
        ASSERT_TRUE(svc->proc->alive()) << svc->stderrText();
        std::unique_ptr<Proc> fresh(svc->client("fresh"));
        EXPECT_EQ(fresh->call("wsnum 4", "code 12", 1000), "code 12 len=4 result=0 num=0");
        unregisterAll();
    }
    void unregisterAll() {
        std::lock_guard<std::mutex> lock(mRegLock);
        for (const sp<IBinder>& b : mRegistered) {
            Parcel req, rep;
            req.writeInterfaceToken(String16(kToken));
            req.writeStrongBinder(b);
            req.writeInt64(0);
            service->transact(17, req, &rep, 0);
        }
        mRegistered.clear();
    }
    // Code 16 or 17 with b: the reply's status, or -100 when the call failed.
    static int32_t registration(uint32_t code, const sp<IBinder>& b, int64_t userdata) {
        Parcel req, rep;
        req.writeInterfaceToken(String16(kToken));
        req.writeStrongBinder(b);
        req.writeInt64(userdata);
        if (service->transact(code, req, &rep, 0) != OK || rep.readExceptionCode() != 0) return -100;
        return rep.readInt32();
    }
    int32_t registerBinder(const sp<IBinder>& b, int64_t userdata) {
        const int32_t r = registration(16, b, userdata);
        if (r == 0) {
            std::lock_guard<std::mutex> lock(mRegLock);
            mRegistered.push_back(b);
        }
        return r;
    }
    // A dialog raised through the console: one broadcast.
    void broadcast() { EXPECT_EQ(svc->ctl("console ginga.test.c_ginga 1 1 0 x").back(), "OK"); }

    std::mutex mRegLock;
    std::vector<sp<IBinder>> mRegistered;
};
Service* Hostile::svc = nullptr;
sp<IBinder> Hostile::service;

struct RawCase {
    const char* name;
    uint32_t code;
    uint32_t flags;
    bool token;
    std::vector<int32_t> words;
    status_t status;            // the transaction's status
    std::vector<int32_t> reply;  // the reply's words after the status (checked when status is OK)
};

TEST_F(Hostile, MalformedRequestsTable) {
    const int32_t huge = 0x7fffffff;
    const std::vector<RawCase> cases = {
        {"wrong token", 2, 0, false, {7}, PERMISSION_DENIED, {}},
        {"token only", 2, 0, true, {}, BAD_VALUE, {}},
        {"key event cut short", 5, 0, true, {14}, BAD_VALUE, {}},
        {"app list negative len", 6, 0, true, {-5, 10}, OK, {10, 1}},
        {"app list huge len and count", 6, 0, true, {huge, huge}, OK, {huge, 1}},
        {"app list count above blob", 6, 0, true, {284, huge}, OK, {284}},
        {"dialog len 1", 9, 0, true, {1}, OK, {1}},
        {"dialog negative len", 9, 0, true, {-300}, OK, {1}},
        {"qr len above blob", 10, 0, true, {8, huge}, OK, {8}},
        {"web list negative count", 13, 0, true, {520, -1}, OK, {520}},
        {"web client blob missing", 14, 0, true, {1000}, BAD_VALUE, {}},
        {"web client unterminated", 14, 0, true, {4, 0x61616161, 0}, OK, {1}},
        {"web client negative len", 14, 0, true, {-1, 0}, OK, {1}},
        {"storage count above blob", 15, 0, true, {-1, huge}, OK, {1}},
        {"storage huge len", 15, 0, true, {huge, 5}, BAD_VALUE, {}},
        {"forged binder", 16, 0, true, {1, 5, 0, 0, 0}, BAD_VALUE, {}},
        {"register without binder", 16, 0, true, {}, BAD_VALUE, {}},
        {"unregister forged", 17, 0, true, {1, 5, 0, 0, 0}, BAD_VALUE, {}},
        {"unknown code 19", 19, 0, true, {}, UNKNOWN_TRANSACTION, {}},
        {"code 0", 0, 0, true, {}, UNKNOWN_TRANSACTION, {}},
        {"code 1", 1, 0, true, {}, UNKNOWN_TRANSACTION, {}},
        {"top code", 0xffffffffu, 0, true, {}, UNKNOWN_TRANSACTION, {}},
        {"ping", IBinder::PING_TRANSACTION, 0, false, {}, OK, {}},
        {"interface", IBinder::INTERFACE_TRANSACTION, 0, false, {}, OK, {}},
        {"oneway state", 2, IBinder::FLAG_ONEWAY, true, {7}, OK, {}},
        {"oneway garbage", 6, IBinder::FLAG_ONEWAY, true, {huge}, OK, {}},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel req, rep;
        if (c.token) req.writeInterfaceToken(String16(kToken));
        else if (c.code < 100) req.writeInterfaceToken(String16("pbinder_old_ginga"));
        for (int32_t w : c.words) req.writeInt32(w);
        const status_t st = service->transact(c.code, req, &rep, c.flags);
        EXPECT_EQ(st, c.status);
        if (st != OK || c.flags || c.reply.empty() || c.code >= 100) continue;
        ASSERT_EQ(rep.readExceptionCode(), 0);
        for (size_t i = 0; i < c.reply.size(); ++i) EXPECT_EQ(rep.readInt32(), c.reply[i]) << i;
    }
    EXPECT_TRUE(svc->logged("uuid of 4 bytes without a terminator, refused"));
    EXPECT_TRUE(svc->logged("request too short, refused"));
}

TEST_F(Hostile, GarbageFramesCloseOnlyTheirConnection) {
    using namespace povatv_internal;
    FrameHeader h{};
    h.magic = kFrameMagic;
    h.version = kFrameVersion;
    h.kind = kTransaction;
    h.code = 2;
    std::vector<uint8_t> lying = encodeFrame(h, nullptr, 0, {});
    lying[28] = 8;  // claims data it does not carry
    const std::vector<std::vector<uint8_t>> frames = {std::vector<uint8_t>(50, 0xAB), std::vector<uint8_t>(1, 0), lying};
    for (const auto& f : frames) {
        const int fd = connectUnix(svc->binderDir + "/pbinder_new_ginga", SOCK_SEQPACKET);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
        pollfd p = {fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        char buf[64];
        EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 0);
        close(fd);
    }
}

TEST_F(Hostile, RegistrationFloodMeetsTheCapAndKeepsTheSlot) {
    // One connection holds at most four slots.
    std::vector<sp<Recorder>> recs;
    int accepted = 0;
    for (int i = 0; i < 32; ++i) {
        recs.push_back(new Recorder);
        accepted += registerBinder(recs.back(), i + 1) == 0;
    }
    EXPECT_EQ(accepted, 4);
    EXPECT_TRUE(svc->logged("holds 4 callbacks already, refused"));
    const long before = rssKiB(svc->proc->pid);
    for (int i = 0; i < 400; ++i) {
        sp<Recorder> extra = new Recorder;
        ASSERT_EQ(registerBinder(extra, 777), -3) << i;
    }
    const long after = rssKiB(svc->proc->pid);
    EXPECT_LT(after - before, 16 * 1024) << before << " -> " << after;
    // The refused registrations left the slot's userdata as the last
    // accepted one set it.
    broadcast();
    EXPECT_TRUE(eventually([&] { return recs[0]->calls.load() > 0; }));
    EXPECT_EQ(recs[0]->userdata.load(), 4);
}

TEST_F(Hostile, ReRegistrationAfterAnotherLeftRestoresTheSlot) {
    std::unique_ptr<Proc> a(svc->client("again")), b(svc->client("leaving"));
    EXPECT_EQ(a->call("register 1", "register"), "register status=0");
    EXPECT_EQ(b->call("register 2", "register"), "register status=0");
    EXPECT_EQ(b->call("unregister", "unregister"), "unregister status=0");
    // The slot is empty for everybody now; registering again sets it.
    EXPECT_EQ(a->call("register 3", "register"), "register status=0");
    broadcast();
    EXPECT_EQ(a->expect("callback"), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=3");
    a->call("unregister", "unregister");
}

TEST_F(Hostile, ServicesOwnHandleIsNoCallback) {
    // The service's proxy sent back on its own connection: receiver handle 0,
    // which the service resolves to itself.
    EXPECT_EQ(registerBinder(service, 9), -3);
    EXPECT_TRUE(svc->logged("own binder"));
    sp<Recorder> rec = new Recorder;
    ASSERT_EQ(registerBinder(rec, 5), 0);
    svc->ctl("log clear");
    broadcast();
    EXPECT_TRUE(eventually([&] { return rec->calls.load() > 0; }));
    EXPECT_TRUE(svc->logged("module_callback size = 1"));
    EXPECT_FALSE(svc->logged("return error"));
}

// One connection makes callback objects for ever: each one registered and
// unregistered in turn, far more than a connection's object table holds at
// once. Every registration takes, and a client registered before and left
// alone keeps its messages.
TEST_F(Hostile, FreshCallbackObjectsForEverOnOneConnection) {
    sp<Recorder> a = new Recorder;
    ASSERT_EQ(registerBinder(a, 1), 0);
    for (int i = 0; i < 1100; ++i) {
        sp<Recorder> r = new Recorder;
        ASSERT_EQ(registration(16, r, 2), 0) << i;
        ASSERT_EQ(registration(17, r, 0), 0) << i;
    }
    sp<Recorder> last = new Recorder;
    ASSERT_EQ(registerBinder(last, 3), 0);
    broadcast();
    broadcast();
    EXPECT_TRUE(eventually([&] { return last->calls.load() == 2 && a->calls.load() == 2; }))
        << last->calls.load() << " " << a->calls.load();
    EXPECT_EQ(last->userdata.load(), 3);
}

// A binder the service cannot read (an object handed back that it never
// gave) is an error for code 16, not a null that empties the slot.
TEST_F(Hostile, ABinderThatCannotBeReadLeavesTheSlot) {
    sp<Recorder> rec = new Recorder;
    ASSERT_EQ(registerBinder(rec, 6), 0);
    using namespace povatv_internal;
    Parcel req;
    req.writeInterfaceToken(String16(kToken));
    const uint32_t at = static_cast<uint32_t>(req.dataSize());
    for (int i = 0; i < 3; ++i) req.writeInt32(0);
    req.writeInt64(9);
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = 1;
    h.code = 16;
    const std::vector<uint8_t> f = encodeFrame(h, req.data(), req.dataSize(), {{kFlatReceiverObject, 77, at}});
    const int fd = connectUnix(svc->binderDir + "/pbinder_new_ginga", SOCK_SEQPACKET);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
    std::vector<uint8_t> buf(kMaxFrame);
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    close(fd);
    DecodedFrame reply;
    ASSERT_GT(n, 0);
    ASSERT_EQ(decodeFrame(buf.data(), static_cast<size_t>(n), &reply), FrameError::kNone);
    EXPECT_EQ(reply.header.status, BAD_VALUE);
    broadcast();
    EXPECT_TRUE(eventually([&] { return rec->calls.load() > 0; }));
    EXPECT_EQ(rec->userdata.load(), 6);
}

// An application's listener passed on: the application adds its callback
// object as a service, a middleware (this process) gets that binder and
// registers it with code 16. The service calls the application itself, and
// the client registered before keeps its messages.
TEST_F(Hostile, AListenerPassedOnByAMiddlewareReachesItsApplication) {
    std::unique_ptr<Proc> a(svc->client("first")), app(svc->client("app"));
    EXPECT_EQ(a->call("register 1", "register"), "register status=0");
    EXPECT_EQ(app->call("publish app.listener", "publish"), "publish status=0 (OK)");
    const sp<IBinder> listener = defaultServiceManager()->getService(String16("app.listener"));
    ASSERT_TRUE(listener != nullptr);
    EXPECT_EQ(registerBinder(listener, 5), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        broadcast();
        EXPECT_EQ(app->expect("callback", 5000), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=5");
        EXPECT_EQ(a->expect("callback", 5000), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=5");
    }
    a->call("unregister", "unregister");
}

// One connection fills what it may with callbacks that never answer: the
// others still register, the first broadcast waits for one of them once and
// drops them all.
TEST_F(Hostile, HangingCallbackFloodOnOneConnection) {
    std::vector<sp<Hanger>> hangers;
    int accepted = 0;
    for (int i = 0; i < 32; ++i) {
        hangers.push_back(new Hanger);
        accepted += registerBinder(hangers.back(), 100 + i) == 0;
    }
    EXPECT_EQ(accepted, 4);
    std::unique_ptr<Proc> normal(svc->client("normal"));
    EXPECT_EQ(normal->call("register 7", "register"), "register status=0");
    broadcast();
    EXPECT_EQ(normal->expect("callback", 10000), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=7");
    int calls = 0;
    for (const sp<Hanger>& h : hangers) calls += h->calls.load();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(svc->logged("callbacks dropped"));
    svc->ctl("log clear");
    broadcast();
    EXPECT_EQ(normal->expect("callback", 10000), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=7");
    EXPECT_TRUE(svc->logged("module_callback size = 1 "));
    for (const sp<Hanger>& h : hangers) h->release();
    normal->call("unregister", "unregister");
}

// True when the service answers a ping on a connection of its own (false:
// it closed the connection).
bool pingedOnNewConnection(const std::string& path) {
    using namespace povatv_internal;
    const int fd = connectUnix(path, SOCK_SEQPACKET);
    if (fd < 0) return false;
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = 1;
    h.code = IBinder::PING_TRANSACTION;
    const std::vector<uint8_t> f = encodeFrame(h, nullptr, 0, {});
    bool answered = false;
    if (::send(fd, f.data(), f.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(f.size())) {
        pollfd p = {fd, POLLIN, 0};
        char buf[256];
        answered = poll(&p, 1, 10000) == 1 && recv(fd, buf, sizeof buf, 0) > 0;
    }
    close(fd);
    return answered;
}

// Idle connections beyond the cap are closed at once; once they go, new
// ones are taken again.
TEST_F(Hostile, ConnectionFloodIsCapped) {
    const std::string path = svc->binderDir + "/pbinder_new_ginga";
// The sanitizers' bookkeeping and the emulator's per-thread state would
// dwarf the buffers measured here.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(YMX_GINGA_EMULATOR)
    const long before = rssKiB(svc->proc->pid);
#endif
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectUnix(path, SOCK_SEQPACKET);
        ASSERT_GE(fd, 0) << i;
        fds.push_back(fd);
    }
    // 64 per uid: the others are closed without a word.
    auto closedCount = [&] {
        int closed = 0;
        for (int fd : fds) {
            pollfd p = {fd, POLLIN, 0};
            char c;
            if (poll(&p, 1, 0) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
        }
        return closed;
    };
    EXPECT_TRUE(eventually([&] { return closedCount() >= 200 - 64; })) << closedCount();
    EXPECT_NE(svc->stderrText().find("too many connections (uid " + std::to_string(getuid())), std::string::npos);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(YMX_GINGA_EMULATOR)
    // An idle connection costs its reader a small buffer, not a frame's worth.
    const long after = rssKiB(svc->proc->pid);
    EXPECT_LT(after - before, 64 * 32) << before << " -> " << after;
#endif
    for (int fd : fds) close(fd);
    EXPECT_TRUE(eventually([&] { return pingedOnNewConnection(path); }));
}

TEST_F(Hostile, HangingClientCostsOneTimeLimit) {
    std::unique_ptr<Proc> slow(svc->client("slow")), quick(svc->client("quick"));
    // The slow client answers only after the test is over.
    EXPECT_EQ(slow->call("hang 59000", "ok"), "ok");
    EXPECT_EQ(slow->call("register 1", "register"), "register status=0");
    EXPECT_EQ(quick->call("register 2", "register"), "register status=0");
    broadcast();
    // The service gave up on the slow client after its 1 s limit.
    EXPECT_EQ(quick->expect("callback", 10000), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=2");
    EXPECT_TRUE(svc->logged("ginga_module_callback return error"));
    quick->send("unregister");
    quick->expect("unregister");
    slow->kill9();
}

TEST_F(Hostile, ClientDyingMidBroadcastIsDropped) {
    std::unique_ptr<Proc> dying(svc->client("dying")), other(svc->client("other"));
    EXPECT_EQ(dying->call("die", "ok"), "ok");
    EXPECT_EQ(dying->call("register 1", "register"), "register status=0");
    EXPECT_EQ(other->call("register 2", "register"), "register status=0");
    broadcast();
    EXPECT_EQ(other->expect("callback"), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=2");
    EXPECT_TRUE(eventually([&] { return !dying->alive(); }));
    svc->ctl("log clear");
    broadcast();
    EXPECT_EQ(other->expect("callback"), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=2");
    EXPECT_TRUE(svc->logged("module_callback size = 1"));
    other->call("unregister", "unregister");
}

TEST_F(Hostile, ReentrantCallbackDoesNotDeadlock) {
    std::unique_ptr<Proc> c(svc->client("reentrant"));
    EXPECT_EQ(c->call("reenter", "ok"), "ok");
    EXPECT_EQ(c->call("register 4", "register"), "register status=0");
    // The watchdog: every wait here is bounded.
    broadcast();
    EXPECT_EQ(c->expect("reentered", 10000), "reentered status=0");
    EXPECT_EQ(c->expect("callback", 10000), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=4");
    c->call("unregister", "unregister");
}

// The cases below each start their own service; a fresh client checks it as
// the fixture's TearDown does for the others.
void ExpectFreshClientAnswered(Service& svc) {
    ASSERT_TRUE(svc.proc->alive()) << svc.stderrText();
    std::unique_ptr<Proc> fresh(svc.client("fresh"));
    EXPECT_EQ(fresh->call("wsnum 4", "code 12"), "code 12 len=4 result=0 num=0");
}

// Loads the stack through a client (kept in `loader` for the test) and
// waits for the stack's control socket.
void LoadStack(Service& svc, std::unique_ptr<Proc>& loader) {
    loader.reset(svc.client("loader"));
    EXPECT_EQ(loader->call("state 0", "code 2"), "code 2 result=0");
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
}

// A raw code-16 frame registering the sender's object `handle`.
std::vector<uint8_t> registrationFrame(uint32_t txn, uint32_t handle, int64_t userdata) {
    using namespace povatv_internal;
    Parcel p;
    p.writeInterfaceToken(String16(kToken));
    const uint32_t at = static_cast<uint32_t>(p.dataPosition());
    p.writeStrongBinder(nullptr);
    p.writeInt64(userdata);
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = txn;
    h.code = 16;
    return encodeFrame(h, p.data(), p.dataSize(), {FlatObject{kFlatSenderObject, handle, at}});
}

// The answer a raw reply frame carries to code 16; -100 when it is no
// reply to txn or carries none.
int32_t registrationAnswer(const uint8_t* frame, ssize_t n, uint32_t txn) {
    using namespace povatv_internal;
    DecodedFrame d;
    if (n <= 0 || decodeFrame(frame, static_cast<size_t>(n), &d) != FrameError::kNone) return -100;
    if (d.header.kind != kReply || d.header.txn != txn) return -100;
    Parcel r;
    r.setIpcData(d.data, d.header.dataSize, {});
    if (d.header.status != OK || r.readExceptionCode() != 0) return -100;
    return r.readInt32();
}

// A raw connection of this process that registers callback objects of its
// own (handles 1, 2, ...) and never answers what is sent to them.
struct SilentPeer {
    int fd;
    uint32_t txn = 0;
    explicit SilentPeer(const std::string& path) : fd(connectUnix(path, SOCK_SEQPACKET)) {}
    ~SilentPeer() {
        if (fd >= 0) close(fd);
    }
    // Code 16 for object `handle`: the answer, -100 when none came.
    int32_t registerObject(uint32_t handle, int64_t userdata) {
        using namespace povatv_internal;
        const std::vector<uint8_t> f = registrationFrame(++txn, handle, userdata);
        if (fd < 0 || ::send(fd, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size())) return -100;
        std::vector<uint8_t> buf(kMaxFrame);
        pollfd pf = {fd, POLLIN, 0};
        while (poll(&pf, 1, 10000) == 1) {
            const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            DecodedFrame d;
            if (n <= 0 || decodeFrame(buf.data(), static_cast<size_t>(n), &d) != FrameError::kNone) return -100;
            if (d.header.kind != kReply || d.header.txn != txn) continue;  // a callback: left unanswered
            return registrationAnswer(buf.data(), n, txn);
        }
        return -100;
    }
};

// Two connections made by this one process: one is passed to another
// process that never answers (as when a client's descriptor outlives it in
// a child), the other answers. What hung is dropped and counted; the other
// connection with the same recorded pid registers and hears every message.
// The process that made the hung connection then registers on a fresh one
// only after the back-off.
TEST(HostileOwners, HungConnectionIsDroppedNotAnotherOfItsPid) {
    Service svc({"persist.ginga.binder.callback_timeout_ms=1000"});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    const sp<IBinder> service = defaultServiceManager()->getService(String16(kToken));
    ASSERT_TRUE(service != nullptr);
    const std::string path = svc.binderDir + "/pbinder_new_ginga";
    std::unique_ptr<SilentPeer> held(new SilentPeer(path));
    for (uint32_t h = 1; h <= 4; ++h) EXPECT_EQ(held->registerObject(h, 100 + h), 0) << h;
    EXPECT_EQ(held->registerObject(5, 105), -3);
    // The connection goes to a process that only holds it.
    Proc holder({YMX_GINGA_CLIENT}, {"POVATV_BINDER_DIR=" + svc.root + "/none"}, svc.root + "/holder", true);
    ASSERT_EQ(holder.expect("ready"), "ready");
    held.reset();

    auto call = [&](uint32_t code, const sp<IBinder>& b) {
        Parcel req, rep;
        req.writeInterfaceToken(String16(kToken));
        req.writeStrongBinder(b);
        req.writeInt64(7);
        if (service->transact(code, req, &rep, 0) != OK || rep.readExceptionCode() != 0) return -100;
        return rep.readInt32();
    };
    sp<Recorder> rec = new Recorder;
    EXPECT_EQ(call(16, rec), 0);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 1 1 0 x").back(), "OK");
        EXPECT_EQ(rec->calls.load(), i);
    }
    EXPECT_EQ(svc.logCount("callbacks dropped, refused for 60000 ms"), 1);
    EXPECT_TRUE(svc.logged("module_callback size = 1 "));
    SilentPeer fresh(path);
    EXPECT_EQ(fresh.registerObject(1, 1), -3);
    EXPECT_TRUE(svc.logged("pid " + std::to_string(getpid()) + " dropped for not answering, refused for "));
    EXPECT_EQ(call(17, rec), 0);
    ExpectFreshClientAnswered(svc);
}

// Processes whose callbacks never answer and that register again after
// every drop: the first notification waits once for each, every later one
// for none of them (they are refused for the back-off).
TEST(HostileOwners, HangersRegisteringAgainHoldTheStackOnce) {
    Service svc({"persist.ginga.binder.callback_timeout_ms=1000", "persist.ginga.binder.callback_backoff_ms=600000"});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> quick(svc.client("quick"));
    EXPECT_EQ(quick->call("state 0", "code 2"), "code 2 result=0");
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
    EXPECT_EQ(quick->call("register 1", "register"), "register status=0");
    std::vector<std::unique_ptr<Proc>> hangers;
    for (int i = 0; i < 3; ++i) {
        hangers.emplace_back(svc.client("hanger" + std::to_string(i)));
        EXPECT_EQ(hangers.back()->call("hang 59000", "ok"), "ok");
        EXPECT_EQ(hangers.back()->call("register 2", "register"), "register status=0");
    }
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(svc.stack("emit vid_resize").back(), "OK 0");
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_EQ(quick->expect("callback"), "callback msg=1 (STATE) param0=2 param1=0 userdata=2");
        // Each hanger was waited for once, in the first notification.
        EXPECT_EQ(svc.logCount("callbacks dropped, refused for 600000 ms"), 3);
        if (n > 1) {
            EXPECT_LT(held.count(), 3000);
        }
        for (auto& h : hangers) EXPECT_EQ(h->call("register 2", "register"), "register status=-3 (refused)");
    }
    EXPECT_TRUE(svc.logged("dropped for not answering, refused for "));
    ExpectFreshClientAnswered(svc);
}


// A client of this uid that registers once gets a slot and its message.
void ExpectOrdinaryClientServed(Service& svc) {
    std::unique_ptr<Proc> ordinary(svc.client("ordinary"));
    EXPECT_EQ(ordinary->call("register 7", "register"), "register status=0");
    EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 1 1 0 x").back(), "OK");
    EXPECT_EQ(ordinary->expect("callback"), "callback msg=0 (DIALOG) param0=0 param1=1 userdata=7");
    ExpectFreshClientAnswered(svc);
}

// One process that opens eight connections and registers four callbacks on
// each holds eight slots in all, a quarter of the list; an ordinary client
// registering once is still served.
TEST(HostileOwners, OneProcessOverManyConnectionsHoldsItsShareOnly) {
    Service svc({"persist.ginga.binder.callback_timeout_ms=1000"});
    ASSERT_TRUE(svc.waitUp());
    const std::string path = svc.binderDir + "/pbinder_new_ginga";
    std::vector<std::unique_ptr<SilentPeer>> peers;
    int accepted = 0;
    for (int c = 0; c < 8; ++c) {
        peers.emplace_back(new SilentPeer(path));
        for (uint32_t h = 1; h <= 4; ++h) accepted += peers.back()->registerObject(h, 10 * c + h) == 0;
    }
    EXPECT_EQ(accepted, 8);
    EXPECT_TRUE(svc.logged("process " + std::to_string(getpid()) + " holds 8 callbacks already, refused"));
    ExpectOrdinaryClientServed(svc);
}

// Fresh processes of one uid, each registering once, hold half the list at
// most; a client of another uid registering once is still served.
TEST(HostileOwners, OneUidOverFreshProcessesHoldsItsShareOnly) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run clients as another uid";
    Service svc({"persist.ginga.binder.callback_timeout_ms=1000"});
    ASSERT_TRUE(svc.waitUp());
    svc.openToOtherUids();
    std::vector<std::unique_ptr<Proc>> many;
    // Started side by side, then each registers once.
    for (int i = 0; i < 17; ++i)
        many.emplace_back(new Proc({YMX_GINGA_CLIENT}, {"POVATV_BINDER_DIR=" + svc.binderDir},
                                   svc.root + "/uid4242_" + std::to_string(i), true,
                                   {"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "--"}));
    int accepted = 0;
    for (auto& p : many) {
        ASSERT_EQ(p->expect("ready", 20000), "ready");
        accepted += p->call("register 3", "register") == "register status=0";
    }
    EXPECT_EQ(accepted, 16);
    EXPECT_TRUE(svc.logged("uid 4242 holds 16 callbacks already, refused"));
    ExpectOrdinaryClientServed(svc);
}

// Sixteen fresh processes each hang one callback that is never answered:
// the clients are called side by side, so the notification waits one time
// limit for them all, not one for each.
TEST(HostileOwners, FreshHangingProcessesHoldANotificationOneLimit) {
    const int limitMs = 500;
    Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(limitMs),
                 "persist.ginga.binder.callback_backoff_ms=600000"});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> loader;
    ASSERT_NO_FATAL_FAILURE(LoadStack(svc, loader));
    std::vector<std::unique_ptr<Proc>> hangers;
    // Started side by side, then each made to hang and registered.
    for (int i = 0; i < 16; ++i)
        hangers.emplace_back(new Proc({YMX_GINGA_CLIENT}, {"POVATV_BINDER_DIR=" + svc.binderDir},
                                      svc.root + "/hanger" + std::to_string(i), true));
    for (auto& h : hangers) {
        ASSERT_EQ(h->expect("ready", 20000), "ready");
        EXPECT_EQ(h->call("hang 59000", "ok"), "ok");
        EXPECT_EQ(h->call("register 2", "register"), "register status=0");
    }
    svc.ctl("log clear");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(svc.stack("emit vid_resize").back(), "OK 0");
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // Each one got its call, and each call timed out.
    EXPECT_TRUE(svc.logged("module_callback size = 16 "));
    EXPECT_EQ(svc.logCount("failed (-110), its connection's callbacks dropped"), 16);
    // Called one after another they would hold it 16 limits; side by side,
    // one limit plus the time to reach them, which a loaded or sanitized
    // build stretches, hence the room.
    EXPECT_LT(held.count(), 6 * limitMs);
    ExpectFreshClientAnswered(svc);
}

// A client process that registers one callback object, asks for `asks`
// code-9 replies with OUT blobs of blobLen bytes and then reads nothing:
// neither those replies nor the callbacks. Made with fork, so the child
// only makes plain system calls on frames built before.
struct NonReader {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;

    NonReader(const std::string& path, int32_t blobLen, int asks) {
        using namespace povatv_internal;
        const std::vector<uint8_t> reg = registrationFrame(1, 1, 1);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < asks; ++i) {
            Parcel p;
            p.writeInterfaceToken(String16(kToken));
            p.writeInt32(blobLen);
            FrameHeader h{};
            h.kind = kTransaction;
            h.txn = static_cast<uint32_t>(2 + i);
            h.code = 9;
            frames.push_back(encodeFrame(h, p.data(), p.dataSize(), {}));
        }
        std::vector<uint8_t> buf(kMaxFrame);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        int down[2], up[2];
        if (pipe(down) != 0) return;
        if (pipe(up) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            // Registers on a fresh connection and hands the reply frame up
            // (a refusal gives the object back first: skipped).
            auto registerOnce = [&]() {
                const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
                if (send(fd, reg.data(), reg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reg.size())) _exit(3);
                pollfd pf = {fd, POLLIN, 0};
                ssize_t n = 0;
                do {
                    n = poll(&pf, 1, 20000) == 1 ? recv(fd, buf.data(), buf.size(), 0) : 0;
                } while (n > 8 && buf[6] != kReply);
                if (write(up[1], &n, sizeof n) != sizeof n) _exit(4);
                if (n > 0 && write(up[1], buf.data(), static_cast<size_t>(n)) != n) _exit(4);
                return fd;
            };
            const int fd = registerOnce();
            for (const auto& f : frames)
                if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size())) _exit(5);
            char c;
            if (read(down[0], &c, 1) == 1) registerOnce();
            for (;;) pause();
        }
        close(down[0]);
        close(up[1]);
        toChild = down[1];
        fromChild = up[0];
    }
    // The answer to the child's latest registration; -100 when none came.
    int32_t answer() {
        ssize_t n = 0;
        pollfd pf = {fromChild, POLLIN, 0};
        if (poll(&pf, 1, 30000) != 1 || read(fromChild, &n, sizeof n) != sizeof n || n <= 0) return -100;
        std::vector<uint8_t> buf(static_cast<size_t>(n));
        size_t got = 0;
        while (got < buf.size()) {
            const ssize_t r = read(fromChild, buf.data() + got, buf.size() - got);
            if (r <= 0) return -100;
            got += static_cast<size_t>(r);
        }
        return registrationAnswer(buf.data(), n, 1);
    }
    int32_t registerAgain() { return write(toChild, "r", 1) == 1 ? answer() : -100; }
    ~NonReader() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (toChild >= 0) close(toChild);
        if (fromChild >= 0) close(fromChild);
    }
};

// A process (made with fork: plain system calls only) that opens
// `connections` connections, sends on each `asks` code-12 requests with an
// OUT blob of blobLen bytes, and then reads nothing.
struct ReplyJam {
    pid_t pid = -1;
    int done = -1;  // a byte once every request is sent

    ReplyJam(const std::string& path, int uid, int connections, int asks, int32_t blobLen) {
        using namespace povatv_internal;
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < asks; ++i) {
            Parcel p;
            p.writeInterfaceToken(String16(kToken));
            p.writeInt32(blobLen);
            FrameHeader h{};
            h.kind = kTransaction;
            h.txn = static_cast<uint32_t>(1 + i);
            h.code = 12;
            frames.push_back(encodeFrame(h, p.data(), p.dataSize(), {}));
        }
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        int p[2];
        if (pipe(p) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(p[0]);
            if (uid >= 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
                _exit(1);
            for (int c = 0; c < connections; ++c) {
                const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
                for (const auto& f : frames)
                    if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(f.size())) _exit(3);
            }
            if (write(p[1], "s", 1) != 1) _exit(4);
            for (;;) pause();
        }
        close(p[1]);
        done = p[0];
    }
    bool sent(int timeoutMs) {
        char c;
        pollfd p = {done, POLLIN, 0};
        return done >= 0 && poll(&p, 1, timeoutMs) == 1 && read(done, &c, 1) == 1;
    }
    ~ReplyJam() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (done >= 0) close(done);
    }
};

// Threads of pid sleeping in poll: in the service only a send to a socket
// that is full waits there.
int threadsInPoll(pid_t pid) {
    int n = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && readFile(dir + "/" + e->d_name + "/wchan").find("poll") != std::string::npos) ++n;
        closedir(d);
    }
    return n;
}

// A registered client that stops reading its socket: with large replies
// piling up, a serving thread waits in its send and the callback's own send
// waits behind it. Either way the notification is held less than two time
// limits, the client counts as hung (dropped and refused for the back-off)
// as one that merely does not answer (small replies, the control).
TEST(HostileOwners, ClientThatStopsReadingHoldsANotificationOneLimit) {
    struct Case {
        int32_t blobLen;
        int limitMs;
    };
    // The short limit is well below the transport's stall time (5 s), yet
    // long enough for the quick client to answer under ThreadSanitizer on
    // a loaded machine (at 200 ms it was dropped as well).
    for (const Case c : {Case{60 * 1024, 500}, Case{60 * 1024, 1000}, Case{4, 1000}}) {
        SCOPED_TRACE("blob " + std::to_string(c.blobLen) + ", limit " + std::to_string(c.limitMs) + " ms");
        Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(c.limitMs),
                     "persist.ginga.binder.callback_backoff_ms=600000"});
        ASSERT_TRUE(svc.waitUp());
        std::unique_ptr<Proc> quick(svc.client("quick"));
        EXPECT_EQ(quick->call("state 0", "code 2"), "code 2 result=0");
        ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
        EXPECT_EQ(quick->call("register 1", "register"), "register status=0");
        // What a raise costs here without the jam (the control socket's
        // round trip, the quick client's answer): on a loaded machine a good
        // part of a short limit, and not the jam's doing.
        const auto b0 = std::chrono::steady_clock::now();
        EXPECT_EQ(svc.stack("emit vid_resize").back(), "OK 0");
        const auto baseline = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - b0);
        EXPECT_EQ(quick->expect("callback"), "callback msg=1 (STATE) param0=2 param1=0 userdata=1");
        NonReader jam(svc.binderDir + "/pbinder_new_ginga", c.blobLen, 12);
        ASSERT_GT(jam.pid, 0);
        ASSERT_EQ(jam.answer(), 0);
        // Every request served; with large replies, one of them waits for
        // room in the client's socket (twelve do not fit).
        EXPECT_TRUE(eventually([&] { return svc.logCount("onTransact code=9 ") == 12; }));
        if (c.blobLen > 4096) {
            ASSERT_TRUE(eventually([&] { return threadsInPoll(svc.proc->pid) > 0; }));
        }
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(svc.stack("emit vid_resize").back(), "OK 0");
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_EQ(quick->expect("callback"), "callback msg=1 (STATE) param0=2 param1=0 userdata=1");
        EXPECT_LT(held.count(), 2 * c.limitMs + baseline.count()) << "without the jam " << baseline.count() << " ms";
        EXPECT_EQ(svc.logCount("failed (-110), its connection's callbacks dropped, refused for 600000 ms"), 1);
        // The same process on a fresh connection: refused for the back-off.
        EXPECT_EQ(jam.registerAgain(), -3);
        EXPECT_TRUE(svc.logged("pid " + std::to_string(jam.pid) + " dropped for not answering, refused for "));
        ExpectFreshClientAnswered(svc);
    }
}

using povatv_echo::threadsOf;

// Sixteen connections, eight of them from this one process, register a
// callback each; thirty stack threads then notify at once, five times each,
// beside a hostile loop (garbage frames on fresh connections, one at a
// time). The service makes no
// more caller threads than registered connections (the stack's own threads
// aside), gives them back when the clients unregister, and every client
// gets every notification.
TEST(HostileOwners, NotificationsAtOnceKeepOneCallerThreadPerConnection) {
    // Far above what the calls take, even queued: no client here hangs.
    Service svc({"persist.ginga.binder.callback_timeout_ms=10000"});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    std::unique_ptr<Proc> loader;
    ASSERT_NO_FATAL_FAILURE(LoadStack(svc, loader));
    const std::string path = svc.binderDir + "/pbinder_new_ginga";
    struct Own {
        std::shared_ptr<povatv_internal::Connection> conn;
        sp<IBinder> service;
        sp<Recorder> rec = new Recorder;
    };
    std::vector<Own> own(8);
    for (Own& o : own) {
        o.conn = povatv_internal::Connection::create(connectUnix(path, SOCK_SEQPACKET), nullptr, kToken);
        o.conn->start();
        o.service = o.conn->remoteFor(0);
        ASSERT_TRUE(o.service != nullptr);
    }
    std::vector<std::unique_ptr<Proc>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back(svc.client("many" + std::to_string(i)));
        EXPECT_EQ(clients.back()->call("wsnum 4", "code 12"), "code 12 len=4 result=0 num=0");
    }
    auto registration = [&](Own& o, uint32_t code) {
        Parcel req, rep;
        req.writeInterfaceToken(String16(kToken));
        req.writeStrongBinder(o.rec);
        req.writeInt64(0);
        if (o.service->transact(code, req, &rep, 0) != OK || rep.readExceptionCode() != 0) return -100;
        return rep.readInt32();
    };
    const pid_t pid = svc.proc->pid;
    const int before = threadsOf(pid);
    for (Own& o : own) EXPECT_EQ(registration(o, 16), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(clients[i]->call("register " + std::to_string(20 + i), "register"), "register status=0");
    const int registered = threadsOf(pid);
    // The binder pool may add a few threads for requests that come back to
    // back (it never gives them back): far fewer than the callers.
    constexpr int kPoolRoom = 8;
    EXPECT_LE(registered, before + 16 + kPoolRoom);

    constexpr int kEmitters = 30, kEach = 5;
    std::atomic<int> most{registered}, failures{0};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            const int n = threadsOf(pid);
            if (n > most) most = n;
            usleep(1000);
        }
    });
    povatv_echo::Latch go;
    std::vector<std::thread> emitters;
    for (int e = 0; e < kEmitters; ++e)
        emitters.emplace_back([&] {
            go.wait(std::chrono::seconds(30));
            const auto answers =
                lineRequests(svc.stackControl, std::vector<std::string>(kEach, "emit vid_resize"));
            failures += kEach - static_cast<int>(std::count(answers.begin(), answers.end(),
                                                            std::vector<std::string>{"OK 0"}));
        });
    std::thread garbage([&] {
        const std::vector<uint8_t> junk(50, 0xAB);
        while (!done) {
            const int fd = connectUnix(path, SOCK_SEQPACKET);
            if (fd < 0) continue;
            ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
            pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, 1000);
            close(fd);
        }
    });
    go.open();
    for (std::thread& t : emitters) t.join();
    done = true;
    sampler.join();
    garbage.join();
    EXPECT_EQ(failures.load(), 0);
    // Each emitter is a control thread of the fake and its stack thread of
    // the emission (and the one before, which may not have left yet).
    EXPECT_LE(most.load(), registered + 3 * kEmitters) << "before " << before << ", registered " << registered;
    // Their threads gone, no caller thread is left behind.
    EXPECT_TRUE(eventually([&] { return threadsOf(pid) <= registered; })) << threadsOf(pid) << " > " << registered;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The slot's userdata is the last registration's.
        for (int n = 0; n < kEmitters * kEach; ++n)
            ASSERT_EQ(clients[i]->expect("callback"), "callback msg=1 (STATE) param0=2 param1=0 userdata=27") << n;
    }
    for (Own& o : own) EXPECT_TRUE(eventually([&] { return o.rec->calls.load() == kEmitters * kEach; })) << o.rec->calls;
    for (Own& o : own) EXPECT_EQ(registration(o, 17), 0);
    for (auto& c : clients) EXPECT_EQ(c->call("unregister", "unregister"), "unregister status=0");
    // The sixteen caller threads are gone.
    EXPECT_TRUE(eventually([&] { return threadsOf(pid) <= registered - 16 + kPoolRoom; }))
        << threadsOf(pid) << ", registered " << registered;
    ExpectFreshClientAnswered(svc);
}

// A client that answers each callback a set time after it comes, within
// the limit (its answers made side by side), while several stack threads
// raise notifications at once: a call's limit runs from when it is sent, so
// the calls queued behind another notification's are not charged its time.
// The client gets every notification and is never dropped.
TEST(HostileOwners, ClientAnsweringInTimeGetsNotificationsRaisedAtOnce) {
    struct Case {
        int answerMs;
        int threads;     // stack threads raising at once
        int eachAtOnce;  // notifications each of them raises, one after the other
        int oneAtATime;  // then raised one at a time
    };
    const std::vector<Case> cases = {{600, 2, 3, 3}, {400, 3, 3, 0}};
    // The cases side by side, each with a service of its own (made here:
    // a service sets this process's environment).
    std::vector<std::unique_ptr<Service>> services;
    for (size_t i = 0; i < cases.size(); ++i)
        services.emplace_back(new Service({"persist.ginga.binder.callback_timeout_ms=1000"}));
    auto run = [](const Case& c, Service& svc) {
        SCOPED_TRACE("answers after " + std::to_string(c.answerMs) + " ms, " + std::to_string(c.threads) +
                     " threads at once");
        ASSERT_TRUE(svc.waitUp());
        std::unique_ptr<Proc> client(svc.client("intime"));
        EXPECT_EQ(client->call("state 0", "code 2"), "code 2 result=0");
        ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
        EXPECT_EQ(client->call("hang " + std::to_string(c.answerMs), "ok"), "ok");
        EXPECT_EQ(client->call("register 5", "register"), "register status=0");
        povatv_echo::Latch go;
        std::atomic<int> raised{0};
        std::vector<std::thread> stack;
        for (int t = 0; t < c.threads; ++t)
            stack.emplace_back([&] {
                go.wait(std::chrono::seconds(30));
                const auto answers =
                    lineRequests(svc.stackControl, std::vector<std::string>(c.eachAtOnce, "emit vid_resize"));
                raised += static_cast<int>(std::count(answers.begin(), answers.end(), std::vector<std::string>{"OK 0"}));
            });
        go.open();
        for (std::thread& t : stack) t.join();
        for (int i = 0; i < c.oneAtATime; ++i) raised += svc.stack("emit vid_resize") == std::vector<std::string>{"OK 0"};
        const int total = c.threads * c.eachAtOnce + c.oneAtATime;
        EXPECT_EQ(raised.load(), total);
        int got = 0;
        while (got < total &&
               client->expect("callback", 5000) == "callback msg=1 (STATE) param0=2 param1=0 userdata=5")
            ++got;
        EXPECT_EQ(got, total);
        EXPECT_EQ(svc.logCount("its connection's callbacks dropped"), 0);
        // Still registered, not refused.
        EXPECT_EQ(client->call("register 5", "register"), "register status=0");
        ExpectFreshClientAnswered(svc);
    };
    std::vector<std::thread> side;
    for (size_t i = 0; i < cases.size(); ++i) side.emplace_back([&, i] { run(cases[i], *services[i]); });
    for (std::thread& t : side) t.join();
}

// A connection of this process of its own to the service, and the
// service's proxy on it.
struct OwnConnection {
    std::shared_ptr<povatv_internal::Connection> conn;
    sp<IBinder> service;
    explicit OwnConnection(const std::string& path) {
        const int fd = connectUnix(path, SOCK_SEQPACKET);
        if (fd < 0) return;
        conn = povatv_internal::Connection::create(fd, nullptr, kToken);
        if (conn->start()) service = conn->remoteFor(0);
    }
    // Code 16 or 17 with b: the reply's status, or -100 when the call failed.
    int32_t registration(uint32_t code, const sp<IBinder>& b) {
        Parcel req, rep;
        req.writeInterfaceToken(String16(kToken));
        req.writeStrongBinder(b);
        req.writeInt64(0);
        if (!service || service->transact(code, req, &rep, 0) != OK || rep.readExceptionCode() != 0) return -100;
        return rep.readInt32();
    }
};

// A callback object that answers its first call after firstMs, the later
// ones at once.
class SlowFirst : public BBinder {
public:
    explicit SlowFirst(int firstMs) : mFirstMs(firstMs) {}
    std::atomic<int> calls{0};

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        if (calls++ == 0) usleep(static_cast<useconds_t>(mFirstMs) * 1000);
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }

private:
    const int mFirstMs;
};

// Two connections of this process hold four callbacks each, every one
// answering within the limit (its first call after 600 ms of 1000 on one
// connection, 700 ms on the other), beside two clients answering every call
// after 650 ms; three notifications are raised at once. A connection's four
// calls in turn take 2.4 and 2.8 s, one of them always under way, but a
// raising thread waits only for the calls sent within one limit of the
// raise, never for those made after it: each is held less than two limits,
// and every callback gets every notification all the same.
TEST(HostileOwners, InTimeCallbacksHoldTheRaiserLessThanTwoLimits) {
    const int limitMs = 1000;
    constexpr int kRaised = 3;
    Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(limitMs)});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    std::unique_ptr<Proc> loader;
    ASSERT_NO_FATAL_FAILURE(LoadStack(svc, loader));
    OwnConnection one(svc.binderDir + "/" + kToken), other(svc.binderDir + "/" + kToken);
    ASSERT_TRUE(one.service != nullptr && other.service != nullptr);
    std::vector<sp<SlowFirst>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(new SlowFirst(i < 4 ? 600 : 700));
        EXPECT_EQ((i < 4 ? one : other).registration(16, slow.back()), 0) << i;
    }
    std::vector<std::unique_ptr<Proc>> clients;
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back(svc.client("intime" + std::to_string(i)));
        EXPECT_EQ(clients.back()->call("hang 650", "ok"), "ok");
        EXPECT_EQ(clients.back()->call("register 5", "register"), "register status=0");
    }
    povatv_echo::Latch go;
    std::vector<long> held(kRaised, -1);
    std::vector<std::thread> stack;
    for (int t = 0; t < kRaised; ++t)
        stack.emplace_back([&, t] {
            go.wait(std::chrono::seconds(30));
            const auto t0 = std::chrono::steady_clock::now();
            if (svc.stack("emit vid_resize") == std::vector<std::string>{"OK 0"})
                held[t] = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - t0)
                                                .count());
        });
    go.open();
    for (std::thread& t : stack) t.join();
    for (int t = 0; t < kRaised; ++t) {
        SCOPED_TRACE("raiser " + std::to_string(t));
        EXPECT_GE(held[t], 0);
        EXPECT_LT(held[t], 2 * limitMs);
    }
    for (auto& c : clients)
        for (int n = 0; n < kRaised; ++n)
            EXPECT_EQ(c->expect("callback"), "callback msg=1 (STATE) param0=2 param1=0 userdata=5") << n;
    for (const sp<SlowFirst>& s : slow) EXPECT_TRUE(eventually([&] { return s->calls.load() == kRaised; })) << s->calls;
    EXPECT_EQ(svc.logCount("its connection's callbacks dropped"), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ((i < 4 ? one : other).registration(17, slow[i]), 0) << i;
    ExpectFreshClientAnswered(svc);
}

// A client answering every call in 30 ms and seventy notifications raised
// at once, more than its connection may have queued (64): it keeps up (its
// oldest queued call never waits a limit), so the notifications that find
// its queue full wait for room; it gets every one and is never dropped.
TEST(HostileOwners, ClientKeepingUpGetsMoreNotificationsAtOnceThanItsQueueHolds) {
    constexpr int kAtOnce = 70;
    Service svc({"persist.ginga.binder.callback_timeout_ms=1000"});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> client(svc.client("keeping"));
    EXPECT_EQ(client->call("state 0", "code 2"), "code 2 result=0");
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
    EXPECT_EQ(client->call("hang 30", "ok"), "ok");
    EXPECT_EQ(client->call("register 5", "register"), "register status=0");
    povatv_echo::Latch go;
    std::atomic<int> raised{0};
    std::vector<std::thread> stack;
    for (int t = 0; t < kAtOnce; ++t)
        stack.emplace_back([&] {
            go.wait(std::chrono::seconds(30));
            raised += svc.stack("emit vid_resize") == std::vector<std::string>{"OK 0"};
        });
    go.open();
    for (std::thread& t : stack) t.join();
    EXPECT_EQ(raised.load(), kAtOnce);
    int got = 0;
    while (got < kAtOnce && client->expect("callback", 5000) == "callback msg=1 (STATE) param0=2 param1=0 userdata=5")
        ++got;
    EXPECT_EQ(got, kAtOnce);
    EXPECT_EQ(svc.logCount("its connection's callbacks dropped"), 0);
    EXPECT_EQ(client->call("register 5", "register"), "register status=0");
    ExpectFreshClientAnswered(svc);
}

// Without a back-off, a registration that comes just after its connection
// was dropped is called by the later notifications. This process holds its
// share of callbacks (eight) over three connections: seven that answer on
// two of them, and on the third one that answers its first call only after
// the limit. Threads register fresh callbacks on the third all along,
// refused while the process holds its share, so the one that takes the
// place the drop frees is the only registration after the drop, made as
// soon as the drop lets it in. A few rounds, each checked.
TEST(HostileOwners, ARegistrationJustAfterADropIsCalled) {
    Service svc({"persist.ginga.binder.callback_timeout_ms=300", "persist.ginga.binder.callback_backoff_ms=0"});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    const std::string path = svc.binderDir + "/" + kToken;
    OwnConnection hung(path), four(path), three(path);
    ASSERT_TRUE(hung.service != nullptr && four.service != nullptr && three.service != nullptr);
    std::vector<sp<Recorder>> steady;
    for (int i = 0; i < 7; ++i) {
        steady.push_back(new Recorder);
        EXPECT_EQ((i < 4 ? four : three).registration(16, steady.back()), 0) << i;
    }
    // Readers of the whole log beside them: the drop's own log line waits
    // its turn, as on a busy system. Fewer rounds where every step is many
    // times slower.
#if defined(__SANITIZE_THREAD__) || defined(YMX_GINGA_EMULATOR)
    constexpr int kRounds = 4;
#else
    constexpr int kRounds = 16;
#endif
    constexpr int kRegistering = 8, kReaders = 6;
    for (int r = 0; r < kRounds; ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        sp<Hanger> hanger = new Hanger;
        ASSERT_EQ(hung.registration(16, hanger), 0);
        std::atomic<bool> in{false};
        std::mutex takenLock;
        sp<Recorder> taken;
        int accepted = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::thread> registering;
        for (int s = 0; s < kRegistering; ++s)
            registering.emplace_back([&] {
                while (!in && std::chrono::steady_clock::now() < until) {
                    sp<Recorder> fresh = new Recorder;
                    if (hung.registration(16, fresh) != 0) continue;
                    std::lock_guard<std::mutex> lk(takenLock);
                    ++accepted;
                    taken = fresh;
                    in = true;
                }
            });
        std::vector<std::thread> readers;
        for (int s = 0; s < kReaders; ++s)
            readers.emplace_back([&] {
                while (!in && std::chrono::steady_clock::now() < until) svc.ctl("log");
            });
        // The hanger's call times out: its connection is dropped.
        EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 1 1 0 x").back(), "OK");
        for (std::thread& t : registering) t.join();
        for (std::thread& t : readers) t.join();
        hanger->release();
        ASSERT_TRUE(taken != nullptr);
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 1 1 0 x").back(), "OK");
        EXPECT_TRUE(eventually([&] { return taken->calls.load() == 1; }, 3000)) << taken->calls;
        EXPECT_EQ(hung.registration(17, taken), 0);
    }
    for (const sp<Recorder>& s : steady) EXPECT_EQ(s->calls.load(), 2 * kRounds);
    ExpectFreshClientAnswered(svc);
}

// Threads raising one notification each through the fake stack, all at
// once; how many were answered, and the longest a raiser was held.
struct Raisers {
    povatv_echo::Latch go;
    std::vector<std::thread> threads;
    std::atomic<int> raised{0};
    std::atomic<long> longestMs{0};
    Raisers(Service& svc, int n, const std::string& name) {
        for (int t = 0; t < n; ++t)
            threads.emplace_back([this, &svc, name] {
                go.wait(std::chrono::seconds(30));
                const auto t0 = std::chrono::steady_clock::now();
                if (lineRequest(svc.stackControl, "emit " + name, 30000) != std::vector<std::string>{"OK 0"}) return;
                ++raised;
                const long held = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - t0)
                                                        .count());
                for (long m = longestMs.load(); held > m && !longestMs.compare_exchange_weak(m, held);) {
                }
            });
        go.open();
    }
    void join() {
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
    ~Raisers() { join(); }
};

// A client whose calls queue faster than it answers them (each answered in
// time, but more notifications raised than a connection may have queued,
// and its oldest queued call waits longer than a limit for room): the
// connection that does not keep up is dropped, logged, and refused for the
// back-off; the stack's threads are not held for its queue.
// The client holds each call until the test lets it through, and a second
// client, called after it in every notification, tells when a notification
// has been put to its connection. The queue is filled a few notifications
// at a time, one held call let through after each few, so no held call
// waits for more than a few raises. Full, one more call is let through and
// the next held half a limit: the queued calls then have waited half a
// limit more than it. Two more raises fill the queue again and a third
// finds no room; the oldest queued call's limit ends half a limit before
// the held call's own, and the connection is dropped then.
TEST(HostileOwners, ClientWhoseQueueIsFullIsDropped) {
    const int limitMs = 4000;
    constexpr int kQueue = 64, kFew = 8;
    Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(limitMs)});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> client(svc.client("behind"));
    EXPECT_EQ(client->call("state 0", "code 2"), "code 2 result=0");
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
    EXPECT_EQ(client->call("hold", "ok"), "ok");
    EXPECT_EQ(client->call("register 5", "register"), "register status=0");
    std::unique_ptr<Proc> marker(svc.client("marker"));
    // The bridge keeps one userdata for all: the last registration's.
    EXPECT_EQ(marker->call("register 5", "register"), "register status=0");
    const std::string resize = "msg=1 (STATE) param0=2 param1=0 userdata=5";
    std::vector<std::unique_ptr<Raisers>> raisers;
    int raised = 0;
    // n raised at once; back once each was put to the client's connection.
    auto raise = [&](int n) {
        raisers.emplace_back(new Raisers(svc, n, "vid_resize"));
        raised += n;
        for (int i = 0; i < n; ++i) ASSERT_EQ(marker->expect("callback"), "callback " + resize) << i;
    };
    // The held call answered and the next one held; that one was sent no
    // earlier than the time returned.
    auto letThrough = [&] {
        const auto before = std::chrono::steady_clock::now();
        client->send("release");
        EXPECT_EQ(client->expect("callback"), "callback " + resize);
        EXPECT_EQ(client->expect("held"), "held " + resize);
        return before;
    };
    ASSERT_NO_FATAL_FAILURE(raise(1));
    ASSERT_EQ(client->expect("held"), "held " + resize);
    int queued = 0;
    for (;;) {
        const int n = std::min(kFew, kQueue - queued);
        ASSERT_NO_FATAL_FAILURE(raise(n));
        queued += n;
        if (queued == kQueue) break;
        letThrough();
        --queued;
    }
    const auto sent = letThrough();
    --queued;
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(limitMs / 2));
    letThrough();
    --queued;
    ASSERT_NO_FATAL_FAILURE(raise(kQueue - queued + 1));
    EXPECT_TRUE(eventually(
        [&] { return svc.logCount("64 calls queued already, its connection's callbacks dropped") > 0; }, 2 * limitMs));
    client->send("release");
    EXPECT_EQ(client->expect("callback"), "callback " + resize);
    int answered = 0;
    long longestMs = 0;
    for (auto& r : raisers) {
        r->join();
        answered += r->raised.load();
        longestMs = std::max(longestMs, r->longestMs.load());
    }
    EXPECT_EQ(answered, raised);
    EXPECT_LT(longestMs, 2 * limitMs);
    EXPECT_EQ(svc.logCount("64 calls queued already, its connection's callbacks dropped, refused for 60000 ms"), 1);
    EXPECT_EQ(svc.logCount("its connection's callbacks dropped"), 1);
    EXPECT_EQ(client->call("register 5", "register"), "register status=-3 (refused)");
    EXPECT_TRUE(svc.logged("dropped for not answering, refused for "));
    ExpectFreshClientAnswered(svc);
}

// A callback object that records the message of each call in order and
// answers at once, or, once closed, only when the test opens it (bounded).
class Gated : public BBinder {
public:
    using Message = std::array<int32_t, 3>;  // msg, param0, param1
    std::atomic<int> calls{0};
    std::atomic<bool> closed{false};
    void open() { mLatch.open(); }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> lk(mLock);
        return mSeen;
    }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16("pbinder_new_ginga_callback"))) return PERMISSION_DENIED;
        Message m;
        for (int32_t& v : m) v = data.readInt32();
        {
            std::lock_guard<std::mutex> lk(mLock);
            mSeen.push_back(m);
        }
        ++calls;
        if (closed) mLatch.wait(std::chrono::seconds(20));
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }

private:
    std::mutex mLock;
    std::vector<Message> mSeen;
    povatv_echo::Latch mLatch;
};

// A notification that waits for room on one connection while another,
// whose callback hangs, is dropped and registered again (no back-off) never
// calls the dropped callback: the calls it took before the drop are not
// made on that connection, and the fresh registration stays and is called.
// The first connection's callback comes before the hanger in every
// notification. The hanger's call and 64 queued behind it fill its queue;
// half a limit later, the first's callback held (closed), 66 more are
// raised at once: one being made on the first, 64 queued there and one
// waiting for room on it, every one finding the hanger's queue full. The
// hanger's call times out, a fresh callback registers on its connection,
// and only then the first answers: the notification that waited for room
// on it reaches the hanger's connection after the fresh registration.
TEST(HostileOwners, ANotificationWaitingForRoomDoesNotCallADroppedConnectionAgain) {
    // Long enough for a slow machine to fill the queues (65 round trips one
    // after another, above 100 ms each under ThreadSanitizer on a loaded
    // machine) and raise the batch within half of it, and to register afresh
    // after the drop within the other half.
    const int limitMs = 16000;
    constexpr int kQueue = 64;
    Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(limitMs),
                 "persist.ginga.binder.callback_backoff_ms=0"});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    std::unique_ptr<Proc> loader;
    ASSERT_NO_FATAL_FAILURE(LoadStack(svc, loader));
    const std::string path = svc.binderDir + "/" + kToken;
    OwnConnection first(path), hung(path), marker(path);
    ASSERT_TRUE(first.service != nullptr && hung.service != nullptr && marker.service != nullptr);
    sp<Gated> gated = new Gated;
    sp<Hanger> hanger = new Hanger;
    ASSERT_EQ(first.registration(16, gated), 0);
    ASSERT_EQ(hung.registration(16, hanger), 0);
    // Last in every notification, and never full: it is called once a
    // notification took its callback list and was put to the other two
    // connections, queued or waiting for room there.
    sp<Recorder> taken = new Recorder;
    ASSERT_EQ(marker.registration(16, taken), 0);
    // The hanger's call is sent, and its limit starts, about here.
    const auto hangerSent = std::chrono::steady_clock::now();
    Raisers filling(svc, kQueue + 1, "vid_resize");
    ASSERT_TRUE(eventually(
        [&] {
            return hanger->calls.load() == 1 && gated->calls.load() == kQueue + 1 && taken->calls.load() == kQueue + 1;
        },
        limitMs));
    gated->closed = true;
    // The batch's own limit then ends half a limit after the hanger's call
    // times out: room for the steps below. Counted from the hanger's send,
    // not from the end of the filling (slow on a loaded machine), so the
    // batch is raised half a limit before that call times out.
    std::this_thread::sleep_until(hangerSent + std::chrono::milliseconds(limitMs / 2));
    Raisers batch(svc, kQueue + 2, "vid_resize");
    // Every one of them took its list before the fresh registration below.
    ASSERT_TRUE(eventually([&] { return gated->calls.load() == kQueue + 2 && taken->calls.load() == 2 * kQueue + 3; },
                           limitMs))
        << taken->calls;
    ASSERT_TRUE(eventually([&] { return svc.logCount("failed (-110), its connection's callbacks dropped") == 1; },
                           3 * limitMs));
    sp<Recorder> fresh = new Recorder;
    EXPECT_EQ(hung.registration(16, fresh), 0);
    gated->open();
    filling.join();
    batch.join();
    EXPECT_EQ(filling.raised.load(), kQueue + 1);
    EXPECT_EQ(batch.raised.load(), kQueue + 2);
    EXPECT_LT(batch.longestMs.load(), 2 * limitMs);
    EXPECT_EQ(svc.stack("emit resume"), std::vector<std::string>{"OK 0"});
    EXPECT_TRUE(eventually([&] { return fresh->calls.load() == 1; }, 2 * limitMs)) << fresh->calls;
    EXPECT_EQ(hanger->calls.load(), 1);
    hanger->release();
    EXPECT_EQ(hung.registration(17, fresh), 0);
    EXPECT_EQ(first.registration(17, gated), 0);
    EXPECT_EQ(marker.registration(17, taken), 0);
    ExpectFreshClientAnswered(svc);
}

// Notifications that find a connection's queue full wait for room and take
// it in the order they came there. The first connection's callback holds
// its first call (closed) while 95 video resizes are raised at once: one
// being made, 64 queued, 30 waiting for room. The second connection's
// callback gets a notification only after it reached the first, so once it
// has all 95, a resume raised then reaches the first after every one of
// them. When the first answers, it gets the 95 resizes, then the resume.
TEST(HostileOwners, NotificationsWaitingForRoomAreMadeInTheOrderTheyCame) {
    // Long enough that none waits for room past it, and that the held call
    // outlasts the 96 round trips one after another on the second
    // connection on a slow machine (above 100 ms each under ThreadSanitizer
    // when loaded): nothing is dropped, so it costs no time.
    const int limitMs = 20000;
    constexpr int kAtOnce = 1 + 64 + 30;
    Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(limitMs)});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    std::unique_ptr<Proc> loader;
    ASSERT_NO_FATAL_FAILURE(LoadStack(svc, loader));
    const std::string path = svc.binderDir + "/" + kToken;
    OwnConnection first(path), second(path);
    ASSERT_TRUE(first.service != nullptr && second.service != nullptr);
    sp<Gated> gated = new Gated;
    gated->closed = true;
    sp<Recorder> after = new Recorder;
    ASSERT_EQ(first.registration(16, gated), 0);
    ASSERT_EQ(second.registration(16, after), 0);
    Raisers resizes(svc, kAtOnce, "vid_resize");
    ASSERT_TRUE(eventually([&] { return after->calls.load() == kAtOnce; }, limitMs)) << after->calls;
    Raisers resume(svc, 1, "resume");
    ASSERT_TRUE(eventually([&] { return after->calls.load() == kAtOnce + 1; }, limitMs)) << after->calls;
    gated->open();
    resizes.join();
    resume.join();
    EXPECT_EQ(resizes.raised.load() + resume.raised.load(), kAtOnce + 1);
    ASSERT_TRUE(eventually([&] { return gated->calls.load() == kAtOnce + 1; }, limitMs)) << gated->calls;
    // A video resize is a state notification (1) with param0 2.
    const Gated::Message resize = {1, 2, 0};
    const std::vector<Gated::Message> seen = gated->messages();
    int resizesSeen = 0, otherAt = -1;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == resize) ++resizesSeen;
        else otherAt = static_cast<int>(i);
    }
    EXPECT_EQ(resizesSeen, kAtOnce);
    EXPECT_EQ(otherAt, kAtOnce) << "the resume came before some of the resizes raised before it";
    EXPECT_EQ(svc.logCount("its connection's callbacks dropped"), 0);
    EXPECT_EQ(first.registration(17, gated), 0);
    EXPECT_EQ(second.registration(17, after), 0);
    ExpectFreshClientAnswered(svc);
}

// A callback object that holds each call until the test lets one through
// (bounded, so no thread of this process stays behind).
class Turnstile : public BBinder {
public:
    std::atomic<int> calls{0};
    void pass() {
        std::lock_guard<std::mutex> lk(mLock);
        ++mPermits;
        mCv.notify_all();
    }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != 2) return BBinder::onTransact(code, data, reply, flags);
        if (!data.enforceInterface(String16("pbinder_new_ginga_callback"))) return PERMISSION_DENIED;
        ++calls;
        {
            std::unique_lock<std::mutex> lk(mLock);
            if (mCv.wait_for(lk, std::chrono::seconds(20), [this] { return mPermits > 0; })) --mPermits;
        }
        reply->writeNoException();
        reply->writeInt32(0);
        return OK;
    }

private:
    std::mutex mLock;
    std::condition_variable mCv;
    int mPermits = 0;
};

// A connection dropped for not keeping up while its caller thread is
// between the callbacks of one notification makes none of that
// notification's later calls: the dropped callback is not called again,
// the fresh registration is. The connection holds two callbacks, the first
// answering only when let through: the first notification's call is held
// while 66 more are raised at once (64 queued, two waiting for room); let
// through half a limit later, the next notification's first call is held
// in turn, and the notification still waiting for room drops the
// connection one limit after the queue filled, before that held call's own
// limit ends. Then a fresh callback registers (no back-off), the held call
// is let through, and a resume reaches the fresh callback: whatever the
// dropped callbacks were to get before it has been decided by then.
TEST(HostileOwners, ADropBetweenTheCallbacksOfOneNotificationMakesNoneOfItsLaterCalls) {
    // Long enough for a slow machine to raise the 66 (67 round trips one
    // after another on the marker's connection, above 100 ms each under
    // ThreadSanitizer when loaded) within half of it.
    const int limitMs = 16000;
    constexpr int kQueue = 64;
    Service svc({"persist.ginga.binder.callback_timeout_ms=" + std::to_string(limitMs),
                 "persist.ginga.binder.callback_backoff_ms=0"});
    ASSERT_TRUE(svc.waitUp());
    pbinder_start();
    std::unique_ptr<Proc> loader;
    ASSERT_NO_FATAL_FAILURE(LoadStack(svc, loader));
    const std::string path = svc.binderDir + "/" + kToken;
    OwnConnection two(path), marker(path);
    ASSERT_TRUE(two.service != nullptr && marker.service != nullptr);
    sp<Turnstile> held = new Turnstile;
    sp<Recorder> second = new Recorder, after = new Recorder;
    ASSERT_EQ(two.registration(16, held), 0);
    ASSERT_EQ(two.registration(16, second), 0);
    ASSERT_EQ(marker.registration(16, after), 0);
    Raisers first(svc, 1, "vid_resize");
    ASSERT_TRUE(eventually([&] { return held->calls.load() == 1 && after->calls.load() == 1; }));
    // The first held call's limit runs from about here, the batch's too.
    const auto sent = std::chrono::steady_clock::now();
    Raisers batch(svc, kQueue + 2, "vid_resize");
    // The marker's callback is called once a notification was put to the
    // two-callback connection, queued or waiting for room there.
    ASSERT_TRUE(eventually([&] { return after->calls.load() == kQueue + 3; }, limitMs)) << after->calls;
    // Half a limit each way, counted from the first call's send and not
    // from the end of the batch's raise (slow on a loaded machine): the
    // first held call is let through half a limit before its own limit
    // ends, the next is held half a limit past the drop.
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(limitMs / 2));
    held->pass();
    ASSERT_TRUE(eventually([&] { return held->calls.load() == 2; })) << held->calls;
    EXPECT_EQ(second->calls.load(), 1);
    ASSERT_TRUE(eventually([&] { return svc.logCount("calls queued already, its connection's callbacks dropped") == 1; },
                           2 * limitMs));
    sp<Recorder> fresh = new Recorder;
    EXPECT_EQ(two.registration(16, fresh), 0);
    held->pass();
    first.join();
    batch.join();
    EXPECT_LT(batch.longestMs.load(), 2 * limitMs);
    EXPECT_EQ(svc.stack("emit resume"), std::vector<std::string>{"OK 0"});
    ASSERT_TRUE(eventually([&] { return fresh->calls.load() == 1; }, 2 * limitMs)) << fresh->calls;
    EXPECT_EQ(second->calls.load(), 1) << "the dropped callback was called for a notification after the drop";
    EXPECT_EQ(held->calls.load(), 2);
    EXPECT_EQ(svc.logCount("failed (-110)"), 0);
    EXPECT_EQ(two.registration(17, fresh), 0);
    EXPECT_EQ(marker.registration(17, after), 0);
    ExpectFreshClientAnswered(svc);
}

// Another process holds connections full of 60 KiB replies it never reads
// (code 12, open to every uid): one of the service's own uid with 16
// connections, one outside the allow-list with 64. No worker waits on their
// sockets and the pool is shared per process and uid, so a well-behaved
// client is served at once, within one time limit (1 s) whatever they hold.
TEST(HostileOwners, UnreadRepliesOfAnotherProcessLeaveTheWorkersFree) {
    struct Case {
        const char* name;
        int uid;  // the jam's uid; -1 this one
        int connections;
    };
    for (const Case c : {Case{"same uid", -1, 16}, Case{"outside the allow-list", 4201, 64}}) {
        SCOPED_TRACE(c.name);
        if (c.uid >= 0 && getuid() != 0) {
            std::cout << "skipped (needs root to connect as another uid): " << c.name << "\n";
            continue;
        }
        Service svc({"persist.ginga.binder.allowed_uids=" + std::to_string(getuid())});
        ASSERT_TRUE(svc.waitUp());
        if (c.uid >= 0) svc.openToOtherUids();
        ReplyJam jam(svc.binderDir + "/pbinder_new_ginga", c.uid, c.connections, 64, 60 * 1024);
        ASSERT_GT(jam.pid, 0);
        ASSERT_TRUE(jam.sent(60000));
        EXPECT_TRUE(eventually([&] { return svc.logCount("onTransact code=12 ") >= 64; }));
        std::unique_ptr<Proc> client(svc.client("wellbehaved"));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(client->call("getstate 1", "code 18", 3000), "code 18 len=1 result=0 state=1");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_LT(took.count(), 1000);
        ExpectFreshClientAnswered(svc);
    }
}

TEST(HostileAllowList, CallerOutsideTheListIsRefused) {
    Service svc({"persist.ginga.binder.allowed_uids=4242,4343"});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("outsider"));
    EXPECT_EQ(c->call("state 7", "code 2"), "code 2 status=-1 (PERMISSION_DENIED)");
    EXPECT_EQ(c->call("register 1", "register"), "register status=-1 (PERMISSION_DENIED)");
    EXPECT_EQ(c->call("getstate 1", "code 18"), "code 18 status=-1 (PERMISSION_DENIED)");
    // Reading stays open.
    EXPECT_EQ(c->call("wsnum 4", "code 12"), "code 12 len=4 result=0 num=0");
    EXPECT_TRUE(svc.logged("pbinder_new_ginga code=2 caller uid=" + std::to_string(getuid()) + " pid="));
    EXPECT_TRUE(svc.logged(" denied"));
    ExpectFreshClientAnswered(svc);
}

// A real second uid: codes that read a dialog's secret or change any state
// are refused to it; the plain read-only status stays open.
TEST(HostileAllowList, SecondUidGetsOnlyPlainStatus) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as another uid";
    Service svc({"persist.ginga.binder.allowed_uids=" + std::to_string(getuid())});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("stranger", 4242));
    ASSERT_TRUE(c->alive());
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"applist 2840 10", "code 6 status=-1 (PERMISSION_DENIED)"},
        {"dialog 300", "code 9 status=-1 (PERMISSION_DENIED)"},
        {"qr 16 16", "code 10 status=-1 (PERMISSION_DENIED)"},
        {"appstate 0 1", "code 7 status=-1 (PERMISSION_DENIED)"},
        {"confirm 0 0", "code 11 status=-1 (PERMISSION_DENIED)"},
        {"register 1", "register status=-1 (PERMISSION_DENIED)"},
        {"wsnum 4", "code 12 len=4 result=0 num=0"},
        {"wslist 520 1", "code 13 len=520 count=0 result=1"},
    };
    expectAnswers(*c, rows);
    EXPECT_TRUE(svc.logged("caller uid=4242"));
    // The listed uid still gets everything.
    std::unique_ptr<Proc> owner(svc.client("owner"));
    EXPECT_EQ(owner->call("dialog 300", "code 9").compare(0, 18, "code 9 len=300 res"), 0);
    ExpectFreshClientAnswered(svc);
}

// A set value that names no uid admits the service's own uid only (unset,
// as in the fixture, means no allow-list).
TEST(HostileAllowList, AValueNamingNoUidAdmitsOnlyTheServicesOwnUid) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as another uid";
    for (const char* value : {",", " ", ", ,"}) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        Service svc({std::string("persist.ginga.binder.allowed_uids=") + value});
        ASSERT_TRUE(svc.waitUp());
        std::unique_ptr<Proc> c(svc.client("nobody", 65534));
        ASSERT_TRUE(c->alive());
        expectAnswers(*c, {{"state 7", "code 2 status=-1 (PERMISSION_DENIED)"},
                           {"register 1", "register status=-1 (PERMISSION_DENIED)"},
                           {"wsnum 4", "code 12 len=4 result=0 num=0"}});
        EXPECT_TRUE(svc.logged("names no uid: only uid " + std::to_string(getuid()) + " admitted"));
        std::unique_ptr<Proc> own(svc.client("own"));
        EXPECT_EQ(own->call("getstate 1", "code 18"), "code 18 len=1 result=0 state=1");
    }
}

// A process of another uid (the test runs as root) that connects count
// times to path and holds the connections idle until it is killed.
struct Holder {
    pid_t pid = -1;
    int made = -1;  // a byte per connection made
    Holder(int uid, const std::string& path, int count) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        int p[2];
        if (pipe(p) != 0) return;
        pid = fork();
        if (pid == 0) {
            // Only plain system calls in the child of a threaded process.
            close(p[0]);
            if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
            for (int i = 0; i < count; ++i) {
                const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
                if (write(p[1], "c", 1) != 1) _exit(3);
            }
            for (;;) pause();
        }
        close(p[1]);
        made = p[0];
    }
    // Connections made so far, waiting (bounded) for count of them.
    int connected(int count, int timeoutMs) {
        int n = 0;
        char buf[64];
        pollfd p = {made, POLLIN, 0};
        while (n < count && poll(&p, 1, timeoutMs) == 1) {
            const ssize_t r = read(made, buf, sizeof buf);
            if (r <= 0) break;
            n += static_cast<int>(r);
        }
        return n;
    }
    ~Holder() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (made >= 0) close(made);
    }
};

// Four outside uids hold 64 idle connections each, as many as one uid may:
// they share a pool of their own, so a caller of the allow-list (another
// uid than the service's own) is still served at once.
TEST(HostileAllowList, OutsidersCannotTakeTheListedCallersConnections) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as other uids";
    Service svc({"persist.ginga.binder.allowed_uids=4300"});
    ASSERT_TRUE(svc.waitUp());
    svc.openToOtherUids();
    std::vector<std::unique_ptr<Holder>> holders;
    for (int u = 0; u < 4; ++u) {
        holders.emplace_back(new Holder(4201 + u, svc.binderDir + "/pbinder_new_ginga", 64));
        ASSERT_GT(holders.back()->pid, 0);
    }
    for (auto& h : holders) ASSERT_EQ(h->connected(64, 10000), 64);
    // Accepted in order: the listed caller's connection comes after them all.
    std::unique_ptr<Proc> listed(svc.client("listed", 4300));
    EXPECT_EQ(listed->call("wsnum 4", "code 12", 1000), "code 12 len=4 result=0 num=0");
    int refused = 0;
    const std::string err = svc.stderrText();
    for (size_t at = 0; (at = err.find("outside the allow-list", at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 4 * 64 - 128);
    ExpectFreshClientAnswered(svc);
}

TEST(HostileAllowList, ListedCallerIsAdmitted) {
    Service svc({"persist.ginga.binder.allowed_uids=" + std::to_string(getuid())});
    ASSERT_TRUE(svc.waitUp());
    std::unique_ptr<Proc> c(svc.client("insider"));
    EXPECT_EQ(c->call("getstate 1", "code 18"), "code 18 len=1 result=0 state=1");
    ExpectFreshClientAnswered(svc);
}

}  // namespace
