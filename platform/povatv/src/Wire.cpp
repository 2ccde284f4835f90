/*
 * Turns frames into bytes and back, with integers written low byte first. A frame is a header, the
 * data, a table of four-byte offsets saying where objects lie in the data, then the service
 * objects' names, padded with zeros to a multiple of four. decodeFrame checks the whole layout
 * before it hands anything out, and encodeFrame lays out the same parts without checking its
 * input.
 */
#include "Wire.h"

#include <cstring>

namespace povatv_internal {

namespace {
// Each byte is widened before its shift, since a promoted int would overflow at 24 bits for bytes
// of 128 and up. Reading bytewise also works at any alignment.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

bool validServiceName(const std::string& n) {
    if (n.empty() || n.size() > kMaxServiceName || n == "." || n == "..") return false;
    // Explicit ranges keep the locale out of it; a slash, a zero byte and anything beyond ASCII
    // are refused.
    for (char c : n) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!word && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

// On success out->data points into buf, so buf must outlive its use, while the objects and their
// names are copies. On any error *out is untouched.
FrameError decodeFrame(const uint8_t* buf, size_t n, DecodedFrame* out) {
    if (n < kFrameHeaderSize) return FrameError::kShort;
    FrameHeader h;
    h.magic = get32(buf);
    h.version = static_cast<uint16_t>(buf[4] | (buf[5] << 8));
    h.kind = static_cast<uint16_t>(buf[6] | (buf[7] << 8));
    h.txn = get32(buf + 8);
    h.target = get32(buf + 12);
    h.code = get32(buf + 16);
    h.flags = get32(buf + 20);
    h.status = static_cast<int32_t>(get32(buf + 24));
    h.dataSize = get32(buf + 28);
    h.objectCount = get32(buf + 32);
    if (h.magic != kFrameMagic) return FrameError::kMagic;
    if (h.version != kFrameVersion) return FrameError::kVersion;
    if (h.kind != kTransaction && h.kind != kReply && h.kind != kRelease && h.kind != kDone) return FrameError::kKind;
    if (n > kMaxFrame || h.dataSize > kMaxFrame || h.objectCount > kMaxObjects) {
        return h.objectCount > kMaxObjects ? FrameError::kObjectCount : FrameError::kSize;
    }
    // With 24 bytes of data and two objects the table ends 32 bytes past the header. Once n
    // reaches this far, the reads of data and table below stay inside buf.
    const size_t tableEnd = kFrameHeaderSize + size_t(h.dataSize) + 4 * size_t(h.objectCount);
    if (n < tableEnd) return FrameError::kSize;
    if (h.dataSize % 4 != 0) return FrameError::kDataAlign;
    // A nested call is two-way: both flags at once claim what no sender does.
    // It names the call it is made inside (never txn 0); no other does.
    if (h.kind == kTransaction && ((h.flags & kFlagNested) ? h.inside == 0 : h.inside != 0)) return FrameError::kFields;
    if (h.kind == kTransaction && ((h.flags & ~(1u | kFlagNested)) != 0 || h.flags == (1u | kFlagNested)))
        return FrameError::kFields;
    if (h.kind == kReply && (h.target != 0 || h.code != 0 || h.flags != 0)) return FrameError::kFields;
    // A failed reply carries its status alone, with no data or objects.
    if (h.kind == kReply && h.status != 0 && (h.dataSize != 0 || h.objectCount != 0)) return FrameError::kFields;
    if (h.kind == kRelease && (h.txn != 0 || h.target == 0 || h.code == 0 || h.flags != 0 || h.status != 0 ||
                               h.dataSize != 0 || h.objectCount != 0))
        return FrameError::kFields;
    if (h.kind == kDone && (h.target != 0 || h.code != 0 || h.flags != 0 || h.status != 0 || h.dataSize != 0 ||
                            h.objectCount != 0))
        return FrameError::kFields;

    const uint8_t* data = buf + kFrameHeaderSize;
    const uint8_t* table = data + h.dataSize;
    std::vector<FlatObject> objs;
    objs.reserve(h.objectCount);
    uint64_t nextFree = 0;
    for (uint32_t i = 0; i < h.objectCount; ++i) {
        const uint32_t off = get32(table + 4 * i);
        // Aligned, inside the data, in order and not overlapping.
        if (off % 4 != 0 || uint64_t(off) < nextFree || uint64_t(off) + 12 > h.dataSize) return FrameError::kObjectOffset;
        // An object takes twelve bytes: one at offset 8 ends at 20, so a next offset of 16 is
        // refused. The sums are 64-bit because an offset near the 32-bit limit would wrap and
        // pass.
        nextFree = uint64_t(off) + 12;
        FlatObject o{get32(data + off), get32(data + off + 4), off, {}};
        if (o.type > kFlatServiceObject || get32(data + off + 8) != 0) return FrameError::kObjectType;
        if (o.type == kFlatNull && o.handle != 0) return FrameError::kObjectType;
        if (o.type == kFlatServiceObject && (o.handle == 0 || o.handle > INT32_MAX)) return FrameError::kObjectType;
        objs.push_back(std::move(o));
    }
    // The names of the service objects, then at most three bytes of zeros.
    size_t at = tableEnd;
    for (FlatObject& o : objs) {
        if (o.type != kFlatServiceObject) continue;
        // The length byte must itself be inside the frame before it is read, hence the order of
        // the two tests.
        if (at >= n || at + 1 + buf[at] > n) return FrameError::kSize;
        o.name.assign(reinterpret_cast<const char*>(buf + at + 1), buf[at]);
        at += 1 + buf[at];
        if (!validServiceName(o.name)) return FrameError::kObjectType;
    }
    // The length must match exactly: names ending at 45 need n to be 48, and names ending at 48
    // allow no padding at all.
    if (n != (at + 3) / 4 * 4) return FrameError::kSize;
    for (; at < n; ++at) {
        if (buf[at] != 0) return FrameError::kSize;
    }
    // A null out makes this a pure check.
    if (out) {
        out->header = h;
        out->data = data;
        out->objects = std::move(objs);
    }
    return FrameError::kNone;
}

// Sizes, magic and version come from the arguments and constants, not from h. The caller must give
// aligned, rising offsets with twelve bytes of room inside the data; a bad one would write outside
// its place here.
std::vector<uint8_t> encodeFrame(const FrameHeader& h, const uint8_t* data, size_t dataSize,
                                 const std::vector<FlatObject>& objs) {
    size_t names = 0;
    for (const FlatObject& o : objs) {
        if (o.type == kFlatServiceObject) names += 1 + o.name.size();
    }
    const size_t tableEnd = kFrameHeaderSize + dataSize + 4 * objs.size();
    // Rounded up to four, so 45 bytes become 48; the zero fill already supplies the padding
    // decodeFrame insists on.
    std::vector<uint8_t> f((tableEnd + names + 3) / 4 * 4, 0);
    uint8_t* p = f.data();
    put32(p, kFrameMagic);
    p[4] = kFrameVersion & 0xFF;
    p[5] = kFrameVersion >> 8;
    p[6] = static_cast<uint8_t>(h.kind);
    p[7] = static_cast<uint8_t>(h.kind >> 8);
    put32(p + 8, h.txn);
    put32(p + 12, h.target);
    put32(p + 16, h.code);
    put32(p + 20, h.flags);
    put32(p + 24, static_cast<uint32_t>(h.status));
    put32(p + 28, static_cast<uint32_t>(dataSize));
    put32(p + 32, static_cast<uint32_t>(objs.size()));
    uint8_t* d = p + kFrameHeaderSize;
    // data may be null when dataSize is zero, and memcpy must not be given a null pointer even
    // then.
    if (dataSize) std::memcpy(d, data, dataSize);
    uint8_t* table = d + dataSize;
    for (size_t i = 0; i < objs.size(); ++i) {
        // Overwrites the object's place in the copied data, so it has to follow the memcpy.
        put32(d + objs[i].offset, objs[i].type);
        put32(d + objs[i].offset + 4, objs[i].handle);
        put32(d + objs[i].offset + 8, 0);
        put32(table + 4 * i, objs[i].offset);
    }
    uint8_t* name = p + tableEnd;
    // Names go in the order of objs, since decodeFrame matches them to service objects by
    // position.
    for (const FlatObject& o : objs) {
        if (o.type != kFlatServiceObject) continue;
        *name = static_cast<uint8_t>(o.name.size());
        std::memcpy(name + 1, o.name.data(), o.name.size());
        name += 1 + o.name.size();
    }
    return f;
}

}  // namespace povatv_internal
