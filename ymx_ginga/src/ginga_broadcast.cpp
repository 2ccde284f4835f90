// The concurrent broadcast: caller threads per connection and the calls of
// one notification spread over them.
#include "ginga_broadcast.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

#include "povatv/IServiceManager.h"
#include "ymx_ginga/ginga_log.h"

using namespace pova_android;

namespace {

const char kCallbackToken[] = "pbinder_new_ginga_callback";
constexpr uint32_t TRANSACTION_ymx_ginga_module_callback = 2;
using Clock = std::chrono::steady_clock;

uint32_t from_userdata(void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// One notification's calls, shared by the thread that raised it and the
// caller threads that make them: a caller thread may still make a call
// after the raising thread stopped waiting.
struct Broadcast {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<ginga_callback_call_s> calls;
    std::vector<bool> ended;  // under lock, as the outcomes in calls
    std::vector<bool> sent;   // under lock: its caller thread has begun it
    EN_YMX_GINGA_MSG_TYPE msg;
    int param0, param1;
    void* userdata;
    int32_t limitMs;
    uint64_t epoch;  // the callers' epoch noted before its callback list was taken
    ginga_call_failed_fn onFailed;
    size_t groupsLeft = 0;  // connections whose calls are not all ended

    void groupDone() {
        std::lock_guard<std::mutex> lk(lock);
        --groupsLeft;
        cv.notify_all();
    }
};

// The calls of one connection for one notification, in list order, each
// within its own limit from when it is sent.
struct ConnectionCalls {
    std::shared_ptr<Broadcast> b;
    std::vector<size_t> calls;  // indices into b->calls
    // Under the callers' lock: when it was queued on its connection.
    Clock::time_point queuedAt{};

    const std::shared_ptr<void>& link() const { return b->calls[calls[0]].link; }

    // False when a call timed out or found the peer gone, or the
    // connection was dropped meanwhile (`dropped`, asked before each call
    // after the first: a raiser finding no room may drop it while this
    // notification's calls are made): the rest of the connection's calls
    // were not made.
    bool run(const std::function<bool()>& dropped) {
        for (size_t k = 0; k < calls.size(); ++k) {
            ginga_callback_call_s c;
            const bool gone = k > 0 && dropped();
            {
                std::lock_guard<std::mutex> lk(b->lock);
                if (gone) {
                    for (size_t r = k; r < calls.size(); ++r) {
                        b->calls[calls[r]].skipped = true;
                        b->ended[calls[r]] = true;
                    }
                    b->cv.notify_all();
                    return false;
                }
                b->sent[calls[k]] = true;
                c = b->calls[calls[k]];
            }
            Parcel request, reply;
            request.writeInterfaceToken(String16(kCallbackToken));
            request.writeInt32(b->msg);
            request.writeInt32(b->param0);
            request.writeInt32(b->param1);
            if (b->userdata) {
                // The 32-bit value the client registered, carried as such.
                const uint32_t v = from_userdata(b->userdata);
                request.writeInt32(4);
                Parcel::WritableBlob blob;
                if (request.writeBlob(4, &blob) == OK) memcpy(blob.data(), &v, 4);
            } else {
                request.writeInt32(-1);
            }
            GINGA_LOG(3, "pbinder_new_ginga ginga_module_callback event = %d userdata = %p", b->msg, b->userdata);
            {
                // The call's own limit, from now: the wait for its turn is
                // not charged to it.
                ScopedCallTimeout limit(b->limitMs);
                c.status = c.cb->transact(TRANSACTION_ymx_ginga_module_callback, request, &reply, 0);
            }
            c.answered = c.status == OK && reply.readExceptionCode() == 0 && reply.readInt32(&c.result) == OK;
            const bool failed = c.status == TIMED_OUT || c.status == DEAD_OBJECT;
            // Dealt with before the call counts as ended, so whoever sees it
            // ended sees its connection dropped. The drop marks the
            // connection failed (ginga_callers_fail) in the same step, so
            // its later queued calls are not made.
            if (failed) {
                if (b->onFailed) b->onFailed(c);
                else if (c.link) ginga_callers_fail(c.link);
            }
            {
                std::lock_guard<std::mutex> lk(b->lock);
                b->calls[calls[k]] = c;
                b->ended[calls[k]] = true;
                if (failed) {
                    for (size_t r = k + 1; r < calls.size(); ++r) {
                        b->calls[calls[r]].skipped = true;
                        b->ended[calls[r]] = true;
                    }
                }
                b->cv.notify_all();
            }
            if (failed) return false;
        }
        return true;
    }
    // None made: skipped, or each ended with status.
    void end(bool skipped, status_t status = TIMED_OUT) {
        std::lock_guard<std::mutex> lk(b->lock);
        for (size_t i : calls) {
            b->calls[i].skipped = skipped;
            b->calls[i].status = status;
            b->ended[i] = true;
        }
    }
};

// One thread per connection that holds a registered callback: it makes
// that connection's calls, notification after notification, so however
// many threads notify at once a connection is called in turn and the
// threads stay as many as the connections. Small stacks: each makes one
// transaction at a time.
//
// Epochs: a connection's calls are made only for the notifications whose
// callback list was taken after it last registered following a drop (or
// got its caller thread), so a dropped callback is never called again and
// a registration after a drop is called.
class Callers {
public:
    enum class Posted { kQueued, kGone, kNoThread, kFull, kBusy };
    using Job = std::shared_ptr<ConnectionCalls>;

    uint64_t epoch() {
        std::lock_guard<std::mutex> lk(mLock);
        return mEpoch;
    }

    // True when the connection registered again since epoch, after it was
    // dropped or its caller thread ended.
    bool newerThan(const std::shared_ptr<void>& link, uint64_t epoch) {
        std::lock_guard<std::mutex> lk(mLock);
        const std::shared_ptr<Caller> c = findLocked(link);
        return c && c->since > epoch;
    }

    bool ensure(const std::shared_ptr<void>& link) {
        std::lock_guard<std::mutex> lk(mLock);
        if (!keptLocked(link)) mKept.push_back(link);
        if (const std::shared_ptr<Caller> c = findLocked(link)) {
            // Registered again: called again, as a fresh connection would
            // be; what was taken for it before (queued or waiting for
            // room) is not made.
            c->stopping = false;
            if (c->failed) {
                c->since = ++mEpoch;
                c->failed = false;
                mRoom.notify_all();
            }
            return true;
        }
        const std::shared_ptr<Caller> c = startLocked(link);
        if (!c) return false;
        c->since = ++mEpoch;
        mRoom.notify_all();
        return true;
    }

    void keep(const std::vector<std::shared_ptr<void>>& links) {
        std::lock_guard<std::mutex> lk(mLock);
        mKept.assign(links.begin(), links.end());
        for (const std::shared_ptr<Caller>& c : mCallers) {
            const bool kept = std::any_of(links.begin(), links.end(),
                                          [&](const std::shared_ptr<void>& l) { return ginga_same_link(c->link, l); });
            if (!kept && !c->stopping) {
                c->stopping = true;
                c->cv.notify_one();
                mRoom.notify_all();
            }
        }
    }

    void fail(const std::shared_ptr<void>& link) {
        std::lock_guard<std::mutex> lk(mLock);
        if (const std::shared_ptr<Caller> c = findLocked(link)) {
            c->failed = true;
            mRoom.notify_all();
        }
    }

    // Queues calls on link's connection when it has room and no
    // notification waits for room on it; otherwise kBusy, and the calls
    // take their turn behind those waiting (wait).
    Posted offer(const std::shared_ptr<void>& link, const Job& calls) {
        std::lock_guard<std::mutex> lk(mLock);
        std::shared_ptr<Caller> c;
        Posted posted = Posted::kGone;
        if (!reachLocked(link, *calls, &c, &posted)) return posted;
        if (c->jobs.size() < kGingaMaxQueuedPerConnection && c->waiting.empty()) {
            queueLocked(*c, calls);
            return Posted::kQueued;
        }
        c->waiting.push_back(calls.get());
        return Posted::kBusy;
    }

    // Waits for room for the calls in *pending (kBusy from offer), each on
    // its connection in the turn it came there, until until at most, or
    // until the connection's oldest queued call has waited limit with no
    // room (kFull: it does not keep up, and is marked failed). Returns
    // once some are settled (moved to *settled) or none is left.
    void wait(std::vector<Job>* pending, Clock::time_point until, std::chrono::milliseconds limit,
              std::vector<std::pair<Job, Posted>>* settled) {
        std::unique_lock<std::mutex> lk(mLock);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = until;
            for (auto it = pending->begin(); it != pending->end();) {
                const Job g = *it;
                std::shared_ptr<Caller> c;
                Posted posted = Posted::kGone;
                bool done = true;
                if (reachLocked(g->link(), *g, &c, &posted)) {
                    // One whose connection got a new caller thread meanwhile
                    // takes the last turn there.
                    if (std::find(c->waiting.begin(), c->waiting.end(), g.get()) == c->waiting.end())
                        c->waiting.push_back(g.get());
                    const bool room = c->jobs.size() < kGingaMaxQueuedPerConnection;
                    const Clock::time_point end = room ? until : std::min(until, c->jobs.front()->queuedAt + limit);
                    if (room && (c->waiting.front() == g.get() || now >= until)) {
                        // Its turn (or its raiser waited its limit: queued
                        // at once, made later).
                        queueLocked(*c, g);
                        posted = Posted::kQueued;
                    } else if (!room && now >= end) {
                        // It does not keep up: what is queued for it is not made.
                        c->failed = true;
                        posted = Posted::kFull;
                    } else {
                        done = false;
                        next = std::min(next, end);
                    }
                }
                if (!done) {
                    ++it;
                    continue;
                }
                if (c) c->waiting.erase(std::remove(c->waiting.begin(), c->waiting.end(), g.get()), c->waiting.end());
                settled->emplace_back(g, posted);
                it = pending->erase(it);
                mRoom.notify_all();
            }
            if (!settled->empty() || pending->empty()) return;
            mRoom.wait_until(lk, next);
        }
    }

private:
    struct Caller {
        Callers* owner;
        std::weak_ptr<void> link;
        std::condition_variable cv;  // work for its thread
        std::deque<Job> jobs;
        // Notifications waiting for room, in the order they came: each
        // takes the room that comes in its turn.
        std::deque<const ConnectionCalls*> waiting;
        bool stopping = false;  // ends once its queue is empty
        bool failed = false;    // a call timed out, found the peer gone or no room: later ones are not made
        uint64_t since = 0;     // the epoch of its last registration after a drop, or of its thread's start
    };
    static constexpr size_t kStack = 256 * 1024;

    std::shared_ptr<Caller> findLocked(const std::shared_ptr<void>& link) const {
        for (const std::shared_ptr<Caller>& c : mCallers)
            if (ginga_same_link(c->link, link)) return c;
        return nullptr;
    }
    bool keptLocked(const std::shared_ptr<void>& link) const {
        return std::any_of(mKept.begin(), mKept.end(), [&](const std::weak_ptr<void>& k) { return ginga_same_link(k, link); });
    }
    // The connection's caller for calls, in *c; false with *posted when
    // the calls are not made on it (*c set when it has one).
    bool reachLocked(const std::shared_ptr<void>& link, const ConnectionCalls& calls, std::shared_ptr<Caller>* c,
                     Posted* posted) {
        *c = findLocked(link);
        if (!*c || (*c)->stopping) {
            // Unregistered since the broadcast began: not called. A
            // registered one whose thread is gone gets one now.
            if (!keptLocked(link)) {
                *posted = Posted::kGone;
                return false;
            }
            if (!*c) *c = startLocked(link);
            if (!*c) {
                *posted = Posted::kNoThread;
                return false;
            }
            (*c)->stopping = false;
        }
        // Found hanging or not keeping up, or registered again since these
        // calls were taken: not called (again).
        if ((*c)->failed || (*c)->since > calls.b->epoch) {
            *posted = Posted::kGone;
            return false;
        }
        return true;
    }
    void queueLocked(Caller& c, const Job& calls) {
        calls->queuedAt = Clock::now();
        c.jobs.push_back(calls);
        c.cv.notify_one();
    }
    // Null when the thread cannot start (logged).
    std::shared_ptr<Caller> startLocked(const std::shared_ptr<void>& link) {
        auto c = std::make_shared<Caller>();
        c->owner = this;
        c->link = link;
        // The thread's own reference, given back when it ends.
        auto* held = new std::shared_ptr<Caller>(c);
        pthread_attr_t attr;
        bool made = false;
        if (pthread_attr_init(&attr) == 0) {
            pthread_attr_setstacksize(&attr, kStack);
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            pthread_t t;
            made = pthread_create(&t, &attr, start, held) == 0;
            pthread_attr_destroy(&attr);
        }
        if (!made) {
            delete held;
            GINGA_LOG(2, "pbinder_new_ginga_service no caller thread could start for a client's connection\n");
            return nullptr;
        }
        mCallers.push_back(c);
        return c;
    }
    static void* start(void* p) {
        std::unique_ptr<std::shared_ptr<Caller>> held(static_cast<std::shared_ptr<Caller>*>(p));
        Caller* c = held->get();
        c->owner->work(*held);
        return nullptr;
    }
    void work(const std::shared_ptr<Caller>& c) {
        std::unique_lock<std::mutex> lk(mLock);
        for (;;) {
            c->cv.wait(lk, [&] { return !c->jobs.empty() || c->stopping; });
            if (c->jobs.empty()) break;
            const Job job = c->jobs.front();
            c->jobs.pop_front();
            mRoom.notify_all();
            // Queued before its connection failed or registered again.
            auto dropped = [&] { return c->failed || job->b->epoch < c->since; };
            const bool skip = dropped();
            lk.unlock();
            // A failed call marks the connection failed as its drop is
            // made, under the registrations' lock, so a registration after
            // the drop finds it called again.
            if (skip) job->end(true);
            else job->run([&] {
                std::lock_guard<std::mutex> g(mLock);
                return dropped();
            });
            job->b->groupDone();
            lk.lock();
        }
        mCallers.erase(std::find(mCallers.begin(), mCallers.end(), c));
        // A notification waiting for room sees the connection gone.
        c->waiting.clear();
        mRoom.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mRoom;  // a queue took a call, or a connection stopped, failed or registered again
    std::vector<std::shared_ptr<Caller>> mCallers;
    std::vector<std::weak_ptr<void>> mKept;  // the connections holding registered callbacks
    uint64_t mEpoch = 0;
};

// Never destroyed: its threads may still run while the process exits.
Callers& callers() {
    static Callers* c = new Callers;
    return *c;
}

}  // namespace

bool ginga_callers_ensure(const std::shared_ptr<void>& link) { return link && callers().ensure(link); }

void ginga_callers_keep(const std::vector<std::shared_ptr<void>>& links) { callers().keep(links); }

void ginga_callers_fail(const std::shared_ptr<void>& link) {
    if (link) callers().fail(link);
}

uint64_t ginga_callers_epoch() { return callers().epoch(); }

bool ginga_callers_newer(const std::shared_ptr<void>& link, uint64_t epoch) {
    return link && callers().newerThan(link, epoch);
}

void ginga_broadcast_calls(std::vector<ginga_callback_call_s>* calls, uint64_t epoch, EN_YMX_GINGA_MSG_TYPE msg,
                           int param0, int param1, void* userdata, int32_t limitMs, const ginga_call_failed_fn& onFailed) {
    const std::chrono::milliseconds limit(limitMs);
    const Clock::time_point deadline = Clock::now() + limit;
    auto b = std::make_shared<Broadcast>();
    b->calls = *calls;
    b->epoch = epoch;
    b->ended.assign(calls->size(), false);
    b->sent.assign(calls->size(), false);
    b->msg = msg;
    b->param0 = param0;
    b->param1 = param1;
    b->userdata = userdata;
    b->limitMs = limitMs;
    b->onFailed = onFailed;
    std::vector<std::shared_ptr<ConnectionCalls>> groups;
    for (size_t i = 0; i < b->calls.size(); ++i) {
        const std::shared_ptr<void>& link = b->calls[i].link;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const std::shared_ptr<ConnectionCalls>& x) { return link && x->link() == link; });
        if (g == groups.end()) {
            groups.push_back(std::make_shared<ConnectionCalls>(ConnectionCalls{b, {}}));
            g = groups.end() - 1;
        }
        (*g)->calls.push_back(i);
    }
    b->groupsLeft = groups.size();
    // Queued on every connection with room (and no notification waiting
    // for it) first; then the others wait for room side by side, each in
    // its turn on its connection, until the limit from now at most, so the
    // connections are all reached within it.
    std::vector<std::shared_ptr<ConnectionCalls>> full;
    auto settle = [&](const std::shared_ptr<ConnectionCalls>& g, Callers::Posted posted) {
        switch (posted) {
        case Callers::Posted::kQueued:
            break;
        case Callers::Posted::kBusy:
            full.push_back(g);
            break;
        case Callers::Posted::kGone:
            g->end(true);
            b->groupDone();
            break;
        case Callers::Posted::kNoThread:
            // An error for these calls, not a hang: the client stays.
            g->end(false, NO_MEMORY);
            GINGA_LOG(2, "pbinder_new_ginga_service no caller thread, a client's callback not made\n");
            b->groupDone();
            break;
        case Callers::Posted::kFull: {
            // The connection that does not keep up is dropped, as one whose
            // call was not answered in time.
            ginga_callback_call_s first;
            {
                std::lock_guard<std::mutex> lk(b->lock);
                first = b->calls[g->calls[0]];
            }
            first.status = WOULD_BLOCK;
            if (onFailed) onFailed(first);
            g->end(false, WOULD_BLOCK);
            b->groupDone();
            break;
        }
        }
    };
    for (const std::shared_ptr<ConnectionCalls>& g : groups) {
        const std::shared_ptr<void> link = g->link();
        if (!link) {
            // No connection to queue on: called from here.
            g->run([] { return false; });
            b->groupDone();
            continue;
        }
        settle(g, callers().offer(link, g));
    }
    std::vector<std::shared_ptr<ConnectionCalls>> waiting;
    waiting.swap(full);
    while (!waiting.empty()) {
        std::vector<std::pair<std::shared_ptr<ConnectionCalls>, Callers::Posted>> settled;
        callers().wait(&waiting, deadline, limit, &settled);
        for (const auto& s : settled) settle(s.first, s.second);
    }
    // Every call sent within the limit is waited for to its end, and no
    // other: each ends within a limit of being sent, so the wait ends
    // within two limits of the raise. Calls sent later (still queued then,
    // or behind others of their connection) are made all the same.
    std::unique_lock<std::mutex> lk(b->lock);
    b->cv.wait_until(lk, deadline, [&] { return b->groupsLeft == 0; });
    std::vector<size_t> sentInTime;
    for (size_t i = 0; i < b->calls.size(); ++i)
        if (b->sent[i] && !b->ended[i]) sentInTime.push_back(i);
    b->cv.wait(lk, [&] {
        return b->groupsLeft == 0 ||
               std::all_of(sentInTime.begin(), sentInTime.end(), [&](size_t i) { return bool(b->ended[i]); });
    });
    for (size_t i = 0; i < calls->size(); ++i) {
        if (b->ended[i]) {
            (*calls)[i] = b->calls[i];
        } else {
            (*calls)[i].later = true;
            (*calls)[i].status = OK;
        }
    }
}
