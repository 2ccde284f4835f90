// BBinder: the base of a local binder object (a service or a client's
// callback object); subclasses answer requests in onTransact. BpBinder: the
// proxy of an object in another process.
#pragma once
#include "povatv/IBinder.h"
#include "povatv/Parcel.h"

namespace povatv_internal {
class Connection;
class ObjectRegistry;
}

namespace pova_android {

class BBinder : public IBinder {
public:
    BBinder();

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const std::vector<String16>& args) override;
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) final;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override;
    void* findObject(const void* objectID) const override;
    void detachObject(const void* objectID) override;
    BBinder* localBinder() override;

protected:
    ~BBinder() override;
    // Codes the object does not know end here: ping and interface queries
    // are answered, everything else is UNKNOWN_TRANSACTION.
    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0);

private:
    struct Attached {
        void* object;
        void* cookie;
        object_cleanup_func func;
    };
    mutable std::mutex mObjectsLock;
    std::map<const void*, Attached> mObjects;
};

class BpBinder : public IBinder {
public:
    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const std::vector<String16>& args) override;
    // Waits for the reply, bounded by the calling thread's time limit
    // (TIMED_OUT); DEAD_OBJECT when the peer is gone or goes meanwhile.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) override;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override;
    void* findObject(const void* objectID) const override;
    void detachObject(const void* objectID) override;
    BpBinder* remoteBinder() override;

    uint32_t handle() const { return mHandle; }
    // The peer's process, from the socket's credentials.
    int32_t peerPid() const;
    int32_t peerUid() const;

    // Transport side: made for one connection and handle; told once when
    // the peer goes away.
    BpBinder(std::shared_ptr<povatv_internal::Connection> conn, uint32_t handle);
    void sendObituary();
    const std::shared_ptr<povatv_internal::Connection>& connection() const { return mConn; }

protected:
    ~BpBinder() override;

private:
    struct Obituary {
        sp<DeathRecipient> recipient;
        void* cookie;
    };
    std::shared_ptr<povatv_internal::Connection> mConn;
    const uint32_t mHandle;
    mutable std::mutex mLock;
    bool mDead = false;
    bool mObitsSent = false;
    std::vector<Obituary> mObituaries;
    std::map<const void*, void*> mObjects;
};

}  // namespace pova_android
