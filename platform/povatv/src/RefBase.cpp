#include "povatv/RefBase.h"

#include <atomic>

namespace pova_android {

namespace {
constexpr int32_t kInitialStrong = 1 << 28;
}

// Lives apart from the object so weak references outlast it. The weak count
// includes one for every strong reference.
class RefBase::weakref_impl : public RefBase::weakref_type {
public:
    explicit weakref_impl(RefBase* base) : mBase(base) {}
    std::atomic<int32_t> mStrong{kInitialStrong};
    std::atomic<int32_t> mWeak{0};
    std::atomic<bool> mBaseGone{false};
    RefBase* const mBase;
};

RefBase::RefBase() : mRefs(new weakref_impl(this)) {}

RefBase::~RefBase() {
    // Deleted without ever being strongly held (or by its last strong
    // reference): the record goes with the last weak reference.
    if (mRefs->mWeak.load(std::memory_order_acquire) == 0) {
        delete mRefs;
    } else {
        mRefs->mBaseGone.store(true, std::memory_order_release);
    }
}

void RefBase::incStrong(const void* id) const {
    mRefs->incWeak(id);
    const int32_t old = mRefs->mStrong.fetch_add(1, std::memory_order_relaxed);
    if (old != kInitialStrong) return;
    mRefs->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
    const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::decStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    const int32_t old = refs->mStrong.fetch_sub(1, std::memory_order_acq_rel);
    if (old == 1) {
        const_cast<RefBase*>(this)->onLastStrongRef(id);
        // Keep the record alive across the destructor.
        refs->mWeak.fetch_add(1, std::memory_order_relaxed);
        delete this;
        refs->decWeak(id);
    }
    refs->decWeak(id);
}

int32_t RefBase::getStrongCount() const {
    const int32_t s = mRefs->mStrong.load(std::memory_order_relaxed);
    return s == kInitialStrong ? 0 : s;
}

RefBase::weakref_type* RefBase::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const { return mRefs; }

void RefBase::onFirstRef() {}
void RefBase::onLastStrongRef(const void*) {}
bool RefBase::onIncStrongAttempted(uint32_t, const void*) { return false; }
void RefBase::onLastWeakRef(const void*) {}

RefBase* RefBase::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void*) {
    static_cast<weakref_impl*>(this)->mWeak.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::weakref_type::decWeak(const void*) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    if (impl->mWeak.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (impl->mBaseGone.load(std::memory_order_acquire)) {
        delete impl;
        return;
    }
    // The object is still there (never strongly held, owned elsewhere): it
    // deletes the record when it goes.
    const int32_t strong = impl->mStrong.load(std::memory_order_relaxed);
    if (strong == kInitialStrong) impl->mBase->onLastWeakRef(this);
}

bool RefBase::weakref_type::attemptIncStrong(const void* id) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    incWeak(id);
    int32_t cur = impl->mStrong.load(std::memory_order_relaxed);
    while (cur > 0 && cur != kInitialStrong) {
        if (impl->mStrong.compare_exchange_weak(cur, cur + 1, std::memory_order_relaxed)) return true;
    }
    decWeak(id);
    return false;
}

int32_t RefBase::weakref_type::getWeakCount() const {
    return static_cast<const weakref_impl*>(this)->mWeak.load(std::memory_order_relaxed);
}

}  // namespace pova_android
