// The service manager and the process's binder set-up.
//
// Stand-in transport: a service is a Unix-domain SOCK_SEQPACKET socket named
// after it inside the registry directory, which the environment variable
// POVATV_BINDER_DIR names (default /tmp/povatv_binder); every connection is
// symmetric, so objects of both ends can be called over it.
#pragma once
#include <cstdint>

#include "povatv/Binder.h"

namespace pova_android {

class IServiceManager : public virtual RefBase {
public:
    // Waits (bounded: about 5 s) for the service to appear.
    virtual sp<IBinder> getService(const String16& name) const = 0;
    // Looks once.
    virtual sp<IBinder> checkService(const String16& name) const = 0;
    // NAME: 1 to 64 of [A-Za-z0-9._-], not "." or "..". ALREADY_EXISTS when a
    // live service has the name; a stale socket of a dead one is replaced.
    virtual status_t addService(const String16& name, const sp<IBinder>& service,
                                bool allowIsolated = false) = 0;
};

sp<IServiceManager> defaultServiceManager();

// Per-thread view of the transaction being served.
class IPCThreadState {
public:
    static IPCThreadState* self();
    // The caller of the transaction this thread is serving (its socket
    // credentials); this process's own ids outside a transaction.
    int32_t getCallingPid() const;
    int32_t getCallingUid() const;
};

class ProcessState {
public:
    static ProcessState* self();
    // Time limit of this process's outgoing calls in milliseconds, 0 for
    // none (the default); a call that is not answered in time returns
    // TIMED_OUT and its late reply is dropped.
    void setCallTimeoutMs(int32_t ms);
    int32_t callTimeoutMs() const;
    // Upper bound of the worker pool (grows on demand so that nested calls
    // never wait for a busy thread).
    void setMaxThreads(int32_t n);
};

// Sets this thread's own time limit for outgoing calls while it lives
// (overrides the process's).
class ScopedCallTimeout {
public:
    explicit ScopedCallTimeout(int32_t ms);
    ~ScopedCallTimeout();

private:
    int32_t mPrevious;
};

}  // namespace pova_android

extern "C" {
// Prepares the process for binder service (worker pool, and the control
// socket when POVATV_CONTROL_SOCKET names one).
void pbinder_start(void);
// Serves transactions on the calling thread; never returns.
void pbinder_serv(void);
}
