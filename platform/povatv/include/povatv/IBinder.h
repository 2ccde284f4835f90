// The binder interface: an object that takes transactions, local (BBinder,
// in this process) or remote (BpBinder, a proxy for an object of another
// process reached over the transport).
#pragma once
#include <cstdint>
#include <mutex>
#include <map>
#include <memory>
#include <vector>

#include "povatv/Errors.h"
#include "povatv/RefBase.h"
#include "povatv/String16.h"

namespace pova_android {

class BBinder;
class BpBinder;
class Parcel;

#define POVA_PACK_CHARS(c1, c2, c3, c4) \
    ((((uint32_t)(c1)) << 24) | (((uint32_t)(c2)) << 16) | (((uint32_t)(c3)) << 8) | ((uint32_t)(c4)))

class IInterface : public virtual RefBase {};

class IBinder : public virtual RefBase {
public:
    enum : uint32_t {
        FIRST_CALL_TRANSACTION = 0x00000001,
        LAST_CALL_TRANSACTION = 0x00ffffff,
        PING_TRANSACTION = POVA_PACK_CHARS('_', 'P', 'N', 'G'),
        INTERFACE_TRANSACTION = POVA_PACK_CHARS('_', 'N', 'T', 'F'),
        FLAG_ONEWAY = 0x00000001,
    };

    class DeathRecipient : public virtual RefBase {
    public:
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    typedef void (*object_cleanup_func)(const void* id, void* obj, void* cleanupCookie);

    virtual sp<IInterface> queryLocalInterface(const String16& descriptor);
    virtual const String16& getInterfaceDescriptor() const = 0;
    virtual bool isBinderAlive() const = 0;
    virtual status_t pingBinder() = 0;
    virtual status_t dump(int fd, const std::vector<String16>& args) = 0;
    virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0) = 0;
    // Death notices work on remote objects only (INVALID_OPERATION on local
    // ones); DEAD_OBJECT when the object is already gone.
    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) = 0;
    virtual bool checkSubclass(const void* subclassID) const;
    virtual void attachObject(const void* objectID, void* object, void* cleanupCookie,
                              object_cleanup_func func) = 0;
    virtual void* findObject(const void* objectID) const = 0;
    virtual void detachObject(const void* objectID) = 0;
    virtual BBinder* localBinder();
    virtual BpBinder* remoteBinder();

protected:
    ~IBinder() override;
};

}  // namespace pova_android
