// A parcel: the body of one binder request or reply. Fields are 4-byte
// aligned and little-endian: int32 (4 bytes), int64 (8), String16 (int32
// length in code units or -1 for null, the units, a zero unit, padding),
// blobs (raw bytes, padded), binder objects (12-byte records listed in the
// parcel's object table; a record that is not in the table, or one the
// transport could not take, fails to read).
//
// Every read is bounds-checked. Past the end, the value reads give 0 and
// leave a sticky error (errorCheck()), the status reads give NOT_ENOUGH_DATA.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "povatv/Errors.h"
#include "povatv/RefBase.h"
#include "povatv/String16.h"

namespace pova_android {

class IBinder;

class Parcel {
public:
    // Size of one flattened binder object inside the data.
    static constexpr size_t kFlatBinderSize = 12;

    class Blob {
    public:
        Blob() = default;
        size_t size() const { return mSize; }
        void clear() { mData = nullptr; mSize = 0; }
        void release() { clear(); }

    protected:
        void* mData = nullptr;
        size_t mSize = 0;
        friend class Parcel;
    };
    // Bytes reserved in a parcel being written, zero-filled. The address
    // stays valid (and what is written there reaches the parcel) for the
    // life of the parcel, even while more fields are written after it.
    class WritableBlob : public Blob {
    public:
        void* data() { return mData; }
    };
    // Bytes of a parcel being read; valid while the parcel is unchanged.
    class ReadableBlob : public Blob {
    public:
        const void* data() const { return mData; }
    };

    Parcel();
    ~Parcel();
    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    const uint8_t* data() const;
    size_t dataSize() const { return mData.size(); }
    size_t dataAvail() const { return mPos <= mData.size() ? mData.size() - mPos : 0; }
    size_t dataPosition() const { return mPos; }
    void setDataPosition(size_t pos) const { mPos = pos; }
    void freeData();
    status_t errorCheck() const { return mError; }
    void setError(status_t err) { mError = err; }

    // Writing.
    status_t write(const void* data, size_t len);
    status_t writeInt32(int32_t v);
    status_t writeUint32(uint32_t v) { return writeInt32(static_cast<int32_t>(v)); }
    status_t writeInt64(int64_t v);
    status_t writeString16(const String16& s);
    status_t writeString16(const char16_t* units, size_t count);
    status_t writeNullString16();
    status_t writeInterfaceToken(const String16& interface);
    status_t writeStrongBinder(const sp<IBinder>& binder);
    status_t writeNoException() { return writeInt32(EX_NONE); }
    status_t writeBlob(size_t len, WritableBlob* outBlob);

    // Reading.
    status_t read(void* out, size_t len) const;
    int32_t readInt32() const;
    status_t readInt32(int32_t* out) const;
    uint32_t readUint32() const { return static_cast<uint32_t>(readInt32()); }
    int64_t readInt64() const;
    status_t readInt64(int64_t* out) const;
    String16 readString16() const;
    status_t readString16(String16* out, bool* isNull = nullptr) const;
    bool enforceInterface(const String16& interface) const;
    sp<IBinder> readStrongBinder() const;
    status_t readStrongBinder(sp<IBinder>* out) const;
    // The exception status at the head of a reply: 0 for none. An empty
    // reply, or one whose call failed, gives EX_TRANSACTION_FAILED.
    int32_t readExceptionCode() const;
    status_t readBlob(size_t len, ReadableBlob* outBlob) const;

    size_t objectsCount() const { return mObjects.size(); }

    // A third process's service passed on to us: its name, the pid its
    // sender knew its owner by, and who sent it. Reached only when the
    // object is read, so a request refused before reading its objects
    // costs no connection.
    struct ServiceRecord {
        std::string name;
        int32_t ownerPid = -1;
        int32_t senderPid = -1;
        int32_t senderUid = -1;
    };
    // The transport's view: the binder objects of the data, by offset. An
    // object the transport could not take reads as its error status; one
    // with a service record is reached when first read (binder null until
    // then).
    struct Object {
        uint32_t offset;
        sp<IBinder> binder;
        status_t status = OK;
        std::shared_ptr<ServiceRecord> record;
    };
    const std::vector<Object>& objects() const { return mObjects; }
    // Replaces the whole content with bytes received (or decoded) and their
    // resolved objects; position 0, no error.
    void setIpcData(const uint8_t* data, size_t len, std::vector<Object> objects);

private:
    const uint8_t* readPtr(size_t len) const;
    uint8_t* grow(size_t len);
    void syncBlobs() const;

    struct OutOfLineBlob {
        size_t offset;
        size_t len;
        std::unique_ptr<uint8_t[]> bytes;
    };
    mutable std::vector<uint8_t> mData;
    mutable size_t mPos = 0;
    mutable status_t mError = OK;
    mutable std::vector<Object> mObjects;  // a record reached is kept as its binder
    std::vector<OutOfLineBlob> mBlobs;
};

}  // namespace pova_android
