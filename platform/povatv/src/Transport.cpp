#include "Transport.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>

#include "Threads.h"
#include "UnixSocket.h"
#include "povatv/IServiceManager.h"

namespace pova_android {
void povatv_start_control_socket_from_env();
}

namespace povatv_internal {

using namespace pova_android;

namespace {

// A peer with more of its requests unanswered than this is flooding us.
constexpr int kMaxInFlight = 128;
constexpr int kSendTimeoutMs = 5000;

// Threads that serve transactions. Grows whenever more runnable work waits
// than threads are idle, up to its maximum. The last threads are kept for
// new callers: one connection runs at most max - reserve requests at once
// (the rest wait their turn), and at most max - reserve threads may wait in
// a nested outgoing call, so a peer that never answers or a flooding
// connection cannot take every thread.
class Pool {
public:
    void post(const void* key, std::function<void()> job) {
        std::lock_guard<std::mutex> lk(mLock);
        mQueue.push_back(Job{key, std::move(job)});
        if (runnableLocked() > static_cast<size_t>(mIdle) && mTotal < mMax) {
            // No thread to be had: the job waits for a busy one, as at the
            // pool's maximum.
            if (startDetached([this] { work(); })) {
                ++mTotal;
                return;
            }
            std::fprintf(stderr, "povatv: no thread for the worker pool, the request waits for one of its %d\n", mTotal);
        }
        mCv.notify_one();
    }
    void join() {
        {
            std::lock_guard<std::mutex> lk(mLock);
            ++mTotal;
        }
        work();
    }
    void setMax(int n) {
        std::lock_guard<std::mutex> lk(mLock);
        mMax = std::max(n, 1);
    }
    // False when the threads that may wait in nested calls are all waiting.
    bool enterNestedWait() {
        std::lock_guard<std::mutex> lk(mLock);
        if (mNested >= shareLocked()) return false;
        ++mNested;
        return true;
    }
    void leaveNestedWait() {
        std::lock_guard<std::mutex> lk(mLock);
        --mNested;
    }

private:
    struct Job {
        const void* key;
        std::function<void()> fn;
    };
    // What one connection, or all nested waits together, may take.
    int shareLocked() const { return mMax > 1 ? mMax - std::max(1, mMax / 8) : 1; }
    bool mayRunLocked(const void* key, std::map<const void*, int>* extra) const {
        auto it = mRunning.find(key);
        const int running = (it == mRunning.end() ? 0 : it->second) + (*extra)[key];
        if (running >= shareLocked()) return false;
        ++(*extra)[key];
        return true;
    }
    size_t runnableLocked() const {
        std::map<const void*, int> extra;
        size_t n = 0;
        for (const Job& j : mQueue) n += mayRunLocked(j.key, &extra);
        return n;
    }
    std::deque<Job>::iterator nextLocked() {
        for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
            auto r = mRunning.find(it->key);
            if ((r == mRunning.end() ? 0 : r->second) < shareLocked()) return it;
        }
        return mQueue.end();
    }
    void work() {
        std::unique_lock<std::mutex> lk(mLock);
        for (;;) {
            ++mIdle;
            mCv.wait(lk, [this] { return nextLocked() != mQueue.end(); });
            --mIdle;
            auto it = nextLocked();
            Job job = std::move(*it);
            mQueue.erase(it);
            ++mRunning[job.key];
            lk.unlock();
            job.fn();
            job.fn = nullptr;
            lk.lock();
            if (--mRunning[job.key] == 0) mRunning.erase(job.key);
            // A job of this connection held back may run now (this thread
            // takes it unless another one is idle).
            mCv.notify_one();
        }
    }
    std::mutex mLock;
    std::condition_variable mCv;
    std::deque<Job> mQueue;
    std::map<const void*, int> mRunning;  // requests running, per connection
    int mIdle = 0;
    int mTotal = 0;
    int mMax = 64;
    int mNested = 0;
};

// A reader starts with this buffer and takes a larger one only for a frame
// that needs it.
constexpr size_t kSmallFrameBuffer = 4096;
// A reader makes one frame's calls at a time: a small stack, so the
// connections a process takes fit a 32-bit address space.
constexpr size_t kReaderStack = 512 * 1024;

// Process-wide objects are never destroyed: worker and reader threads may
// still use them while the process exits.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

std::atomic<int32_t> gCallTimeoutMs{0};

struct ThreadCall {
    bool serving = false;
    int32_t pid = 0;
    int32_t uid = 0;
    int32_t timeoutOverride = -1;
};
thread_local ThreadCall tCall;

const char* frameErrorText(FrameError e) {
    switch (e) {
        case FrameError::kShort: return "short frame";
        case FrameError::kMagic: return "bad magic";
        case FrameError::kVersion: return "bad version";
        case FrameError::kKind: return "bad kind";
        case FrameError::kSize: return "bad size";
        case FrameError::kDataAlign: return "unaligned data";
        case FrameError::kObjectCount: return "too many objects";
        case FrameError::kObjectOffset: return "bad object offset";
        case FrameError::kObjectType: return "bad object";
        case FrameError::kFields: return "bad header fields";
        default: return "ok";
    }
}

}  // namespace

int32_t callTimeoutForThisThread() {
    return tCall.timeoutOverride >= 0 ? tCall.timeoutOverride : gCallTimeoutMs.load();
}

std::shared_ptr<Connection> Connection::create(int fd, sp<IBinder> root, std::string serviceName) {
    return std::shared_ptr<Connection>(new Connection(fd, std::move(root), std::move(serviceName)));
}

Connection::Connection(int fd, sp<IBinder> root, std::string serviceName)
    : mRoot(std::move(root)), mFd(fd), mServiceName(std::move(serviceName)) {
    readPeerCred(fd, &mPeerPid, &mPeerUid);
    int sz = 256 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sz, sizeof(sz));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &sz, sizeof(sz));
}

Connection::~Connection() {
    if (mFd >= 0) close(mFd);
}

bool Connection::start() {
    std::shared_ptr<Connection> self = shared_from_this();
    if (startDetached([self] { self->readerLoop(); }, kReaderStack)) return true;
    std::fprintf(stderr, "povatv: no thread for a connection with pid %d, closed\n", mPeerPid);
    end();
    return false;
}

bool Connection::isDead() const {
    std::lock_guard<std::mutex> lk(mLock);
    return mDead;
}

void Connection::fail() {
    std::lock_guard<SendTurn> lk(mSendLock);
    if (mFd >= 0) shutdown(mFd, SHUT_RDWR);
}

sp<IBinder> Connection::remoteFor(uint32_t handle) {
    std::lock_guard<std::mutex> lk(mLock);
    if (mDead) return nullptr;
    return mObjects.proxy(shared_from_this(), handle);
}

bool Connection::unusedLocked() const {
    if (!mCloseWhenUnused || mDead || !mObjects.empty() || !mPending.empty()) return false;
    // Nobody can reach it any more: a look-up makes a new one.
    return true;
}

void Connection::proxyGone(uint32_t handle, const IBinder* who) {
    Releases give;
    bool unused;
    {
        std::lock_guard<std::mutex> lk(mLock);
        mObjects.proxyGone(handle, who, mDead, &give);
        unused = unusedLocked();
        if (unused) mDead = true;
    }
    sendReleases(give);
    if (unused) fail();
}

void Connection::sendReleases(const Releases& releases) {
    if (releases.empty()) return;
    {
        std::lock_guard<std::mutex> lk(mReleaseLock);
        mUnsentReleases.insert(mUnsentReleases.end(), releases.begin(), releases.end());
    }
    // A thread holding the send lock may be waiting for a peer that does
    // not read: whoever holds it sends these before letting it go.
    std::unique_lock<SendTurn> lk(mSendLock, std::try_to_lock);
    if (lk.owns_lock()) unlockSend(lk);
}

Connection::Sent Connection::sendLocked(const std::vector<uint8_t>& frame, Clock::time_point until) {
    if (mFd < 0) return Sent::kFailed;
    for (;;) {
        const ssize_t n = send(mFd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(frame.size())) return Sent::kAll;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            struct pollfd pfd = {mFd, POLLOUT, 0};
            if (left > 0 && poll(&pfd, 1, static_cast<int>(left)) >= 0) continue;
            return Sent::kFull;
        }
        return Sent::kFailed;
    }
}

Connection::Sent Connection::flushReleasesLocked(Clock::time_point until) {
    Releases todo;
    {
        std::lock_guard<std::mutex> lk(mReleaseLock);
        todo.swap(mUnsentReleases);
    }
    for (size_t i = 0; i < todo.size(); ++i) {
        FrameHeader h{};
        h.kind = kRelease;
        h.target = todo[i].first;
        h.code = todo[i].second;
        const Sent r = sendLocked(encodeFrame(h, nullptr, 0, {}), until);
        if (r == Sent::kFailed) return r;  // the connection is failing: nothing to give back
        if (r == Sent::kFull) {
            // Kept, in order, for the next frame.
            std::lock_guard<std::mutex> lk(mReleaseLock);
            mUnsentReleases.insert(mUnsentReleases.begin(), todo.begin() + static_cast<std::ptrdiff_t>(i), todo.end());
            return r;
        }
    }
    return Sent::kAll;
}

void Connection::unlockSend(std::unique_lock<SendTurn>& lk) {
    for (;;) {
        const Sent r = flushReleasesLocked(Clock::now());
        lk.unlock();
        if (r != Sent::kAll) return;  // they go before the next frame
        {
            std::lock_guard<std::mutex> rl(mReleaseLock);
            if (mUnsentReleases.empty()) return;
        }
        // Some came while we held the lock and their sender went on.
        if (!lk.try_lock()) return;  // the new holder sends them
    }
}

status_t Connection::sendFrame(const std::vector<uint8_t>& frame, const Clock::time_point* deadline) {
    std::unique_lock<SendTurn> lk(mSendLock, std::defer_lock);
    if (!deadline) {
        lk.lock();
    } else if (!lk.try_lock_until(*deadline)) {
        // Another frame waits for room in a socket its peer does not read.
        std::fprintf(stderr, "povatv: peer %d does not read, call not sent in time\n", mPeerPid);
        return TIMED_OUT;
    }
    if (mFd < 0) return DEAD_OBJECT;
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    const bool callFirst = deadline && *deadline < limit;
    const Clock::time_point until = callFirst ? *deadline : limit;
    // Releases given before this frame go before it.
    Sent r = flushReleasesLocked(until);
    if (r == Sent::kAll) r = sendLocked(frame, until);
    if (r == Sent::kAll) {
        unlockSend(lk);
        return OK;
    }
    if (r == Sent::kFull && callFirst) {
        std::fprintf(stderr, "povatv: peer %d does not read, call not sent in time\n", mPeerPid);
        return TIMED_OUT;
    }
    // A peer that does not read for the send limit is treated as gone.
    if (r == Sent::kFull) std::fprintf(stderr, "povatv: peer %d stopped reading, connection closed\n", mPeerPid);
    if (mFd >= 0) shutdown(mFd, SHUT_RDWR);
    return DEAD_OBJECT;
}

status_t Connection::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags) {
    const bool oneway = (flags & IBinder::FLAG_ONEWAY) != 0;
    if (reply) reply->freeData();
    // A thread that serves a request and now waits on another call holds
    // its pool thread meanwhile: refused when such waits would take the
    // threads kept for new callers.
    struct NestedWait {
        bool held = false;
        ~NestedWait() {
            if (held) pool().leaveNestedWait();
        }
    } nested;
    if (!oneway && tCall.serving) {
        if (!pool().enterNestedWait()) {
            std::fprintf(stderr, "povatv: too many nested calls waiting, call to pid %d refused\n", mPeerPid);
            if (reply) reply->setError(WOULD_BLOCK);
            return WOULD_BLOCK;
        }
        nested.held = true;
    }
    const int32_t timeoutMs = callTimeoutForThisThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Pending p;
    uint32_t txn = 0;
    std::vector<FlatObject> objs;
    {
        std::lock_guard<std::mutex> lk(mLock);
        if (mDead) {
            if (reply) reply->setError(DEAD_OBJECT);
            return DEAD_OBJECT;
        }
        const status_t fs = mObjects.flatten(data, *this, mRoot, &objs);
        if (fs != OK) {
            if (reply) reply->setError(fs);
            return fs;
        }
        txn = mNextTxn++;
        if (mNextTxn == 0) mNextTxn = 1;
        if (!oneway) mPending[txn] = &p;
    }
    auto forget = [&] {
        std::lock_guard<std::mutex> lk(mLock);
        mPending.erase(txn);
    };
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = txn;
    h.target = handle;
    h.code = code;
    h.flags = oneway ? static_cast<uint32_t>(IBinder::FLAG_ONEWAY) : 0u;
    // The call's time limit covers its send (the send lock and room in the
    // peer's socket) as well as the wait for the reply.
    const status_t st =
        sendFrame(encodeFrame(h, data.data(), data.dataSize(), objs), timeoutMs > 0 ? &deadline : nullptr);
    if (st != OK) {
        forget();
        if (reply) reply->setError(st);
        return st;
    }
    if (oneway) return OK;

    status_t result;
    std::vector<uint8_t> bytes;
    std::vector<Parcel::Object> objects;
    {
        std::unique_lock<std::mutex> lk(mLock);
        if (timeoutMs > 0) {
            p.cv.wait_until(lk, deadline, [&] { return p.done; });
        } else {
            p.cv.wait(lk, [&] { return p.done; });
        }
        if (!p.done) {
            mPending.erase(txn);
            lk.unlock();
            if (reply) reply->setError(TIMED_OUT);
            return TIMED_OUT;
        }
        result = p.status;
        bytes.swap(p.data);
        objects.swap(p.objects);
    }
    if (result != OK) {
        if (reply) reply->setError(result);
        return result;
    }
    if (reply) reply->setIpcData(bytes.data(), bytes.size(), std::move(objects));
    return OK;
}

void Connection::handleReply(const DecodedFrame& f) {
    Releases give;
    {
        std::lock_guard<std::mutex> lk(mLock);
        auto it = mPending.find(f.header.txn);
        if (it == mPending.end()) {
            // The late answer of a call that timed out: its objects go back.
            ObjectTables::giveBackAll(f, &give);
        } else {
            Pending* p = it->second;
            mPending.erase(it);
            mObjects.unflatten(f, shared_from_this(), mRoot, &p->objects, &give);
            p->data.assign(f.data, f.data + f.header.dataSize);
            p->status = f.header.status;
            p->done = true;
            p->cv.notify_all();
        }
    }
    sendReleases(give);
}

bool Connection::handleRelease(const DecodedFrame& f) {
    sp<IBinder> gone;  // let go outside the lock: its destructor may call anything
    std::lock_guard<std::mutex> lk(mLock);
    if (!mObjects.release(f.header.target, f.header.code, &gone)) {
        std::fprintf(stderr, "povatv: pid %d gave back %u references to object %u it did not hold, connection closed\n",
                     mPeerPid, f.header.code, f.header.target);
        return false;
    }
    // The last thing in use given back: the reader ends it.
    if (unusedLocked()) {
        mDead = true;
        return false;
    }
    return true;
}

bool Connection::handleTransaction(const DecodedFrame& f) {
    sp<IBinder> target;
    std::vector<Parcel::Object> objects;
    Releases give;
    {
        std::lock_guard<std::mutex> lk(mLock);
        target = f.header.target == 0 ? mRoot : mObjects.exported(f.header.target);
        if (!target) {
            std::fprintf(stderr, "povatv: unknown target %u from pid %d, connection closed\n", f.header.target,
                         mPeerPid);
            return false;
        }
        if (mInFlight >= kMaxInFlight) {
            std::fprintf(stderr, "povatv: more than %d requests in flight from pid %d, connection closed\n",
                         kMaxInFlight, mPeerPid);
            return false;
        }
        ++mInFlight;
        mObjects.unflatten(f, shared_from_this(), mRoot, &objects, &give);
    }
    sendReleases(give);
    std::vector<uint8_t> data(f.data, f.data + f.header.dataSize);
    std::shared_ptr<Connection> self = shared_from_this();
    const uint32_t code = f.header.code, flags = f.header.flags, txn = f.header.txn;
    // The job owns what it needs; shared_ptr wrappers keep std::function copyable.
    auto t = std::make_shared<sp<IBinder>>(std::move(target));
    auto d = std::make_shared<std::vector<uint8_t>>(std::move(data));
    auto o = std::make_shared<std::vector<Parcel::Object>>(std::move(objects));
    pool().post(this, [self, t, d, o, code, flags, txn] {
        self->serve(std::move(*t), std::move(*d), std::move(*o), code, flags, txn);
    });
    return true;
}

void Connection::serve(sp<IBinder> target, std::vector<uint8_t> data, std::vector<Parcel::Object> objects,
                       uint32_t code, uint32_t flags, uint32_t txn) {
    Parcel reply;
    status_t st;
    {
        // The request's objects are let go before the reply is sent, so the
        // caller has them back when its call returns.
        Parcel in;
        in.setIpcData(data.data(), data.size(), std::move(objects));
        const ThreadCall saved = tCall;
        tCall.serving = true;
        tCall.pid = mPeerPid;
        tCall.uid = mPeerUid;
        st = target->transact(code, in, &reply, flags);
        tCall = saved;
        target.clear();
    }
    {
        std::lock_guard<std::mutex> lk(mLock);
        --mInFlight;
    }
    if (flags & IBinder::FLAG_ONEWAY) return;
    FrameHeader h{};
    h.kind = kReply;
    h.txn = txn;
    std::vector<FlatObject> objs;
    if (st == OK) {
        std::lock_guard<std::mutex> lk(mLock);
        st = mObjects.flatten(reply, *this, mRoot, &objs);
    }
    h.status = st;
    if (st == OK) {
        sendFrame(encodeFrame(h, reply.data(), reply.dataSize(), objs));
    } else {
        sendFrame(encodeFrame(h, nullptr, 0, {}));
    }
}

void Connection::readerLoop() {
    std::vector<uint8_t> buf(kSmallFrameBuffer);
    for (;;) {
        // The frame's size first; the buffer grows only for a large one.
        ssize_t n = recv(mFd, buf.data(), buf.size(), MSG_PEEK | MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (static_cast<size_t>(n) > kMaxFrame) {
            std::fprintf(stderr, "povatv: frame of %zd bytes from pid %d, connection closed\n", n, mPeerPid);
            // Taken off the queue first: the peer sees an orderly close.
            recv(mFd, buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT);
            break;
        }
        if (static_cast<size_t>(n) > buf.size()) buf.resize(static_cast<size_t>(n));
        do {
            n = recv(mFd, buf.data(), buf.size(), MSG_TRUNC);
        } while (n < 0 && errno == EINTR);
        if (n <= 0 || static_cast<size_t>(n) > buf.size()) break;
        DecodedFrame f;
        const FrameError e = decodeFrame(buf.data(), static_cast<size_t>(n), &f);
        if (e != FrameError::kNone) {
            std::fprintf(stderr, "povatv: %s from pid %d, connection closed\n", frameErrorText(e), mPeerPid);
            break;
        }
        if (f.header.kind == kReply) {
            handleReply(f);
        } else if (f.header.kind == kRelease ? !handleRelease(f) : !handleTransaction(f)) {
            break;
        }
        // The frame is copied out by now: back to the small buffer.
        if (buf.size() > kSmallFrameBuffer) std::vector<uint8_t>(kSmallFrameBuffer).swap(buf);
    }
    end();
}

void Connection::end() {
    die();
    if (mOnEnd) mOnEnd();
    mOnEnd = nullptr;
}

void Connection::die() {
    std::vector<sp<IBinder>> remotes, held;
    sp<IBinder> root;
    {
        std::lock_guard<std::mutex> lk(mLock);
        mDead = true;
        for (auto& kv : mPending) {
            kv.second->status = DEAD_OBJECT;
            kv.second->done = true;
            kv.second->cv.notify_all();
        }
        mPending.clear();
        mObjects.clear(&remotes, &held);
        root = std::move(mRoot);
        mRoot.clear();
    }
    {
        std::lock_guard<SendTurn> lk(mSendLock);
        if (mFd >= 0) close(mFd);
        mFd = -1;
    }
    for (const sp<IBinder>& b : remotes) b->remoteBinder()->sendObituary();
}

}  // namespace povatv_internal

// ---------------------------------------------------------------------------
// Process and thread state.

namespace pova_android {

IPCThreadState* IPCThreadState::self() {
    static IPCThreadState* s = new IPCThreadState;
    return s;
}

int32_t IPCThreadState::getCallingPid() const {
    return povatv_internal::tCall.serving ? povatv_internal::tCall.pid : static_cast<int32_t>(getpid());
}

int32_t IPCThreadState::getCallingUid() const {
    return povatv_internal::tCall.serving ? povatv_internal::tCall.uid : static_cast<int32_t>(getuid());
}

ProcessState* ProcessState::self() {
    static ProcessState* s = new ProcessState;
    return s;
}

void ProcessState::setCallTimeoutMs(int32_t ms) { povatv_internal::gCallTimeoutMs.store(ms > 0 ? ms : 0); }
int32_t ProcessState::callTimeoutMs() const { return povatv_internal::gCallTimeoutMs.load(); }
void ProcessState::setMaxThreads(int32_t n) { povatv_internal::pool().setMax(n); }

ScopedCallTimeout::ScopedCallTimeout(int32_t ms) : mPrevious(povatv_internal::tCall.timeoutOverride) {
    povatv_internal::tCall.timeoutOverride = ms > 0 ? ms : 0;
}
ScopedCallTimeout::~ScopedCallTimeout() { povatv_internal::tCall.timeoutOverride = mPrevious; }

}  // namespace pova_android

extern "C" void pbinder_start(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        pova_android::ProcessState::self();
        pova_android::povatv_start_control_socket_from_env();
    });
}

extern "C" void pbinder_serv(void) {
    pbinder_start();
    povatv_internal::pool().join();
}
