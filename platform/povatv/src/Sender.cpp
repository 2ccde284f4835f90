/*
 * One background thread drains the queues of connections whose sockets were full. watch records a
 * connection weakly and signals an eventfd; run then flushes each watched connection and polls
 * those still waiting for room, until the earliest stall time. The lock covers the watch list and
 * start-up state, and is not held while flushing.
 */
#include "Sender.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Threads.h"
#include "Transport.h"

namespace povatv_internal {

namespace {
constexpr size_t kSenderStack = 256 * 1024;
using Clock = std::chrono::steady_clock;
}  // namespace

bool Sender::watch(const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> lk(mLock);
    if (!mStarted) {
        if (mWake < 0) mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // After a failure mStarted stays false, so the next call tries again with the same
        // eventfd.
        if (mWake < 0 || !startDetached([this] { run(); }, kSenderStack)) {
            std::fprintf(stderr, "povatv: no thread to send queued frames, connection with pid %d closed\n",
                         c->peerPid());
            return false;
        }
        mStarted = true;
    }
    bool known = false;
    // Neither ordered before the other means the same owner, a test that needs no strong
    // reference.
    for (const std::weak_ptr<Connection>& w : mWatched) known = known || (!w.owner_before(c) && !c.owner_before(w));
    if (!known) mWatched.push_back(c);
    wakeLocked();
    return true;
}

void Sender::wake() {
    std::lock_guard<std::mutex> lk(mLock);
    if (mStarted) wakeLocked();
}

void Sender::wakeLocked() {
    const uint64_t one = 1;
    // The write can fail when the counter is full, but then a wake is already pending.
    if (write(mWake, &one, sizeof one) < 0) {
    }
}

void Sender::run() {
    std::vector<std::shared_ptr<Connection>> conns;
    std::vector<pollfd> fds;
    for (;;) {
        conns.clear();
        {
            std::lock_guard<std::mutex> lk(mLock);
            for (auto it = mWatched.begin(); it != mWatched.end();) {
                std::shared_ptr<Connection> c = it->lock();
                if (!c || !c->stillWatched()) {
                    it = mWatched.erase(it);
                    continue;
                }
                conns.push_back(std::move(c));
                ++it;
            }
        }
        fds.assign(1, pollfd{mWake, POLLIN, 0});
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (const std::shared_ptr<Connection>& c : conns) {
            int fd = -1;
            Clock::time_point stall;
            // Other outcomes need no wait for room, so their sockets are not polled.
            if (c->flushQueued(now, &fd, &stall) != Connection::Flush::kWaiting) continue;
            fds.push_back(pollfd{fd, POLLOUT, 0});
            next = std::min(next, stall);
        }
        conns.clear();  // a connection's last holder may be this thread
        int timeout = -1;
        // The cast drops fractions, so 1 is added: 2.7 ms left waits 3, and a time already past
        // waits 1.
        if (next != Clock::time_point::max())
            timeout = static_cast<int>(
                std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
        // Nothing queued: asleep until woken.
        poll(fds.data(), fds.size(), timeout);
        uint64_t v;
        // Emptied before the list is read again, so a wake arriving later still ends the next
        // poll.
        while (read(mWake, &v, sizeof v) > 0) {
        }
    }
}

Sender& sender() {
    static Sender* s = new Sender;
    return *s;
}

}  // namespace povatv_internal
