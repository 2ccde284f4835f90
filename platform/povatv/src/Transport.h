// One connection between two processes, symmetric: each end can send
// requests for the other's objects and answers the other's requests.
#pragma once
#include <chrono>
#include <condition_variable>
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

using pova_android::BpBinder;
using pova_android::IBinder;
using pova_android::Parcel;
using pova_android::sp;
using pova_android::status_t;
using pova_android::wp;

// The right to send on a connection's socket, one thread at a time; a wait
// for it may end at a deadline. (Made of a mutex and a condition variable,
// which the thread checkers follow, rather than a timed mutex.)
class SendTurn {
public:
    void lock() {
        std::unique_lock<std::mutex> lk(mLock);
        mFree.wait(lk, [this] { return !mBusy; });
        mBusy = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> lk(mLock);
        if (mBusy) return false;
        mBusy = true;
        return true;
    }
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lk(mLock);
        if (!mFree.wait_until(lk, deadline, [this] { return !mBusy; })) return false;
        mBusy = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> lk(mLock);
            mBusy = false;
        }
        mFree.notify_one();
    }

private:
    std::mutex mLock;
    std::condition_variable mFree;
    bool mBusy = false;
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
    };

    void readerLoop();
    bool handleTransaction(const DecodedFrame& f);
    void handleReply(const DecodedFrame& f);
    bool handleRelease(const DecodedFrame& f);
    void serve(sp<IBinder> target, std::vector<uint8_t> data, std::vector<Parcel::Object> objects,
               uint32_t code, uint32_t flags, uint32_t txn);
    void die();
    void end();
    bool unusedLocked() const;
    using Clock = std::chrono::steady_clock;
    // One frame. With a deadline (a call's own time limit) it waits for the
    // send lock and for room in the socket only until then: TIMED_OUT,
    // nothing sent, the connection kept. Without one, a peer that reads
    // nothing for the send limit is dropped (DEAD_OBJECT).
    status_t sendFrame(const std::vector<uint8_t>& frame, const Clock::time_point* deadline = nullptr);
    // Release frames never wait: what cannot go out now (the send lock held,
    // the socket full) goes out before the next frame.
    void sendReleases(const Releases& releases);
    enum class Sent { kAll, kFull, kFailed };
    // Under mSendLock: one frame, waiting for room in the socket until
    // `until` (not at all once it is past).
    Sent sendLocked(const std::vector<uint8_t>& frame, Clock::time_point until);
    // Under mSendLock: the releases waiting, in order, as sendLocked.
    Sent flushReleasesLocked(Clock::time_point until);
    // Unlocks mSendLock, sending the releases that came meanwhile first.
    void unlockSend(std::unique_lock<SendTurn>& lk);

    mutable std::mutex mLock;
    bool mDead = false;
    sp<IBinder> mRoot;
    ObjectTables mObjects;  // under mLock
    std::map<uint32_t, Pending*> mPending;
    uint32_t mNextTxn = 1;

    int mInFlight = 0;  // requests of the peer being served (under mLock)

    SendTurn mSendLock;
    std::mutex mReleaseLock;
    Releases mUnsentReleases;  // under mReleaseLock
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
