/*
 * Runs queued requests on detached threads, grouped by connection so that no one sender holds them
 * all. A posted job lands in its key's queue and may start a thread; each thread loops in work(),
 * where nextLocked() picks among the queues mayRunLocked() lets through, runs the job with mLock
 * released, then settles the counts. All shared state is guarded by mLock, and the methods ending
 * in Locked expect it held. Running and queue counts of a pid or uid go up and down in pairs,
 * because forgetLocked() erases an entry once both are zero.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <cstdio>

#include "Threads.h"

namespace povatv_internal {

void Pool::post(const void* key, const Who& who, std::function<void()> job) {
    std::lock_guard<std::mutex> lk(mLock);
    Queue& q = mQueues[key];
    // An entry stays in mQueues only while it has jobs waiting or running, so this holds just for
    // a newly made one. Its pid and uid are thus counted once, and the who of later posts is
    // ignored until the entry is gone.
    if (q.jobs.empty() && q.running == 0) {
        q.who = who;
        ++mPids[who.pid].queues;
        ++mUids[who.uid].queues;
    }
    q.jobs.push_back(std::move(job));
    growLocked();
    mCv.notify_one();
}

void Pool::setBacked(const void* key, bool backed) {
    std::lock_guard<std::mutex> lk(mLock);
    if (backed) {
        mBacked.insert(key);
        return;
    }
    if (mBacked.erase(key) == 0) return;
    growLocked();
    // Draining may free several jobs at once, and growLocked() starts at most one thread a call,
    // so every idle thread is woken to look.
    mCv.notify_all();
}

void Pool::join() {
    {
        std::lock_guard<std::mutex> lk(mLock);
        ++mTotal;
    }
    work();
}

void Pool::setMax(int n) {
    std::lock_guard<std::mutex> lk(mLock);
    // Lowering the maximum ends no thread, and raising it starts none until the next growLocked().
    mMax = std::max(n, 1);
}

namespace {
thread_local bool tWorker = false;
}

void Pool::enterNestedWait() {
    if (!tWorker) return;
    std::lock_guard<std::mutex> lk(mLock);
    ++mNestedWaits;
    growLocked();
}

void Pool::leaveNestedWait() {
    if (!tWorker) return;
    std::lock_guard<std::mutex> lk(mLock);
    --mNestedWaits;
}

void Pool::drop(const void* key, std::deque<std::function<void()>>* dropped) {
    std::lock_guard<std::mutex> lk(mLock);
    auto it = mQueues.find(key);
    if (it == mQueues.end()) return;
    Queue& q = it->second;
    for (auto& job : q.jobs) dropped->push_back(std::move(job));
    q.jobs.clear();
    // A worker still running one of this key's jobs looks the entry up again afterwards, so it has
    // to stay; that worker erases it.
    if (q.running != 0) return;
    const Who who = q.who;
    --mPids[who.pid].queues;
    --mUids[who.uid].queues;
    mQueues.erase(it);
    forgetLocked(who);
}

bool Pool::mayRunLocked(const void* key, const Queue& q) const {
    if (q.jobs.empty() || q.running >= connectionShareLocked() || mBacked.count(key)) return false;
    if (q.who.outsider && mOutsidersRunning >= outsiderShareLocked()) return false;
    auto p = mPids.find(q.who.pid);
    if (p != mPids.end() && p->second.running >= processShareLocked()) return false;
    auto u = mUids.find(q.who.uid);
    return u == mUids.end() || u->second.running < uidShareLocked();
}

std::map<const void*, Pool::Queue>::iterator Pool::nextLocked() {
    auto best = mQueues.end();
    uint64_t bu = 0, bp = 0;
    for (auto it = mQueues.begin(); it != mQueues.end(); ++it) {
        if (!mayRunLocked(it->first, it->second)) continue;
        const uint64_t u = mUids[it->second.who.uid].served, p = mPids[it->second.who.pid].served;
        // The lowest turn wins, by uid, then process, then connection. With uid A last served at
        // turn 7 and uid B at 9, A goes first, and of A's processes at 7 and 3 the one at 3. A uid
        // or process just seen stands at 0, ahead of those already served.
        if (best == mQueues.end() || u < bu || (u == bu && (p < bp || (p == bp && it->second.served < best->second.served)))) {
            best = it;
            bu = u;
            bp = p;
        }
    }
    return best;
}

size_t Pool::runnableLocked() const {
    size_t n = 0;
    for (const auto& kv : mQueues)
        if (mayRunLocked(kv.first, kv.second))
            n += std::min(kv.second.jobs.size(), static_cast<size_t>(connectionShareLocked() - kv.second.running));
    return n;
}

void Pool::growLocked() {
    // A worker waiting in a nested call does not count, up to a bound.
    const int most = mMax + std::min(mNestedWaits, connectionShareLocked());
    if (mTotal >= most || runnableLocked() <= static_cast<size_t>(mIdle)) return;
    // No thread to be had: the job waits for a busy one, as at the
    // pool's maximum.
    if (startDetached([this] { work(); })) {
        // The new thread blocks on mLock at the start of work() until this count is in place.
        ++mTotal;
        return;
    }
    std::fprintf(stderr, "povatv: no thread for the worker pool, the request waits for one of its %d\n", mTotal);
}

void Pool::forgetLocked(const Who& who) {
    for (auto* m : {&mPids, &mUids}) {
        auto it = m->find(m == &mPids ? who.pid : who.uid);
        if (it != m->end() && it->second.running == 0 && it->second.queues == 0) m->erase(it);
    }
}

void Pool::work() {
    tWorker = true;
    std::unique_lock<std::mutex> lk(mLock);
    for (;;) {
        ++mIdle;
        mCv.wait(lk, [this] { return nextLocked() != mQueues.end(); });
        --mIdle;
        // The lock has been held since the wait's check, so this finds a queue again.
        auto it = nextLocked();
        const void* key = it->first;
        Queue& q = it->second;
        std::function<void()> job = std::move(q.jobs.front());
        q.jobs.pop_front();
        const Who who = q.who;
        const uint64_t turn = ++mTurn;
        q.served = turn;
        ++q.running;
        Share& ps = mPids[who.pid];
        Share& us = mUids[who.uid];
        ps.served = us.served = turn;
        ++ps.running;
        ++us.running;
        if (who.outsider) ++mOutsidersRunning;
        ++mBusy;
        lk.unlock();
        job();
        // The job's captures are destroyed before mLock is taken again, so a destructor that calls
        // into the pool cannot deadlock.
        job = nullptr;
        lk.lock();
        --mBusy;
        --mPids[who.pid].running;
        --mUids[who.uid].running;
        if (who.outsider) --mOutsidersRunning;
        // This job still counts as running, so neither drop() nor another worker can have erased
        // the entry.
        auto qi = mQueues.find(key);
        if (--qi->second.running == 0 && qi->second.jobs.empty()) {
            --mPids[who.pid].queues;
            --mUids[who.uid].queues;
            mQueues.erase(qi);
        }
        forgetLocked(who);
        // A request held back by a share may run now (this thread takes
        // it unless another one is idle).
        mCv.notify_one();
    }
}
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace povatv_internal
