/*
 * Values are laid out little-endian in one buffer, each item padded to four bytes, with a single
 * position that reads and writes share. Binders and blobs also have side tables keyed by offset: a
 * binder is looked up by where its record lies, and blob bytes stay in buffers of their own,
 * copied in when the data is asked for or read. Reads go through readPtr, which checks bounds and
 * notes a shortage in mError. Incoming frames replace bytes and object table together through
 * setIpcData.
 */
#include "povatv/Parcel.h"

#include <cstring>

#include "ServiceManager.h"
#include "povatv/IBinder.h"

namespace pova_android {

namespace {
// Rounds up to a multiple of four: 5 gives 8, 8 stays 8. The sum wraps for lengths near the top of
// size_t, so callers bound the length first.
constexpr size_t pad4(size_t n) { return (n + 3) & ~size_t(3); }
// Well above anything the transport carries (a 64 KiB frame), so a length
// taken from a peer cannot make a parcel take much memory.
constexpr size_t kMaxParcel = size_t(1) << 20;
}  // namespace

Parcel::Parcel() = default;
Parcel::~Parcel() = default;

// The writer may fill a blob through its pointer long after writeBlob returned, so the copy is
// repeated at each access instead of being made once.
void Parcel::syncBlobs() const {
    for (const OutOfLineBlob& b : mBlobs) std::memcpy(mData.data() + b.offset, b.bytes.get(), b.len);
}

const uint8_t* Parcel::data() const {
    syncBlobs();
    return mData.data();
}

void Parcel::freeData() {
    mData.clear();
    mObjects.clear();
    mBlobs.clear();
    mPos = 0;
    mError = OK;
}

// Makes room at the position and moves past it. With 5 bytes at position 8, the buffer reaches 16
// and the position 16. The pointer returned holds until the next write, which may move the buffer.
uint8_t* Parcel::grow(size_t len) {
    if (len > kMaxParcel) return nullptr;
    const size_t padded = pad4(len);
    // The limit is itself a multiple of four, so padded cannot exceed it and the subtraction
    // cannot wrap.
    if (mPos > kMaxParcel - padded) return nullptr;
    // Writes go at the position, like the framework's (normally the end).
    if (mPos + padded > mData.size()) mData.resize(mPos + padded, 0);
    uint8_t* p = mData.data() + mPos;
    // The position may lie over older data, whose bytes would otherwise remain in the padding.
    std::memset(p + len, 0, padded - len);
    mPos += padded;
    return p;
}

status_t Parcel::write(const void* data, size_t len) {
    uint8_t* p = grow(len);
    if (!p) return NO_MEMORY;
    if (len) std::memcpy(p, data, len);
    return OK;
}

status_t Parcel::writeInt32(int32_t v) {
    uint8_t b[4];
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    return write(b, 4);
}

status_t Parcel::writeInt64(int64_t v) {
    uint8_t b[8];
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    return write(b, 8);
}

// The count is in UTF-16 units and leaves out the terminator, which is written all the same: "ab"
// takes 4 bytes for the count and 6 padded to 8 for the text, 12 in all.
status_t Parcel::writeString16(const char16_t* units, size_t count) {
    if (!units) return writeNullString16();
    // Keeps the count within int32_t and the byte size below from overflowing.
    if (count > kMaxParcel / 2) return BAD_VALUE;
    status_t st = writeInt32(static_cast<int32_t>(count));
    if (st != OK) return st;
    uint8_t* p = grow((count + 1) * 2);
    if (!p) return NO_MEMORY;
    for (size_t i = 0; i <= count; ++i) {
        const uint16_t u = i < count ? static_cast<uint16_t>(units[i]) : 0;
        p[2 * i] = static_cast<uint8_t>(u);
        p[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    return OK;
}

status_t Parcel::writeString16(const String16& s) { return writeString16(s.string(), s.size()); }

status_t Parcel::writeNullString16() { return writeInt32(-1); }

status_t Parcel::writeInterfaceToken(const String16& interface) { return writeString16(interface); }

status_t Parcel::writeStrongBinder(const sp<IBinder>& binder) {
    const size_t at = mPos;
    uint8_t* p = grow(kFlatBinderSize);
    if (!p) return NO_MEMORY;
    std::memset(p, 0, kFlatBinderSize);
    // The record is filled by the transport for the connection it goes on.
    for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
        // A second write at the same offset replaces the binder, so an offset has one entry in the
        // table.
        if (it->offset == at) { it->binder = binder; return OK; }
    }
    mObjects.push_back(Object{static_cast<uint32_t>(at), binder, OK, nullptr});
    return OK;
}

// The caller gets a separate buffer because later writes may move mData. The parcel owns it until
// its blobs are cleared.
status_t Parcel::writeBlob(size_t len, WritableBlob* outBlob) {
    if (!outBlob) return BAD_VALUE;
    outBlob->clear();
    if (len > kMaxParcel) return BAD_VALUE;
    const size_t at = mPos;
    if (!grow(len)) return NO_MEMORY;
    // One byte is allocated even for length 0, and the buffer starts zeroed.
    OutOfLineBlob b{at, len, std::unique_ptr<uint8_t[]>(new uint8_t[len ? len : 1]())};
    outBlob->mData = b.bytes.get();
    outBlob->mSize = len;
    mBlobs.push_back(std::move(b));
    return OK;
}

const uint8_t* Parcel::readPtr(size_t len) const {
    // The length is checked before it is padded and the position before it is subtracted, so
    // neither can wrap. With 4 bytes left, a read of 5 needs 8 and fails, the position unmoved.
    if (len > mData.size() || mPos > mData.size() || pad4(len) > mData.size() - mPos) {
        // A padded tail that runs past the end is still short data.
        mError = NOT_ENOUGH_DATA;
        return nullptr;
    }
    if (!mBlobs.empty()) syncBlobs();
    const uint8_t* p = mData.data() + mPos;
    mPos += pad4(len);
    return p;
}

status_t Parcel::read(void* out, size_t len) const {
    const uint8_t* p = readPtr(len);
    if (!p) return NOT_ENOUGH_DATA;
    if (len) std::memcpy(out, p, len);
    return OK;
}

// A null out skips the value; on short data out becomes 0.
status_t Parcel::readInt32(int32_t* out) const {
    const uint8_t* p = readPtr(4);
    if (!p) { if (out) *out = 0; return NOT_ENOUGH_DATA; }
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(p[i]) << (8 * i);
    if (out) *out = static_cast<int32_t>(u);
    return OK;
}

int32_t Parcel::readInt32() const {
    int32_t v = 0;
    readInt32(&v);
    return v;
}

status_t Parcel::readInt64(int64_t* out) const {
    const uint8_t* p = readPtr(8);
    if (!p) { if (out) *out = 0; return NOT_ENOUGH_DATA; }
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
    if (out) *out = static_cast<int64_t>(u);
    return OK;
}

int64_t Parcel::readInt64() const {
    int64_t v = 0;
    readInt64(&v);
    return v;
}

// Length -1 is a null string: OK, with out empty and isNull set. Each failure leaves the position
// before the length, as if nothing had been read.
status_t Parcel::readString16(String16* out, bool* isNull) const {
    if (out) *out = String16();
    if (isNull) *isNull = false;
    const size_t start = mPos;
    int32_t len = 0;
    if (readInt32(&len) != OK) return NOT_ENOUGH_DATA;
    if (len == -1) { if (isNull) *isNull = true; return OK; }
    // The bytes left must hold the terminator too: length 2 passes with 6 bytes left and fails
    // with 5.
    if (len < 0 || static_cast<size_t>(len) >= dataAvail() / 2) {
        mPos = start;
        mError = len < 0 ? BAD_VALUE : NOT_ENOUGH_DATA;
        return mError;
    }
    const size_t count = static_cast<size_t>(len);
    const uint8_t* p = readPtr((count + 1) * 2);
    // The check above ignores padding: length 2 with exactly 6 bytes left passes there but needs 8
    // here.
    if (!p) { mPos = start; return NOT_ENOUGH_DATA; }
    if (p[2 * count] != 0 || p[2 * count + 1] != 0) {  // no terminator: not a string
        mPos = start;
        mError = BAD_VALUE;
        return BAD_VALUE;
    }
    if (out) {
        std::u16string s(count, u'\0');
        for (size_t i = 0; i < count; ++i) s[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        *out = String16(std::move(s));
    }
    return OK;
}

String16 Parcel::readString16() const {
    String16 s;
    readString16(&s);
    return s;
}

// Consumes the token, so it must be read where writeInterfaceToken put it. A null token is refused
// even when the expected name is empty.
bool Parcel::enforceInterface(const String16& interface) const {
    String16 token;
    bool isNull = false;
    if (readString16(&token, &isNull) != OK || isNull) return false;
    return token == interface;
}

status_t Parcel::readStrongBinder(sp<IBinder>* out) const {
    if (out) out->clear();
    const size_t at = mPos;
    if (!readPtr(kFlatBinderSize)) return NOT_ENOUGH_DATA;
    for (Object& o : mObjects) {
        if (o.offset == at) {
            // A service record is reached at its first read, which may have to connect. The
            // outcome is stored and the record dropped, so reading the same offset again gives the
            // same result without another attempt.
            if (o.record) {
                o.status = povatv_internal::reachServiceRecord(*o.record, &o.binder);
                o.record.reset();
            }
            if (o.status != OK) {
                mError = o.status;
                return o.status;
            }
            if (out) *out = o.binder;
            return OK;
        }
    }
    // Bytes that look like an object but are not in the object table.
    return BAD_TYPE;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> b;
    readStrongBinder(&b);
    return b;
}

// An earlier read error or an empty parcel counts as a failed transaction; otherwise the 0 that a
// short read leaves would pass for a code sent by the peer.
int32_t Parcel::readExceptionCode() const {
    if (mError != OK || mData.empty()) return EX_TRANSACTION_FAILED;
    int32_t code = 0;
    if (readInt32(&code) != OK) return EX_TRANSACTION_FAILED;
    return code;
}

// Points into the parcel's own bytes without copying, so the blob is usable while those bytes stay
// in place.
status_t Parcel::readBlob(size_t len, ReadableBlob* outBlob) const {
    if (!outBlob) return BAD_VALUE;
    outBlob->clear();
    const uint8_t* p = readPtr(len);
    if (!p) return NOT_ENOUGH_DATA;
    outBlob->mData = const_cast<uint8_t*>(p);
    outBlob->mSize = len;
    return OK;
}

void Parcel::setIpcData(const uint8_t* data, size_t len, std::vector<Object> objects) {
    // Old blobs must go first: their offsets belong to the previous bytes, and the next sync would
    // write them over the new ones.
    mBlobs.clear();
    mData.assign(data, data + len);
    mObjects = std::move(objects);
    mPos = 0;
    mError = OK;
}

}  // namespace pova_android
