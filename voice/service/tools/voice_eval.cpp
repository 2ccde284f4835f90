// voice_eval [--check] [--room N] [--write DIR] SPEECH_DIR PRESET.dat
// Runs the processing object that a preset builds, through the preset's
// records exactly as murend does (the preset reader, 16-bit blocks of 4
// microphones and 2 references), on the living-room scenes of RoomScene.h,
// and prints per room the talker's level in the near-end-only stretches
// against its image at microphone 0, the echo reduction in the far-end-only
// stretches (all of them, and from 8 s on), the talker-to-residual ratio in
// double talk, the error of the tracked azimuth (read-out 505) after the
// talker's first 2 s of speech, and the processing time per block. The
// preset is written for the circular array; on the linear array's scenes
// the first record's array type, tracker method and spacing are set for that
// array, everything else as the preset has it.
// SPEECH_DIR holds near.wav, far_a.wav and far_b.wav (made by the build
// from tools/speech/ with espeak-ng).
// --write DIR also writes each scene as DIR/roomN_capture.wav (6 channels,
// as murend_offline reads) and DIR/roomN_talker.wav (microphone 0's talker
// image). --check exits 1 unless every room meets the targets below and no
// block allocated.
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "HostSettings.h"
#include "MicArrayLtAPI.h"
#include "MurendPreset.h"
#include "PrtLog.h"
#include "RoomScene.h"
#include "VoiceScore.h"
#include "qvd_heap.h"
#include "toolargs/ToolArgs.h"

// Every operator new of the process (plain and nothrow, which the voice
// library's pool allocators use) is counted, so that a block that allocates
// is seen whatever allocator it goes through.
namespace {
std::atomic<unsigned long> g_news{0};
}
void* operator new(std::size_t n) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
using roomscene::Scene;
using roomscene::Score;

// Targets of --check, per room: the talker within 3 dB of its image, at
// least SpeexDSP's echo reduction in the far-end-only stretches and at least
// 25 dB of it from 8 s on, the tracked azimuth within 10 degrees in nine of
// ten talk blocks after 2 s of speech, and no allocation in any block.
constexpr double kTalkerTolDb = 3.0;
constexpr double kLateErleDb = 25.0;
constexpr double kAzShare = 0.9;
// SpeexDSP's echo reduction in the far-end-only stretches of each room, with
// its residual-echo suppressor (the better of its two runs), as
// bench/peers/peer_eval measures it on the same scenes. Scenes that change
// need these measured again.
constexpr double kSpeexErleDb[] = {24.1, 22.5, 21.8, 21.2, 21.8, 20.6};

// The first record's geometry words for the scene being run (the factory
// below sets them).
const Scene* g_scene = nullptr;

MicArrayLtMergeAPI* SceneFactory(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG in,
                                 PULONG out, PULONG work, PULONG ob, PULONG ib, PINT cfg, PVOID dervb, PCHAR name) {
  if (g_scene != nullptr && g_scene->array_type == 0) {
    cfg[kCfgArrayType] = g_scene->array_type;
    cfg[kCfgTrackerMethod] = g_scene->tracker_method;
    cfg[kCfgMicSpacingMm] = g_scene->spacing_mm;
  }
  return CreateMicArrayLtMerge(ver, mic, spk, pmic, pspk, in, out, work, ob, ib, cfg, dervb, name);
}

double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int16_t S16(float v) { return static_cast<int16_t>(v); }

// Runs the preset's object over the scene; false when no object stands.
bool Run(const char* preset_path, const Scene& sc, std::vector<float>* out, std::vector<float>* az,
         std::vector<float>* el, double* us_per_block, unsigned long* allocations) {
  g_scene = &sc;
  HostSettings settings;
  settings.preset_file = preset_path;
  settings.factory = SceneFactory;
  PRTLOG log(nullptr);
  MurendPreset preset(settings, &log);
  if (!preset.Create_File() || !preset.CreateObject()) return false;
  const int blocks = roomscene::kFrames / 256;
  out->assign(roomscene::kFrames, 0.0f);
  az->assign(blocks, 0.0f);
  el->assign(blocks, 0.0f);
  short mic[1024], ref[512], res[1024];
  double busy = 0;
  *allocations = 0;
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 4; ++c) mic[4 * i + c] = S16(sc.mic[c][b * 256 + i]);
      for (int c = 0; c < 2; ++c) ref[2 * i + c] = S16(sc.ref[c][b * 256 + i]);
    }
    const uint64_t heap0 = qvd::GetHeapStats().requests;
    const unsigned long news0 = g_news.load();
    const double t0 = CpuNow();
    preset.pObj->ProcessOneBlock(mic, res, preset.Enable_Aec ? ref : nullptr);
    ProcessedInfo info = {};
    int size = 0;
    preset.pObj->GetValue(505, &info, &size);
    busy += CpuNow() - t0;
    *allocations += (qvd::GetHeapStats().requests - heap0) + (g_news.load() - news0);
    (*az)[b] = info.pMicProcessInfo[0].Azimuth;
    (*el)[b] = info.pMicProcessInfo[0].Elevation;
    for (int i = 0; i < 256; ++i) (*out)[b * 256 + i] = res[4 * i];
  }
  *us_per_block = busy / blocks * 1e6;
  g_scene = nullptr;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  int only = -1;
  std::string write_dir;
  std::vector<std::string> args;
  static const char kUsage[] = "usage: voice_eval [--check] [--room N] [--write DIR] SPEECH_DIR PRESET.dat\n";
  for (int i = 1; i < argc; ++i) {
    if (toolargs::IsHelp(argv[i])) {
      return toolargs::Usage(kUsage);
    } else if (!std::strcmp(argv[i], "--check")) {
      check = true;
    } else if (!std::strcmp(argv[i], "--room") && i + 1 < argc) {
      unsigned long long n = 0;
      if (!toolargs::ParseUnsigned(argv[i + 1], 1000, &n)) return toolargs::BadValue("voice_eval", "--room", argv[i + 1], "a room number");
      only = static_cast<int>(n);
      ++i;
    } else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) {
      write_dir = argv[++i];
    } else if (toolargs::IsOption(argv[i])) {
      return toolargs::Usage(kUsage, argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) {
    std::fputs(kUsage, stderr);
    return toolargs::kUsageStatus;
  }
  roomscene::Speech speech;
  if (!roomscene::LoadSpeech(args[0], &speech, "voice_eval")) return 1;
  const auto& rooms = roomscene::Rooms();
  std::printf("%s\n", roomscene::ScoreHeader().c_str());
  bool ok = true;
  unsigned long allocations = 0;
  for (size_t n = 0; n < rooms.size(); ++n) {
    if (only >= 0 && static_cast<size_t>(only) != n) continue;
    Scene sc;
    roomscene::MakeScene(rooms[n], speech, &sc);
    const std::string base = write_dir + "/room" + std::to_string(n);
    if (!write_dir.empty() && !roomscene::WriteCapture(sc, base + "_capture.wav", base + "_talker.wav", "voice_eval")) {
      std::fprintf(stderr, "voice_eval: cannot write the scene into %s\n", write_dir.c_str());
      return 1;
    }
    std::vector<float> out, az, el;
    double us = 0;
    unsigned long allocs = 0;
    if (!Run(args[1].c_str(), sc, &out, &az, &el, &us, &allocs)) {
      std::fprintf(stderr, "voice_eval: no processing object from %s\n", args[1].c_str());
      return 1;
    }
    allocations += allocs;
    Score s = roomscene::ScoreRun(sc, out, az);
    s.us_per_block = us;
    std::printf("%s\n", roomscene::ScoreRow(rooms[n].name, s).c_str());
    std::fprintf(stderr, "  room %zu: true azimuth %.1f, elevation %.1f; tracked at the end %.1f, %.1f; output lag %d samples\n",
                 n, sc.true_azimuth, sc.true_elevation, az.back(), el.back(), s.delay);
    std::string missed;
    if (std::fabs(s.ne_level) > kTalkerTolDb) missed += " talker level;";
    if (n < sizeof kSpeexErleDb / sizeof kSpeexErleDb[0] && s.fe_erle < kSpeexErleDb[n])
      missed += " echo reduction below SpeexDSP's;";
    if (s.fe_erle_late < kLateErleDb) missed += " echo reduction from 8 s;";
    if (s.az_within10 < kAzShare) missed += " tracked azimuth;";
    if (!missed.empty()) {
      ok = false;
      std::fprintf(stderr, "voice_eval: %s misses:%s\n", rooms[n].name, missed.c_str());
    }
  }
  std::printf("allocations in the block path: %lu\n", allocations);
  if (allocations != 0) ok = false;
  return check && !ok ? 1 : 0;
}
