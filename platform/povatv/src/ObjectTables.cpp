#include "ObjectTables.h"


#include <algorithm>
#include <cstdio>

#include "Transport.h"

namespace povatv_internal {

using namespace pova_android;

namespace {

// Objects of one connection's peer a table holds at once, on either end.
constexpr size_t kMaxHandles = 1024;
// A proxy gives back all but one of its references once it has this many,
// so no count grows without bound.
constexpr uint32_t kRefsBatch = 1u << 20;

// Service s's own binder, if that is what b is: a proxy of the root of a
// connection made to the service.
const Connection* serviceOf(IBinder* b) {
    BpBinder* bp = b ? b->remoteBinder() : nullptr;
    if (!bp || bp->handle() != 0 || bp->connection()->serviceName().empty()) return nullptr;
    return bp->connection().get();
}

}  // namespace

status_t ObjectTables::flatten(const Parcel& p, const Connection& self, const sp<IBinder>& root,
                               std::vector<FlatObject>* out) {
    std::vector<Parcel::Object> objs = p.objects();
    std::sort(objs.begin(), objs.end(),
              [](const Parcel::Object& a, const Parcel::Object& b) { return a.offset < b.offset; });
    // The records first, and the room the new objects need; nothing is taken
    // before both are known to fit.
    std::vector<FlatObject> flat;
    std::vector<sp<IBinder>> local;  // per record: this end's object, or null
    std::vector<const IBinder*> fresh;
    uint64_t nextFree = 0;
    size_t names = 0;
    for (const Parcel::Object& o : objs) {
        // Records overwritten or cut off by later writes are dropped.
        if (o.offset < nextFree || uint64_t(o.offset) + Parcel::kFlatBinderSize > p.dataSize()) continue;
        // More than a frame carries: the call fails rather than lose one.
        if (flat.size() >= kMaxObjects) return FAILED_TRANSACTION;
        nextFree = uint64_t(o.offset) + Parcel::kFlatBinderSize;
        FlatObject f{kFlatNull, 0, o.offset, {}};
        IBinder* b = o.binder.get();
        sp<IBinder> mine;
        if (b && b->localBinder()) {
            f.type = kFlatSenderObject;
            mine = o.binder;
            if (b != root.get() && mExportedIds.count(b) == 0 &&
                std::find(fresh.begin(), fresh.end(), b) == fresh.end())
                fresh.push_back(b);
        } else if (b && b->remoteBinder() && b->remoteBinder()->connection().get() == &self) {
            f = {kFlatReceiverObject, b->remoteBinder()->handle(), o.offset, {}};
        } else if (const Connection* owner = serviceOf(b)) {
            f = {kFlatServiceObject, static_cast<uint32_t>(owner->peerPid()), o.offset, owner->serviceName()};
            names += 1 + f.name.size();
        } else if (!b && o.record) {
            // A record received and never read, passed on as it came.
            f = {kFlatServiceObject, static_cast<uint32_t>(o.record->ownerPid), o.offset, o.record->name};
            names += 1 + f.name.size();
        } else if (b) {
            // Its owner cannot be reached from the receiver.
            std::fprintf(stderr, "povatv: an object of pid %d cannot be passed on to pid %d, call refused\n",
                         b->remoteBinder() ? b->remoteBinder()->peerPid() : -1, self.peerPid());
            return INVALID_OPERATION;
        }
        flat.push_back(std::move(f));
        local.push_back(std::move(mine));
    }
    // The frame as sent, its padding to four bytes included: the receiver
    // takes at most kMaxFrame.
    if ((kFrameHeaderSize + p.dataSize() + 4 * flat.size() + names + 3) / 4 * 4 > kMaxFrame) return FAILED_TRANSACTION;
    if (mExported.size() + fresh.size() > kMaxHandles) {
        std::fprintf(stderr, "povatv: %zu objects held by pid %d already, %zu more refused\n", mExported.size(),
                     self.peerPid(), fresh.size());
        return NO_MEMORY;
    }
    // One reference per record, until the peer gives it back.
    for (size_t i = 0; i < flat.size(); ++i) {
        if (!local[i] || local[i] == root) continue;
        auto it = mExportedIds.find(local[i].get());
        uint32_t h;
        if (it != mExportedIds.end()) {
            h = it->second;
        } else {
            h = mNextHandle;
            while (h == 0 || mExported.count(h) != 0) ++h;
            mNextHandle = h + 1;
            mExportedIds[local[i].get()] = h;
            mExported[h] = Exported{local[i], 0};
        }
        ++mExported[h].refs;
        flat[i].handle = h;
    }
    *out = std::move(flat);
    return OK;
}

sp<IBinder> ObjectTables::proxy(const std::shared_ptr<Connection>& self, uint32_t handle) {
    Remote& r = mRemotes[handle];
    sp<IBinder> b = r.proxy.promote();
    if (!b) {
        // None, or one on its way out (its entry passes to the new one).
        b = new BpBinder(self, handle);
        r.proxy = b;
    }
    return b;
}

void ObjectTables::unflatten(const DecodedFrame& f, const std::shared_ptr<Connection>& self, const sp<IBinder>& root,
                             std::vector<Parcel::Object>* out, Releases* releases) {
    for (const FlatObject& o : f.objects) {
        Parcel::Object obj{o.offset, nullptr, OK, nullptr};
        if (o.type == kFlatSenderObject && o.handle == 0) {
            obj.binder = proxy(self, 0);
        } else if (o.type == kFlatSenderObject) {
            if (mRemotes.count(o.handle) == 0 && mRemotes.size() >= kMaxHandles) {
                // No room: an error for the reader, and the peer has it back.
                obj.status = NO_MEMORY;
                releases->emplace_back(o.handle, 1);
            } else {
                obj.binder = proxy(self, o.handle);
                Remote& r = mRemotes[o.handle];
                if (++r.refs >= kRefsBatch) {
                    releases->emplace_back(o.handle, r.refs - 1);
                    r.refs = 1;
                }
            }
        } else if (o.type == kFlatReceiverObject) {
            obj.binder = o.handle == 0 ? root : exported(o.handle);
            // Handed back, but not one of ours (any more).
            if (!obj.binder) obj.status = BAD_VALUE;
        } else if (o.type == kFlatServiceObject) {
            obj.record = std::make_shared<Parcel::ServiceRecord>(
                Parcel::ServiceRecord{o.name, static_cast<int32_t>(o.handle), self->peerPid(), self->peerUid()});
        }
        out->push_back(std::move(obj));
    }
}

void ObjectTables::proxyGone(uint32_t handle, const IBinder* who, bool dead, Releases* give) {
    auto it = mRemotes.find(handle);
    if (it == mRemotes.end() || it->second.proxy.unsafe_get() != who) return;
    // The peer's root is never counted.
    if (!dead && handle != 0 && it->second.refs > 0) give->emplace_back(handle, it->second.refs);
    mRemotes.erase(it);
}

sp<IBinder> ObjectTables::exported(uint32_t handle) const {
    auto it = mExported.find(handle);
    return it == mExported.end() ? nullptr : it->second.binder;
}

bool ObjectTables::release(uint32_t handle, uint32_t count, sp<IBinder>* gone) {
    auto it = mExported.find(handle);
    if (it == mExported.end() || count > it->second.refs) return false;
    it->second.refs -= count;
    if (it->second.refs == 0) {
        *gone = std::move(it->second.binder);
        mExportedIds.erase(gone->get());
        mExported.erase(it);
    }
    return true;
}

void ObjectTables::clear(std::vector<sp<IBinder>>* liveProxies, std::vector<sp<IBinder>>* held) {
    // The proxies still in use are told; the others are on their way out.
    for (auto& kv : mRemotes) {
        if (sp<IBinder> b = kv.second.proxy.promote()) liveProxies->push_back(std::move(b));
    }
    mRemotes.clear();
    for (auto& kv : mExported) held->push_back(std::move(kv.second.binder));
    mExported.clear();
    mExportedIds.clear();
}

void ObjectTables::giveBackAll(const DecodedFrame& f, Releases* give) {
    for (const FlatObject& o : f.objects) {
        if (o.type == kFlatSenderObject && o.handle != 0) give->emplace_back(o.handle, 1);
    }
}

}  // namespace povatv_internal
