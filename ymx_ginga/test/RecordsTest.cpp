// Service records against the running service: one process (this one) binds
// many listening sockets in the binder directory, never accepting, and sends
// the bridge frames whose records name them. What those frames make the
// bridge create stays within the transport's bounds, with the service's
// open-file limit at 1024, and fresh clients connecting at once are served.
// A service out of descriptors refuses the connections it cannot take
// instead of leaving them unanswered.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/un.h>

#include <algorithm>
#include <memory>

#include "ProcCounts.h"
#include "ServiceProcess.h"
#include "Wire.h"
#include "povatv/Parcel.h"

using namespace servicetest;
using namespace pova_android;
using namespace povatv_internal;

namespace {

const char kToken[] = "pbinder_new_ginga";

// Under the emulator every record costs far more; 512 records are what
// ended the service on the 32-bit target.
#ifdef YMX_GINGA_EMULATOR
constexpr int kServices = 512;
#else
constexpr int kServices = 1100;
#endif
constexpr int kRecordsPerFrame = 64;
// The transport's stated bounds on what a peer's frames make a process
// create on its behalf (platform/povatv/README.md): connections to passed-on
// services per sending process, each with its reader thread and descriptor.
constexpr int kPassedOnPerProcess = 16;
// The worker pool's maximum: requests that come as fast as they are answered
// may grow it that far, whatever they carry.
constexpr int kPoolThreads = 64;
// The bridge's callback slots one process holds (ymx_ginga's README), each
// kept with its connection (and at most a caller thread).
constexpr int kCallbacksPerProcess = 8;

using povatv_echo::descriptorsOf;
using povatv_echo::threadsOf;

// Sockets bound and listening in the binder directory, never accepted.
struct Listeners {
    std::vector<int> fds;
    std::vector<std::string> names;
    Listeners(const std::string& dir, int n) {
        for (int i = 0; i < n; ++i) {
            const std::string name = "rec." + std::to_string(i);
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            strncpy(addr.sun_path, (dir + "/" + name).c_str(), sizeof addr.sun_path - 1);
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
                if (fd >= 0) close(fd);
                return;
            }
            fds.push_back(fd);
            names.push_back(name);
        }
    }
    ~Listeners() {
        for (int fd : fds) close(fd);
    }
};

// A request whose object table holds one service record per name, all
// owned by pid owner: code 12 (the web-client count, which every uid may
// ask, reading no binder) with the records after its fields, or code 16
// (a registration, reading the binder of the first record).
std::vector<uint8_t> recordsFrame(uint32_t txn, const std::vector<std::string>& names, int32_t owner,
                                  uint32_t code = 12) {
    Parcel req;
    req.writeInterfaceToken(String16(kToken));
    if (code == 12) req.writeInt32(4);
    std::vector<FlatObject> objs;
    for (const std::string& name : names) {
        const uint32_t at = static_cast<uint32_t>(req.dataSize());
        for (size_t i = 0; i < Parcel::kFlatBinderSize / 4; ++i) req.writeInt32(0);
        objs.push_back(FlatObject{kFlatServiceObject, static_cast<uint32_t>(owner), at, name});
        if (code == 16 && objs.size() == 1) req.writeInt64(txn);
    }
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = txn;
    h.code = code;
    return encodeFrame(h, req.data(), req.dataSize(), objs);
}

// Sends frame and waits for its reply (bounded); the reply's status, or
// 1 when none came.
int32_t roundTrip(int fd, const std::vector<uint8_t>& frame) {
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return 1;
    std::vector<uint8_t> buf(kMaxFrame);
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 30000) != 1) return 1;
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    DecodedFrame reply;
    if (n <= 0 || decodeFrame(buf.data(), static_cast<size_t>(n), &reply) != FrameError::kNone) return 1;
    return reply.header.status;
}

// Connections opened at once, each sending one request: how many were
// answered, and how many closed unanswered; the rest hang.
struct Outcome {
    int answered = 0, closed = 0;
};
Outcome clientsAtOnce(const std::string& path, int n) {
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) fds.push_back(connectUnix(path, SOCK_SEQPACKET));
    const std::vector<uint8_t> f = recordsFrame(1, {}, 0);
    for (int fd : fds)
        if (fd >= 0) ::send(fd, f.data(), f.size(), MSG_NOSIGNAL);
    Outcome o;
    std::vector<bool> done(fds.size(), false);
    // A generous overall deadline: a client never answered nor refused by
    // then is left hanging.
    for (int waited = 0; waited < 30000 && o.answered + o.closed < n; waited += 10) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (done[i]) continue;
            if (fds[i] < 0) {
                done[i] = true;
                ++o.closed;
                continue;
            }
            pollfd p = {fds[i], POLLIN, 0};
            if (poll(&p, 1, 0) != 1) continue;
            char buf[256];
            const ssize_t r = recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
            done[i] = true;
            ++(r > 0 ? o.answered : o.closed);
        }
        usleep(10000);
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return o;
}

void limitDescriptors(pid_t pid, rlim_t n) {
    const rlimit lim = {n, n};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &lim, nullptr), 0) << strerror(errno);
}

struct RecordsCase {
    const char* name;
    uint32_t code;
    int records;      // how many of the services the frames name
    bool ownerRight;  // the records give the services' own pid
    int perFrame;     // records per frame
    int kept;         // connections the service keeps (registered callbacks)
};

class Records : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(Records, WhatTheFramesMakeTheServiceCreateStaysBounded) {
    const RecordsCase& c = GetParam();
    Service svc;
    ASSERT_TRUE(svc.proc->pid > 0);
    limitDescriptors(svc.proc->pid, 1024);
    ASSERT_TRUE(svc.waitUp());
    Listeners listeners(svc.binderDir, kServices);
    ASSERT_EQ(static_cast<int>(listeners.fds.size()), kServices);
    const std::string path = svc.binderDir + "/" + kToken;
    const int fd = connectUnix(path, SOCK_SEQPACKET);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(roundTrip(fd, recordsFrame(1, {}, 0)), OK);
    const pid_t pid = svc.proc->pid;
    const int threads0 = threadsOf(pid), fds0 = descriptorsOf(pid);
    // A wrong owner: a pid that serves none of those names.
    const int32_t owner = c.ownerRight ? static_cast<int32_t>(getpid()) : static_cast<int32_t>(getpid()) + 100000;
    int peakThreads = threads0, peakFds = fds0;
    const int frames = (std::max(c.records, kServices) + c.perFrame - 1) / c.perFrame;
    int next = 0;
    for (int i = 0; i < frames; ++i) {
        std::vector<std::string> names;
        for (int k = 0; k < c.perFrame && next < c.records; ++k) names.push_back(listeners.names[next++]);
        // A registration past the bound fails (the connections of those
        // refused before may still be closing).
        const int32_t st = roundTrip(fd, recordsFrame(2 + i, names, owner, c.code));
        ASSERT_TRUE(st == OK || (c.code == 16 && st == BAD_VALUE))
            << "frame " << i << ": " << st << (svc.proc->alive() ? "" : ", the service is gone: ") << svc.stderrText();
        peakThreads = std::max(peakThreads, threadsOf(pid));
        peakFds = std::max(peakFds, descriptorsOf(pid));
    }
    ASSERT_TRUE(svc.proc->alive()) << svc.stderrText();
    // At most the passed-on connections one process may make the service
    // open, whatever the frames name (and a caller thread per callback kept).
    const int threadBound = threads0 + kPassedOnPerProcess + kPoolThreads + c.kept;
    EXPECT_LE(peakThreads, threadBound) << threads0 << " -> " << peakThreads;
    EXPECT_LE(peakFds, fds0 + kPassedOnPerProcess) << fds0 << " -> " << peakFds;
    // Nothing is kept for records that are not read, or whose owner is
    // wrong, or whose registration was refused: each connection costs a
    // descriptor, so the descriptors are back where they were but for the
    // callbacks kept. (The worker pool may have grown meanwhile: threads are
    // held to the bound only.)
    EXPECT_TRUE(eventually([&] { return descriptorsOf(pid) <= fds0 + c.kept; }, 20000))
        << "descriptors " << fds0 << " -> " << descriptorsOf(pid);
    EXPECT_LE(threadsOf(pid), threadBound) << threads0 << " -> " << threadsOf(pid);
    const Outcome o = clientsAtOnce(path, 3);
    EXPECT_EQ(o.answered, 3) << o.closed << " refused";
    close(fd);
    ASSERT_TRUE(svc.proc->alive()) << svc.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Records,
    ::testing::Values(RecordsCase{"records_naming_every_service", 12, kServices, true, kRecordsPerFrame, 0},
                      RecordsCase{"records_of_a_wrong_owner", 12, 300, false, kRecordsPerFrame, 0},
                      RecordsCase{"registrations_naming_every_service", 16, kServices, true, 1, kCallbacksPerProcess},
                      RecordsCase{"no_record_control", 12, 0, true, kRecordsPerFrame, 0}),
    [](const ::testing::TestParamInfo<RecordsCase>& i) { return std::string(i.param.name); });

// The service out of descriptors: the connections it cannot take are closed
// (the client sees its call fail), none is left unanswered, and once
// descriptors are free again new clients are served.
TEST(RecordsDescriptors, ConnectionsBeyondTheOpenFileLimitAreRefusedNotLeftHanging) {
    Service svc;
    ASSERT_TRUE(svc.waitUp());
    const std::string path = svc.binderDir + "/" + kToken;
    const int fd = connectUnix(path, SOCK_SEQPACKET);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(roundTrip(fd, recordsFrame(1, {}, 0)), OK);
    // Room for a few connections more than it holds now.
    limitDescriptors(svc.proc->pid, static_cast<rlim_t>(descriptorsOf(svc.proc->pid) + 4));
    const Outcome o = clientsAtOnce(path, 24);
    EXPECT_EQ(o.answered + o.closed, 24) << o.answered << " answered, " << o.closed << " refused";
    EXPECT_GT(o.closed, 0);
    EXPECT_TRUE(eventually([&] { return clientsAtOnce(path, 1).answered == 1; }, 20000));
    close(fd);
    ASSERT_TRUE(svc.proc->alive()) << svc.stderrText();
}

// Processes of uid that only wait to be killed (made with fork: plain
// system calls only), each one task of that uid; made when the
// constructor returns.
struct Fillers {
    std::vector<pid_t> pids;
    Fillers(int uid, int n) {
        int up[2];
        if (pipe(up) != 0) return;
        for (int i = 0; i < n; ++i) {
            const pid_t p = fork();
            if (p == 0) {
                close(up[0]);
                if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
                if (write(up[1], "u", 1) != 1) _exit(2);
                for (;;) pause();
            }
            if (p > 0) pids.push_back(p);
        }
        close(up[1]);
        char buf[64];
        pollfd pf = {up[0], POLLIN, 0};
        for (size_t got = 0; got < pids.size() && poll(&pf, 1, 10000) == 1;) {
            const ssize_t r = read(up[0], buf, sizeof buf);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        close(up[0]);
    }
    ~Fillers() {
        for (pid_t p : pids) kill(p, SIGKILL);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
    }
};

// One line sent on a stream connection (none when empty) and the line
// answered ("" for none).
std::string askLine(int fd, const std::string& line) {
    const std::string l = line + "\n";
    if (!line.empty() && ::send(fd, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) return "";
    std::string out;
    char c;
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && recv(fd, &c, 1, 0) == 1 && c != '\n') out += c;
    return out;
}

// What needs a thread of its own for a request, asked on a connection made
// before threads ran out, and what it answers without one and after.
struct ThreadlessCase {
    const char* what;
    bool stack;  // the stack's control socket (else the platform's)
    const char* request;
    std::string without, with;
};

// The service out of threads (its uid at its limit of tasks): the stack's
// thread for a notification, the stack control's thread for a connection,
// the platform's console thread and its message thread cannot start. Each
// is an error its caller sees (the emission answers the error number, the
// console and the message answer "ERR no thread", the connection is
// answered so and closed), never an abort, and once threads can start
// again each works. The platform's rows come first, before the stack is
// loaded (the load subscribes to the platform's messages, which starts
// their thread).
TEST(RecordsThreads, ANotificationWithoutAThreadIsAnErrorNotAnAbort) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run the service as another uid";
    const std::vector<ThreadlessCase> rows = {
        {"console command", false, "console ginga.test.c_ginga 1 1 0 x", "ERR no thread", "OK"},
        {"platform message", false, "msg 1 0 0", "ERR no thread", "OK"},
        {"stack notification", true, "emit vid_resize", "OK -" + std::to_string(EAGAIN), "OK 0"},
    };
    constexpr int kUid = 4377, kTasks = 200;
    Service svc({}, 0, {}, false, kUid, kTasks);
    ASSERT_TRUE(svc.waitUp());
    // The rows of one socket on a connection held from before; the uid's
    // other tasks take what its limit leaves, and the room of threads of
    // the service still ending (the loader's reader).
    auto runRows = [&](bool stack) {
        const int held = connectUnix(stack ? svc.stackControl : svc.control, SOCK_STREAM);
        ASSERT_GE(held, 0);
        // Answered: its thread runs.
        EXPECT_EQ(askLine(held, stack ? "emit vid_resize" : "ping"), stack ? "OK 0" : "OK");
        {
            Fillers fill(kUid, kTasks - threadsOf(svc.proc->pid) + 8);
            for (const ThreadlessCase& r : rows) {
                if (r.stack != stack) continue;
                SCOPED_TRACE(r.what);
                EXPECT_EQ(askLine(held, r.request), r.without);
            }
            if (stack) {
                const int refused = connectUnix(svc.stackControl, SOCK_STREAM);
                ASSERT_GE(refused, 0);
                // Answered at once, before any request.
                EXPECT_EQ(askLine(refused, ""), "ERR no thread");
                close(refused);
            }
        }
        for (const ThreadlessCase& r : rows) {
            if (r.stack != stack) continue;
            SCOPED_TRACE(r.what);
            EXPECT_EQ(askLine(held, r.request), r.with);
        }
        close(held);
    };
    runRows(false);
    ASSERT_TRUE(svc.proc->alive()) << svc.stderrText();
    {
        std::unique_ptr<Proc> loader(svc.client("loader"));
        EXPECT_EQ(loader->call("state 0", "code 2"), "code 2 result=0");
    }
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
    runRows(true);
    ASSERT_TRUE(svc.proc->alive()) << svc.stderrText();
    EXPECT_EQ(svc.stack("emit vid_resize"), std::vector<std::string>{"OK 0"});
    EXPECT_EQ(svc.ctl("console ginga.test.c_ginga 1 1 0 x"), std::vector<std::string>{"OK"});
    EXPECT_NE(svc.stderrText().find("gingastack: no thread for a notification"), std::string::npos);
    EXPECT_NE(svc.stderrText().find("povatv: no thread for the test console"), std::string::npos);
    EXPECT_NE(svc.stderrText().find("povatv: no thread for platform messages"), std::string::npos);
}

}  // namespace
