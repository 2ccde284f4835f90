/*
 * Gives the console its clock, paths, own-file opening and terminal access. Time, sleeps and input
 * waits test one atomic flag; while it is set they work on a shared microsecond counter instead of
 * the system clock. Terminal settings are saved once and put back at normal exit or by the signal
 * handler. Input calls look at descriptor 0 directly, so bytes already held in stdio's buffer
 * don't show up here.
 */
#include "HvqpOs.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hvqp {
namespace os {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<int64_t> g_virtualUs{0};  // virtual time of day, microseconds
// Function-local so that it is ready whenever the first caller comes.
std::string& Root() {
    static std::string root;
    return root;
}

int64_t RealNowUs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void Advance(uint64_t us) { g_virtualUs.fetch_add(int64_t(us)); }

// Terminal state seen at start-up, for every exit path.
bool g_saved = false;
struct termios g_savedTerm;

// With the default action back in place, raising the signal again ends the process by that signal,
// so its parent sees the true cause.
void RestoreOnSignal(int sig) {
    if (g_saved) tcsetattr(0, TCSANOW, &g_savedTerm);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void UseVirtualClock(bool on) {
    // The counter is set before the flag, so a thread that sees the virtual clock on does not read
    // the initial zero.
    if (on) g_virtualUs.store(RealNowUs());
    g_virtual.store(on);
}

bool VirtualClock() { return g_virtual.load(); }

void Usleep(uint32_t microseconds) {
    if (VirtualClock()) {
        Advance(microseconds);
        // No real time passes, so a polling loop yields here to let other threads progress.
        sched_yield();
        return;
    }
    usleep(microseconds);
}

void Sleep(uint32_t seconds) {
    if (VirtualClock()) {
        // Widened before multiplying: 5000 s is 5,000,000,000 us, beyond 32 bits.
        Advance(uint64_t(seconds) * 1000000);
        sched_yield();
        return;
    }
    sleep(seconds);
}

int GetTimeOfDay(struct timeval* tv) {
    if (!VirtualClock()) return gettimeofday(tv, nullptr);
    int64_t us = g_virtualUs.load();
    tv->tv_sec = time_t(us / 1000000);
    tv->tv_usec = suseconds_t(us % 1000000);
    return 0;
}

time_t Time() {
    struct timeval tv;
    GetTimeOfDay(&tv);
    return tv.tv_sec;
}

bool LocalNow(struct tm* out) {
    time_t now = Time();
    return localtime_r(&now, out) != nullptr;
}

uint64_t MonotonicUs() {
    if (VirtualClock()) return uint64_t(g_virtualUs.load());
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

unsigned RandomSeed() {
    // A fixed seed makes rand() repeat the same sequence in each virtual run.
    if (VirtualClock()) return 1;
    return unsigned(time(nullptr));
}

void SeedRandom() { srand(RandomSeed()); }

// Path() joins by plain concatenation, so trailing slashes go: "/tmp/x/" becomes "/tmp/x", and "/"
// becomes the empty prefix.
void SetRoot(const std::string& root) {
    Root() = root;
    while (!Root().empty() && Root().back() == '/') Root().pop_back();
}

std::string Path(const char* absolute) { return Root() + absolute; }

// Takes only the modes "w+" and "r+". Truncation waits until the open descriptor proves to be a
// regular file with a single link, so a refused file keeps its contents. O_NONBLOCK covers just
// the open and is cleared afterwards.
FILE* OpenOwnFile(const char* path, const char* mode) {
    const bool create = strcmp(mode, "w+") == 0;
    if (!path || (!create && strcmp(mode, "r+") != 0)) return nullptr;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path, flags | (create ? O_CREAT : 0), 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || status < 0 ||
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (create && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    // fdopen() takes over the descriptor only when it succeeds.
    if (!f) close(fd);
    return f;
}

void SaveTerminal() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (tcgetattr(0, &g_savedTerm) != 0) return;
        g_saved = true;
        atexit(RestoreTerminal);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, RestoreOnSignal);
    });
}

void RestoreTerminal() {
    if (g_saved) tcsetattr(0, TCSANOW, &g_savedTerm);
}

bool TermGet(struct termios* t) { return tcgetattr(0, t) == 0; }

void TermSet(const struct termios* t) { tcsetattr(0, TCSANOW, t); }

int PendingInputBytes() {
    int n = 0;
    if (ioctl(0, FIONREAD, &n) != 0) return 0;
    return n;
}

bool WaitInput(uint32_t timeout_ms) {
    struct pollfd p = {0, POLLIN, 0};
    if (VirtualClock()) {
        // Really waits 2 ms at most, then charges the whole timeout to the clock: 500 ms without
        // input adds 500,000 us.
        int wait = timeout_ms < 2 ? int(timeout_ms) : 2;
        if (poll(&p, 1, wait) > 0) return true;
        Advance(uint64_t(timeout_ms) * 1000);
        return false;
    }
    return poll(&p, 1, int(timeout_ms)) > 0;
}

}  // namespace os
}  // namespace hvqp
