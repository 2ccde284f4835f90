// The binder objects one connection carries, counted as a binder driver
// counts them, and the objects of a third process passed on through it.
//
// Each end keeps the objects it sent (held while the peer holds them: one
// reference per time sent, until given back) and the proxies it made of
// the peer's (held by their users only, with the count of times each came,
// given back when the proxy goes). A proxy of a third process's object goes
// to the receiver as a reference to that same object when the receiver can
// reach its owner (a service's own binder: a record with the service's name,
// which the receiver reaches as a look-up would, ServiceManager.h); any
// other makes the call fail, nothing sent, never a null in its place.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Wire.h"
#include "povatv/Binder.h"

namespace povatv_internal {

class Connection;

using pova_android::IBinder;
using pova_android::Parcel;
using pova_android::sp;
using pova_android::status_t;
using pova_android::wp;

// References given back to the peer: handle, count.
using Releases = std::vector<std::pair<uint32_t, uint32_t>>;

// One connection's tables; the connection's lock guards every call.
class ObjectTables {
public:
    // The parcel's object records for a frame of self; fails (taking no
    // entry) when the frame would be too large, this end's table has no
    // room for the new objects, or an object cannot be passed on.
    status_t flatten(const Parcel& p, const Connection& self, const sp<IBinder>& root, std::vector<FlatObject>* out);
    // The frame's objects; a sender object this end cannot take is read as
    // an error and goes into releases, as does every count to give back. A
    // service record is kept as such, reached only when read.
    void unflatten(const DecodedFrame& f, const std::shared_ptr<Connection>& self, const sp<IBinder>& root,
                   std::vector<Parcel::Object>* out, Releases* releases);
    // No proxy of the peer's objects in use and none of ours held.
    bool empty() const { return mExported.empty() && mRemotes.empty(); }
    // The proxy of the peer's object handle (made when there is none).
    sp<IBinder> proxy(const std::shared_ptr<Connection>& self, uint32_t handle);
    // The proxy `who` of handle goes: its entry too, and (unless the
    // connection is dead) the references it came with go into give.
    void proxyGone(uint32_t handle, const IBinder* who, bool dead, Releases* give);
    // This end's object the peer names by handle; null when none.
    sp<IBinder> exported(uint32_t handle) const;
    // The peer gives back count references to handle; false when it holds
    // fewer. The object, when its last reference went, moves to gone.
    bool release(uint32_t handle, uint32_t count, sp<IBinder>* gone);
    // The connection ended: the proxies still in use (to be told), and
    // every object held for the peer, let go of by the caller.
    void clear(std::vector<sp<IBinder>>* liveProxies, std::vector<sp<IBinder>>* held);

    // The objects of an answer nobody waits for any more, all given back.
    static void giveBackAll(const DecodedFrame& f, Releases* give);

private:
    struct Exported {
        sp<IBinder> binder;
        uint32_t refs = 0;
    };
    std::map<uint32_t, Exported> mExported;
    std::map<const IBinder*, uint32_t> mExportedIds;
    uint32_t mNextHandle = 1;
    struct Remote {
        wp<IBinder> proxy;
        uint32_t refs = 0;
    };
    std::map<uint32_t, Remote> mRemotes;
};

}  // namespace povatv_internal
