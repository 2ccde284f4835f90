// Reference-counted base of every binder object, with strong (sp) and weak
// (wp) references. An object is deleted when its last strong reference goes;
// its weak-reference record lives until the last weak reference goes, so a
// wp can always ask whether the object is still there (promote).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pova_android {

// Objects carry their own counts: sp raises and drops the strong one, while wp holds a count on a
// separate record that can still be asked after the object is gone. To use the object behind a wp,
// promote it, which gives an sp that is empty when no strong reference can be had.
class RefBase {
public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    int32_t getStrongCount() const;

    class weakref_type {
    public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Takes a strong reference when the object still has one; false
        // once the object is gone (or was never strongly held).
        bool attemptIncStrong(const void* id);
        int32_t getWeakCount() const;

    protected:
        weakref_type() = default;
        ~weakref_type() = default;
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

protected:
    RefBase();
    // Protected, so outside code cannot delete an object past its count; virtual, so deletion
    // through the base runs the derived destructors.
    virtual ~RefBase();

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

private:
    friend class weakref_type;
    class weakref_impl;
    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;
    // Fixed for the object's life, which lets each wp keep its own copy of the pointer.
    weakref_impl* const mRefs;
};

template <typename T> class wp;

template <typename T>
class sp {
public:
    sp() : m_ptr(nullptr) {}
    sp(std::nullptr_t) : m_ptr(nullptr) {}
    // Takes a reference of its own, so a short-lived sp around an object nobody else holds deletes
    // it: the count goes from 0 to 1 and back to 0.
    sp(T* other) : m_ptr(other) { if (m_ptr) m_ptr->incStrong(this); }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) { if (m_ptr) m_ptr->incStrong(this); }
    // The reference changes hands without touching the count, so the id given at release may
    // differ from the one given at acquire.
    sp(sp<T>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <typename U> sp(U* other) : m_ptr(other) { if (m_ptr) m_ptr->incStrong(this); }
    template <typename U> sp(const sp<U>& other) : m_ptr(other.m_ptr) { if (m_ptr) m_ptr->incStrong(this); }
    template <typename U> sp(sp<U>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~sp() { if (m_ptr) m_ptr->decStrong(this); }

    // The new object is counted before the old one is released: on self-assignment a count of 1
    // goes to 2 and back, never reaching 0. The member is set before the release, so a destructor
    // run by it already sees the new value.
    sp& operator=(const sp<T>& other) { T* p = other.m_ptr; if (p) p->incStrong(this); T* old = m_ptr; m_ptr = p; if (old) old->decStrong(this); return *this; }
    sp& operator=(sp<T>&& other) noexcept { if (this != &other) { T* old = m_ptr; m_ptr = other.m_ptr; other.m_ptr = nullptr; if (old) old->decStrong(this); } return *this; }
    sp& operator=(T* other) { if (other) other->incStrong(this); T* old = m_ptr; m_ptr = other; if (old) old->decStrong(this); return *this; }
    // The temporary takes the one new reference, and the move assignment then adopts it.
    template <typename U> sp& operator=(const sp<U>& other) { return *this = sp<T>(other); }
    sp& operator=(std::nullptr_t) { clear(); return *this; }

    void clear() { T* old = m_ptr; m_ptr = nullptr; if (old) old->decStrong(this); }
    T* get() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    template <typename Y> friend class sp;
    // For wp::promote, which fills in m_ptr without counting again.
    template <typename Y> friend class wp;
    T* m_ptr;
};

template <typename T, typename U> bool operator==(const sp<T>& a, const sp<U>& b) { return a.get() == b.get(); }
template <typename T, typename U> bool operator!=(const sp<T>& a, const sp<U>& b) { return a.get() != b.get(); }
template <typename T, typename U> bool operator==(const sp<T>& a, const U* b) { return a.get() == b; }
template <typename T, typename U> bool operator!=(const sp<T>& a, const U* b) { return a.get() != b; }
template <typename T> bool operator==(const sp<T>& a, std::nullptr_t) { return a.get() == nullptr; }
template <typename T> bool operator!=(const sp<T>& a, std::nullptr_t) { return a.get() != nullptr; }
// Orders by address, so an sp can be a key in a sorted container.
template <typename T, typename U> bool operator<(const sp<T>& a, const sp<U>& b) { return a.get() < b.get(); }

template <typename T>
class wp {
public:
    wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(std::nullptr_t) : wp() {}
    // No incWeak here, unlike in the copy constructor: createWeak hands back the record with this
    // reference already counted, and the destructor gives it up.
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}
    wp(const sp<T>& other) : wp(other.get()) {}
    template <typename U> wp(const sp<U>& other) : wp(static_cast<T*>(other.get())) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) { if (m_refs) m_refs->incWeak(this); }
    ~wp() { if (m_refs) m_refs->decWeak(this); }
    wp& operator=(const wp<T>& other) {
        // Counted before the release, so self-assignment cannot drop the last weak reference.
        if (other.m_refs) other.m_refs->incWeak(this);
        if (m_refs) m_refs->decWeak(this);
        m_ptr = other.m_ptr; m_refs = other.m_refs;
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = wp<T>(other); }

    sp<T> promote() const {
        sp<T> result;
        // A null wp stops at the first test, as its m_refs is null too. On success
        // attemptIncStrong has already taken the reference, so the pointer is stored directly;
        // assigning through sp would count it twice.
        if (m_ptr && m_refs->attemptIncStrong(&result)) result.m_ptr = m_ptr;
        return result;
    }
    void clear() { if (m_refs) m_refs->decWeak(this); m_ptr = nullptr; m_refs = nullptr; }
    // The pointer without a reference: for comparison only.
    T* unsafe_get() const { return m_ptr; }

private:
    T* m_ptr;
    RefBase::weakref_type* m_refs;
};

// Compares addresses only, without touching either object, so it works on references whose object
// is gone.
template <typename T, typename U> bool operator==(const wp<T>& a, const wp<U>& b) { return a.unsafe_get() == b.unsafe_get(); }
template <typename T, typename U> bool operator!=(const wp<T>& a, const wp<U>& b) { return a.unsafe_get() != b.unsafe_get(); }

}  // namespace pova_android
