// The threads that serve a process's incoming requests, shared by the
// peers that send them.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace povatv_internal {

// Never in arrival order, and no sender takes them all. Grows whenever more
// runnable work waits than threads are idle, up to its maximum (64 unless
// set). Of that maximum one connection runs at most max - max/8 requests at
// once (56 of 64), one process max - max/16 (60) however many connections
// it opens, one uid max - max/32 (62) however many processes it starts,
// and the uids outside the allow-list together max/2 (32). A worker that
// waits in a nested outgoing call (counted once, however deep its calls)
// serves that call's own nested requests itself, and makes room for one
// more thread beyond the maximum, up to max - max/8 more (120 threads in
// all): so the threads for new callers stay whatever waits in nested
// calls, and no nested call is refused for want of them. A free thread
// takes the next request of the uid served least recently, of its
// processes the one served least recently, of its connections likewise: so
// a caller asking once is served next, whatever other peers have queued. A
// connection whose peer does not read its replies (its outgoing queue over
// its bound) has its requests wait until the queue drains; no thread waits
// on its socket.
class Pool {
public:
    struct Who {
        int32_t pid;
        int32_t uid;
        bool outsider;
    };
    // One request of the connection key.
    void post(const void* key, const Who& who, std::function<void()> job);
    // The connection key has closed: its requests not yet started are
    // taken out (into *dropped, to be let go outside the caller's locks).
    void drop(const void* key, std::deque<std::function<void()>>* dropped);
    // A connection's replies back up (its requests wait) or drain.
    void setBacked(const void* key, bool backed);
    // The calling thread serves for good.
    void join();
    void setMax(int n);
    // The calling thread (serving a request) starts or ends its wait in a
    // nested call; only a worker of the pool counts.
    void enterNestedWait();
    void leaveNestedWait();

private:
    struct Queue {
        Who who{};
        std::deque<std::function<void()>> jobs;
        int running = 0;
        uint64_t served = 0;
    };
    // Running requests and the last turn of a process or uid with work.
    struct Share {
        int running = 0;
        int queues = 0;  // queues naming it
        uint64_t served = 0;
    };
    int connectionShareLocked() const { return mMax > 1 ? mMax - std::max(1, mMax / 8) : 1; }
    int processShareLocked() const { return mMax > 1 ? mMax - mMax / 16 : 1; }
    int uidShareLocked() const { return mMax > 1 ? mMax - mMax / 32 : 1; }
    int outsiderShareLocked() const { return std::max(1, mMax / 2); }
    bool mayRunLocked(const void* key, const Queue& q) const;
    // The queue whose request runs next; end() for none.
    std::map<const void*, Queue>::iterator nextLocked();
    // Requests that could start now, as far as each connection's share
    // tells (the process and uid shares may hold some back).
    size_t runnableLocked() const;
    void growLocked();
    void forgetLocked(const Who& who);
    void work();

    std::mutex mLock;
    std::condition_variable mCv;
    std::map<const void*, Queue> mQueues;  // connections with requests queued or running
    std::map<int32_t, Share> mPids, mUids;
    std::set<const void*> mBacked;
    int mOutsidersRunning = 0;
    uint64_t mTurn = 0;
    int mIdle = 0;
    int mTotal = 0;
    int mMax = 64;
    int mBusy = 0;  // threads running a request
    int mNestedWaits = 0;  // of them, waiting in a nested call
};

// The process's pool, never destroyed: its threads may still use it while
// the process exits.
Pool& pool();

}  // namespace povatv_internal
