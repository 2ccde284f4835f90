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

#include "Sender.h"
#include "Threads.h"
#include "UnixSocket.h"
#include "WorkerPool.h"
#include "povatv/IServiceManager.h"

namespace pova_android {
void povatv_start_control_socket_from_env();
}

namespace povatv_internal {

using namespace pova_android;

namespace {

using Clock = std::chrono::steady_clock;

// A peer whose socket takes nothing of what is queued for it this long is
// treated as gone: the connection is closed.
constexpr int kSendTimeoutMs = 5000;

// A reader starts with this buffer and takes a larger one only for a frame
// that needs it.
constexpr size_t kSmallFrameBuffer = 4096;
// A reader makes one frame's calls at a time: a small stack, so the
// connections a process takes fit a 32-bit address space.
constexpr size_t kReaderStack = 512 * 1024;

std::atomic<int32_t> gCallTimeoutMs{0};

std::atomic<int> gHeldMost{0};
std::atomic<size_t> gHeldBytesMost{0}, gQueuedMost{0};
template <typename T>
void raise(std::atomic<T>& most, T now) {
    T seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

struct ThreadCall {
    bool serving = false;
    bool twoWay = false;               // the request served waits for its reply
    const Connection* conn = nullptr;  // the connection of the request served
    uint32_t txn = 0;                  // the request served, as its sender numbered it
    int32_t pid = 0;
    int32_t uid = 0;
    int32_t timeoutOverride = -1;
};
thread_local ThreadCall tCall;
// The nested calls this thread waits in, one inside another: the thread
// counts once against the pool however deep they go.
thread_local int tNestedDepth = 0;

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

HeldMost heldMost() { return HeldMost{gHeldMost.load(), gHeldBytesMost.load(), gQueuedMost.load()}; }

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
    std::lock_guard<std::mutex> lk(mOutLock);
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
    for (const auto& r : releases) {
        FrameHeader h{};
        h.kind = kRelease;
        h.target = r.first;
        h.code = r.second;
        sendFrame(encodeFrame(h, nullptr, 0, {}));
    }
}

Connection::Sent Connection::sendNowLocked(const std::vector<uint8_t>& frame, const Answers& answers) {
    if (mFd < 0) return Sent::kFailed;
    // The request answered holds its place until its answer goes: freed
    // first, under the lock the reader counts under, so the peer's next
    // request (sent once it has the answer) finds it free.
    if (answers.any) {
        (answers.nested ? mNestedInFlight : mInFlight) -= 1;
        (answers.nested ? mNestedInFlightBytes : mInFlightBytes) -= answers.bytes;
    }
    for (;;) {
        const ssize_t n = send(mFd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(frame.size())) return Sent::kAll;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (answers.any) {
                (answers.nested ? mNestedInFlight : mInFlight) += 1;
                (answers.nested ? mNestedInFlightBytes : mInFlightBytes) += answers.bytes;
            }
            return Sent::kFull;
        }
        return Sent::kFailed;
    }
}

bool Connection::backedLocked() {
    const bool over = !mOutFailed && mOutBytes >= kMaxQueuedOut;
    if (over == mBacked) return false;
    mBacked = over;
    mBackedNow = over;
    pool().setBacked(this, over);
    return !over;
}

void Connection::wakeNested() {
    std::lock_guard<std::mutex> lk(mLock);
    for (auto& kv : mPending)
        if (!kv.second->nested.empty()) kv.second->cv.notify_all();
}

status_t Connection::sendFrame(std::vector<uint8_t> frame, bool wait, const Clock::time_point* deadline,
                               Answers answers) {
    std::shared_ptr<OutFrame> f;
    bool watch = false;
    {
        std::unique_lock<std::mutex> lk(mOutLock);
        if (mFd < 0 || mOutFailed) return DEAD_OBJECT;
        if (mOut.empty()) {
            const Sent r = sendNowLocked(frame, answers);
            if (r == Sent::kAll) return OK;
            if (r == Sent::kFailed) {
                mOutFailed = true;
                shutdown(mFd, SHUT_RDWR);
                return DEAD_OBJECT;
            }
            mStalledSince = Clock::now();
        }
        f = std::make_shared<OutFrame>();
        f->bytes = std::move(frame);
        f->answers = answers;
        mOut.push_back(f);
        mOutBytes += f->bytes.size();
        raise(gQueuedMost, mOutBytes);
        backedLocked();
        watch = !mWatched;
        mWatched = true;
    }
    if (watch && !sender().watch(shared_from_this())) {
        std::lock_guard<std::mutex> lk(mOutLock);
        mOutFailed = true;
        if (mFd >= 0) shutdown(mFd, SHUT_RDWR);
        return DEAD_OBJECT;
    }
    if (!wait) return OK;
    bool drained = false;
    {
        std::unique_lock<std::mutex> lk(mOutLock);
        auto done = [&] { return f->sent || mOutFailed || mFd < 0; };
        if (deadline) mOutSent.wait_until(lk, *deadline, done);
        else mOutSent.wait(lk, done);
        if (f->sent) return OK;
        if (mOutFailed || mFd < 0) return DEAD_OBJECT;
        // Its limit passed while it waited for room in a socket the peer
        // does not read: taken back unsent.
        auto it = std::find(mOut.begin(), mOut.end(), f);
        if (it != mOut.end()) {
            mOutBytes -= f->bytes.size();
            mOut.erase(it);
            drained = backedLocked();
        }
    }
    if (drained) wakeNested();
    std::fprintf(stderr, "povatv: peer %d does not read, call not sent in time\n", mPeerPid);
    return TIMED_OUT;
}

bool Connection::stillWatched() {
    std::lock_guard<std::mutex> lk(mOutLock);
    return mWatched;
}

Connection::Flush Connection::flushQueued(Clock::time_point now, int* fd, Clock::time_point* stallEnds) {
    std::unique_lock<std::mutex> lk(mOutLock);
    bool went = false;
    Flush result = Flush::kWaiting;
    while (!mOut.empty() && !mOutFailed) {
        const Sent r = sendNowLocked(mOut.front()->bytes, mOut.front()->answers);
        if (r == Sent::kFull) break;
        if (r == Sent::kFailed) {
            mOutFailed = true;
            break;
        }
        mOut.front()->sent = true;
        mOutBytes -= mOut.front()->bytes.size();
        mOut.pop_front();
        mStalledSince = now;
        went = true;
    }
    if (!mOutFailed && !mOut.empty() && now - mStalledSince >= std::chrono::milliseconds(kSendTimeoutMs)) {
        // A peer that does not read for the send limit is treated as gone.
        std::fprintf(stderr, "povatv: peer %d stopped reading, connection closed\n", mPeerPid);
        mOutFailed = true;
    }
    if (mOutFailed) {
        if (mFd >= 0) shutdown(mFd, SHUT_RDWR);
        mOut.clear();
        mOutBytes = 0;
        result = Flush::kClosed;
    } else if (mOut.empty()) {
        result = Flush::kEmpty;
    }
    if (result != Flush::kWaiting) mWatched = false;
    const bool drained = backedLocked();
    if (went || result == Flush::kClosed) mOutSent.notify_all();
    *fd = mFd;
    *stallEnds = mStalledSince + std::chrono::milliseconds(kSendTimeoutMs);
    lk.unlock();
    if (drained) wakeNested();
    return result;
}

status_t Connection::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags) {
    const bool oneway = (flags & IBinder::FLAG_ONEWAY) != 0;
    if (reply) reply->freeData();
    // A thread that serves a request and now waits on another call holds
    // its pool thread meanwhile: the pool takes another for new callers. A
    // thread already waiting in such a call (its calls inside it run nested
    // requests) holds no more than it did.
    struct NestedWait {
        bool held = false;
        ~NestedWait() {
            if (held && --tNestedDepth == 0) pool().leaveNestedWait();
        }
    } nested;
    if (!oneway && tCall.serving) {
        if (tNestedDepth++ == 0) pool().enterNestedWait();
        nested.held = true;
    }
    // A call to the peer whose two-way request this thread serves: that
    // request may be what the peer's callers wait on, so it never waits
    // behind our ordinary calls.
    const bool nestedHere = tCall.serving && tCall.twoWay && tCall.conn == this;
    // Sent marked nested (the peer runs it on its thread waiting here),
    // decided under mLock below.
    bool nestedTwoWay = false;
    const int32_t timeoutMs = callTimeoutForThisThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Pending p;
    uint32_t txn = 0;
    std::vector<FlatObject> objs;
    // The frame's size at most (its objects' records and names included).
    const size_t frameBytes =
        std::min(kMaxFrame, kFrameHeaderSize + data.dataSize() + data.objectsCount() * (5 + kMaxServiceName) + 3);
    {
        std::unique_lock<std::mutex> lk(mLock);
        // The peer holds only so many of our requests: this one waits its
        // turn here, behind the calls that came before it, until earlier
        // ones are answered. Each waits on its own condition, woken when
        // first in line, so a place that frees wakes one caller, not all.
        // A one-way call from a thread serving the peer has a line of its
        // own and the bound's last places. A two-way nested call is held by
        // the peer in an account of its own (one for each of the peer's
        // two-way calls it serves: the request it serves makes it, so it
        // never waits for that), and waits only beyond that account's own
        // bound, in a line of its own.
        // While a nested call of ours that timed out is still unanswered, its
        // request may be answered already and no longer count for it: a
        // nested call then goes unmarked, in the nested line of the bound.
        nestedTwoWay = nestedHere && !oneway && mFlaggedLate == 0;
        std::condition_variable turn;
        std::deque<std::condition_variable*>& line =
            nestedTwoWay ? mFlaggedWaiters : nestedHere ? mNestedWindowWaiters : mWindowWaiters;
        const int most = nestedTwoWay ? kMaxNestedInFlight : nestedHere ? kMaxInFlight : kMaxOrdinaryInFlight;
        const size_t mostBytes =
            nestedTwoWay ? kMaxNestedInFlightBytes : nestedHere ? kMaxInFlightBytes : kMaxOrdinaryInFlightBytes;
        const int& count = nestedTwoWay ? mFlagged : mUnflagged;
        const size_t& countBytes = nestedTwoWay ? mFlaggedBytes : mUnansweredBytes;
        line.push_back(&turn);
        auto place = [&] {
            return mDead || (line.front() == &turn && count < most && countBytes + frameBytes <= mostBytes);
        };
        if (timeoutMs > 0) turn.wait_until(lk, deadline, place);
        else turn.wait(lk, place);
        const bool placed = place();
        line.erase(std::find(line.begin(), line.end(), &turn));
        if (!line.empty()) line.front()->notify_one();  // the next in line may go
        if (mDead) {
            if (reply) reply->setError(DEAD_OBJECT);
            return DEAD_OBJECT;
        }
        if (!placed) {
            lk.unlock();
            std::fprintf(stderr, "povatv: pid %d holds all the requests it takes of us, call not sent in time\n",
                         mPeerPid);
            if (reply) reply->setError(TIMED_OUT);
            return TIMED_OUT;
        }
        const status_t fs = mObjects.flatten(data, *this, mRoot, &objs);
        if (fs != OK) {
            if (reply) reply->setError(fs);
            return fs;
        }
        txn = mNextTxn++;
        if (mNextTxn == 0) mNextTxn = 1;
        if (!oneway) {
            mPending[txn] = &p;
            ++mTwoWayUnanswered;
        }
        mUnanswered[txn] = Unanswered{frameBytes, oneway, nestedTwoWay, false};
        if (nestedTwoWay) {
            ++mFlagged;
            mFlaggedBytes += frameBytes;
        } else {
            ++mUnflagged;
            mUnansweredBytes += frameBytes;
        }
    }
    auto forget = [&] {
        std::lock_guard<std::mutex> lk(mLock);
        mPending.erase(txn);
        answeredLocked(txn);  // not sent: the peer does not hold it
    };
    FrameHeader h{};
    h.kind = kTransaction;
    h.txn = txn;
    h.target = handle;
    h.code = code;
    h.flags = oneway ? static_cast<uint32_t>(IBinder::FLAG_ONEWAY) : nestedTwoWay ? kFlagNested : 0u;
    // The peer hands it to its thread that waits for the request it is
    // made inside.
    if (nestedTwoWay) h.inside = tCall.txn;
    // The call's time limit covers its send (the send lock and room in the
    // peer's socket) as well as the wait for the reply.
    const status_t st =
        sendFrame(encodeFrame(h, data.data(), data.dataSize(), objs), true, timeoutMs > 0 ? &deadline : nullptr);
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
        // Waiting for the reply, this thread runs the peer's requests made
        // inside this call (the peer's thread serving it waits on them), as
        // a binder thread does, at any depth: they never wait for another.
        for (;;) {
            // Not while the peer's queue is over its bound: its further
            // requests wait then, nested or not.
            auto ready = [&] { return p.done || (!p.nested.empty() && !mBackedNow); };
            if (timeoutMs > 0) p.cv.wait_until(lk, deadline, ready);
            else p.cv.wait(lk, ready);
            if (p.done || !ready()) break;
            std::function<void()> job = std::move(p.nested.front());
            p.nested.pop_front();
            lk.unlock();
            job();
            job = nullptr;
            lk.lock();
        }
        if (!p.nested.empty()) {
            // Left when this call ends without them (its limit passed, or a
            // peer that answered before what it asked inside): the pool
            // serves them (posted under the lock, so a close takes them back
            // out; after one there are none).
            for (auto& job : p.nested) pool().post(this, Pool::Who{mPeerPid, mPeerUid, mOutsider}, std::move(job));
            p.nested.clear();
        }
        if (!p.done) {
            mPending.erase(txn);
            auto u = mUnanswered.find(txn);
            if (u != mUnanswered.end() && u->second.nested) {
                u->second.late = true;
                ++mFlaggedLate;
            }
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

void Connection::answeredLocked(uint32_t txn) {
    auto it = mUnanswered.find(txn);
    if (it == mUnanswered.end()) return;
    if (it->second.nested) {
        --mFlagged;
        mFlaggedBytes -= it->second.bytes;
        if (it->second.late) --mFlaggedLate;
    } else {
        --mUnflagged;
        mUnansweredBytes -= it->second.bytes;
    }
    if (!it->second.oneway) --mTwoWayUnanswered;
    mUnanswered.erase(it);
    if (!mFlaggedWaiters.empty()) mFlaggedWaiters.front()->notify_one();
    if (!mNestedWindowWaiters.empty()) mNestedWindowWaiters.front()->notify_one();
    if (!mWindowWaiters.empty()) mWindowWaiters.front()->notify_one();
}

bool Connection::handleDone(const DecodedFrame& f) {
    std::lock_guard<std::mutex> lk(mLock);
    auto it = mUnanswered.find(f.header.txn);
    if (it == mUnanswered.end() || !it->second.oneway) {
        std::fprintf(stderr, "povatv: pid %d answered one-way request %u it was not sent, connection closed\n",
                     mPeerPid, f.header.txn);
        return false;
    }
    answeredLocked(f.header.txn);
    return true;
}

bool Connection::handleReply(const DecodedFrame& f) {
    Releases give;
    {
        std::lock_guard<std::mutex> lk(mLock);
        // A call that timed out here stays unanswered until its late reply:
        // only a reply to what was never sent (or sent one-way) is a breach.
        auto u = mUnanswered.find(f.header.txn);
        if (u == mUnanswered.end() || u->second.oneway) {
            std::fprintf(stderr, "povatv: pid %d replied to request %u it was not sent, connection closed\n",
                         mPeerPid, f.header.txn);
            return false;
        }
        answeredLocked(f.header.txn);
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
    return true;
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

bool Connection::handleTransaction(const DecodedFrame& f, size_t bytes) {
    sp<IBinder> target;
    std::vector<Parcel::Object> objects;
    Releases give;
    const bool nested = (f.header.flags & kFlagNested) != 0;
    int justified = 0;  // nested requests our two-way calls to the peer justify
    {
        std::lock_guard<std::mutex> lk(mLock);
        justified = mTwoWayUnanswered;
        if (nested) {
            // Made inside one of our two-way calls to the peer, the one it
            // names: a claim naming none is a breach.
            auto u = mUnanswered.find(f.header.inside);
            if (u == mUnanswered.end() || u->second.oneway) {
                std::fprintf(stderr, "povatv: pid %d sent a nested request inside %u, no call of ours, connection closed\n",
                             mPeerPid, f.header.inside);
                return false;
            }
        }
        target = f.header.target == 0 ? mRoot : mObjects.exported(f.header.target);
        if (!target) {
            std::fprintf(stderr, "povatv: unknown target %u from pid %d, connection closed\n", f.header.target,
                         mPeerPid);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lk(mOutLock);
        if (nested) {
            // The peer's claim to call from inside serving one of our calls:
            // each level serving one makes one call at a time, so it holds
            // at most one nested request per two-way call of ours it has
            // not answered (only this reader takes that count down).
            if (mNestedInFlight >= std::min(justified, kMaxNestedInFlight) ||
                mNestedInFlightBytes + bytes > kMaxNestedInFlightBytes) {
                std::fprintf(stderr,
                             "povatv: pid %d sent %d nested requests while %d calls to it wait, connection closed\n",
                             mPeerPid, mNestedInFlight + 1, justified);
                return false;
            }
            ++mNestedInFlight;
            mNestedInFlightBytes += bytes;
        } else {
            // An honest peer waits for its earlier requests' answers first.
            if (mInFlight >= kMaxInFlight || mInFlightBytes + bytes > kMaxInFlightBytes) {
                std::fprintf(stderr,
                             "povatv: more than %d requests (%zu bytes) in flight from pid %d, connection closed\n",
                             kMaxInFlight, kMaxInFlightBytes, mPeerPid);
                return false;
            }
            ++mInFlight;
            mInFlightBytes += bytes;
        }
        raise(gHeldMost, mInFlight + mNestedInFlight);
        raise(gHeldBytesMost, mInFlightBytes + mNestedInFlightBytes);
    }
    {
        std::lock_guard<std::mutex> lk(mLock);
        mObjects.unflatten(f, shared_from_this(), mRoot, &objects, &give);
    }
    sendReleases(give);
    std::vector<uint8_t> data(f.data, f.data + f.header.dataSize);
    std::shared_ptr<Connection> self = shared_from_this();
    const uint32_t code = f.header.code, flags = f.header.flags, txn = f.header.txn;
    // The job owns what it needs (shared_ptr wrappers keep std::function
    // copyable): the request's data and objects are the job's alone, and
    // the job is held by exactly one of this connection's nested requests,
    // the pool's queue for it (both emptied under mLock when it closes) or
    // the thread running it.
    auto t = std::make_shared<sp<IBinder>>(std::move(target));
    auto d = std::make_shared<std::vector<uint8_t>>(std::move(data));
    auto o = std::make_shared<std::vector<Parcel::Object>>(std::move(objects));
    std::function<void()> job = [self, t, d, o, code, flags, txn, bytes] {
        self->serve(std::move(*t), std::move(*d), std::move(*o), code, flags, txn, bytes);
    };
    std::lock_guard<std::mutex> lk(mLock);
    // To the thread waiting for the call it was made inside; a call that
    // no longer waits here (its limit passed) leaves it to the pool.
    auto waiting = nested ? mPending.find(f.header.inside) : mPending.end();
    if (waiting != mPending.end()) {
        waiting->second->nested.push_back(std::move(job));
        if (!mBackedNow) waiting->second->cv.notify_all();
        return true;
    }
    pool().post(this, Pool::Who{mPeerPid, mPeerUid, mOutsider}, std::move(job));
    return true;
}

void Connection::serve(sp<IBinder> target, std::vector<uint8_t> data, std::vector<Parcel::Object> objects,
                       uint32_t code, uint32_t flags, uint32_t txn, size_t bytes) {
    Parcel reply;
    status_t st;
    {
        // The request's objects are let go before the reply is sent, so the
        // caller has them back when its call returns.
        Parcel in;
        in.setIpcData(data.data(), data.size(), std::move(objects));
        const ThreadCall saved = tCall;
        tCall.serving = true;
        tCall.twoWay = (flags & IBinder::FLAG_ONEWAY) == 0;
        tCall.conn = this;
        tCall.txn = txn;
        tCall.pid = mPeerPid;
        tCall.uid = mPeerUid;
        st = target->transact(code, in, &reply, flags & IBinder::FLAG_ONEWAY);
        tCall = saved;
        target.clear();
    }
    // Its place goes back as its answer goes to the socket (queued, it
    // still holds it).
    Answers answers;
    answers.any = true;
    answers.nested = (flags & kFlagNested) != 0;
    answers.bytes = bytes;
    FrameHeader h{};
    if (flags & IBinder::FLAG_ONEWAY) {
        h.kind = kDone;
        h.txn = txn;
        sendFrame(encodeFrame(h, nullptr, 0, {}), false, nullptr, answers);
        return;
    }
    h.kind = kReply;
    h.txn = txn;
    std::vector<FlatObject> objs;
    if (st == OK) {
        std::lock_guard<std::mutex> lk(mLock);
        st = mObjects.flatten(reply, *this, mRoot, &objs);
    }
    h.status = st;
    if (st == OK) {
        sendFrame(encodeFrame(h, reply.data(), reply.dataSize(), objs), false, nullptr, answers);
    } else {
        sendFrame(encodeFrame(h, nullptr, 0, {}), false, nullptr, answers);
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
            if (!handleReply(f)) break;
        } else if (f.header.kind == kDone) {
            if (!handleDone(f)) break;
        } else if (f.header.kind == kRelease ? !handleRelease(f) : !handleTransaction(f, static_cast<size_t>(n))) {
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
    std::deque<std::function<void()>> dropped;
    std::vector<sp<IBinder>> remotes, held;
    sp<IBinder> root;
    {
        std::lock_guard<std::mutex> lk(mLock);
        mDead = true;
        for (auto& kv : mPending) {
            for (auto& job : kv.second->nested) dropped.push_back(std::move(job));
            kv.second->nested.clear();
            kv.second->status = DEAD_OBJECT;
            kv.second->done = true;
            kv.second->cv.notify_all();
        }
        mPending.clear();
        for (std::condition_variable* w : mWindowWaiters) w->notify_one();
        for (std::condition_variable* w : mNestedWindowWaiters) w->notify_one();
        for (std::condition_variable* w : mFlaggedWaiters) w->notify_one();
        // Requests not yet started go with the connection, nested or in the
        // pool's queue: nothing is served for a peer that is gone (let go
        // outside the lock: their objects' destructors may call anything).
        // Before the descriptor closes, so the peer sees the close after.
        pool().drop(this, &dropped);
        mObjects.clear(&remotes, &held);
        root = std::move(mRoot);
        mRoot.clear();
    }
    bool watched;
    {
        std::lock_guard<std::mutex> lk(mOutLock);
        if (mFd >= 0) close(mFd);
        mFd = -1;
        mOutFailed = true;
        mOut.clear();
        mOutBytes = 0;
        backedLocked();
        watched = mWatched;
        mOutSent.notify_all();
    }
    if (watched) sender().wake();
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
