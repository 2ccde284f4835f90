// A soak of the service as a real process: random client calls from three
// client processes, stack notifications, platform messages and console
// commands at once. The ThreadSanitizer build runs the service under its
// checks for two minutes; other builds run it for half a minute.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "ProcCounts.h"
#include "ServiceProcess.h"
#include "povatv/ymx_tv.h"

using namespace servicetest;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kSeconds = 120;
#else
constexpr int kSeconds = 30;
#endif

// Matches key as a prefix, colon included, so "Threads:" cannot match a longer field name. stol
// skips the padding after the key and stops at a unit: "VmRSS:   20480 kB" gives 20480. Returns -1
// when the process is gone or the key is absent.
long statusValue(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const size_t n = strlen(key);
    for (std::string l; std::getline(in, l);)
        if (l.compare(0, n, key) == 0) return std::stol(l.substr(n));
    return -1;
}


// One sample of the service's resources; rss is in KiB, the unit /proc gives it in. A member is -1
// where its status field could not be read.
struct Usage {
    long rss, threads, fds;
};
Usage usage(pid_t pid) { return {statusValue(pid, "VmRSS:"), statusValue(pid, "Threads:"), povatv_echo::descriptorsOf(pid)}; }

// A command and the prefix of its answer.
struct Call {
    const char* command;
    const char* answer;
};
// The answer is just a prefix, because the result varies with what the other threads are doing:
// "unregister" may succeed or find nothing registered, and both count as an answer.
const Call kCalls[] = {
    {"applist 2840 10", "code 6"}, {"dialog 300", "code 9"},  {"qr 64 64", "code 10"},  {"wsnum 4", "code 12"},
    {"wslist 5200 10", "code 13"}, {"getstate 1", "code 18"}, {"hw 0", "code 8"},       {"state 7", "code 2"},
    {"state 6", "code 2"},         {"netevent 4", "code 3"},  {"key 14 0 1", "code 5"}, {"appstate 0 1", "code 7"},
    {"confirm 1 1", "code 11"},    {"storage 1 /mnt/x", "code 15"}, {"setws uuid-0 0", "code 14"},
    {"register 5", "register"},    {"unregister", "unregister"},    {"country 0", "code 4"},
};
const char* const kEmits[] = {"app_list", "app_stat", "aud_cfg", "svc_change", "vid_resize", "resume",
                              "dialog",   "ws_list",  "state",   "app_list_over", "ws_list_over"};
const int kMessages[] = {CMD_UI_NOTIFY_SIGNAL_LOCK,        CMD_UI_NOTIFY_SIGNAL_UNLOCK, CMD_UI_NOTIFY_SS_COMMON_VIDEO,
                         CMD_UI_NOTIFY_CHANNEL_PLAY_END,   CMD_UI_NOTIFY_VIDEO_MUTE,    CMD_UI_NOTIFY_CHANNEL_UPDATE,
                         CMD_UI_NOTIFY_DTV_DELIVERY_CHANGE, CMD_UI_NOTIFY_DTV_TOT_UPDATE};
const char* const kConsole[] = {"ginga.test.c_ginga 1 1 0 x", "ginga.test.c_ginga 2 1 0 x",
                                "ginga.test.c_ginga 3 1 0 x", "ginga.test.c_ginga 2 0 0 x",
                                "ymx.ginga.get.state 0",      "ymx.ginga.set.confirm 1 1"};

TEST(ServiceSoak, RandomTrafficNoRaceNoDeadlockNoGrowth) {
    Service svc({"persist.ginga.binder.callback_timeout_ms=2000"});
    ASSERT_TRUE(svc.waitUp(60000));
    std::vector<std::unique_ptr<Proc>> clients;
    for (int i = 0; i < 3; ++i) clients.emplace_back(svc.client("client" + std::to_string(i)));
    // State 0 loads the stack, and its control socket appears after that. The emitting thread
    // depends on the socket, so the test waits for it before starting any traffic.
    ASSERT_EQ(clients[0]->call("state 0", "code 2", 30000), "code 2 result=0");
    ASSERT_TRUE(eventually([&] { return exists(svc.stackControl); }));
    svc.stack("app_list 3");

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, calls{0};
    // Atomics cannot be copied or moved, so the vector gets its full size here and cannot grow
    // later.
    std::vector<std::atomic<int>> perClient(clients.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients.size(); ++i) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below. Each client process belongs
        // to one thread, so a command and its answer are not mixed with another thread's.
        threads.emplace_back([&, i] {
            // Fixed seeds, 1 to 3 here and 11 and 13 below, repeat each thread's sequence of
            // choices; how the threads interleave still differs from run to run.
            std::mt19937 rng(static_cast<unsigned>(i + 1));
            while (!stop) {
                const Call& c = kCalls[rng() % (sizeof kCalls / sizeof kCalls[0])];
                // An empty string means no answer came within 30 seconds, which is how a deadlock
                // shows up. The thread gives up, and the count it raises also ends the main loop
                // early.
                if (clients[i]->call(c.command, c.answer, 30000).empty()) {
                    ++failures;
                    return;
                }
                ++calls;
                ++perClient[i];
            }
        });
    }
    threads.emplace_back([&] {
        std::mt19937 rng(11);
        while (!stop) {
            if (svc.stack(std::string("emit ") + kEmits[rng() % (sizeof kEmits / sizeof kEmits[0])]).empty()) ++failures;
            usleep(20000);
        }
    });
    threads.emplace_back([&] {
        std::mt19937 rng(13);
        while (!stop) {
            const int id = kMessages[rng() % (sizeof kMessages / sizeof kMessages[0])];
            if (svc.ctl("msg " + std::to_string(id) + " " + std::to_string(rng() % 3) + " 1").empty()) ++failures;
            // About one round in four sends a console command and one in sixteen clears the log.
            // Their replies are not checked, unlike the message's above.
            if (rng() % 4 == 0) svc.ctl(std::string("console ") + kConsole[rng() % (sizeof kConsole / sizeof kConsole[0])]);
            if (rng() % 16 == 0) svc.ctl("log clear");
            usleep(20000);
        }
    });

    Usage early{-1, -1, -1};
    // The first sample comes after a third of the run, once start-up allocations have settled: s
    // == 10 follows the eleventh sleep of 30, s == 40 the forty-first of 120. A failure before
    // that leaves early at -1.
    for (int s = 0; s < kSeconds && failures == 0; ++s) {
        sleep(1);
        if (s == kSeconds / 3) early = usage(svc.proc->pid);
    }
    stop = true;
    // Joining first means the late sample is taken with no test traffic in flight, and the
    // counters are final when read.
    for (std::thread& t : threads) t.join();
    const Usage late = usage(svc.proc->pid);

    EXPECT_EQ(failures.load(), 0);
    // Traffic reached the service from every client (how much depends on
    // the machine's speed, so no more is asked).
    for (size_t i = 0; i < perClient.size(); ++i) EXPECT_GT(perClient[i].load(), 0) << i;
    EXPECT_TRUE(svc.proc->alive());
    const std::string err = svc.stderrText();
    // A sanitizer can report a problem and let the process run on, so being alive is not enough
    // and standard error is searched too.
    EXPECT_EQ(err.find("ThreadSanitizer"), std::string::npos) << err.substr(0, 4000);
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err.substr(0, 4000);
    // No growth: threads and descriptors stay as they were; resident memory
    // too, except under the sanitizers, whose own bookkeeping keeps growing
    // (ThreadSanitizer's shadow state, AddressSanitizer's quarantine of freed
    // blocks).
    EXPECT_LE(late.threads, early.threads + 8);
    EXPECT_LE(late.fds, early.fds + 8);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // The limit is 16 MiB in KiB: from 20000, a late value of 36383 passes and 36384 fails.
    EXPECT_LT(late.rss - early.rss, 16 * 1024);
#endif
    printf("soak: %d calls in %d s, resident %ld -> %ld KiB, threads %ld -> %ld, fds %ld -> %ld\n", calls.load(),
           kSeconds, early.rss, late.rss, early.threads, late.threads, early.fds, late.fds);
}

}  // namespace
