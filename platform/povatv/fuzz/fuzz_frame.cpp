// libFuzzer target: one received frame through the frame checks and, when
// it holds, its parcel through a sequence of reads driven by the input's
// own tail (every read kind the services use, with lengths from the data).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Wire.h"
#include "povatv/Binder.h"
#include "povatv/Parcel.h"

using namespace pova_android;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    povatv_internal::DecodedFrame f;
    if (povatv_internal::decodeFrame(data, size, &f) != povatv_internal::FrameError::kNone) {
        // The same bytes read as a bare parcel still must stay in bounds.
        Parcel p;
        p.setIpcData(data, size, {});
        String16 s;
        p.readString16(&s);
        p.readExceptionCode();
        Parcel::ReadableBlob b;
        p.readBlob(static_cast<size_t>(p.readInt32()), &b);
        return 0;
    }
    std::vector<Parcel::Object> objs;
    for (const auto& o : f.objects) objs.push_back(Parcel::Object{o.offset, nullptr, pova_android::OK, nullptr});
    Parcel p;
    p.setIpcData(f.data, f.header.dataSize, std::move(objs));
    // Re-encoding what was accepted gives a frame that is accepted again.
    std::vector<povatv_internal::FlatObject> flat = f.objects;
    std::vector<uint8_t> again = povatv_internal::encodeFrame(f.header, f.data, f.header.dataSize, flat);
    if (povatv_internal::decodeFrame(again.data(), again.size(), nullptr) != povatv_internal::FrameError::kNone) {
        __builtin_trap();
    }
    uint32_t ops = f.header.code;
    for (int i = 0; i < 32 && p.dataAvail() > 0; ++i, ops >>= 3) {
        if (ops == 0) ops = f.header.flags ^ 0x9E3779B9u ^ static_cast<uint32_t>(i);
        switch (ops & 7) {
            case 0: p.readInt32(); break;
            case 1: p.readInt64(); break;
            case 2: { String16 s; p.readString16(&s); break; }
            case 3: p.enforceInterface(String16("pbinder_new_ginga")); break;
            case 4: p.readStrongBinder(); break;
            case 5: { Parcel::ReadableBlob b; const int32_t len = p.readInt32(); p.readBlob(static_cast<size_t>(len), &b);
                      if (b.data() && b.size()) { volatile uint8_t x = static_cast<const uint8_t*>(b.data())[b.size() - 1]; (void)x; } break; }
            case 6: p.readExceptionCode(); break;
            case 7: p.setDataPosition(p.readUint32() % (p.dataSize() + 8)); break;
        }
    }
    return 0;
}
