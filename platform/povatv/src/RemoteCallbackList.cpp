/*
 * Holds a bounded set of client binders, drops the ones whose process dies, and lets a thread walk
 * a fixed copy of the set. A broadcast runs beginBroadcast, the item and cookie getters, then
 * finishBroadcast, all on one thread, since the copies are thread-local. The entries sit in a
 * shared State that death recipients refer to weakly, so a late death notice finds either a live
 * list or nothing. Removed entries are moved out under the lock and released after it.
 */
#include "povatv/RemoteCallbackList.h"

#include <algorithm>

namespace pova_android {

struct RemoteCallbackList::State {
    struct Entry {
        sp<IBinder> binder;
        void* cookie;
        sp<IBinder::DeathRecipient> death;  // null for a local binder
    };
    std::mutex lock;
    int capacity = 0;
    bool killed = false;
    std::vector<Entry> entries;
};

namespace {

// Removes a client whose process went away.
class CallbackDeath : public IBinder::DeathRecipient {
public:
    explicit CallbackDeath(std::weak_ptr<RemoteCallbackList::State> state) : mState(std::move(state)) {}
    void binderDied(const wp<IBinder>& who) override {
        std::shared_ptr<RemoteCallbackList::State> s = mState.lock();
        if (!s) return;
        // Declared outside the locked block so that the binder's reference drops once the lock is
        // free; a destructor that came back to this list would otherwise deadlock.
        std::vector<RemoteCallbackList::State::Entry> gone;
        {
            std::lock_guard<std::mutex> lk(s->lock);
            for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
                if (it->binder.get() == who.unsafe_get()) {
                    gone.push_back(std::move(*it));
                    s->entries.erase(it);
                    // One match is enough, as registerCallback refuses duplicates.
                    break;
                }
            }
        }
    }

private:
    std::weak_ptr<RemoteCallbackList::State> mState;
};

struct Snapshot {
    const RemoteCallbackList::State* list;
    std::vector<std::pair<sp<IBinder>, void*>> items;
};
// A stack, since one thread may have broadcasts open on several lists, or nested on the same one.
thread_local std::vector<Snapshot> tSnapshots;

// Searched from the newest, so a nested broadcast on a list sees its own copy and not the outer
// one.
const Snapshot* topSnapshot(const RemoteCallbackList::State* list) {
    for (auto it = tSnapshots.rbegin(); it != tSnapshots.rend(); ++it) {
        if (it->list == list) return &*it;
    }
    return nullptr;
}

}  // namespace

RemoteCallbackList::RemoteCallbackList(int capacity) : mState(std::make_shared<State>()) {
    // A capacity of 0 or less is taken as 1.
    mState->capacity = std::max(capacity, 1);
}

RemoteCallbackList::~RemoteCallbackList() { kill(); }

// Refuses a null binder, one already registered, a full list and a killed one; the list is
// unchanged in each case.
bool RemoteCallbackList::registerCallback(const sp<IBinder>& callback, void* cookie) {
    if (!callback) return false;
    std::lock_guard<std::mutex> lk(mState->lock);
    if (mState->killed || static_cast<int>(mState->entries.size()) >= mState->capacity) return false;
    for (const State::Entry& e : mState->entries) {
        if (e.binder == callback) return false;
    }
    sp<IBinder::DeathRecipient> death;
    if (callback->remoteBinder()) {
        death = new CallbackDeath(mState);
        // Linked while the lock is held: a death reported on another thread waits for the lock,
        // then finds the entry pushed below and removes it.
        if (callback->linkToDeath(death, nullptr, 0) != OK) return false;
    }
    mState->entries.push_back(State::Entry{callback, cookie, death});
    return true;
}

bool RemoteCallbackList::unregisterCallback(const sp<IBinder>& callback) {
    std::vector<State::Entry> gone;
    {
        std::lock_guard<std::mutex> lk(mState->lock);
        auto it = std::find_if(mState->entries.begin(), mState->entries.end(),
                               [&](const State::Entry& e) { return e.binder == callback; });
        if (!callback || it == mState->entries.end()) return false;
        if (it->death) it->binder->unlinkToDeath(it->death, nullptr, 0);
        gone.push_back(std::move(*it));
        mState->entries.erase(it);
    }
    return true;
}

int RemoteCallbackList::getRegisteredCallbackCount() const {
    std::lock_guard<std::mutex> lk(mState->lock);
    return static_cast<int>(mState->entries.size());
}

// Final: no callback can be registered afterwards. A second call finds the list empty and does
// nothing more.
void RemoteCallbackList::kill() {
    std::vector<State::Entry> gone;
    {
        std::lock_guard<std::mutex> lk(mState->lock);
        mState->killed = true;
        for (State::Entry& e : mState->entries) {
            if (e.death) e.binder->unlinkToDeath(e.death, nullptr, 0);
        }
        gone.swap(mState->entries);
    }
}

// Copies strong references, so the caller can call the clients without the lock and indexes stay
// put. If one of three clients unregisters midway, the count stays 3 and its item is still
// returned. A count of 0 leaves a snapshot to finish too.
int RemoteCallbackList::beginBroadcast() {
    Snapshot snap{mState.get(), {}};
    {
        std::lock_guard<std::mutex> lk(mState->lock);
        for (const State::Entry& e : mState->entries) snap.items.emplace_back(e.binder, e.cookie);
    }
    tSnapshots.push_back(std::move(snap));
    return static_cast<int>(tSnapshots.back().items.size());
}

// Null when this thread has no open broadcast on the list or the index is out of range.
sp<IBinder> RemoteCallbackList::getBroadcastItem(int index) const {
    const Snapshot* s = topSnapshot(mState.get());
    if (!s || index < 0 || static_cast<size_t>(index) >= s->items.size()) return nullptr;
    return s->items[static_cast<size_t>(index)].first;
}

void* RemoteCallbackList::getBroadcastCookie(int index) const {
    const Snapshot* s = topSnapshot(mState.get());
    if (!s || index < 0 || static_cast<size_t>(index) >= s->items.size()) return nullptr;
    return s->items[static_cast<size_t>(index)].second;
}

void RemoteCallbackList::finishBroadcast() {
    for (auto it = tSnapshots.rbegin(); it != tSnapshots.rend(); ++it) {
        if (it->list == mState.get()) {
            Snapshot done = std::move(*it);
            // The base of a reverse iterator is one element further on, so the next one's base is
            // the element itself. The snapshot is moved out first, so its binders are released
            // after the stack is consistent again.
            tSnapshots.erase(std::next(it).base());
            return;
        }
    }
}

}  // namespace pova_android
