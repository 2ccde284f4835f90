/*
 * Implements the two ends of a binder call: BBinder answers transactions in its own process, while
 * BpBinder stands for an object behind a Connection and forwards them there by handle. A call
 * enters through transact; on the local side it goes on to onTransact, on the proxy side to the
 * connection unless the proxy is already marked dead. Death is reported the other way:
 * sendObituary marks the proxy dead and notifies the recipients that linkToDeath stored. The
 * proxy's dead flag, recipient list and attached objects share mLock, which is released before
 * calls into the connection or a recipient.
 */
#include "povatv/Binder.h"

#include "Transport.h"

namespace pova_android {

// --- IBinder ---------------------------------------------------------------

IBinder::~IBinder() = default;
sp<IInterface> IBinder::queryLocalInterface(const String16&) { return nullptr; }
bool IBinder::checkSubclass(const void*) const { return false; }
// The base answers null to both; BBinder overrides this one and BpBinder the next, so the non-null
// answer tells a local object from a proxy.
BBinder* IBinder::localBinder() { return nullptr; }
BpBinder* IBinder::remoteBinder() { return nullptr; }

namespace {
const String16& emptyDescriptor() {
    // Never freed, so references handed out stay valid even while static objects are destroyed at
    // exit.
    static const String16* s = new String16;
    return *s;
}
}  // namespace

// --- BBinder ---------------------------------------------------------------

BBinder::BBinder() = default;

BBinder::~BBinder() {
    for (auto& kv : mObjects) {
        // Cleanup runs only here: detachObject and a second attachObject with the same id drop the
        // old entry without calling its func.
        if (kv.second.func) kv.second.func(kv.first, kv.second.object, kv.second.cookie);
    }
}

const String16& BBinder::getInterfaceDescriptor() const { return emptyDescriptor(); }
bool BBinder::isBinderAlive() const { return true; }
status_t BBinder::pingBinder() { return OK; }
status_t BBinder::dump(int, const std::vector<String16>&) { return OK; }

status_t BBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    data.setDataPosition(0);
    // A ping is answered before onTransact, so a subclass's handler neither sees it nor can refuse
    // it.
    status_t st = code == PING_TRANSACTION ? OK : onTransact(code, data, reply, flags);
    if (reply) reply->setDataPosition(0);
    return st;
}

status_t BBinder::onTransact(uint32_t code, const Parcel&, Parcel* reply, uint32_t) {
    if (code == INTERFACE_TRANSACTION && reply) {
        reply->writeString16(getInterfaceDescriptor());
        return OK;
    }
    // Also reached by INTERFACE_TRANSACTION without a reply parcel, as there is nowhere to write
    // the descriptor.
    return UNKNOWN_TRANSACTION;
}

status_t BBinder::linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) { return INVALID_OPERATION; }
status_t BBinder::unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t, wp<DeathRecipient>*) {
    return INVALID_OPERATION;
}

void BBinder::attachObject(const void* id, void* object, void* cookie, object_cleanup_func func) {
    std::lock_guard<std::mutex> lk(mObjectsLock);
    mObjects[id] = Attached{object, cookie, func};
}

void* BBinder::findObject(const void* id) const {
    std::lock_guard<std::mutex> lk(mObjectsLock);
    auto it = mObjects.find(id);
    return it == mObjects.end() ? nullptr : it->second.object;
}

void BBinder::detachObject(const void* id) {
    std::lock_guard<std::mutex> lk(mObjectsLock);
    mObjects.erase(id);
}

BBinder* BBinder::localBinder() { return this; }

// --- BpBinder --------------------------------------------------------------

BpBinder::BpBinder(std::shared_ptr<povatv_internal::Connection> conn, uint32_t handle)
    : mConn(std::move(conn)), mHandle(handle) {}

// The peer is told when the last user of its object here is gone.
BpBinder::~BpBinder() { mConn->proxyGone(mHandle, this); }

const String16& BpBinder::getInterfaceDescriptor() const { return emptyDescriptor(); }

bool BpBinder::isBinderAlive() const {
    {
        std::lock_guard<std::mutex> lk(mLock);
        if (mDead) return false;
    }
    return !mConn->isDead();
}

status_t BpBinder::pingBinder() {
    Parcel data, reply;
    return transact(PING_TRANSACTION, data, &reply, 0);
}

status_t BpBinder::dump(int, const std::vector<String16>&) { return INVALID_OPERATION; }

status_t BpBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    {
        std::lock_guard<std::mutex> lk(mLock);
        if (mDead) {
            // Empties the reply and marks it failed, so a caller that ignores the status does not
            // read leftovers of an earlier call.
            if (reply) {
                reply->freeData();
                reply->setError(DEAD_OBJECT);
            }
            return DEAD_OBJECT;
        }
    }
    return mConn->transact(mHandle, code, data, reply, flags);
}

status_t BpBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie, uint32_t) {
    if (!recipient) return BAD_VALUE;
    std::lock_guard<std::mutex> lk(mLock);
    // Checked under the lock that sendObituary takes: a recipient is either stored before the list
    // is swapped out, or refused here.
    if (mDead) return DEAD_OBJECT;
    mObituaries.push_back(Obituary{recipient, cookie});
    return OK;
}

status_t BpBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t,
                                 wp<DeathRecipient>* outRecipient) {
    // Declared outside the locked block so that, if this is the last reference, the recipient is
    // destroyed after mLock is released.
    sp<DeathRecipient> removed;
    {
        std::lock_guard<std::mutex> lk(mLock);
        if (mDead) return DEAD_OBJECT;
        for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
            // Recipient and cookie must both match, and one call removes one entry; a pair linked
            // twice needs two unlinks.
            if (it->recipient.get() == recipient.unsafe_get() && it->cookie == cookie) {
                removed = it->recipient;
                mObituaries.erase(it);
                break;
            }
        }
    }
    if (!removed) return NAME_NOT_FOUND;
    if (outRecipient) *outRecipient = removed;
    return OK;
}

void BpBinder::sendObituary() {
    std::vector<Obituary> obits;
    {
        std::lock_guard<std::mutex> lk(mLock);
        mDead = true;
        // Recipients hear of the death once, however often this is called.
        if (mObitsSent) return;
        mObitsSent = true;
        obits.swap(mObituaries);
    }
    const wp<IBinder> who(static_cast<IBinder*>(this));
    // Runs without mLock, so a recipient may call back into this proxy; unlinkToDeath then returns
    // DEAD_OBJECT instead of deadlocking.
    for (Obituary& o : obits) o.recipient->binderDied(who);
}

void BpBinder::attachObject(const void* id, void* object, void*, object_cleanup_func) {
    std::lock_guard<std::mutex> lk(mLock);
    mObjects[id] = object;
}

void* BpBinder::findObject(const void* id) const {
    std::lock_guard<std::mutex> lk(mLock);
    auto it = mObjects.find(id);
    return it == mObjects.end() ? nullptr : it->second;
}

void BpBinder::detachObject(const void* id) {
    std::lock_guard<std::mutex> lk(mLock);
    mObjects.erase(id);
}

BpBinder* BpBinder::remoteBinder() { return this; }

int32_t BpBinder::peerPid() const { return mConn->peerPid(); }
int32_t BpBinder::peerUid() const { return mConn->peerUid(); }

}  // namespace pova_android
