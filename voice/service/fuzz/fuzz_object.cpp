// Builds the real processing object from a fuzzed first record and the
// bundled preset's later records with fuzzed float words, through the
// service's own preset path (the file read, the parser, the host's checks,
// the factory), then runs blocks of a moderate scene. Input: the first
// record's 200 bytes (a shorter input is completed from the bundled preset's
// first record); then a count byte and that many (at most 8) edits of 8 bytes
// each (a word selector over the float words of the later records, the new
// value); then sample bytes for the blocks, played at an eighth of full
// scale. Fails on a crash, an out-of-bounds access, a NaN or infinity in any
// output sample, or an output sample that clips on a preset the set-up
// accepted.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MicArrayLtMergeAPI.h"
#include "MicArrayRecordRules.h"
#include "MurendPreset.h"
#include "ParamParser.h"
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

// The bundled preset's records after the first, as they lie in its file.
struct LaterRecord {
  UINT id;
  std::vector<uint8_t> data;
};
const std::vector<LaterRecord>& BundledLater() {
  static std::vector<LaterRecord> later;
  static bool read = false;
  if (read) return later;
  read = true;
  FILE* f = std::fopen(MUREND_ASSETS "/murend.dat", "rb");
  if (!f) std::abort();
  std::vector<uint8_t> pool;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pool.insert(pool.end(), buf, buf + n);
  std::fclose(f);
  ParamParserType1 pp;
  if (pp.Init(PARAMMODULE_QVD_MICARRAYLT, pool.data(), 1040, 1) != PP_ERR_OK) std::abort();
  pp.SetPoolBytes(static_cast<UINT>(pool.size()));
  UINT cmd = 0, id = 0, size = 0;
  PUINT data = nullptr;
  if (pp.GetParam(&cmd, &id, &size, &data) != PP_ERR_OK) std::abort();  // the first record
  while (pp.GetParam(&cmd, &id, &size, &data) == PP_ERR_OK) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(data);
    later.push_back({id, std::vector<uint8_t>(d, d + size)});
  }
  return later;
}

// The float words of the later records: (record, word) pairs.
const std::vector<std::pair<size_t, int>>& FloatWords() {
  static std::vector<std::pair<size_t, int>> words;
  if (!words.empty()) return words;
  const std::vector<LaterRecord>& later = BundledLater();
  for (size_t r = 0; r < later.size(); ++r) {
    const micarray_rules::RecordRules rules =
        micarray_rules::RulesOf(static_cast<INT>(later[r].id), static_cast<INT>(later[r].data.size()));
    for (int i = 0; i < rules.count; ++i) {
      for (int w = rules.rules[i].first; w < rules.rules[i].first + rules.rules[i].count; ++w) words.push_back({r, w});
    }
  }
  if (words.empty()) std::abort();
  return words;
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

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
  size_t head = size < sizeof first ? size : sizeof first;
  std::memcpy(&first, data, head);
  std::vector<LaterRecord> later = BundledLater();
  if (head < size) {
    const size_t edits = data[head++] % 9;
    const std::vector<std::pair<size_t, int>>& words = FloatWords();
    for (size_t e = 0; e < edits && head + 8 <= size; ++e, head += 8) {
      const std::pair<size_t, int>& at = words[Le32(data + head) % words.size()];
      std::memcpy(&later[at.first].data[4 * static_cast<size_t>(at.second)], data + head + 4, 4);
    }
  }
  size_t later_bytes = 0;
  for (const LaterRecord& r : later) later_bytes += 8 + r.data.size();
  // Header (module 1, set), the first record, record 1 (echo cancellation
  // on), record 8 (the dereverberator on, so that its properties count), then
  // the bundled later records.
  std::vector<uint8_t> file;
  Put(&file, 1 | (1 << 8));
  Put(&file, static_cast<uint32_t>(8 + sizeof first + 24 + later_bytes));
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
  for (const LaterRecord& r : later) {
    Put(&file, r.id);
    Put(&file, static_cast<uint32_t>(r.data.size()));
    file.insert(file.end(), r.data.begin(), r.data.end());
  }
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
      // An eighth of full scale: an object the set-up accepted has the
      // headroom not to clip.
      const uint8_t v = n ? samples[(i + 7 * b) % n] : static_cast<uint8_t>(i * 37 + b);
      mic[i] = (static_cast<int>(v) - 128) / 1024.0f;
      smic[i] = static_cast<short>((static_cast<int>(v) - 128) * 32);
    }
    for (size_t i = 0; i < ref.size(); ++i) {
      ref[i] = mic[(i * 3) % mic.size()];
      sref[i] = smic[(i * 5) % smic.size()];
    }
    if (b % 2) {
      m->ProcessOneBlock(smic.data(), sout.data(), preset.Enable_Aec ? sref.data() : nullptr);
      for (short v : sout)
        if (v == 32767 || v == -32768) std::abort();  // clipped
    } else {
      m->ProcessOneBlock(mic.data(), o.data(), preset.Enable_Aec ? ref.data() : nullptr);
      for (float v : o)
        if (!std::isfinite(v) || std::fabs(v) >= 1.0f) std::abort();  // poisoned or clipped
    }
  }
  return 0;
}
