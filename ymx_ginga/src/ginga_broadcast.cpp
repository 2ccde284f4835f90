// The concurrent broadcast: caller threads per connection and the calls of
// one notification spread over them.
#include "ginga_broadcast.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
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
    // Under the callers' lock: when it was queued on its connection, and
    // whether it was queued before its connection was found failed (then
    // it is not made, even once the connection registers again).
    Clock::time_point queuedAt{};
    bool stale = false;

    const std::shared_ptr<void>& link() const { return b->calls[calls[0]].link; }

    // False when a call timed out or found the peer gone: the rest of the
    // connection's calls were not made.
    bool run() {
        for (size_t k = 0; k < calls.size(); ++k) {
            ginga_callback_call_s c;
            {
                std::lock_guard<std::mutex> lk(b->lock);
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
class Callers {
public:
    enum class Posted { kQueued, kGone, kNoThread, kFull, kBusy };

    bool ensure(const std::shared_ptr<void>& link) {
        std::lock_guard<std::mutex> lk(mLock);
        if (!keptLocked(link)) mKept.push_back(link);
        if (const std::shared_ptr<Caller> c = findLocked(link)) {
            // Registered again: called again, as a fresh connection would
            // be; what was queued for it while it had failed is not made.
            c->stopping = false;
            if (c->failed) {
                for (const Job& j : c->jobs) j->stale = true;
                c->failed = false;
            }
            return true;
        }
        return startLocked(link) != nullptr;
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
                c->room.notify_all();
            }
        }
    }

    void fail(const std::shared_ptr<void>& link) {
        std::lock_guard<std::mutex> lk(mLock);
        if (const std::shared_ptr<Caller> c = findLocked(link)) {
            c->failed = true;
            c->room.notify_all();
        }
    }

    // Queues calls on link's connection. A full queue gives kBusy when
    // until is null; otherwise the call waits for room until then, or
    // until the connection's oldest queued call has waited limit (kFull:
    // it does not keep up, and is marked failed).
    Posted post(const std::shared_ptr<void>& link, const std::shared_ptr<ConnectionCalls>& calls,
                const Clock::time_point* until, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lk(mLock);
        for (;;) {
            std::shared_ptr<Caller> c = findLocked(link);
            if (!c || c->stopping) {
                // Unregistered since the broadcast began: not called. A
                // registered one whose thread is gone gets one now.
                if (!keptLocked(link)) return Posted::kGone;
                if (!c) c = startLocked(link);
                if (!c) return Posted::kNoThread;
                c->stopping = false;
            }
            // Found hanging or not keeping up: not called again.
            if (c->failed) return Posted::kGone;
            if (c->jobs.size() < kGingaMaxQueuedPerConnection) {
                calls->queuedAt = Clock::now();
                c->jobs.push_back(calls);
                c->cv.notify_one();
                return Posted::kQueued;
            }
            if (!until) return Posted::kBusy;
            const Clock::time_point end = std::min(*until, c->jobs.front()->queuedAt + limit);
            if (Clock::now() >= end) {
                // It does not keep up: what is queued for it is not made.
                c->failed = true;
                c->room.notify_all();
                return Posted::kFull;
            }
            // Held by this reference while it is waited on, even if its
            // thread ends meanwhile.
            c->room.wait_until(lk, end);
        }
    }

private:
    using Job = std::shared_ptr<ConnectionCalls>;
    struct Caller {
        Callers* owner;
        std::weak_ptr<void> link;
        std::condition_variable cv;    // work for its thread
        std::condition_variable room;  // its queue took a call, or it stopped or failed
        std::deque<Job> jobs;
        bool stopping = false;  // ends once its queue is empty
        bool failed = false;    // a call timed out, found the peer gone or no room: later ones are not made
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
            c->room.notify_all();
            const bool skip = c->failed || job->stale;
            lk.unlock();
            // A failed call marks the connection failed as its drop is
            // made, under the registrations' lock, so a registration after
            // the drop finds it called again.
            if (skip) job->end(true);
            else job->run();
            job->b->groupDone();
            lk.lock();
        }
        mCallers.erase(std::find(mCallers.begin(), mCallers.end(), c));
        // A notification waiting for room sees the connection gone.
        c->room.notify_all();
    }

    std::mutex mLock;
    std::vector<std::shared_ptr<Caller>> mCallers;
    std::vector<std::weak_ptr<void>> mKept;  // the connections holding registered callbacks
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

void ginga_broadcast_calls(std::vector<ginga_callback_call_s>* calls, EN_YMX_GINGA_MSG_TYPE msg, int param0,
                           int param1, void* userdata, int32_t limitMs, const ginga_call_failed_fn& onFailed) {
    const std::chrono::milliseconds limit(limitMs);
    const Clock::time_point deadline = Clock::now() + limit;
    auto b = std::make_shared<Broadcast>();
    b->calls = *calls;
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
    // Queued on every connection with room first; then the ones whose
    // queue is full, each waiting for room until the limit from now at
    // most, so the connections are all reached within it.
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
            g->run();
            b->groupDone();
            continue;
        }
        settle(g, callers().post(link, g, nullptr, limit));
    }
    std::vector<std::shared_ptr<ConnectionCalls>> waiting;
    waiting.swap(full);
    for (const std::shared_ptr<ConnectionCalls>& g : waiting) settle(g, callers().post(g->link(), g, &deadline, limit));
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
