// The transport's frame: one SOCK_SEQPACKET message carries one request or
// reply. A 36-byte little-endian header, the parcel data, the object table
// (one uint32 offset per binder object in the data), then, for each record
// of a service object in table order, the service's name (one length byte
// and the name), zero-padded to four bytes. The receiver
// checks everything here before it believes any of it; a frame that fails
// closes its connection.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace povatv_internal {

constexpr uint32_t kFrameMagic = 0x31425650;  // "PVB1"
constexpr uint16_t kFrameVersion = 1;
constexpr size_t kFrameHeaderSize = 36;
constexpr size_t kMaxFrame = 64 * 1024;
constexpr size_t kMaxObjects = 64;

// A release gives back references to one of the receiver's objects: target
// is its handle, code how many times the sender had received it (at least
// one); no data, no objects, the other fields zero. A done frame tells that
// the one-way request txn was served (its place in what the receiver holds
// is free again); the other fields zero.
enum FrameKind : uint16_t { kTransaction = 1, kReply = 2, kRelease = 3, kDone = 4 };
// A transaction's flags: one-way (IBinder::FLAG_ONEWAY), and nested (a
// two-way call made while serving a two-way request of the same peer,
// which the header's `inside` names: run by the receiver's thread waiting
// for that request's reply, at any depth).
constexpr uint32_t kFlagNested = 0x2;

// Binder object record in the data: type, handle, a reserved zero word.
enum FlatType : uint32_t {
    kFlatNull = 0,
    kFlatSenderObject = 1,    // an object of the sender; handle is the sender's
    kFlatReceiverObject = 2,  // an object of the receiver, handed back
    // An object of a third process passed on: the binder of service `name`,
    // whose process the sender knew as pid `handle`.
    kFlatServiceObject = 3,
};

// Service names: 1 to 64 of [A-Za-z0-9._-], neither "." nor "..".
constexpr size_t kMaxServiceName = 64;
bool validServiceName(const std::string& name);

struct FrameHeader {
    uint32_t magic;
    uint16_t version;
    uint16_t kind;
    uint32_t txn;
    uint32_t target;
    uint32_t code;
    uint32_t flags;
    union {
        int32_t status;  // a reply's
        // A nested transaction's: the receiver's call (its txn) that the
        // sender serves as it makes this one; zero in any other transaction.
        uint32_t inside;
    };
    uint32_t dataSize;
    uint32_t objectCount;
};
static_assert(sizeof(FrameHeader) == kFrameHeaderSize, "frame header size");
static_assert(offsetof(FrameHeader, kind) == 6 && offsetof(FrameHeader, txn) == 8 &&
                  offsetof(FrameHeader, target) == 12 && offsetof(FrameHeader, code) == 16 &&
                  offsetof(FrameHeader, flags) == 20 && offsetof(FrameHeader, status) == 24 &&
                  offsetof(FrameHeader, inside) == 24 &&
                  offsetof(FrameHeader, dataSize) == 28 && offsetof(FrameHeader, objectCount) == 32,
              "frame header offsets");

struct FlatObject {
    FlatObject(uint32_t t = kFlatNull, uint32_t h = 0, uint32_t off = 0, std::string n = {})
        : type(t), handle(h), offset(off), name(std::move(n)) {}
    uint32_t type;
    uint32_t handle;
    uint32_t offset;  // where it sits in the data
    std::string name;  // a service object's service
};

struct DecodedFrame {
    FrameHeader header;
    const uint8_t* data;  // points into the buffer given to decodeFrame
    std::vector<FlatObject> objects;
};

enum class FrameError {
    kNone,
    kShort,
    kMagic,
    kVersion,
    kKind,
    kSize,
    kDataAlign,
    kObjectCount,
    kObjectOffset,
    kObjectType,
    kFields,
};

// Checks one received frame (n bytes) and, when it holds, fills out.
FrameError decodeFrame(const uint8_t* buf, size_t n, DecodedFrame* out);

// Builds a frame; the data's object records are filled from objs.
std::vector<uint8_t> encodeFrame(const FrameHeader& header, const uint8_t* data, size_t dataSize,
                                 const std::vector<FlatObject>& objs);

}  // namespace povatv_internal
