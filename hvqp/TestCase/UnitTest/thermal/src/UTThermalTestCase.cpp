#include "UTThermalTestCase.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "HvqpBanner.h"
#include "q5mhal/q5m_hal.h"

namespace {

const int kNotifications = 3;

// Per process: raised on the library's thread, read by the waiting session.
std::atomic<int> g_notifications{0};
std::mutex g_mutex;
std::condition_variable g_arrived;
UTThermalWait g_wait = {3000, 20};
pid_t (*g_fork)() = fork;

void UnitBanner(const char* function, int line) {
    printf("\x1b[1;31m %s,%s ,%d \n\x1b[m", hvqp::SourceName(__FILE__), function, line);
}

// Starts one session in a child process, which ends without returning here;
// the child's pid, or the failed fork's result.
pid_t StartSession() {
    fflush(stdout);  // nothing buffered is printed twice
    pid_t pid = g_fork();
    if (pid == 0) {
        int r = TEST_Q5M_NHAL_thermal_callback();
        fflush(stdout);
        _exit(r != 0 ? 1 : 0);
    }
    return pid;
}

// The raw wait status of a child (-1 when it cannot be had).
int WaitFor(pid_t pid) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return r == pid ? status : -1;
}

}  // namespace

void UTThermalSetWait(UTThermalWait wait) { g_wait = wait; }
void UTThermalSetFork(pid_t (*forkFn)()) { g_fork = forkFn ? forkFn : fork; }

void my_thermal_cb(int degree) {
    printf("%s: cur_degree(%d)\n", "my_thermal_cb", degree);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_notifications;
    }
    g_arrived.notify_all();
}

int TEST_Q5M_NHAL_thermal_callback() {
    if (Q5M_NHAL_register_thermal_notifier(my_thermal_cb) != 0) return -1;
    for (uint32_t round = 0; g_notifications.load() < kNotifications; ++round) {
        if (round == g_wait.maxRounds) {
            printf("%s: %d of %d notifications, giving up\n", "TEST_Q5M_NHAL_thermal_callback",
                   g_notifications.load(), kNotifications);
            return -1;
        }
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_arrived.wait_for(lock, std::chrono::milliseconds(g_wait.roundMs),
                               [] { return g_notifications.load() >= kNotifications; });
        }
        printf("%s: sleep\n", "TEST_Q5M_NHAL_thermal_callback");
    }
    printf("%s: exit\n", "TEST_Q5M_NHAL_thermal_callback");
    return 0;
}

int UTThermalTestCase::TestCase1(char*) {
    UnitBanner("TestCase1", 64);
    pid_t pid = StartSession();
    if (pid < 0) {
        printf("%s: fork fail. ret=%d\n", "TestCase1", int(pid));
        return 1;
    }
    int status = WaitFor(pid);
    printf("%s: child process done. status=%d\n", "TestCase1", status);
    return status != 0 ? 1 : 0;
}

int UTThermalTestCase::TestCase2(char*) {
    UnitBanner("TestCase2", 100);
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        pids[i] = StartSession();
        if (pids[i] < 0) {
            printf("%s: fork fail. ret=%d\n", "TestCase2", int(pids[i]));
            // The session already started is stopped and waited for, so no
            // child outlives the test.
            if (i == 1) {
                kill(pids[0], SIGKILL);
                WaitFor(pids[0]);
            }
            return 1;
        }
    }
    bool failed = false;
    for (pid_t pid : pids) {
        int status = WaitFor(pid);
        printf("%s: child_pid(%u) exited, status=%d\n", "TestCase2", unsigned(pid), status);
        failed = failed || status != 0;
    }
    return failed ? 1 : 0;
}
