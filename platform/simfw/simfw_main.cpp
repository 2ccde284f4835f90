// simfw: plays the audio DSP firmware against a service running on the same
// root. See README.md.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SimFirmware.h"
#include "toolargs/ToolArgs.h"
#include "toolargs/ToolFiles.h"

namespace {
const char kUsage[] =
    "usage: simfw ROOT [--counter | --wav FILE] [--down-wav FILE] [--mode realtime|burst|fast]\n"
    "             [--seconds S] [--stall-reader] [--clear-top-bits] [--wait-attach] [--until-end]\n"
    "             [--poke-queue OFF=VAL] [--poke-up OFF=VAL] [--poke-down OFF=VAL]\n";
// The longest run asked for: a day.
constexpr double kMaxSeconds = 86400;
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}
struct Poke {
  int where;  // 0 queue, 1 up, 2 down
  uint32_t off, value;
};
// OFF=VAL, both 32-bit numbers.
bool ParsePoke(const char* s, int where, std::vector<Poke>* out) {
  const char* eq = std::strchr(s, '=');
  if (eq == nullptr) return false;
  const std::string off_text(s, eq);
  unsigned long long off = 0, v = 0;
  if (!toolargs::ParseUnsigned(off_text.c_str(), UINT32_MAX, &off) || !toolargs::ParseUnsigned(eq + 1, UINT32_MAX, &v)) {
    return false;
  }
  out->push_back({where, static_cast<uint32_t>(off), static_cast<uint32_t>(v)});
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (!toolargs::StartTool("simfw")) return 1;
  for (int i = 1; i < argc; ++i) {
    if (toolargs::IsHelp(argv[i])) return toolargs::Usage(kUsage);
  }
  if (argc < 2 || toolargs::IsOption(argv[1])) return toolargs::Usage(kUsage, argc < 2 ? "(no ROOT)" : argv[1]);
  const std::string root = argv[1];
  std::string wav, down_wav, mode = "realtime";
  double seconds = 10;
  bool stall = false, wait_attach = false, until_end = false;
  SimLayout layout;
  std::vector<Poke> pokes;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool takes_value = a == "--wav" || a == "--down-wav" || a == "--mode" || a == "--seconds" ||
                             a == "--poke-queue" || a == "--poke-up" || a == "--poke-down";
    const char* v = nullptr;
    if (takes_value) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "simfw: %s needs a value\n", a.c_str());
        return toolargs::kUsageStatus;
      }
      v = argv[++i];
    }
    if (a == "--counter") {
      wav.clear();
    } else if (a == "--wav") {
      wav = v;
    } else if (a == "--down-wav") {
      down_wav = v;
    } else if (a == "--mode") {
      mode = v;
      if (mode != "realtime" && mode != "burst" && mode != "fast") {
        return toolargs::BadValue("simfw", "--mode", v, "realtime, burst or fast");
      }
    } else if (a == "--seconds") {
      if (!toolargs::ParseNumber(v, 0, kMaxSeconds, &seconds) || seconds <= 0) {
        return toolargs::BadValue("simfw", "--seconds", v, "a number of seconds above 0, at most 86400");
      }
    } else if (a == "--stall-reader") {
      stall = true;
    } else if (a == "--wait-attach") {
      wait_attach = true;
    } else if (a == "--until-end") {
      until_end = true;
    } else if (a == "--clear-top-bits") {
      layout.top_bits = 0;
    } else if (a == "--poke-queue" || a == "--poke-up" || a == "--poke-down") {
      const int where = a == "--poke-queue" ? 0 : a == "--poke-up" ? 1 : 2;
      if (!ParsePoke(v, where, &pokes)) return toolargs::BadValue("simfw", a.c_str(), v, "OFF=VAL, two 32-bit numbers");
    } else {
      return toolargs::Usage(kUsage, argv[i]);
    }
  }
  mkdir(root.c_str(), 0755);
  mkdir((root + "/dev").c_str(), 0755);
  errno = 0;
  SimFirmware fw(root + "/dev/qvdmem", root + "/dev/qvdaudio", layout);
  if (!fw.Start()) {
    const int err = errno;
    std::fprintf(stderr, "simfw: cannot lay out shared memory under %s%s%s\n", root.c_str(), err ? ": " : "",
                 err ? std::strerror(err) : "");
    return 1;
  }
  fw.stall_reader = stall;
  CounterSource counter;
  WavSource file;
  SimSource* src = &counter;
  if (!wav.empty()) {
    std::string why;
    if (!file.Open(wav, &why)) {
      std::fprintf(stderr, "simfw: %s\n", why.c_str());
      return 1;
    }
    src = &file;
  }
  DownWavSink sink;
  if (!down_wav.empty() && !sink.Open(down_wav)) {
    toolargs::SayCannot("simfw", "write", down_wav.c_str(), errno);
    return 1;
  }
  fw.IssueInitUp();
  fw.IssueInitDown();
  for (const Poke& p : pokes) {
    if (p.where == 0) fw.PokeQueue(p.off, p.value);
    if (p.where == 1) fw.PokeRing(SimRingId::kUp, p.off, p.value);
    if (p.where == 2) fw.PokeRing(SimRingId::kDown, p.off, p.value);
  }
  // --wait-attach: stream only once the service has taken both ring commands
  // (blocks it takes before it has a down ring are dropped).
  double start = Now();
  while (wait_attach && !fw.QueueDrained() && Now() - start < seconds) usleep(1000);
  // realtime: a block due every 16 ms; burst: ten blocks every 160 ms; fast:
  // whatever fits. Frames the full ring cannot take wait and go out later.
  const double period = mode == "fast" ? 0 : mode == "burst" ? 0.160 : 0.016;
  UpStream up(*src, period, mode == "burst" ? 2560 : 256, wav.empty() ? UINT64_MAX : file.frames());
  uint64_t received = 0;
  start = Now();
  for (double t = 0; t < seconds; t = Now() - start) {
    up.Pump(fw, t);
    received += down_wav.empty() ? 0 : sink.Drain(fw) / 4;
    if (sink.error() != 0) break;  // the output is lost from here: no use playing on
    // --until-end: done once the file is sent and every whole block of it
    // has come back (the service returns whole blocks of 256 frames); how
    // fast the service is does not matter, --seconds bounds the wait.
    if (until_end && up.done() && received >= up.sent() / 256 * 256) break;
    usleep(1000);
  }
  std::printf("simfw: %llu frames sent, %llu late slots, %llu frames never sent, %llu frames received\n",
              static_cast<unsigned long long>(up.sent()), static_cast<unsigned long long>(up.late_slots()),
              static_cast<unsigned long long>(up.waiting()), static_cast<unsigned long long>(received));
  // A down WAV that did not reach its file whole is a failed run, whatever
  // came back from the ring.
  // The reason comes last, after the summary has gone out.
  const bool sink_ok = down_wav.empty() || sink.Close();
  int status = toolargs::EndStdout("simfw", 0);
  if (!sink_ok) {
    toolargs::SayCannot("simfw", "write", down_wav.c_str(), sink.error());
    if (sink.drop_error() != 0) toolargs::SayCannot("simfw", "remove", down_wav.c_str(), sink.drop_error());
    status = 1;
  }
  return status;
}
