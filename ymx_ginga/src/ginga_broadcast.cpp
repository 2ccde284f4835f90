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

// The calls of one connection for one notification, in list order, all
// before the notification's deadline: a notification holds its thread one
// limit whatever its calls wait for (the reply, room in the peer's socket,
// the calls of earlier notifications queued before them).
struct ConnectionCalls {
    std::vector<ginga_callback_call_s*> calls;
    EN_YMX_GINGA_MSG_TYPE msg;
    int param0, param1;
    void* userdata;
    Clock::time_point deadline;

    // False when a call timed out or found the peer gone: the rest of the
    // connection's calls were not made.
    bool run() {
        for (ginga_callback_call_s* c : calls) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;  // its limit is used up: counts as timed out
            Parcel request, reply;
            request.writeInterfaceToken(String16(kCallbackToken));
            request.writeInt32(msg);
            request.writeInt32(param0);
            request.writeInt32(param1);
            if (userdata) {
                // The 32-bit value the client registered, carried as such.
                const uint32_t v = from_userdata(userdata);
                request.writeInt32(4);
                Parcel::WritableBlob blob;
                if (request.writeBlob(4, &blob) == OK) memcpy(blob.data(), &v, 4);
            } else {
                request.writeInt32(-1);
            }
            GINGA_LOG(3, "pbinder_new_ginga ginga_module_callback event = %d userdata = %p", msg, userdata);
            ScopedCallTimeout limit(static_cast<int32_t>(left));
            c->status = c->cb->transact(TRANSACTION_ymx_ginga_module_callback, request, &reply, 0);
            c->answered = c->status == OK && reply.readExceptionCode() == 0 && reply.readInt32(&c->result) == OK;
            if (c->status == TIMED_OUT || c->status == DEAD_OBJECT) return false;
        }
        return true;
    }
    void skip() {
        for (ginga_callback_call_s* c : calls) c->skipped = true;
    }
};

// Counts the connections of one notification still being called.
class Pending {
public:
    explicit Pending(size_t n) : mLeft(n) {}
    void done() {
        std::lock_guard<std::mutex> lk(mLock);
        if (--mLeft == 0) mCv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lk(mLock);
        mCv.wait(lk, [this] { return mLeft == 0; });
    }

private:
    std::mutex mLock;
    std::condition_variable mCv;
    size_t mLeft;
};

// One thread per connection that holds a registered callback: it makes
// that connection's calls, notification after notification, so however
// many threads notify at once a connection is called in turn and the
// threads stay as many as the connections. Small stacks: each makes one
// transaction at a time.
class Callers {
public:
    enum class Posted { kQueued, kGone, kNoThread };

    bool ensure(const std::shared_ptr<void>& link) {
        std::lock_guard<std::mutex> lk(mLock);
        if (!keptLocked(link)) mKept.push_back(link);
        if (Caller* c = findLocked(link)) {
            // Registered again: called again, as a fresh connection would be.
            c->stopping = false;
            c->failed = false;
            return true;
        }
        return startLocked(link) != nullptr;
    }

    void keep(const std::vector<std::shared_ptr<void>>& links) {
        std::lock_guard<std::mutex> lk(mLock);
        mKept.assign(links.begin(), links.end());
        for (Caller* c : mCallers) {
            const bool kept = std::any_of(links.begin(), links.end(),
                                          [&](const std::shared_ptr<void>& l) { return ginga_same_link(c->link, l); });
            if (!kept && !c->stopping) {
                c->stopping = true;
                c->cv.notify_one();
            }
        }
    }

    Posted post(const std::shared_ptr<void>& link, ConnectionCalls* calls, Pending* pending) {
        std::lock_guard<std::mutex> lk(mLock);
        Caller* c = findLocked(link);
        if (!c || c->stopping) {
            // Unregistered since the broadcast began: not called. A
            // registered one whose thread is gone gets one now.
            if (!keptLocked(link)) return Posted::kGone;
            if (!c) c = startLocked(link);
            if (!c) return Posted::kNoThread;
            c->stopping = false;
        }
        c->jobs.push_back(Job{calls, pending});
        c->cv.notify_one();
        return Posted::kQueued;
    }

private:
    struct Job {
        ConnectionCalls* calls;
        Pending* pending;
    };
    struct Caller {
        Callers* owner;
        std::weak_ptr<void> link;
        std::condition_variable cv;
        std::deque<Job> jobs;
        bool stopping = false;  // ends once its queue is empty
        bool failed = false;    // a call timed out or found the peer gone: later ones are not made
    };
    static constexpr size_t kStack = 256 * 1024;

    Caller* findLocked(const std::shared_ptr<void>& link) const {
        for (Caller* c : mCallers)
            if (ginga_same_link(c->link, link)) return c;
        return nullptr;
    }
    bool keptLocked(const std::shared_ptr<void>& link) const {
        return std::any_of(mKept.begin(), mKept.end(), [&](const std::weak_ptr<void>& k) { return ginga_same_link(k, link); });
    }
    // Null when the thread cannot start (logged).
    Caller* startLocked(const std::shared_ptr<void>& link) {
        Caller* c = new Caller;
        c->owner = this;
        c->link = link;
        pthread_attr_t attr;
        bool made = false;
        if (pthread_attr_init(&attr) == 0) {
            pthread_attr_setstacksize(&attr, kStack);
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            pthread_t t;
            made = pthread_create(&t, &attr, start, c) == 0;
            pthread_attr_destroy(&attr);
        }
        if (!made) {
            delete c;
            GINGA_LOG(2, "pbinder_new_ginga_service no caller thread could start for a client's connection\n");
            return nullptr;
        }
        mCallers.push_back(c);
        return c;
    }
    static void* start(void* p) {
        Caller* c = static_cast<Caller*>(p);
        c->owner->work(c);
        return nullptr;
    }
    void work(Caller* c) {
        std::unique_lock<std::mutex> lk(mLock);
        for (;;) {
            c->cv.wait(lk, [c] { return !c->jobs.empty() || c->stopping; });
            if (c->jobs.empty()) break;
            const Job job = c->jobs.front();
            c->jobs.pop_front();
            const bool failed = c->failed;
            lk.unlock();
            bool ok = true;
            if (failed) job.calls->skip();
            else ok = job.calls->run();
            lk.lock();
            if (!ok) c->failed = true;
            job.pending->done();
        }
        mCallers.erase(std::find(mCallers.begin(), mCallers.end(), c));
        lk.unlock();
        delete c;
    }

    std::mutex mLock;
    std::vector<Caller*> mCallers;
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

void ginga_broadcast_calls(std::vector<ginga_callback_call_s>* calls, EN_YMX_GINGA_MSG_TYPE msg, int param0,
                           int param1, void* userdata, int32_t limitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<ConnectionCalls> groups;
    for (ginga_callback_call_s& c : *calls) {
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const ConnectionCalls& x) { return c.link && x.calls[0]->link == c.link; });
        if (g == groups.end()) {
            groups.push_back(ConnectionCalls{{}, msg, param0, param1, userdata, deadline});
            g = groups.end() - 1;
        }
        g->calls.push_back(&c);
    }
    Pending pending(groups.size());
    for (ConnectionCalls& g : groups) {
        const std::shared_ptr<void>& link = g.calls[0]->link;
        if (!link) {
            // No connection to queue on: called from here.
            g.run();
            pending.done();
            continue;
        }
        switch (callers().post(link, &g, &pending)) {
        case Callers::Posted::kQueued:
            break;
        case Callers::Posted::kGone:
            g.skip();
            pending.done();
            break;
        case Callers::Posted::kNoThread:
            // An error for these calls, not a hang: the client stays.
            for (ginga_callback_call_s* c : g.calls) c->status = NO_MEMORY;
            GINGA_LOG(2, "pbinder_new_ginga_service no caller thread, a client's callback not made\n");
            pending.done();
            break;
        }
    }
    pending.wait();
}
