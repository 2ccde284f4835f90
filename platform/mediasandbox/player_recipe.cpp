#include "player_recipe.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "CM_DumpTableWriter.h"

namespace mediasandbox {

namespace {

// "KEY N" sets the whole stream; "KEY FROM N" adds a segment from frame FROM
// on. The first line of a key replaces the default.
void Segmented(std::istringstream& s, std::vector<Recipe::Value>& v, bool& first) {
  int a = 0, b = 0;
  if (!(s >> a)) return;
  if (first) v.clear();
  first = false;
  if (s >> b) v.push_back({a, b});
  else v.push_back({0, a});
}

}  // namespace

// Lines "frames N", "res FROM WxH", "fps N" or "fps FROM N", "hdr N" or
// "hdr FROM N", "seed N", "avoffset MS", "markers N [FROM]", "beep PERIODS",
// "straddle", "loud PERIOD", "period SAMPLES", "bufdelay MS",
// "soundend MS", "clock TICKS", "restart FRAME" (once or more), "dvostate N",
// "fault MODULE FRAME", "badrate MODULE FROM MILLI", "twin MODULE",
// "twin DVO FROM NUMBER STATE RATE", "stray MODULE ROW TEXT",
// "late MODULE FRAME MS", "drop MODULE FRAME", "end MODULE ROW" ("#" starts
// a comment).
void ParseRecipe(const std::string& text, Recipe& r) {
  std::istringstream in(text);
  std::string line;
  bool firstRes = true, firstFps = true, firstHdr = true;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    if (!(s >> key) || key[0] == '#') continue;
    if (key == "frames") s >> r.frames;
    else if (key == "fps") Segmented(s, r.fps, firstFps);
    else if (key == "hdr") Segmented(s, r.hdr, firstHdr);
    else if (key == "seed") s >> r.seed;
    else if (key == "avoffset") s >> r.avOffsetMs;
    else if (key == "markers") s >> r.markerEvery >> r.markerFrom;
    else if (key == "beep") s >> r.beepPeriods;
    else if (key == "straddle") r.straddle = true;
    else if (key == "loud") {
      int p = 0;
      if (s >> p) r.loud.push_back(p);
    } else if (key == "period") s >> r.periodSamples;
    else if (key == "bufdelay") s >> r.bufDelayMs;
    else if (key == "soundend") s >> r.soundEndMs;
    else if (key == "clock") s >> r.clock;
    else if (key == "restart") {
      int f = 0;
      if (s >> f && f >= 0) r.restarts.push_back(f);
    }
    else if (key == "dvostate") s >> r.dvoState;
    else if (key == "res") {
      Recipe::Segment g{};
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
    } else if (key == "badrate") {
      Recipe::BadRate b{};
      if (s >> b.module >> b.from >> b.milli) r.badRates.push_back(b);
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
    } else if (key == "drop") {
      std::string m;
      int f = 0;
      if (s >> m >> f) r.drops.emplace_back(m, f);
    } else if (key == "end") {
      std::string m;
      int row = 0;
      s >> m >> row;
      r.ends.emplace_back(m, row);
    }
  }
  if (r.frames < 1) r.frames = 1;
  if (r.frames > 100000) r.frames = 100000;
  if (r.beepPeriods < 1) r.beepPeriods = 1;
  if (r.beepPeriods > 100) r.beepPeriods = 100;
  if (r.periodSamples < 64 || r.periodSamples > 48000) r.periodSamples = 2048;
  if (r.bufDelayMs < 0 || r.bufDelayMs > 10000) r.bufDelayMs = 10;
  if (r.soundEndMs < -10000 || r.soundEndMs > 10000) r.soundEndMs = 0;
  for (Recipe::Value& v : r.fps) {
    if (v.value < 1 || v.value > 1000) v.value = 60;
  }
  if (r.res.empty()) r.res.push_back({0, 1920, 1080});
  if (r.fps.empty()) r.fps.push_back({0, 60});
  if (r.hdr.empty()) r.hdr.push_back({0, 0});
}

bool ReadRecipe(const std::string& path, Recipe& r) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  ParseRecipe(s.str(), r);
  return true;
}

const char* ModuleName(MODULE_TYPE m) {
  return m == MODULE_OMXIN    ? "OMXIN"
         : m == MODULE_OMXOUT ? "OMXOUT"
         : m == MODULE_VDEC   ? "VDEC"
         : m == MODULE_DVO    ? "DVO"
         : m == MODULE_VO     ? "VO"
         : m == MODULE_SCALER ? "Scaler"
                              : "Audio";
}

namespace {

Recipe::Segment ResAt(const Recipe& r, int f) {
  Recipe::Segment g = r.res.front();
  for (const Recipe::Segment& s : r.res) {
    if (f >= s.from) g = s;
  }
  return g;
}

int ValueAt(const std::vector<Recipe::Value>& v, int f) {
  int x = v.front().value;
  for (const Recipe::Value& s : v) {
    if (f >= s.from) x = s.value;
  }
  return x;
}

// The frame from which frame f is numbered: the last restart at or before
// it (0 when none).
int LastRestart(const Recipe& r, int f) {
  int from = 0;
  for (int x : r.restarts) {
    if (x <= f && x > from) from = x;
  }
  return from;
}

// The pts of every frame, 90 kHz ticks: each frame lasts 90000 / its rate.
std::vector<long long> FramePts(const Recipe& r) {
  std::vector<long long> pts(static_cast<size_t>(r.frames) + 1, 0);
  for (int f = 0; f < r.frames; ++f) pts[static_cast<size_t>(f) + 1] = pts[static_cast<size_t>(f)] + 90000 / ValueAt(r.fps, f);
  return pts;
}

// A 32-bit counter as the driver keeps it: its value modulo 2^32, as the
// int the table's field holds.
long long Counter(long long ticks) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ticks))); }

unsigned Crc(const Recipe& r, int module, int f) {
  unsigned x = r.seed * 2654435761u ^ static_cast<unsigned>(module) * 40503u ^ static_cast<unsigned>(f) * 2246822519u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return x & 0xffffffu;
}

// Marker k (1, 2, ...) is at frame FROM + (k - 1) * N; 0 when frame f is none.
int Marker(const Recipe& r, int f) {
  if (r.markerEvery <= 0) return 0;
  const int from = r.markerFrom > 0 ? r.markerFrom : r.markerEvery;
  if (f < from || (f - from) % r.markerEvery != 0) return 0;
  return (f - from) / r.markerEvery + 1;
}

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

// The dump lacks the row of frame f (the driver lost it); never a golden table.
bool Dropped(const Recipe& r, const char* module, int f, bool golden) {
  if (golden) return false;
  for (const auto& d : r.drops) {
    if (d.first == module && d.second == f) return true;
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

// The frame rate (thousandths) a module's row of frame f carries.
long long MilliRate(const Recipe& r, const char* module, int f, bool golden) {
  long long milli = ValueAt(r.fps, f) * 1000LL;
  if (golden) return milli;
  for (const Recipe::BadRate& b : r.badRates) {
    if (b.module == module && f >= b.from) milli = b.milli;
  }
  return milli;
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

}  // namespace

// One module's table; pts in 90 kHz units, frame f shown at its pts (each
// frame lasting 90000 / its rate ticks), 90k counter the recipe's clock + pts.
std::string Table(MODULE_TYPE m, const Recipe& r, bool golden) {
  DumpTableWriter w(m);
  const std::vector<long long> ptsOf = FramePts(r);
  const char* name = ModuleName(m);
  if (m == MODULE_AUDIO) {
    // Periods of 2048 samples at 48 kHz by default: 3840 ticks of 90 kHz
    // each (42.7 ms). Period i is heard at the video's clock for pts
    // i * period; its 90k counter is taken when it enters the output buffer,
    // the buffer's delay earlier. The offset shifts the pts alone, so
    // picture and sound lie exactly that far apart.
    const long long period = r.periodSamples * 90000LL / 48000, delay = r.bufDelayMs * 90LL;
    // The sound plays as long as the picture, unless the recipe ends it
    // earlier or later: the periods heard up to that end, as a dump of the
    // same playback holds them.
    const long long soundEnd = ptsOf.back() + r.soundEndMs * 90LL;
    const int rows = soundEnd > 0 ? static_cast<int>((soundEnd + period - 1) / period) : 0;
    const long long offset = static_cast<long long>(golden ? 0 : r.avOffsetMs) * 90;
    std::vector<bool> beep(static_cast<size_t>(rows), false);
    auto loud = [&](long long i) {
      if (i >= 0 && i < rows) beep[static_cast<size_t>(i)] = true;
    };
    for (int f = 0; f < r.frames; ++f) {
      if (Marker(r, f) == 0) continue;
      const long long i = ptsOf[static_cast<size_t>(f)] / period;  // the period heard while marker f is shown
      for (long long k = 0; k < r.beepPeriods; ++k) loud(i + k);
      if (r.straddle) loud(i - 1);
    }
    for (int p : r.loud) loud(p);
    for (int i = 0; i < rows; ++i) {
      // Silence stays at or below 1000000, a beep lies above it.
      const long long crc = Faulty(r, name, i, golden) ? 1
                            : beep[static_cast<size_t>(i)] ? 2000000 + Crc(r, m, i) % 1000000
                                                           : Crc(r, m, i) % 1000000;
      const long long clock = Counter(r.clock + i * period - delay);
      w.Nums({i, clock, 48000, 2, crc, i * period + offset, delay});
      // A twin: the same period again with another CRC.
      if (Twinned(r, name, golden)) w.Nums({i, clock, 48000, 2, crc + 1, i * period + offset, delay});
    }
    return WithStrays(r, name, golden, Ended(r, name, golden, w.Text()));
  }
  // The OMX output, DVO, video-output and scaler tables give the frame rate in
  // thousandths of a frame per second; the decoder's table in frames.
  for (int f = 0; f < r.frames; ++f) {
    if (Dropped(r, name, f, golden)) continue;
    const Recipe::Segment g = ResAt(r, f);
    const int fps = ValueAt(r.fps, f), hdr = ValueAt(r.hdr, f);
    const long long milli = MilliRate(r, name, f, golden);
    const long long pts = ptsOf[static_cast<size_t>(f)];
    const long long clock = Counter(r.clock + pts + Lateness(r, name, f, golden));
    const long long crc = Faulty(r, name, f, golden) ? 0xdead : Crc(r, m, f);
    const int marker = Marker(r, f);
    const int number = f - LastRestart(r, f);
    const std::string F = std::to_string(number), P = std::to_string(pts), C = std::to_string(clock);
    const std::string M = std::to_string(milli);
    switch (m) {
      case MODULE_OMXIN: w.Fields({F, C, std::to_string(crc % 50000 + 100), "0", P}); break;
      case MODULE_OMXOUT:
        w.Fields({F, C, std::to_string(g.width), std::to_string(g.height), std::to_string(hdr), M,
                  crc == 0xdead ? "1" : P});
        break;
      case MODULE_DVO:
        w.Dvo(F, crc == 0xdead ? "9" : std::to_string(r.dvoState), P, M);
        for (const Recipe::DvoTwin& t : r.dvoTwins) {
          if (!golden && f >= t.from) w.Dvo(t.number == "same" ? F : t.number, t.state, std::to_string(pts + 1), t.rate);
        }
        break;
      case MODULE_VDEC: {
        std::vector<long long> v(24, 0);
        v[0] = number, v[1] = g.width, v[2] = g.height, v[3] = crc, v[4] = fps, v[5] = pts, v[6] = clock, v[7] = hdr;
        w.Nums(v);
        break;
      }
      case MODULE_VO: {
        std::vector<long long> v(27, 0);
        v[0] = number, v[2] = clock, v[3] = g.width, v[4] = g.height, v[5] = hdr, v[6] = milli, v[8] = pts, v[10] = crc;
        v[26] = marker != 0 && crc != 0xdead ? kVoMarker[(marker - 1) % 2] : crc ^ 0x5a5a;
        w.Nums(v);
        break;
      }
      default: {
        std::vector<long long> v(22, 0);
        v[0] = number, v[1] = clock, v[2] = g.width, v[3] = g.height;
        for (int c = 4; c <= 18; ++c) v[c] = crc ^ static_cast<unsigned>(c);
        if (marker != 0 && crc != 0xdead) v[18] = kPanelMarker[(marker - 1) % 2];
        v[20] = milli;
        w.Nums(v);
        break;
      }
    }
  }
  return WithStrays(r, name, golden, Ended(r, name, golden, w.Text()));
}

}  // namespace mediasandbox
