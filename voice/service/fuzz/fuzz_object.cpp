// Builds the real processing object from a fuzzed first record through the
// service's own preset path (the file read, the parser, the host's checks,
// the factory), then runs blocks. Input: the first record's 200 bytes (a
// shorter input is completed from the bundled preset's first record), then
// sample bytes for the blocks. Fails on a crash, an out-of-bounds access, or
// a NaN or infinity in any output sample.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MicArrayLtMergeAPI.h"
#include "MurendPreset.h"
#include "PrtLog.h"

namespace {
// The bundled preset's first record: version 0, 4 microphones, 2 references,
// its configuration words and the dereverberator's properties.
MicArrayLtInitParamHost BundledFirst() {
  MicArrayLtInitParamHost r{};
  r.ProcessMicNum_1 = 4;
  r.ProcessMicNum_2 = 4;
  r.ProcessSpkNum_1 = 2;
  const INT cfg[kCfgWordCount] = {9, 0, 1, 2, 0, 2048, 0, 1, 35, 0, 0, 1, 0, 0, 0};
  std::memcpy(r.Configuration, cfg, sizeof cfg);
  r.DervbCPara = DefaultDERVBCLtProp;
  return r;
}

void Put(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

const std::string& PresetPath() {
  static std::string path;
  if (path.empty()) {
    char dir[] = "/tmp/murend-fuzz-XXXXXX";
    const char* d = mkdtemp(dir);
    path = std::string(d ? d : "/tmp") + "/murend.dat";
  }
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MicArrayLtInitParamHost first = BundledFirst();
  const size_t head = size < sizeof first ? size : sizeof first;
  std::memcpy(&first, data, head);
  // Header (module 1, set), the first record, record 1 (echo cancellation
  // on) and record 8 (the dereverberator on, so that its properties count).
  std::vector<uint8_t> file;
  Put(&file, 1 | (1 << 8));
  Put(&file, 8 + sizeof first + 24);
  Put(&file, 0);
  Put(&file, 0);
  Put(&file, 0);
  Put(&file, sizeof first);
  const uint8_t* f = reinterpret_cast<const uint8_t*>(&first);
  file.insert(file.end(), f, f + sizeof first);
  Put(&file, 1);
  Put(&file, 4);
  Put(&file, 1);
  Put(&file, 8);
  Put(&file, 4);
  Put(&file, 2);
  FILE* out = std::fopen(PresetPath().c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);

  HostSettings s;
  s.preset_file = PresetPath();
  s.factory = CreateMicArrayLtMerge;
  PRTLOG log(nullptr);
  MurendPreset preset(s, &log);
  if (!preset.Create_File()) std::abort();
  if (!preset.CreateObject()) return 0;
  MicArrayLtMergeAPI* m = preset.pObj;

  const uint8_t* samples = data + head;
  const size_t n = size - head;
  std::vector<float> mic(256 * 4), ref(256 * 2), o(256 * 4);
  std::vector<short> smic(256 * 4), sref(256 * 2), sout(256 * 4);
  for (int b = 0; b < 8; ++b) {
    for (size_t i = 0; i < mic.size(); ++i) {
      const uint8_t v = n ? samples[(i + 7 * b) % n] : static_cast<uint8_t>(i * 37 + b);
      mic[i] = (static_cast<int>(v) - 128) / 128.0f;
      smic[i] = static_cast<short>((static_cast<int>(v) - 128) * 256);
    }
    for (size_t i = 0; i < ref.size(); ++i) {
      ref[i] = mic[(i * 3) % mic.size()];
      sref[i] = smic[(i * 5) % smic.size()];
    }
    if (b % 2) {
      m->ProcessOneBlock(smic.data(), sout.data(), preset.Enable_Aec ? sref.data() : nullptr);
    } else {
      m->ProcessOneBlock(mic.data(), o.data(), preset.Enable_Aec ? ref.data() : nullptr);
      for (float v : o)
        if (!std::isfinite(v)) std::abort();
    }
  }
  return 0;
}
