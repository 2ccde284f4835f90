// A list of client callback binders that a service calls back. A binder that
// dies leaves the list by itself. A broadcast works on a snapshot taken by
// beginBroadcast for the calling thread and released by finishBroadcast; no
// lock is held between them, so broadcasts may run on several threads at
// once and nest (a broadcast started from inside another one on the same
// thread gets its own snapshot until its finishBroadcast).
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "povatv/IBinder.h"

namespace pova_android {

class RemoteCallbackList {
public:
    static constexpr int kDefaultCapacity = 32;
    explicit RemoteCallbackList(int capacity = kDefaultCapacity);
    ~RemoteCallbackList();
    RemoteCallbackList(const RemoteCallbackList&) = delete;
    RemoteCallbackList& operator=(const RemoteCallbackList&) = delete;

    // False for a null binder, one already registered, a full list, or a
    // remote binder that is already dead.
    bool registerCallback(const sp<IBinder>& callback, void* cookie = nullptr);
    bool unregisterCallback(const sp<IBinder>& callback);
    int getRegisteredCallbackCount() const;
    void kill();

    int beginBroadcast();
    sp<IBinder> getBroadcastItem(int index) const;
    void* getBroadcastCookie(int index) const;
    void finishBroadcast();

    struct State;

private:
    std::shared_ptr<State> mState;
};

}  // namespace pova_android
