// One connection between two processes, symmetric: each end can send
// requests for the other's objects and answers the other's requests.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ObjectTables.h"
#include "Wire.h"
#include "povatv/Binder.h"

namespace povatv_internal {

// What one end holds of its peer's requests, from receipt until answered
// (its reply, or for a one-way request its done frame, handed to the
// socket), on every path that serves it, nested or not: at most
// this many requests and frames of this many bytes. The sender keeps to it
// (a call beyond waits in the caller, in order, until earlier ones are
// answered); a peer that sends beyond it breaks the protocol and is closed.
constexpr int kMaxInFlight = 128;
constexpr size_t kMaxInFlightBytes = 1024 * 1024;
// Of that, the last places and bytes are kept for nested calls (made from
// a thread serving a request of the same peer): the process's ordinary
// calls take at most the rest, so a callback calling back never waits
// behind the callers whose calls wait on it. A nested call that still
// finds no place waits for one that only answers free, never behind an
// ordinary call.
constexpr int kNestedReserve = 16;
constexpr size_t kNestedReserveBytes = 256 * 1024;
constexpr int kMaxOrdinaryInFlight = kMaxInFlight - kNestedReserve;
constexpr size_t kMaxOrdinaryInFlightBytes = kMaxInFlightBytes - kNestedReserveBytes;
// A two-way call marked nested (made by a thread serving a two-way request
// of the same peer) is held in an account of its own: at most one for each
// two-way call of the receiver's that it has not answered (a level serving
// one makes one call at a time), and in all at most this many and bytes,
// which an honest sender keeps to (beyond, its nested call waits).
constexpr int kMaxNestedInFlight = 2 * kMaxInFlight;
constexpr size_t kMaxNestedInFlightBytes = kMaxInFlightBytes;
// Frames queued for a peer that does not read, in bytes (about four of the
// largest): beyond it the connection's further requests wait until it
// drains, so what is queued stays below this plus the replies of the
// requests already running (at most the connection's share of workers).
constexpr size_t kMaxQueuedOut = 256 * 1024;

// The most any one connection of this process has held since it started:
// requests of its peer and their bytes, and frames queued for its peer.
struct HeldMost {
    int requests;
    size_t requestBytes;
    size_t queuedBytes;
};
HeldMost heldMost();

using pova_android::BpBinder;
using pova_android::IBinder;
using pova_android::Parcel;
using pova_android::sp;
using pova_android::status_t;
using pova_android::wp;

// The peer's request of `bytes` that a frame answers: its place is given
// back as the frame goes to the socket.
struct Answers {
    bool any = false;
    bool nested = false;  // held in the account of nested requests
    size_t bytes = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Takes ownership of fd. root answers handle 0 (the service a client
    // connected to); null on the client's end, which names the service it
    // connected to.
    static std::shared_ptr<Connection> create(int fd, sp<IBinder> root, std::string serviceName = {});
    ~Connection();

    // Starts the reader; false when its thread cannot start (the
    // connection has ended then, its end run).
    bool start();
    status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags);
    sp<IBinder> remoteFor(uint32_t handle);
    // The proxy `who` of handle is going away: its entry goes, and the peer
    // is given back the references it came with.
    void proxyGone(uint32_t handle, const IBinder* who);
    bool isDead() const;
    // Drops the connection (the reader then fails everything pending).
    void fail();

    // The peer's uid is outside the allow-list of the service it connected
    // to (its requests share the outsiders' workers). Set before start().
    void setOutsider(bool outsider) { mOutsider = outsider; }

    // Frames queued for a peer whose socket was full, sent by the process's
    // sender thread as room comes: what went, and how it stands now.
    enum class Flush { kEmpty, kWaiting, kClosed };
    using Clock = std::chrono::steady_clock;
    // kWaiting: *fd to wait on for room, *stallEnds when the connection is
    // closed if nothing more goes out by then.
    Flush flushQueued(Clock::time_point now, int* fd, Clock::time_point* stallEnds);
    // False once nothing is queued (the sender thread stops watching it).
    bool stillWatched();

    // Run once when the connection ends (what it holds in a quota goes
    // back); set before start().
    void onEnd(std::function<void()> end) { mOnEnd = std::move(end); }
    // A connection made to reach a service: closed once nothing uses it (no
    // proxy of the peer's objects held here, none of ours held there, no
    // call waiting). Set before start().
    void closeWhenUnused() { mCloseWhenUnused = true; }

    int32_t peerPid() const { return mPeerPid; }
    int32_t peerUid() const { return mPeerUid; }
    // The service this client's end connected to; empty on a service's end.
    const std::string& serviceName() const { return mServiceName; }

private:
    Connection(int fd, sp<IBinder> root, std::string serviceName);
    struct Pending {
        std::condition_variable cv;
        bool done = false;
        status_t status = 0;
        std::vector<uint8_t> data;
        std::vector<Parcel::Object> objects;
        // The peer's nested requests made inside this call, run by the
        // thread waiting for its reply (while the queue below has room).
        std::deque<std::function<void()>> nested;
    };

    void readerLoop();
    bool handleTransaction(const DecodedFrame& f, size_t bytes);
    // False when the peer answers what it was never asked (closed).
    bool handleReply(const DecodedFrame& f);
    bool handleDone(const DecodedFrame& f);
    bool handleRelease(const DecodedFrame& f);
    void serve(sp<IBinder> target, std::vector<uint8_t> data, std::vector<Parcel::Object> objects,
               uint32_t code, uint32_t flags, uint32_t txn, size_t bytes);

    // Under mLock: a request of ours answered (or never sent) gives its
    // place in what the peer holds back.
    void answeredLocked(uint32_t txn);
    void die();
    void end();
    bool unusedLocked() const;
    // One frame, after those queued before it: sent at once when the
    // socket has room, else queued on this connection. A call (wait) waits
    // until its frame is sent: with a deadline (its own time limit) only
    // until then (TIMED_OUT, the frame taken back unsent, the connection
    // kept); a reply or a release never waits. DEAD_OBJECT once the
    // connection failed.
    status_t sendFrame(std::vector<uint8_t> frame, bool wait = false, const Clock::time_point* deadline = nullptr,
                       Answers answers = {});
    void sendReleases(const Releases& releases);
    enum class Sent { kAll, kFull, kFailed };
    // Under mOutLock: one frame, without waiting; the request it answers
    // gives its place back when it goes.
    Sent sendNowLocked(const std::vector<uint8_t>& frame, const Answers& answers);
    // Under mOutLock: the queue over or back under its bound; true when it
    // came back under (wakeNested() then, outside the lock).
    bool backedLocked();
    // Threads waiting in a call look again for its nested requests.
    void wakeNested();
    struct OutFrame {
        std::vector<uint8_t> bytes;
        Answers answers;
        bool sent = false;
    };

    mutable std::mutex mLock;
    bool mDead = false;
    sp<IBinder> mRoot;
    ObjectTables mObjects;  // under mLock
    std::map<uint32_t, Pending*> mPending;
    uint32_t mNextTxn = 1;

    // Our requests the peer holds, by transaction, with the bytes counted
    // for each (a timed-out call stays until its late answer); the calls
    // waiting for a place, ordinary and nested, each in order (under mLock).
    struct Unanswered {
        size_t bytes;
        bool oneway;
        bool nested;  // sent marked nested: outside the bound below
        bool late;    // a nested call that timed out here
    };
    std::map<uint32_t, Unanswered> mUnanswered;
    // Those not marked nested, and their bytes: kept to the bound.
    int mUnflagged = 0;
    size_t mUnansweredBytes = 0;
    int mFlagged = 0;  // the others (their bytes below)
    int mFlaggedLate = 0;  // of them, timed out here
    // Of them, the two-way calls: only while one is unanswered may the
    // peer call us from inside serving it (a request marked nested).
    int mTwoWayUnanswered = 0;
    std::deque<std::condition_variable*> mWindowWaiters;
    std::deque<std::condition_variable*> mNestedWindowWaiters;
    std::deque<std::condition_variable*> mFlaggedWaiters;  // two-way nested calls beyond their bound
    size_t mFlaggedBytes = 0;
    // What is sent on the socket, in order; the descriptor is closed under
    // it.
    std::mutex mOutLock;
    std::condition_variable mOutSent;
    std::deque<std::shared_ptr<OutFrame>> mOut;  // under mOutLock
    size_t mOutBytes = 0;
    bool mOutFailed = false;  // nothing more goes out
    bool mBacked = false;     // the queue is over its bound: requests wait
    std::atomic<bool> mBackedNow{false};  // the same, read under mLock
    // The peer's requests held here and their frames' bytes, from arrival
    // until the frame answering each goes to the socket (under mOutLock,
    // which that send holds: the peer cannot see an answer before its
    // place is free).
    int mInFlight = 0;
    size_t mInFlightBytes = 0;
    // Its nested requests, apart: at most one per two-way call of ours it
    // has not answered.
    int mNestedInFlight = 0;
    size_t mNestedInFlightBytes = 0;
    bool mWatched = false;    // the sender thread sends the queue
    Clock::time_point mStalledSince;  // the queue's last progress
    bool mOutsider = false;
    int mFd;
    int32_t mPeerPid = -1;
    int32_t mPeerUid = -1;
    const std::string mServiceName;
    std::function<void()> mOnEnd;  // these two set before start()
    bool mCloseWhenUnused = false;
};

// The calling thread's time limit for outgoing calls, in ms (0: none).
int32_t callTimeoutForThisThread();

}  // namespace povatv_internal
