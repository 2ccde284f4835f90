// Parcel encoding, bounds and malformed input; frame checks; references;
// the callback list's snapshots, in one process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Wire.h"
#include "povatv/Binder.h"
#include "povatv/RemoteCallbackList.h"

using namespace pova_android;
using povatv_internal::decodeFrame;
using povatv_internal::encodeFrame;
using povatv_internal::FrameError;
using povatv_internal::FrameHeader;

namespace {

// Copies the parcel's bytes so that they can be compared as a whole with the expected ones.
std::vector<uint8_t> bytesOf(const Parcel& p) { return std::vector<uint8_t>(p.data(), p.data() + p.dataSize()); }

TEST(Parcel, FieldsAreLittleEndianAndFourByteAligned) {
    Parcel p;
    p.writeInt32(0x01020304);
    p.writeInt64(-2);
    // Two units and the zero unit take 6 bytes, padded to 8 after the 4-byte length. The length
    // counts neither the zero unit nor the padding.
    p.writeString16(String16("ab"));
    p.writeNullString16();
    const std::vector<uint8_t> want = {
        4, 3, 2, 1,                                          // int32
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,      // int64 -2
        2, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0,              // len 2, units, zero unit, pad
        0xFF, 0xFF, 0xFF, 0xFF,                              // null string
    };
    EXPECT_EQ(bytesOf(p), want);
    p.setDataPosition(0);
    EXPECT_EQ(p.readInt32(), 0x01020304);
    EXPECT_EQ(p.readInt64(), -2);
    EXPECT_EQ(p.readString16(), String16("ab"));
    bool isNull = false;
    String16 s;
    // A null string is written as length -1 with nothing after it. The plain reader cannot tell it
    // from an empty one, so the flag is asked for here.
    EXPECT_EQ(p.readString16(&s, &isNull), OK);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(p.errorCheck(), OK);
}

TEST(Parcel, NonAsciiTextSurvivesBothWays) {
    const char* text = "S\xC3\xA3o Paulo \xE2\x82\xAC \xF0\x9F\x93\xBA";  // ã, €, a character beyond 16 bits
    Parcel p;
    p.writeString16(String16(text));
    p.setDataPosition(0);
    // The last character takes two 16-bit units, so this fails if either conversion treats a unit
    // as a whole character.
    EXPECT_EQ(p.readString16().toUtf8(), text);
}

TEST(Parcel, ReadsPastTheEndGiveZeroAndAStickyError) {
    Parcel p;
    p.writeInt32(7);
    p.setDataPosition(0);
    EXPECT_EQ(p.readInt32(), 7);
    EXPECT_EQ(p.readInt32(), 0);
    // The error stays once a read has failed, so a caller may read several fields in a row and
    // check once at the end.
    EXPECT_EQ(p.errorCheck(), NOT_ENOUGH_DATA);
    int32_t v = 99;
    EXPECT_EQ(p.readInt32(&v), NOT_ENOUGH_DATA);
    // A failed read also clears its output; the 99 above would show if it were left alone.
    EXPECT_EQ(v, 0);
    int64_t w = 99;
    EXPECT_EQ(p.readInt64(&w), NOT_ENOUGH_DATA);
    EXPECT_EQ(p.readInt64(), 0);
    Parcel::ReadableBlob blob;
    EXPECT_EQ(p.readBlob(1, &blob), NOT_ENOUGH_DATA);
    EXPECT_EQ(blob.data(), nullptr);
    EXPECT_EQ(p.readStrongBinder(), nullptr);
}

// Received bytes that do not hold what the reader expects.
struct Malformed {
    const char* name;
    std::vector<uint8_t> bytes;
    int op;  // 0 string, 1 blob of `len`, 2 int64, 3 interface token, 4 exception code
    // Used by the blob cases only.
    size_t len;
    // Not looked at for op 3, whose check answers only yes or no.
    status_t want;
};

TEST(Parcel, MalformedInputIsRefusedWithinBounds) {
    // Length 100 would need 202 bytes with its zero unit, and 4 are left. 0x7FFFFFFF doubled does
    // not fit a signed 32-bit number, so the bound must hold without wrapping. -2 is the first
    // negative length that does not mean null. A blob of SIZE_MAX - 1 would wrap to 0 when rounded
    // up to four, so it has to be compared with the data before any rounding. An empty reply must
    // not read as success.
    const Malformed cases[] = {
        {"string length past the end", {100, 0, 0, 0, 'a', 0, 0, 0}, 0, 0, NOT_ENOUGH_DATA},
        {"string length huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 0, 0}, 0, 0, NOT_ENOUGH_DATA},
        {"string length negative", {0xFE, 0xFF, 0xFF, 0xFF, 'a', 0, 0, 0}, 0, 0, BAD_VALUE},
        {"string without zero unit", {1, 0, 0, 0, 'a', 0, 'b', 0}, 0, 0, BAD_VALUE},
        {"string header cut", {1, 0}, 0, 0, NOT_ENOUGH_DATA},
        {"blob longer than the data", {1, 2, 3, 4}, 1, 5, NOT_ENOUGH_DATA},
        {"blob near SIZE_MAX", {1, 2, 3, 4}, 1, SIZE_MAX - 1, NOT_ENOUGH_DATA},
        {"int64 cut", {1, 2, 3, 4}, 2, 0, NOT_ENOUGH_DATA},
        {"token that is not a string", {9, 9, 9, 9}, 3, 0, NOT_ENOUGH_DATA},
        {"empty reply", {}, 4, 0, EX_TRANSACTION_FAILED},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        // The object table is empty: these cases test plain data only.
        p.setIpcData(c.bytes.data(), c.bytes.size(), {});
        switch (c.op) {
            case 0: {
                // Starts non-empty, so the size check shows that a failed read leaves no old text
                // behind.
                String16 s("x");
                EXPECT_EQ(p.readString16(&s), c.want);
                EXPECT_EQ(s.size(), 0u);
                break;
            }
            case 1: {
                Parcel::ReadableBlob b;
                EXPECT_EQ(p.readBlob(c.len, &b), c.want);
                break;
            }
            case 2: {
                int64_t v;
                EXPECT_EQ(p.readInt64(&v), c.want);
                break;
            }
            case 3:
                EXPECT_FALSE(p.enforceInterface(String16("pbinder_new_ginga")));
                break;
            case 4:
                EXPECT_EQ(p.readExceptionCode(), c.want);
                break;
        }
    }
}

TEST(Parcel, FailedReplyReportsAnException) {
    Parcel p;
    p.writeNoException();
    // The parcel already holds a written "no exception", and the error set afterwards has to win:
    // a caller must not take a failed transaction for a good reply.
    p.setError(DEAD_OBJECT);
    p.setDataPosition(0);
    EXPECT_NE(p.readExceptionCode(), 0);
}

TEST(Parcel, WrittenBlobIsZeroedAndStaysValidWhileMoreIsWritten) {
    Parcel p;
    p.writeInt32(3);
    Parcel::WritableBlob blob;
    ASSERT_EQ(p.writeBlob(3, &blob), OK);
    // The pointer is kept across all the writes below and filled only after them, so the blob's
    // memory must stay put, or stay tied to the parcel, while the rest grows.
    uint8_t* area = static_cast<uint8_t*>(blob.data());
    // The area starts as zeros, so a sender that fills only part of it does not pass on old
    // memory.
    EXPECT_EQ(area[0] | area[1] | area[2], 0);
    // 16000 bytes in all, far more than the few written so far.
    for (int i = 0; i < 4000; ++i) p.writeInt32(i);  // forces the data to move
    std::memcpy(area, "xyz", 3);
    p.setDataPosition(0);
    EXPECT_EQ(p.readInt32(), 3);
    Parcel::ReadableBlob r;
    ASSERT_EQ(p.readBlob(3, &r), OK);
    EXPECT_EQ(std::memcmp(r.data(), "xyz", 3), 0);
    // Three bytes are padded to four, so the next read starts at the loop's first value, 0.
    EXPECT_EQ(p.readInt32(), 0);  // after the blob's padding

    // A length far beyond any frame is refused before anything is taken.
    Parcel big;
    Parcel::WritableBlob none;
    // 2 MiB, 32 times the 64 KiB that a frame may hold. The refusal leaves both the blob and the
    // parcel empty.
    EXPECT_EQ(big.writeBlob(size_t(1) << 21, &none), BAD_VALUE);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(big.dataSize(), 0u);
}

// Counts its live instances, so a test can see when the last strong reference lets the object go.
class Counted : public BBinder {
public:
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};
int Counted::alive = 0;

TEST(Parcel, ObjectsReadBackOnlyFromTheObjectTable) {
    sp<IBinder> b = new Counted;
    Parcel p;
    p.writeStrongBinder(b);
    p.writeInt32(0);
    p.writeInt32(0);
    p.writeInt32(0);  // twelve bytes shaped like an object, not listed
    p.setDataPosition(0);
    EXPECT_EQ(p.readStrongBinder(), b);
    sp<IBinder> forged;
    // The bytes are there and aligned, but no table entry points at them. Were they accepted, a
    // peer could pass off plain integers as an object handle.
    EXPECT_EQ(p.readStrongBinder(&forged), BAD_TYPE);
    EXPECT_EQ(forged, nullptr);
}

TEST(RefBase, StrongAndWeakReferences) {
    // The counter is shared by all tests of the process, so it starts from zero here.
    Counted::alive = 0;
    wp<IBinder> weak;
    {
        sp<IBinder> strong = new Counted;
        weak = strong;
        EXPECT_EQ(weak.promote(), strong);
        // The temporary reference made by promote() above is gone by now, which leaves only
        // strong.
        EXPECT_EQ(strong->getStrongCount(), 1);
    }
    EXPECT_EQ(Counted::alive, 0);
    // The weak reference did not keep the object alive, and asking it afterwards gives null
    // instead of a dangling pointer.
    EXPECT_EQ(weak.promote(), nullptr);
}

TEST(RemoteCallbackList, CapacityDuplicatesAndNestedSnapshots) {
    // Room for two, so c is refused below for want of space and the second a as a duplicate.
    RemoteCallbackList list(2);
    sp<IBinder> a = new Counted, b = new Counted, c = new Counted;
    EXPECT_FALSE(list.registerCallback(nullptr));
    EXPECT_TRUE(list.registerCallback(a));
    EXPECT_FALSE(list.registerCallback(a));
    EXPECT_TRUE(list.registerCallback(b, &list));
    EXPECT_FALSE(list.registerCallback(c));
    ASSERT_EQ(list.beginBroadcast(), 2);
    EXPECT_EQ(list.getBroadcastItem(0), a);
    // A broadcast begun inside another sees the list as it is now; the
    // outer one keeps its own snapshot.
    EXPECT_TRUE(list.unregisterCallback(a));
    ASSERT_EQ(list.beginBroadcast(), 1);
    EXPECT_EQ(list.getBroadcastItem(0), b);
    // The cookie given at registration travels with its entry into the snapshot, although b has
    // moved from index 1 to 0.
    EXPECT_EQ(list.getBroadcastCookie(0), &list);
    EXPECT_EQ(list.getBroadcastItem(1), nullptr);
    list.finishBroadcast();
    // Finishing ends the innermost broadcast only, so the indexes refer to the outer snapshot
    // again, which still holds the unregistered a. Each beginBroadcast() therefore needs its own
    // finishBroadcast().
    EXPECT_EQ(list.getBroadcastItem(0), a);
    EXPECT_EQ(list.getBroadcastItem(1), b);
    EXPECT_EQ(list.getBroadcastItem(2), nullptr);
    list.finishBroadcast();
    // With no broadcast open there is no snapshot to read, whatever is registered.
    EXPECT_EQ(list.getBroadcastItem(0), nullptr);
    EXPECT_FALSE(list.unregisterCallback(a));
    EXPECT_EQ(list.getRegisteredCallbackCount(), 1);
}

// --- frames ---

std::vector<uint8_t> goodFrame(uint32_t objectOffset = 0, bool withObject = false) {
    // Magic, version and sizes stay zero here: encodeFrame fills them in, as the valid cases rely
    // on.
    FrameHeader h{};
    h.kind = povatv_internal::kTransaction;
    h.txn = 1;
    h.code = 2;
    // An object record takes 12 bytes, so in 24 bytes of data offset 8 fits, ending at 20, while
    // 16 would end at 28. Offset 6 fits but is not a multiple of four.
    std::vector<uint8_t> data(24, 0);
    std::vector<povatv_internal::FlatObject> objs;
    if (withObject) objs.push_back({povatv_internal::kFlatSenderObject, 5, objectOffset});
    return encodeFrame(h, data.data(), data.size(), objs);
}

// A frame with one service object: the service name and the owner's pid.
std::vector<uint8_t> serviceFrame(const std::string& name, uint32_t pid = 42) {
    FrameHeader h{};
    h.kind = povatv_internal::kTransaction;
    h.txn = 1;
    // Exactly one object record, at offset 0, so that the offset table and the name follow at
    // fixed places.
    std::vector<uint8_t> data(12, 0);
    return encodeFrame(h, data.data(), data.size(), {{povatv_internal::kFlatServiceObject, pid, 0, name}});
}

// A release of count references to the receiver's object target.
std::vector<uint8_t> releaseFrame(uint32_t target, uint32_t count) {
    FrameHeader h{};
    h.kind = povatv_internal::kRelease;
    h.target = target;
    h.code = count;
    return encodeFrame(h, nullptr, 0, {});
}

// Overwrites one little-endian word of a finished frame. The offsets used below are those of the
// header: 8 txn, 20 flags, 24 inside, 28 data size, 32 object count.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Frame, HeaderAndObjectTableAreChecked) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        FrameError want;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", goodFrame(), FrameError::kNone});
    cases.push_back({"valid with object", goodFrame(8, true), FrameError::kNone});
    cases.push_back({"short", std::vector<uint8_t>(20, 0), FrameError::kShort});
    auto f = goodFrame();
    // Each broken frame differs from a good one in one place, so the expected error can come only
    // from the check under test.
    f[0] ^= 1;
    cases.push_back({"magic", f, FrameError::kMagic});
    f = goodFrame();
    f[4] = 2;
    cases.push_back({"version", f, FrameError::kVersion});
    f = goodFrame();
    f[6] = 9;
    cases.push_back({"kind", f, FrameError::kKind});
    f = goodFrame();
    // The frame is 36 + 24 = 60 bytes long, and this size would make it 64.
    put32(f, 28, 28);
    cases.push_back({"data size beyond the frame", f, FrameError::kSize});
    f = goodFrame();
    f.push_back(0);
    cases.push_back({"trailing byte", f, FrameError::kSize});
    f = goodFrame();
    // Added to the 36 header bytes in 32 bits this wraps to 20, less than the frame's 60, so the
    // check must not add in 32 bits.
    put32(f, 28, 0xFFFFFFF0u);
    cases.push_back({"data size huge", f, FrameError::kSize});
    f = goodFrame();
    // Over the limit of 64, and also more offsets than the frame holds. The count error is
    // expected, so the limit has to be checked before the sizes.
    put32(f, 32, 1000);
    cases.push_back({"object count huge", f, FrameError::kObjectCount});
    cases.push_back({"object unaligned", goodFrame(6, true), FrameError::kObjectOffset});
    cases.push_back({"object past the data", goodFrame(16, true), FrameError::kObjectOffset});
    f = goodFrame(8, true);
    // The type is the first word of the record at data offset 8, and 7 is no FlatType.
    put32(f, 36 + 8, 7);
    cases.push_back({"object type", f, FrameError::kObjectType});
    f = goodFrame();
    put32(f, 24, 5);
    cases.push_back({"a call named inside, not nested", f, FrameError::kFields});
    f = goodFrame();
    put32(f, 20, 4);
    cases.push_back({"unknown flag", f, FrameError::kFields});
    f = goodFrame();
    put32(f, 20, povatv_internal::kFlagNested);
    cases.push_back({"nested inside no call", f, FrameError::kFields});
    // The nested flag is still set from the case above; naming a call as well makes the frame
    // valid. The two are accepted only together.
    put32(f, 24, 5);
    cases.push_back({"nested", f, FrameError::kNone});
    cases.push_back({"release", releaseFrame(7, 3), FrameError::kNone});
    // Handle 0 is the root object, which is not given back by a release.
    cases.push_back({"release of the root", releaseFrame(0, 1), FrameError::kFields});
    cases.push_back({"release of nothing", releaseFrame(7, 0), FrameError::kFields});
    f = releaseFrame(7, 1);
    put32(f, 8, 4);
    cases.push_back({"release with a txn", f, FrameError::kFields});
    {
        FrameHeader h{};
        h.kind = povatv_internal::kRelease;
        h.target = 7;
        h.code = 1;
        const uint8_t data[4] = {};
        cases.push_back({"release with data", encodeFrame(h, data, sizeof data, {}), FrameError::kFields});
    }
    {
        // A one-way request's done frame: its txn, nothing else.
        FrameHeader h{};
        h.kind = povatv_internal::kDone;
        h.txn = 9;
        cases.push_back({"done", encodeFrame(h, nullptr, 0, {}), FrameError::kNone});
        // The same header is used again, with one field changed for each case.
        h.code = 1;
        cases.push_back({"done with a code", encodeFrame(h, nullptr, 0, {}), FrameError::kFields});
        h.code = 0;
        const uint8_t data[4] = {};
        cases.push_back({"done with data", encodeFrame(h, data, sizeof data, {}), FrameError::kFields});
    }
    // Service objects: header, 12 bytes of data, one offset, then the name.
    const size_t nameAt = 36 + 12 + 4;
    cases.push_back({"service object", serviceFrame("app.listener"), FrameError::kNone});
    cases.push_back({"service object, name of 64", serviceFrame(std::string(64, 'a')), FrameError::kNone});
    cases.push_back({"service object of pid 0", serviceFrame("a", 0), FrameError::kObjectType});
    // A pid is a signed 32-bit number, so this would turn negative; like pid 0 it names no
    // process.
    cases.push_back({"service object of pid above int32", serviceFrame("a", 0x80000000u), FrameError::kObjectType});
    f = serviceFrame("abc");
    f[nameAt] = 0;
    cases.push_back({"service object, empty name", f, FrameError::kObjectType});
    f = serviceFrame("abc");
    // "abc" and its length byte fill four bytes with no padding, and a length of 7 would need
    // eight.
    f[nameAt] = 7;
    cases.push_back({"service object, name past the frame", f, FrameError::kSize});
    f = serviceFrame("abc");
    // nameAt is the length byte and the letters follow, so this replaces the 'b'.
    f[nameAt + 2] = '/';
    cases.push_back({"service object, name with a slash", f, FrameError::kObjectType});
    cases.push_back({"service object, name ..", serviceFrame(".."), FrameError::kObjectType});
    f = serviceFrame("ab");
    // "ab" and its length byte take three bytes, so the last byte of the frame is padding.
    f.back() = 1;
    cases.push_back({"service object, padding not zero", f, FrameError::kSize});
    f = serviceFrame("abc");
    // These zeros are aligned and harmless to look at, but the frame must end right after the last
    // name's own padding.
    f.insert(f.end(), 4, 0);
    cases.push_back({"service object, more padding", f, FrameError::kSize});
    f = serviceFrame("abc");
    // Cuts the frame after the offset table, so the record promises a name that never comes.
    f.resize(nameAt);
    cases.push_back({"service object without its name", f, FrameError::kSize});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each case, so nothing decoded earlier can carry over.
        povatv_internal::DecodedFrame d;
        EXPECT_EQ(decodeFrame(c.frame.data(), c.frame.size(), &d), c.want);
    }
    povatv_internal::DecodedFrame d;
    const auto good = serviceFrame("app.listener", 1234);
    ASSERT_EQ(decodeFrame(good.data(), good.size(), &d), FrameError::kNone);
    ASSERT_EQ(d.objects.size(), 1u);
    EXPECT_EQ(d.objects[0].name, "app.listener");
    EXPECT_EQ(d.objects[0].handle, 1234u);
    // The name has 12 characters; with its length byte that is 13, padded to 16.
    EXPECT_EQ(good.size(), nameAt + 16);
}

}  // namespace
