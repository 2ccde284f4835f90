// The media sandbox's test player: plays a "stream" that is a small text
// recipe, and writes the dump table of every driver the suite armed, as the
// media drivers do while they are in test mode.
//
//   gst-qvd-test-1.0 --gst-debug=0 -c IP1+IP2  -pf <recipe file>    (Android, tavu)
//   gst-qvd-test-1.0 "playbin3 uri=file://<recipe> video-sink=... audio-sink=..." -p -c IP1+IP2   (Tervix)
//   gst-qvd-test-1.0 --golden <recipe file> <out dir> <case>         (golden tables, faults ignored)
//
// MEDIASANDBOX_ROOT names the sandbox root (the board's "/"; the player
// refuses to start without it); the player appends its arguments, one per
// line, and its findings to <root>/sandbox.log.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CM_DumpTableWriter.h"
#include "toolargs/ToolArgs.h"

namespace {

struct Segment {
  int from;
  int width;
  int height;
};

struct Recipe {
  int frames = 120;
  std::vector<Segment> res{{0, 1920, 1080}};
  int fps = 60;
  int hdr = 0;
  unsigned seed = 1;
  int avOffsetMs = 0;
  int markerEvery = 0;  // a marker picture with its beep every N frames (0: none)
  std::vector<std::pair<std::string, int>> faults;  // module name, frame
  std::vector<std::string> twins;                   // modules whose every row is followed by a wrong twin
  // DVO rows from frame `from` on, each followed by a twin with a wrong pts.L:
  // numbered `number` ("same": the row's own), in frame state `state`, at
  // frame rate `rate`.
  struct DvoTwin {
    int from;
    std::string number, state, rate;
  };
  std::vector<DvoTwin> dvoTwins;
  struct Stray {
    std::string module;
    int before;  // data row (0: the first)
    std::string line;
  };
  std::vector<Stray> strays;
  struct Late {
    std::string module;
    int frame;
    int ms;  // its 90k counter this much later
  };
  std::vector<Late> lates;
  std::vector<std::pair<std::string, int>> ends;  // module, data row before which its dump ends
};

std::string gRoot;
std::ofstream gLog;

// Lines "frames N", "res FROM WxH", "fps N", "hdr N", "seed N", "avoffset MS",
// "markers N", "fault MODULE FRAME", "twin MODULE", "twin DVO FROM NUMBER
// STATE RATE", "stray MODULE ROW TEXT", "late MODULE FRAME MS",
// "end MODULE ROW" ("#" starts a comment).
bool ReadRecipe(const std::string& path, Recipe& r) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  bool firstRes = true;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    if (!(s >> key) || key[0] == '#') continue;
    if (key == "frames") s >> r.frames;
    else if (key == "fps") s >> r.fps;
    else if (key == "hdr") s >> r.hdr;
    else if (key == "seed") s >> r.seed;
    else if (key == "avoffset") s >> r.avOffsetMs;
    else if (key == "markers") s >> r.markerEvery;
    else if (key == "res") {
      Segment g{};
      char x = 0;
      s >> g.from >> g.width >> x >> g.height;
      if (firstRes) r.res.clear();
      firstRes = false;
      r.res.push_back(g);
    } else if (key == "fault") {
      std::string m;
      int f = 0;
      s >> m >> f;
      r.faults.emplace_back(m, f);
    } else if (key == "twin") {
      std::string m;
      s >> m;
      Recipe::DvoTwin t{};
      if (m == "DVO" && s >> t.from >> t.number >> t.state >> t.rate) r.dvoTwins.push_back(t);
      else r.twins.push_back(m);
    } else if (key == "stray") {
      Recipe::Stray x;
      s >> x.module >> x.before;
      std::getline(s, x.line);
      if (!x.line.empty() && x.line[0] == ' ') x.line.erase(0, 1);
      r.strays.push_back(x);
    } else if (key == "late") {
      Recipe::Late x;
      s >> x.module >> x.frame >> x.ms;
      r.lates.push_back(x);
    } else if (key == "end") {
      std::string m;
      int row = 0;
      s >> m >> row;
      r.ends.emplace_back(m, row);
    }
  }
  if (r.frames < 1) r.frames = 1;
  if (r.frames > 100000) r.frames = 100000;
  return true;
}

Segment At(const Recipe& r, int f) {
  Segment g = r.res.front();
  for (const Segment& s : r.res) {
    if (f >= s.from) g = s;
  }
  return g;
}

unsigned Crc(const Recipe& r, int module, int f) {
  unsigned x = r.seed * 2654435761u ^ static_cast<unsigned>(module) * 40503u ^ static_cast<unsigned>(f) * 2246822519u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return x & 0xffffffu;
}

// Marker k (1, 2, ...) is at frame k * N; 0 when frame f is none.
int Marker(const Recipe& r, int f) { return r.markerEvery > 0 && f > 0 && f % r.markerEvery == 0 ? f / r.markerEvery : 0; }

// The drivers' CRCs of a marker picture; markers alternate between the two
// pictures the AV-sync stream carries.
const unsigned kVoMarker[2] = {0x1b184f64u, 0x0c5b6c53u};
const unsigned kPanelMarker[2] = {0x1e82234eu, 0x4830d127u};

bool Faulty(const Recipe& r, const char* module, int f, bool golden) {
  if (golden) return false;
  for (const auto& fault : r.faults) {
    if (fault.first == module && fault.second == f) return true;
  }
  return false;
}

bool Twinned(const Recipe& r, const char* module, bool golden) {
  if (golden) return false;
  for (const std::string& m : r.twins) {
    if (m == module) return true;
  }
  return false;
}

// The 90k ticks by which a video module's row of frame f is late; never in
// a golden table.
long long Lateness(const Recipe& r, const char* module, int f, bool golden) {
  long long ticks = 0;
  for (const Recipe::Late& x : r.lates) {
    if (!golden && x.module == module && x.frame == f) ticks += x.ms * 90LL;
  }
  return ticks;
}

// A dump whose driver stopped writing before data row `row` (from 0): the
// table ends there, whole lines only; never a golden table.
std::string Ended(const Recipe& r, const char* module, bool golden, std::string table) {
  for (const auto& e : r.ends) {
    if (golden || e.first != module || e.second < 0) continue;
    size_t at = table.find('\n');
    for (int k = 0; at != std::string::npos && k < e.second; ++k) at = table.find('\n', at + 1);
    if (at != std::string::npos) table.erase(at + 1);
  }
  return table;
}

// The lines a driver leaves among its rows (a message, an empty line, its
// title written again), each before its data row; never in a golden table.
std::string WithStrays(const Recipe& r, const char* module, bool golden, const std::string& table) {
  if (golden) return table;
  std::string out = table;
  for (const Recipe::Stray& x : r.strays) {
    if (x.module != module || x.before < 0) continue;
    size_t at = out.find('\n');
    for (int k = 0; at != std::string::npos && k < x.before; ++k) at = out.find('\n', at + 1);
    if (at == std::string::npos) continue;
    out.insert(at + 1, x.line + "\n");
  }
  return out;
}

// One module's table; pts in 90 kHz units, frame f shown at f * 90000 / fps
// (90k counter 1000 + pts).
std::string Table(MODULE_TYPE m, const Recipe& r, bool golden) {
  DumpTableWriter w(m);
  const long long step = 90000 / (r.fps > 0 ? r.fps : 60);
  const char* name = m == MODULE_OMXIN    ? "OMXIN"
                     : m == MODULE_OMXOUT ? "OMXOUT"
                     : m == MODULE_VDEC   ? "VDEC"
                     : m == MODULE_DVO    ? "DVO"
                     : m == MODULE_VO     ? "VO"
                     : m == MODULE_SCALER ? "Scaler"
                                          : "Audio";
  if (m == MODULE_AUDIO) {
    // 1920-sample periods at 48 kHz: 3840 ticks of 90 kHz each. Period i is
    // heard at the video's clock for pts i * 3840; its 90k counter is taken
    // when it enters the output buffer, kDelay ticks earlier. The offset
    // shifts the pts alone, so picture and sound lie exactly that far apart.
    const long long kPeriod = 3840, kDelay = 900;
    const int rows = r.frames * 2;
    const long long offset = static_cast<long long>(golden ? 0 : r.avOffsetMs) * 90;
    std::vector<bool> beep(static_cast<size_t>(rows), false);
    for (int f = 0; f < r.frames; ++f) {
      const long long i = f * step / kPeriod;  // the period heard while marker f is shown
      if (Marker(r, f) != 0 && i < rows) beep[static_cast<size_t>(i)] = true;
    }
    for (int i = 0; i < rows; ++i) {
      // Silence stays at or below 1000000, a beep lies above it.
      const long long crc = Faulty(r, name, i, golden) ? 1
                            : beep[static_cast<size_t>(i)] ? 2000000 + Crc(r, m, i) % 1000000
                                                           : Crc(r, m, i) % 1000000;
      w.Nums({i, 1000 + i * kPeriod - kDelay, 48000, 2, crc, i * kPeriod + offset, kDelay});
      // A twin: the same period again with another CRC.
      if (Twinned(r, name, golden)) w.Nums({i, 1000 + i * kPeriod - kDelay, 48000, 2, crc + 1, i * kPeriod + offset, kDelay});
    }
    return WithStrays(r, name, golden, Ended(r, name, golden, w.Text()));
  }
  // The OMX output, DVO, video-output and scaler tables give the frame rate in
  // thousandths of a frame per second; the decoder's table in frames.
  const std::string milli = std::to_string(r.fps * 1000LL);
  for (int f = 0; f < r.frames; ++f) {
    const Segment g = At(r, f);
    const long long pts = f * step, clock = 1000 + f * step + Lateness(r, name, f, golden);
    const long long crc = Faulty(r, name, f, golden) ? 0xdead : Crc(r, m, f);
    const int marker = Marker(r, f);
    const std::string F = std::to_string(f), P = std::to_string(pts), C = std::to_string(clock);
    switch (m) {
      case MODULE_OMXIN: w.Fields({F, C, std::to_string(crc % 50000 + 100), "0", P}); break;
      case MODULE_OMXOUT:
        w.Fields({F, C, std::to_string(g.width), std::to_string(g.height), std::to_string(r.hdr), milli,
                  crc == 0xdead ? "1" : P});
        break;
      case MODULE_DVO:
        w.Dvo(F, crc == 0xdead ? "9" : "1", P, milli);
        for (const Recipe::DvoTwin& t : r.dvoTwins) {
          if (!golden && f >= t.from) w.Dvo(t.number == "same" ? F : t.number, t.state, std::to_string(pts + 1), t.rate);
        }
        break;
      case MODULE_VDEC: {
        std::vector<long long> v(24, 0);
        v[0] = f, v[1] = g.width, v[2] = g.height, v[3] = crc, v[4] = r.fps, v[5] = pts, v[6] = clock, v[7] = r.hdr;
        w.Nums(v);
        break;
      }
      case MODULE_VO: {
        std::vector<long long> v(27, 0);
        v[0] = f, v[2] = clock, v[3] = g.width, v[4] = g.height, v[5] = r.hdr, v[6] = r.fps * 1000LL, v[8] = pts, v[10] = crc;
        v[26] = marker != 0 && crc != 0xdead ? kVoMarker[(marker - 1) % 2] : crc ^ 0x5a5a;
        w.Nums(v);
        break;
      }
      default: {
        std::vector<long long> v(22, 0);
        v[0] = f, v[1] = clock, v[2] = g.width, v[3] = g.height;
        for (int c = 4; c <= 18; ++c) v[c] = crc ^ static_cast<unsigned>(c);
        if (marker != 0 && crc != 0xdead) v[18] = kPanelMarker[(marker - 1) % 2];
        v[20] = r.fps * 1000LL;
        w.Nums(v);
        break;
      }
    }
  }
  return WithStrays(r, name, golden, Ended(r, name, golden, w.Text()));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The dump path a driver node holds: the text after "testresult=" (video
// nodes) or after "fw@ testmode=1 " (audio); empty when not armed.
std::string Armed(const char* node, const char* lead) {
  std::string text = ReadAll(gRoot + node);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string l = lead;
  if (text.compare(0, l.size(), l) != 0) return std::string();
  return text.substr(l.size());
}

void CheckEnv(const std::string& self) {
  const char* tervix = std::getenv("MEDIASANDBOX_OS");
  if (tervix != nullptr && std::string(tervix) == "tervix") return;  // the Tervix player needs none
  const std::string tail = "gst_root/usr/bin/gst-qvd-test-1.0";
  const std::string home = self.size() > tail.size() ? self.substr(0, self.size() - tail.size()) : std::string();
  const std::pair<const char*, std::string> want[] = {
      {"XDG_CONFIG_DIRS", home + "gst_root/usr/etc/xdg"},
      {"XDG_CONFIG_HOME", home + "gst_root/usr/etc/xdg"},
      {"GST_PLUGIN_PATH_1_0", home + "gst_root/usr/lib/gstreamer-1.0"},
      {"GST_PLUGIN_SCANNER_1_0", home + "gst_root/usr/libexec/gstreamer-1.0/gst-plugin-scanner"},
      {"GST_REGISTRY_1_0", gRoot + "/tmp/gst_1_0_registry.bin"},
      {"GST_REGISTRY_UPDATE", "yes"}};
  bool ok = true;
  for (const auto& w : want) {
    const char* v = std::getenv(w.first);
    if (v == nullptr || w.second != v) {
      gLog << "player: env " << w.first << " is " << (v ? v : "<unset>") << ", want " << w.second << "\n";
      ok = false;
    }
  }
  gLog << (ok ? "player: env ok\n" : "player: env bad\n");
}

const char kUsage[] =
    "usage: mediasandbox_player (installed as gst-qvd-test-1.0), with MEDIASANDBOX_ROOT set to the sandbox root:\n"
    "  mediasandbox_player [--gst-debug=N] [-c IP1+IP2] [-p] -pf RECIPE | -pu URL\n"
    "  mediasandbox_player \"playbin3 uri=file://RECIPE video-sink=... audio-sink=...\" -p -c IP1+IP2\n"
    "  mediasandbox_player --golden RECIPE OUT_DIR CASE\n";

// The player's own options (those that take a value skip it); any other
// option is refused. Returns -1 when the line is usable.
int CheckOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (toolargs::IsHelp(argv[i])) return toolargs::Usage(kUsage);
  }
  if (argc > 1 && std::string(argv[1]) == "--golden") {
    if (argc == 5) return -1;
    std::fputs(kUsage, stderr);
    return toolargs::kUsageStatus;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-c" || a == "-pf" || a == "-pu") {
      if (i + 1 >= argc) return toolargs::Usage(kUsage, argv[i]);
      ++i;
    } else if (a != "-p" && a.compare(0, 12, "--gst-debug=") != 0 && toolargs::IsOption(argv[i])) {
      return toolargs::Usage(kUsage, argv[i]);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = CheckOptions(argc, argv); status >= 0) return status;
  // Every file the player touches lies below the root: without one it would
  // write into the real "/".
  const char* root = std::getenv("MEDIASANDBOX_ROOT");
  if (root == nullptr || *root == '\0') {
    std::fprintf(stderr, "mediasandbox_player: MEDIASANDBOX_ROOT (the sandbox root) is not set\n");
    return toolargs::kUsageStatus;
  }
  gRoot = root;
  gLog.open(gRoot + "/sandbox.log", std::ios::app);
  if (!gLog) {
    std::fprintf(stderr, "mediasandbox_player: cannot write %s/sandbox.log\n", root);
    return 1;
  }
  gLog << "player: argc " << argc << "\n";
  for (int i = 0; i < argc; ++i) gLog << "player: arg " << argv[i] << "\n";

  const MODULE_TYPE all[] = {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO, MODULE_VO, MODULE_SCALER, MODULE_AUDIO};
  const char* names[] = {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"};
  if (argc == 5 && std::string(argv[1]) == "--golden") {
    Recipe r;
    if (!ReadRecipe(argv[2], r)) {
      std::fprintf(stderr, "mediasandbox_player: cannot read recipe %s\n", argv[2]);
      return 2;
    }
    for (int k = 0; k < 7; ++k) {
      std::ofstream(std::string(argv[3]) + "/dump-" + argv[4] + "-" + names[k] + ".txt") << Table(all[k], r, true);
    }
    return 0;
  }

  // The stream: the word after -pf, or the file:// address of the pipeline.
  std::string stream;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-pf" && i + 1 < argc) stream = argv[i + 1];
    const size_t at = a.find("uri=file://");
    if (at != std::string::npos) {
      const size_t from = at + 11, end = a.find(" video-sink=", from);
      stream = a.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
  }
  CheckEnv(argv[0]);
  Recipe r;
  if (stream.empty() || !ReadRecipe(stream, r)) {
    gLog << "player: cannot open stream " << stream << "\n";
    std::fprintf(stderr, "mediasandbox_player: cannot open stream %s\n", stream.empty() ? "(none given)" : stream.c_str());
    return 1;
  }
  const std::string vpq = ReadAll(gRoot + "/dev/vpqdev");
  gLog << "player: picture quality " << (vpq.compare(0, 10, "testmode=2") == 0 ? "hdr" : "sdr") << "\n";
  std::string omxOut, omxIn;
  {
    std::ifstream cfg(gRoot + "/tmp/OMX_HVQP_CONFIG");
    std::string line;
    if (std::getline(cfg, line) && line.compare(0, 11, "testresult=") == 0) omxOut = line.substr(11);
    if (std::getline(cfg, line) && line.compare(0, 11, "testresult=") == 0) omxIn = line.substr(11);
  }
  const std::string paths[] = {omxIn,
                               omxOut,
                               Armed("/dev/qvdvdec", "testmode=1 testresult="),
                               Armed("/dev/qvddvo", "testmode=1 testresult="),
                               Armed("/dev/vodev", "testmode=1 testresult="),
                               Armed("/dev/vscdev", "testmode=1 testresult="),
                               Armed("/dev/qvdaudio", "fw@ testmode=1 ")};
  for (int k = 0; k < 7; ++k) {
    if (paths[k].empty()) continue;
    std::ofstream out(paths[k], std::ios::trunc);
    out << Table(all[k], r, false);
    gLog << "player: wrote " << names[k] << " " << paths[k] << "\n";
  }
  return 0;
}
