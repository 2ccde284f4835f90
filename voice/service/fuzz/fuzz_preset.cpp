// Fuzzes the preset parser and the building of the processing object from a
// preset: the input is the preset file's bytes.
#include <cstdlib>
#include <cstring>

#include "../tools/NullMerge.h"
#include "MurendPreset.h"
#include "ParamParser.h"
#include "PrtLog.h"

namespace {
class TouchingMerge : public NullMerge {
 public:
  // Touches every byte it is given, so that a bad size shows.
  void SetValue(INT, PVOID data, PINT size) override {
    volatile unsigned char sum = 0;
    for (INT i = 0; i < *size; ++i) sum = sum + static_cast<unsigned char*>(data)[i];
  }
};

MicArrayLtMergeAPI* Factory(LtMicArrayVer ver, UINT, UINT, PUINT pmic, UINT, PULONG, PULONG, PULONG, PULONG out,
                            PULONG in, PINT cfg, PVOID dervb, PCHAR) {
  volatile UINT touch = pmic[0] + pmic[1] + static_cast<UINT>(cfg[kCfgSpecDelayBlocks]) + static_cast<unsigned char*>(dervb)[123];
  (void)touch;
  if (ver > 1) return nullptr;
  *out = *in = 256;
  return new TouchingMerge;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // The parser alone, over an exact-size copy, in both modes.
  for (UINT mode = 0; mode < 2; ++mode) {
    unsigned char* pool = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(pool, data, size);
    ParamParserType1 p;
    if (size && p.Init(size & 1 ? 1 : 0, pool, static_cast<UINT>(size), mode) == PP_ERR_OK) {
      if (mode == 0 && size) std::memcpy(pool, data, size);
      for (int i = 0; i < 64; ++i) {
        UINT cmd = 0, id = 0, sz = 0;
        PUINT buf = nullptr;
        // The pool-size answer succeeds without a record.
        if (p.GetParam(&cmd, &id, &sz, &buf) != PP_ERR_OK || !buf) continue;
        volatile unsigned char sum = 0;
        for (UINT k = 0; k < sz; ++k) sum = sum + reinterpret_cast<unsigned char*>(buf)[k];
      }
    }
    std::free(pool);
  }
  // The host's own path: pool read from a file of these bytes.
  HostSettings s;
  s.factory = Factory;
  PRTLOG log(nullptr);
  MurendPreset preset(s, &log);
  preset.PresetPool = static_cast<UCHAR*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(preset.PresetPool, data, size);
  preset.PresetBytes = static_cast<UINT>(size);
  preset.CreateObject();
  return 0;
}
