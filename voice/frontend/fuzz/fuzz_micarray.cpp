// Applies arbitrary parameter records to a processing object built from a
// valid first record, then runs a few blocks. Input: a sequence of records,
// each a 32-bit identifier selector, a 16-bit size and that many data bytes;
// then the block samples. Fails on a crash, an out-of-bounds access, or a
// NaN or infinity reaching the conversion to 16 bits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MicArrayLtMerge.h"

namespace {
// Identifiers the object knows, so that most records reach a member.
const int kIds[] = {1,     2,     3,     4,     5,     6,     7,     8,      9,      10,    11,    12,
                    13,    14,    15,    16,    17,    1000,  1001,  10000,  10001,  10002, 10003, 10004,
                    30000, 30001, 30002, 30003, 40000, 40001, 40002, 40003,  40004,  50000, 50001, 50002,
                    50003, 50004, 60000, 60009, 60015, 70000, 70009, 110000, 130000, 500,   505};

MicArrayLtMergeAPI* Build(int config) {
  MicArrayLtInitParamHost rec{};
  rec.ProcessMicNum_1 = 4;
  rec.ProcessMicNum_2 = 4;
  rec.ProcessSpkNum_1 = 2;
  const INT cfg[kCfgWordCount] = {9, 0, 1, 2, 0, 2048, 0, 1, 35, 0, 0, 1, 0, 0, 0};
  std::memcpy(rec.Configuration, cfg, sizeof(cfg));
  if (config & 1) {
    rec.Configuration[kCfgTrackerMethod] = 3;
    rec.Configuration[kCfgSourceNum] = 3;
  }
  if (config & 2) rec.Configuration[kCfgMicDelayMs] = 4;
  rec.DervbCPara = DefaultDERVBCLtProp;
  ULONG in = 16000, out = 16000, work = 16000, ob = 0, ib = 0;
  return CreateMicArrayLtMerge(VER_MicArrayLite, 4, 2, &rec.ProcessMicNum_1, 2, &in, &out, &work, &ob, &ib,
                               rec.Configuration, &rec.DervbCPara, nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  MicArrayLtMergeAPI* m = Build(data[0] & 3);
  if (m == nullptr) std::abort();
  size_t p = 1;
  int records = 0;
  while (p + 6 <= size && records < 24) {
    uint32_t sel;
    std::memcpy(&sel, data + p, 4);
    uint16_t len;
    std::memcpy(&len, data + p + 4, 2);
    p += 6;
    if (len > size - p) len = static_cast<uint16_t>(size - p);
    const int n = static_cast<int>(sizeof(kIds) / sizeof(kIds[0]));
    const int id = (sel & 0x80000000u) ? static_cast<int>(sel & 0x7fffffffu) : kIds[sel % n];
    // The record lives in its own buffer of exactly `len` bytes, so that a
    // read past it is caught.
    std::vector<uint8_t> rec(data + p, data + p + len);
    int sz = len;
    if (sel & 0x40000000u) sz = static_cast<int>(sel >> 8) - 0x400000;  // a size word that lies
    if (sz > static_cast<int>(len)) sz = len;
    m->SetValue(id, rec.empty() ? nullptr : rec.data(), &sz);
    p += len;
    ++records;
  }
  // A few blocks of the remaining bytes (repeated), as floats and 16-bit.
  std::vector<float> mic(256 * 4), ref(256 * 2), out(256 * 4);
  std::vector<short> smic(256 * 4), sref(256 * 2), sout(256 * 4);
  for (int b = 0; b < 6; ++b) {
    for (size_t i = 0; i < mic.size(); ++i) {
      const uint8_t v = p < size ? data[p + (i + b) % (size - p)] : static_cast<uint8_t>(i * 37 + b);
      mic[i] = (static_cast<int>(v) - 128) / 128.0f;
      smic[i] = static_cast<short>((static_cast<int>(v) - 128) * 256);
    }
    for (size_t i = 0; i < ref.size(); ++i) {
      ref[i] = mic[(i * 3) % mic.size()];
      sref[i] = smic[(i * 5) % smic.size()];
    }
    if (b & 1) {
      m->ProcessOneBlock(smic.data(), sout.data(), sref.data());
    } else {
      m->ProcessOneBlock(mic.data(), out.data(), ref.data());
      for (float v : out)
        if (!std::isfinite(v)) std::abort();
    }
  }
  delete m;
  return 0;
}
