// The AV-sync verdict proved by mutation: from the player's clean case-501
// tables (video output, scaler and audio dumps, markers at frames 150, 300
// and 450), a generated table of changed, twin, missing and stray rows and
// lists cut short, each fetched from its dump and analysed with the two
// clean lists. Every case fails except the exemptions the analysis's own
// rules name, which pass, each with its reason. Among them: a stray line or
// the scaler's title before scaler row 200, a scaler dump that ends at row
// 200 while the video output and the sound hold markers 2 and 3, both video
// dumps ending together before the sound does, a marker picture moved a
// few rows in either video list, and a video list's last picture shown on
// 11 samples more (another picture of its number there fails).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "CM_AVsync.h"
#include "CM_DumpTableWriter.h"
#include "CM_Recipes.h"
#include "CM_Sandbox.h"

namespace {

enum ListId { kVo, kScaler, kAudio };
const MODULE_TYPE kModule[] = {MODULE_VO, MODULE_SCALER, MODULE_AUDIO};
const char* const kName[] = {"VO", "Scaler", "Audio"};
const char* const kFile[] = {"VO", "Scaler", "Audio"};
const int kFieldCount[] = {27, 22, 7};
const int kMarkerFrames[] = {150, 300, 450};

bool HexColumn(ListId l, int c) {
  if (l == kVo) return c == 2 || c == 8 || c == 10 || c == 26;
  if (l == kScaler) return c == 1 || (c >= 4 && c <= 18);
  return false;
}

// A clean table: its title line and its rows, as values and as lines.
struct Table {
  std::string title;
  std::vector<std::vector<long long>> rows;
  std::vector<std::string> lines;
};

Table FromText(ListId l, const std::string& text) {
  std::istringstream in(text);
  Table t;
  std::getline(in, t.title);
  for (std::string line; std::getline(in, line);) {
    std::vector<long long> v;
    std::istringstream s(line);
    std::string word;
    for (int c = 0; std::getline(s, word, ','); ++c) {
      v.push_back(static_cast<long long>(static_cast<int32_t>(std::strtoll(word.c_str(), nullptr, HexColumn(l, c) ? 16 : 10))));
    }
    t.rows.push_back(v);
    t.lines.push_back(line + "\n");
  }
  return t;
}

std::string RowText(ListId l, const std::vector<long long>& v) {
  return DumpTableWriter(kModule[l]).Nums(v).Text().substr(DumpTableWriter(kModule[l]).Text().size());
}

// ---- The analysis's rules, as the closed forms the cases are judged by ------

// A time difference in 90 kHz ticks, taken as the analysis takes it (32 bits,
// signed, divided towards zero): inside -30..+20 ms.
bool InTolerance(long long ticks) {
  const long long d = static_cast<int32_t>(static_cast<uint32_t>(ticks)) / 90;
  return d >= -30 && d <= 20;
}

bool PanelMarker(long long c) { return c == 0x1e82234e || c == 0x4830d127; }

// The exemptions: what the analysis's own rules tolerate.
const char* const kUnread = "a field the analysis does not read";
const char* const kClean = "the row as it was";
const char* const kNoMarkersRow = "a sample of no marker's frame: no measurement reads it";
const char* const kSlack =
    "the lists still end within their allowance of one another (the video lists 10 rows, scaler and sound half a second)";
const char* const kTolerance = "the measurement stays inside the -30..+20 ms tolerance";
const char* const kAfterFirst = "a twin after its frame's first sample, the one the analysis measures";
const char* const kLookBack = "a CRC outside the ten samples before a marker's picture, the only ones the look-back reads";
const char* const kLookBackFinds = "the look-back finds the marker's picture among the ten samples before the frame";
const char* const kNoMarker = "a scaler sample that is no marker gives no row";
const char* const kMarkerAgain = "a twin of a marker measures the same picture and beep again";
const char* const kOtherMarker = "either panel CRC marks a marker";
const char* const kFirst300Ms = "audio of the first 300 ms, passed over before the analysis's first sample";
const char* const kBeep = "any CRC above 1000000 is the beep";
const char* const kNoBeep = "a period that is no beep where no search stops at it";
const char* const kPts0 = "a period with pts 0 is passed over";
const char* const kFirstLoud = "a twin after the beep: the search measures the first loud sample of its window";
const char* const kLoudAlone = "a loud period that no marker's search window reaches";
const char* const kOtherLoud = "another loud period of the same beep lies in the window, and is measured";
const char* const kNearer = "the marker's own picture lies nearer its time than this sample of its frame number";
const char* const kHeldPicture = "a picture shown again on samples in a row is one run, however long";
const char* const kOtherPicture = "another picture of the frame's number: a run of its own, which only the lists' ends read";
const char* const kNearMarker = "a marker picture that is the marker's own, or in the run of marker samples it starts";
bool VoMarkerCrc(long long c) { return c == 0x1b184f64 || c == 0xc5b6c53; }

// kMove: the middle marker's CRC moved `value` rows (swapped with that
// row's); kCutVideo: the video output and the scaler both end before `row`;
// kEndEarly: one video list ends before `row`, `value` rows short; kHeld:
// a video list's last row shown on CM_COVERAGE_SLACK + 1 samples more, each
// a frame later, the same picture or (a field >= 0) with `field` = `value`.
enum Kind { kTwin, kReplace, kDrop, kStray, kShort, kMove, kCutVideo, kEndEarly, kHeld };
enum Place { kFirst, kMiddle, kLast, kBefore200, kBetween, kTail, kRestart };
const char* const kKindName[] = {"twin after", "replace", "drop", "stray before", "end at", "move the marker of",
                                 "both video lists end at", "alone end at", "hold the picture of"};
const char* const kPlaceName[] = {"the first row", "the middle marker's row", "the last row", "row 200",
                                  "a row between the last two markers", "a row near the end",
                                  "the row where the numbering starts again"};

struct Mutation {
  ListId list = kVo;
  Kind kind = kTwin;
  Place place = kFirst;
  size_t row = 0;
  int field = -1;
  long long value = 0, clean = 0;
  std::string line;  // the stray line
  std::string what;
};

struct Clean {
  Table t[3];
  size_t middle[3];  // the middle marker's row (the first loud period of its beep in the audio)
  size_t third = 0;  // the last marker's row in the video lists
  long long markers[3] = {150, 300, 450};  // the markers' frames
  long long time3 = 0;                     // marker 3's scaler time
  std::vector<size_t> restarts;            // the video rows where the numbering starts again
  bool moreLoud = false;  // marker 2's window holds a loud period after its first
  bool MarkerFrame(long long f) const { return f == markers[0] || f == markers[1] || f == markers[2]; }
};

// ---- The lists' coverage, as its closed form ---------------------------------

using Rows = std::vector<std::vector<long long>>;

// A video list's sample: its frame number (-1: a drop), 90k time, and the
// picture it shows (the video output's pts and CRC; the scaler's two CRCs).
struct Sample {
  long long frame;
  uint32_t time;
  long long picture[2];
};

// The run of samples numbered `frame` in `L` that holds the sample nearest
// the time t (the earlier of two as near): its first and last index and that
// sample's; {-1, -1, -1} when L has none. A run is one picture on samples in
// a row: it takes each next sample that shows the picture its first one
// shows, so a numbering that starts again (a new picture) begins a run of
// its own whatever the numbers.
struct RunOf {
  long long first = -1, last = -1, at = -1;
};
bool SamePicture(const Sample& a, const Sample& b) {
  return a.frame == b.frame && a.picture[0] == b.picture[0] && a.picture[1] == b.picture[1];
}
RunOf Nearest(const std::vector<Sample>& L, long long frame, uint32_t t) {
  RunOf best;
  long long gap = LLONG_MAX;
  for (size_t p = 0; p < L.size();) {
    if (L[p].frame != frame) {
      ++p;
      continue;
    }
    RunOf run;
    run.first = static_cast<long long>(p);
    long long nearest = LLONG_MAX;
    for (; p < L.size() && SamePicture(L[p], L[static_cast<size_t>(run.first)]); ++p) {
      const long long g = std::llabs(static_cast<int32_t>(L[p].time - t));
      if (g < nearest) {
        nearest = g;
        run.at = static_cast<long long>(p);
      }
    }
    run.last = static_cast<long long>(p) - 1;
    if (nearest < gap) {
      gap = nearest;
      best = run;
    }
  }
  return best;
}

// Where the end of `list` lies in `other`: the first of `list`'s last 11
// frames shown (from its end) whose run in `other` nearest its time has its
// own run as the nearest in `list`, in turn; the index after that run in
// `other`. -1: none.
long long EndIn(const std::vector<Sample>& list, const std::vector<Sample>& other) {
  int looked = 0;
  for (size_t k = list.size(); k-- > 0 && looked < 11;) {
    if (list[k].frame == -1) continue;
    ++looked;
    const RunOf there = Nearest(other, list[k].frame, list[k].time);
    if (there.at < 0) continue;
    const RunOf back = Nearest(list, list[k].frame, other[static_cast<size_t>(there.at)].time);
    const long long self = static_cast<long long>(k);
    if (back.first <= self && self <= back.last) return there.last + 1;
  }
  return -1;
}

// The samples of `other` (frames shown) past the end of `list`: those after
// where the end of `list` lies in it; none when only the end of `other`
// lies in `list` (`list` goes on past it); all when neither end lies in the
// other list.
long long FramesAfter(const std::vector<Sample>& list, const std::vector<Sample>& other) {
  auto shownFrom = [&other](size_t from) {
    long long n = 0;
    for (size_t k = from; k < other.size(); ++k) n += other[k].frame != -1;
    return n;
  };
  const long long at = EndIn(list, other);
  if (at >= 0) return shownFrom(static_cast<size_t>(at));
  return EndIn(other, list) >= 0 ? 0 : shownFrom(0);
}

// The scaler (its samples' 90k times) and the sound (the times its periods
// are heard: counter plus buffer delay) end within the beep search's half
// second of one another, either way, in 32-bit wrap-around arithmetic; an
// empty list has no end, and covers at most 10 samples of the other.
bool TimesCover(const std::vector<uint32_t>& scaler, const std::vector<uint32_t>& heard) {
  if (scaler.empty() || heard.empty()) return scaler.size() <= CM_COVERAGE_SLACK && heard.size() <= CM_COVERAGE_SLACK;
  const long long gap = static_cast<int32_t>(heard.back() - scaler.back());
  return gap >= -45000 && gap <= 45000;
}

Mutation At(ListId l, Kind k, Place p, size_t row) {
  Mutation m;
  m.list = l;
  m.kind = k;
  m.place = p;
  m.row = row;
  return m;
}

// kHeld: the samples after the last row, the same row later (by the step
// between the clean list's last two rows), with the changed field if any.
Rows Held(const Mutation& m, const Table& t) {
  const Rows& clean = t.rows;
  const size_t time = m.list == kVo ? 2 : 1;
  const uint32_t step = static_cast<uint32_t>(clean[m.row][time]) - static_cast<uint32_t>(clean[m.row - 1][time]);
  Rows out;
  std::vector<long long> row = clean[m.row];
  if (m.field >= 0) row[static_cast<size_t>(m.field)] = m.value;
  for (size_t k = 1; k <= CM_COVERAGE_SLACK + 1; ++k) {
    row[time] = static_cast<int32_t>(static_cast<uint32_t>(clean[m.row][time]) + static_cast<uint32_t>(k) * step);
    out.push_back(row);
  }
  return out;
}

// A list's rows with the mutation put in (stray lines aside).
Rows MutatedRows(const Mutation& m, const Clean& c, ListId l) {
  const Rows& clean = c.t[l].rows;
  if (l != m.list && !(m.kind == kCutVideo && l == kVo)) return clean;
  Rows out;
  for (size_t r = 0; r < clean.size(); ++r) {
    std::vector<long long> row = clean[r];
    if (r != m.row) {
      out.push_back(row);
      continue;
    }
    if (m.kind == kShort || m.kind == kCutVideo || m.kind == kEndEarly) break;
    if (m.kind == kDrop) continue;
    if (m.kind == kReplace) row[static_cast<size_t>(m.field)] = m.value;
    out.push_back(row);
    if (m.kind == kTwin) {
      row[static_cast<size_t>(m.field)] = m.value;
      out.push_back(row);
    }
    if (m.kind == kHeld) {
      for (const auto& again : Held(m, c.t[l])) out.push_back(again);
    }
  }
  return out;
}

// The three lists as the fetchers take them from the mutated tables (the
// video output every row; the scaler no drop row; the sound past the first
// row at 300 ms, no pts-0 row) cover one another: the video lists from
// their ends by frame, within the verifiers' 10 samples; scaler and sound
// by the 90k times they end at.
bool Covered(const Mutation& m, const Clean& c) {
  std::vector<Sample> vo, sc;
  std::vector<uint32_t> scTime, auHeard;
  for (const auto& r : MutatedRows(m, c, kVo)) vo.push_back({r[0], static_cast<uint32_t>(r[2]), {r[8], r[26]}});
  for (const auto& r : MutatedRows(m, c, kScaler)) {
    if (r[0] == -1) continue;
    sc.push_back({r[0], static_cast<uint32_t>(r[1]), {r[4], r[18]}});
    scTime.push_back(static_cast<uint32_t>(r[1]));
  }
  bool started = false;
  for (const auto& r : MutatedRows(m, c, kAudio)) {
    if (!started) {
      started = r[5] >= 27000;
      continue;
    }
    if (r[5] != 0) auHeard.push_back(static_cast<uint32_t>(r[1]) + static_cast<uint32_t>(r[6]));
  }
  const long long S = CM_COVERAGE_SLACK;
  return FramesAfter(vo, sc) <= S && FramesAfter(sc, vo) <= S && TimesCover(scTime, auHeard);
}

// Why a mutation may pass; null: it must fail.
const char* Exemption(const Mutation& m, const Clean& c) {
  // A list not read whole; a marker measured on another picture than its
  // own, or a marker picture no scaler marker is measured on.
  if (m.kind == kStray || m.kind == kShort) return nullptr;
  if (m.kind == kMove) {
    // Moved d rows: at the video output an earlier picture lies among the
    // ten samples before its frame and is measured there, the frames
    // between as ticks; at the scaler a marker on a later frame finds the
    // picture among the ten before that frame's and is measured at the
    // later time. A move the other way leaves the picture no marker's.
    const long long d = m.value;
    const size_t at = c.middle[m.list], to = static_cast<size_t>(static_cast<long long>(at) + d);
    const Rows& rows = c.t[m.list].rows;
    if (m.list == kVo && d < 0 && d >= -10) return InTolerance(rows[at][8] - rows[to][8]) ? kTolerance : nullptr;
    if (m.list == kScaler && d > 0 && d <= 10) {
      return InTolerance(static_cast<int32_t>(static_cast<uint32_t>(rows[to][1]) - static_cast<uint32_t>(rows[at][1])))
                 ? kTolerance
                 : nullptr;
    }
    return nullptr;
  }
  if (m.kind == kCutVideo || m.kind == kEndEarly) return Covered(m, c) ? kSlack : nullptr;
  // Another picture on those samples lies past the other list's end.
  if (m.kind == kHeld) return Covered(m, c) ? kHeldPicture : nullptr;
  if (m.kind == kReplace && m.value == m.clean) return kClean;
  const int f = m.field;
  const long long v = m.value;
  // A dropped frame holds its number only: the row cannot be read.
  if (m.list != kAudio && f == 0 && v == -1) return nullptr;
  if (!Covered(m, c)) return nullptr;
  if (m.list == kVo) {
    if (m.kind == kDrop) return m.place == kFirst ? kNoMarkersRow : m.place == kLast ? kSlack : nullptr;
    // The counter: a marker is measured on the sample of its frame number
    // nearest its scaler time, its own picture (0 ticks away) unless the
    // middle marker's picture is moved farther than another sample of its
    // number (one shown before a restart; the earlier wins a tie).
    if (f == 2) {
      if (m.place != kMiddle || m.kind == kTwin) return kUnread;
      const uint32_t t2 = static_cast<uint32_t>(c.t[kScaler].rows[c.middle[kScaler]][1]);
      auto away = [t2](long long time) { return std::llabs(static_cast<int32_t>(static_cast<uint32_t>(time) - t2)); };
      for (size_t r = 0; r < c.t[kVo].rows.size(); ++r) {
        const auto& row = c.t[kVo].rows[r];
        if (r != c.middle[kVo] && row[0] == c.markers[1] && away(row[2]) <= away(v)) return nullptr;
      }
      return kNearer;
    }
    if (f != 0 && f != 8 && f != 26) return kUnread;
    // A marker picture where the scaler holds no marker: the scaler list
    // lacks a marker, or the video output shows one it should not.
    if (f == 26) return m.place != kMiddle && VoMarkerCrc(v) ? nullptr : m.place == kMiddle && VoMarkerCrc(v) ? kNearMarker : kLookBack;
    // A frame number: a sample renumbered to a marker's frame, at the first
    // row or after marker 2's picture, lies seconds from that marker's time,
    // farther than its own picture.
    if (f == 8) {
      // A twin's pts, the marker's too: another picture at the same time,
      // a run of its own after its frame's; the measurement reads the
      // earlier of two as near, its frame's first sample, and a marker
      // twin's CRC goes on the marker picture's samples.
      if (m.kind == kTwin) return kAfterFirst;
      if (m.place != kMiddle) return kNoMarkersRow;
      return InTolerance(m.clean - v) ? kTolerance : nullptr;
    }
    if (m.place == kLast) return kSlack;
    if (m.place == kFirst) return c.MarkerFrame(v) ? kNearer : kNoMarkersRow;
    if (m.kind == kReplace) return nullptr;  // marker 2's frame is gone
    if (v == c.markers[1]) return kAfterFirst;
    return c.MarkerFrame(v) ? kNearer : kNoMarkersRow;
  }
  if (m.list == kScaler) {
    if (m.kind == kDrop) return m.place == kFirst ? kNoMarkersRow : m.place == kLast ? kSlack : nullptr;
    // The picture's CRC: a row of another picture is a run of its own,
    // which only the lists' ends (Covered) read.
    if (f == 4) return kOtherPicture;
    if (f != 0 && f != 1 && f != 18) return kUnread;
    const bool markerRow = m.place == kMiddle;
    if (f == 18) {
      // A new marker at frame 0 or 499 cannot be measured (no ten pictures
      // before it, no beep near it).
      if (!markerRow) return PanelMarker(v) ? nullptr : kNoMarker;
      if (m.kind == kTwin) return PanelMarker(v) ? kMarkerAgain : kNoMarker;
      return PanelMarker(v) ? kOtherMarker : nullptr;  // else its beep meets no marker
    }
    if (!markerRow) {
      if (f == 0 && m.place == kLast) return kSlack;
      return kNoMarkersRow;
    }
    if (m.kind == kTwin && v == m.clean) return kMarkerAgain;
    // A twin numbered the frame before: measured on that frame's picture,
    // a frame before the marker's (the marker's own still holds it).
    if (m.kind == kTwin && f == 0 && v == m.clean - 1) {
      const Rows& vo = c.t[kVo].rows;
      return InTolerance(vo[c.middle[kVo]][8] - vo[c.middle[kVo] - 1][8]) ? kTolerance : nullptr;
    }
    // Measured on the marker picture of frame 300 when it lies among the
    // ten samples before the frame's; else on another frame's picture, or
    // on none.
    if (f == 0) return v > c.markers[1] && v <= c.markers[1] + 10 ? kLookBackFinds : nullptr;
    return InTolerance(v - m.clean) ? kTolerance : nullptr;
  }
  // Audio.
  if (m.place == kFirst) return kFirst300Ms;
  // A period of the beep gone (or out of the window): the next loud one is
  // measured, as in sync as the first.
  if (m.kind == kDrop) return m.place == kLast ? kSlack : c.moreLoud ? kOtherLoud : nullptr;
  if (m.place == kMiddle) {
    if (m.kind == kTwin) {
      if (f == 4 && v <= 1000000) return kNoBeep;
      if (f == 5 && v == 0) return kPts0;
      // A twin timed at or after marker 3's window start stops that
      // marker's search before the window (the search takes the samples in
      // order).
      if (f == 1) {
        if (static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(c.time3 - 45000)) >= 0) return nullptr;
      }
      return kFirstLoud;
    }
    switch (f) {
      // The search reads the times only where its window starts and ends:
      // the period is measured on whatever time it holds, unless that ends
      // the window before it.
      case 1: return InTolerance(m.clean - v) ? kTolerance : nullptr;
      case 4: return v > 1000000 ? kBeep : c.moreLoud ? kOtherLoud : nullptr;
      case 5:
        if (v == 0) return c.moreLoud ? kOtherLoud : nullptr;  // a pts-0 period is not fetched
        return InTolerance(v - m.clean) ? kTolerance : nullptr;
      case 6: return InTolerance(m.clean - v) ? kTolerance : nullptr;
      default: return kUnread;
    }
  }
  // The last row, no beep.
  if (f == 4) return v > 1000000 ? kLoudAlone : kNoBeep;
  if (f == 1) return kSlack;
  if (f == 5 && v == 0) return kPts0;
  return f == 5 || f == 6 ? kNoBeep : kUnread;
}

// ---- Generation ---------------------------------------------------------------

// The values that matter for a field: 0, -1, the clean value and its
// neighbours, the extremes the reader accepts, the analysis's boundaries.
std::vector<long long> ValuesOf(ListId l, int f, long long clean, const Clean& c) {
  const bool hex = HexColumn(l, f);
  std::vector<long long> v = {0, -1, clean, clean - 1, clean + 1};
  if (!hex) v.insert(v.end(), {INT_MIN, INT_MAX});
  auto tolerance = [&](int sign) {
    // Ticks that move the measurement to +20 / +21 and -30 / -31 ms.
    for (long long k : {1889, 1890, -2789, -2790}) v.push_back(clean + sign * k);
  };
  if (l == kVo) {
    if (f == 0) v.insert(v.end(), {c.markers[0], c.markers[1], c.markers[2]});
    if (f == 8) tolerance(-1);
    if (f == 26) v.insert(v.end(), {0x1b184f64, 0xc5b6c53});
  } else if (l == kScaler) {
    if (f == 0) v.insert(v.end(), {c.markers[0], c.markers[1], c.markers[2]});
    if (f == 1) {
      tolerance(1);
      for (long long k : {-45000, -44999, 45000, 45001}) v.push_back(clean + k);  // the beep search's window
    }
    if (f == 18) v.insert(v.end(), {0x1e82234e, 0x4830d127});
  } else {
    if (f == 1 || f == 6) tolerance(-1);
    if (f == 5) {
      tolerance(1);
      v.insert(v.end(), {26999, 27000});  // the first 300 ms
    }
    if (f == 4) v.insert(v.end(), {1000000, 1000001});
  }
  std::vector<long long> out;
  for (long long x : v) {
    if (hex) x = static_cast<int32_t>(static_cast<uint32_t>(x));  // 32 bits, as the table holds them
    if (x < INT_MIN || x > INT_MAX) continue;
    bool seen = false;
    for (long long y : out) seen = seen || y == x;
    if (!seen) out.push_back(x);
  }
  return out;
}

// One video list alone ending early: short by 1 to the verifiers' slack and
// by one more, and, where the numbering starts again, at each restart (the
// list lacks whole segments) and within the slack either side of the last
// one.
std::vector<Mutation> EndsEarly(const Clean& c, ListId l) {
  std::vector<Mutation> out;
  const size_t n = c.t[l].rows.size();
  auto add = [&](Place p, size_t end) {
    if (end == 0 || end >= n) return;
    for (const Mutation& m : out) {
      if (m.row == end) return;
    }
    Mutation m = At(l, kEndEarly, p, end);
    m.value = static_cast<long long>(n - end);
    out.push_back(m);
  };
  for (size_t k : {size_t{1}, size_t{2}, size_t{4}, size_t{CM_COVERAGE_SLACK}, size_t{CM_COVERAGE_SLACK + 1}})
    add(kTail, n - k);
  for (size_t r : c.restarts) add(kRestart, r);
  if (!c.restarts.empty()) {
    const size_t r = c.restarts.back();
    for (size_t k : {size_t{1}, size_t{CM_COVERAGE_SLACK}, size_t{CM_COVERAGE_SLACK + 1}}) {
      add(kRestart, r - k);
      add(kRestart, r + k);
    }
  }
  return out;
}

std::vector<Mutation> Generate(const Clean& c, ListId l) {
  std::vector<Mutation> all;
  const Table& t = c.t[l];
  const size_t rows[] = {0, c.middle[l], t.rows.size() - 1, 200};
  for (Place p : {kFirst, kMiddle, kLast}) {
    const std::vector<long long>& row = t.rows[rows[p]];
    for (Kind k : {kTwin, kReplace}) {
      for (int f = 0; f < kFieldCount[l]; ++f) {
        for (long long v : ValuesOf(l, f, row[static_cast<size_t>(f)], c)) {
          Mutation m = At(l, k, p, rows[p]);
          m.field = f;
          m.value = v;
          m.clean = row[static_cast<size_t>(f)];
          all.push_back(m);
        }
      }
    }
    all.push_back(At(l, kDrop, p, rows[p]));
  }
  const std::pair<const char*, std::string> strays[] = {
      {"blank", ""}, {"driver text", "[drv] dump paused"}, {"title", t.title}, {"NUL", std::string(1, '\0')},
      {"cut", ""}};
  for (Place p : {kFirst, kBefore200, kMiddle, kLast}) {
    for (const auto& s : strays) {
      Mutation m = At(l, kStray, p, rows[p]);
      m.line = s.second;
      m.what = s.first;
      all.push_back(m);
    }
  }
  for (Place p : {kBefore200, kMiddle}) all.push_back(At(l, kShort, p, rows[p]));
  if (l == kAudio) return all;
  for (const Mutation& m : EndsEarly(c, l)) all.push_back(m);
  // The last picture held: the same picture, and another one of the same
  // frame number (its pts or a CRC changed).
  const size_t last = t.rows.size() - 1;
  for (int f : l == kVo ? std::vector<int>{-1, 8, 26} : std::vector<int>{-1, 4, 18}) {
    Mutation m = At(l, kHeld, kLast, last);
    m.field = f;
    if (f >= 0) {
      m.clean = t.rows[last][static_cast<size_t>(f)];
      m.value = static_cast<int32_t>(static_cast<uint32_t>(m.clean) + 1u);
    }
    all.push_back(m);
  }
  // The middle marker's picture moved a few rows either way, within half a
  // second.
  for (long long d : {-12, -10, -3, -1, 1, 3, 10, 12}) {
    Mutation m = At(l, kMove, kMiddle, c.middle[l]);
    m.field = l == kVo ? 26 : 18;
    m.value = d;
    all.push_back(m);
  }
  if (l != kScaler) return all;
  // Both video lists end together: before markers 2 and 3, at marker 2, and
  // between markers 2 and 3; near the end, at the last row that leaves the
  // sound ending more than half a second after the scaler, and at the one
  // after it.
  for (Place p : {kBefore200, kMiddle}) all.push_back(At(l, kCutVideo, p, rows[p]));
  all.push_back(At(l, kCutVideo, kBetween, (c.middle[kScaler] + c.third) / 2));
  for (size_t r = t.rows.size(); r > c.third + 1; --r) {
    if (!Covered(At(l, kCutVideo, kTail, r), c)) {
      all.push_back(At(l, kCutVideo, kTail, r));
      all.push_back(At(l, kCutVideo, kTail, r + 1));
      break;
    }
  }
  return all;
}

std::string Apply(const Mutation& m, const Table& t) {
  std::string out = t.title + "\n";
  const size_t moved = static_cast<size_t>(static_cast<long long>(m.row) + m.value);
  for (size_t r = 0; r < t.rows.size(); ++r) {
    if (m.kind == kMove && (r == m.row || r == moved)) {
      // The marker's CRC and that of the row it moves to, swapped.
      std::vector<long long> row = t.rows[r];
      row[static_cast<size_t>(m.field)] = t.rows[r == m.row ? moved : m.row][static_cast<size_t>(m.field)];
      out += RowText(m.list, row);
      continue;
    }
    if (m.row != r || m.kind == kMove) {
      out += t.lines[r];
      continue;
    }
    std::vector<long long> row = t.rows[r];
    {
      if (m.kind == kShort || m.kind == kCutVideo || m.kind == kEndEarly) break;
      if (m.kind == kDrop) continue;
      if (m.kind == kStray && m.what == "cut") {
        // The row cut short; the last one also loses its line end.
        std::string text = t.lines[r];
        text = text.substr(0, text.size() / 2);
        out += r + 1 == t.rows.size() ? text : text + "\n";
        continue;
      }
      if (m.kind == kStray) out += m.line + "\n";
      if (m.kind == kReplace) row[static_cast<size_t>(m.field)] = m.value;
    }
    out += RowText(m.list, row);
    if (m.kind == kTwin) {
      row[static_cast<size_t>(m.field)] = m.value;
      out += RowText(m.list, row);
    }
    if (m.kind == kHeld) {
      for (const auto& again : Held(m, t)) out += RowText(m.list, again);
    }
  }
  return out;
}

std::string Describe(const Mutation& m) {
  std::ostringstream s;
  s << kName[m.list] << ": " << kKindName[m.kind] << " " << kPlaceName[m.place] << " (" << m.row << ")";
  if (m.kind == kMove) s << " by " << m.value << " rows";
  else if (m.kind == kEndEarly) s << ", " << m.value << " rows short";
  else if (m.field >= 0) s << ", field " << m.field << " = " << m.value << " (clean " << m.clean << ")";
  if (!m.what.empty()) s << ", " << m.what;
  return s.str();
}

AV_Sync_Info Fetch(ListId l, const std::string& path) {
  return l == kVo ? Fetch_AVsync_Info_VO(path) : l == kScaler ? Fetch_AVsync_Info_Scaler(path) : Fetch_AVsync_Info_Audio(path);
}

// The clean tables of a case-501 stream (the dumps' texts) and their lists;
// the markers where the stream has them.
// `frames` video rows, `periods` audio rows.
void MakeClean(const std::string (&texts)[3], Clean& c, AV_Sync_Info (&clean)[3], CM_Sandbox& box, size_t frames,
               size_t periods) {
  for (ListId l : {kVo, kScaler, kAudio}) {
    c.t[l] = FromText(l, texts[l]);
    ASSERT_EQ(c.t[l].rows.size(), l == kAudio ? periods : frames) << kName[l];
  }
  // The three markers' pictures, where the player puts them.
  for (ListId l : {kVo, kScaler}) {
    std::vector<size_t> at;
    for (size_t r = 0; r < c.t[l].rows.size(); ++r) {
      const auto& row = c.t[l].rows[r];
      if (l == kVo ? row[26] == 0x1b184f64 || row[26] == 0xc5b6c53 : PanelMarker(row[18])) at.push_back(r);
    }
    ASSERT_EQ(at.size(), 3u) << kName[l];
    for (size_t k = 0; k < 3; ++k) c.markers[k] = c.t[kScaler].rows.empty() ? 0 : c.t[l].rows[at[k]][0];
    c.middle[l] = at[1];
    c.third = at[2];
    if (l == kScaler) c.time3 = c.t[l].rows[at[2]][1];
  }
  for (size_t r = 1; r < c.t[kVo].rows.size(); ++r) {
    // Numbered from 0 again, also right after a frame 0 (a numbering one
    // frame long).
    const long long f = c.t[kVo].rows[r][0];
    if (f == 0 || f < c.t[kVo].rows[r - 1][0]) c.restarts.push_back(r);
  }
  // Marker 2's beep: the first loud period in its window, and whether
  // another follows it there.
  const uint32_t t2 = static_cast<uint32_t>(c.t[kScaler].rows[c.middle[kScaler]][1]);
  auto inWindow = [t2](long long time) {
    return static_cast<int32_t>(static_cast<uint32_t>(time) - (t2 - 45000)) >= 0 &&
           static_cast<int32_t>(static_cast<uint32_t>(time) - (t2 + 45000)) < 0;
  };
  int loud = 0;
  for (size_t r = 0; r < c.t[kAudio].rows.size(); ++r) {
    const auto& row = c.t[kAudio].rows[r];
    if (row[4] <= 1000000 || !inWindow(row[1])) continue;
    if (loud++ == 0) c.middle[kAudio] = r;
  }
  ASSERT_GE(loud, 1);
  c.moreLoud = loud > 1;
  for (ListId l : {kVo, kScaler, kAudio}) {
    const std::string path = box.Root() + "/clean-" + kFile[l];
    {
      std::ofstream(path, std::ios::binary) << texts[l];
    }
    CM_Quiet_Stdout quiet;
    clean[l] = Fetch(l, path);
  }
  std::ostringstream control;
  ASSERT_EQ(Print_AVsync_Anayze_Result(&clean[0], &clean[1], &clean[2], control), 0) << control.str();
}

// One list's generated cases, each fetched from its dump and analysed with
// the two clean lists; the number of cases and of those that fail.
std::pair<size_t, int> Sweep(const Clean& c, const AV_Sync_Info (&clean)[3], ListId l, CM_Sandbox& box,
                             const std::string& recipe, const std::vector<Mutation>& cases) {
  std::map<std::string, int> passes;
  int failing = 0;
  const std::string path = box.Root() + "/mutated";
  for (const Mutation& m : cases) {
    {
      std::ofstream(path, std::ios::binary) << Apply(m, c.t[m.list]);
    }
    AV_Sync_Info lists[3] = {clean[0], clean[1], clean[2]};
    std::ostringstream out;
    int result;
    {
      CM_Quiet_Stdout quiet;
      lists[m.list] = Fetch(m.list, path);
      if (m.kind == kCutVideo) {
        const std::string vo = box.Root() + "/mutated-VO";
        {
          std::ofstream(vo, std::ios::binary) << Apply(m, c.t[kVo]);
        }
        lists[kVo] = Fetch(kVo, vo);
      }
      result = Print_AVsync_Anayze_Result(&lists[0], &lists[1], &lists[2], out);
    }
    box.Console();
    const char* why = Exemption(m, c);
    if (why) {
      ++passes[why];
      EXPECT_EQ(result, 0) << recipe << ": " << Describe(m) << " should pass: " << why << "\n" << out.str();
    } else {
      ++failing;
      EXPECT_EQ(result, 1) << recipe << ": " << Describe(m) << " should fail\n" << out.str();
    }
  }
  std::cout << recipe << " " << kName[l] << ": " << cases.size() << " cases, " << failing << " fail, "
            << cases.size() - static_cast<size_t>(failing) << " pass by exemption:\n";
  for (const auto& p : passes) std::cout << "  " << p.second << "  " << p.first << "\n";
  return {cases.size(), failing};
}

// A recipe's three dumps as the player writes them.
void PlayerDumps(const std::string& recipe, std::string (&texts)[3]) {
  const mediasandbox::Recipe r = cm_recipes::Parse(recipe);
  for (ListId l : {kVo, kScaler, kAudio}) texts[l] = mediasandbox::Table(kModule[l], r, false);
}

// A recipe's clean tables and lists: its frames at their rates; the audio
// periods (samples at 48 kHz, as 90 kHz ticks) that span them and the
// sound's longer or shorter end, rounded up.
void CleanOfRecipe(const std::string& recipe, std::string (&texts)[3], Clean& c, AV_Sync_Info (&clean)[3],
                   CM_Sandbox& box) {
  PlayerDumps(recipe, texts);
  const mediasandbox::Recipe r = cm_recipes::Parse(recipe);
  const long long period = r.periodSamples * 90000LL / 48000;
  long long heard = r.soundEndMs * 90LL;
  for (int f = 0; f < r.frames; ++f) {
    long long fps = r.fps.front().value;
    for (const mediasandbox::Recipe::Value& v : r.fps) {
      if (f >= v.from) fps = v.value;
    }
    heard += 90000 / fps;
  }
  MakeClean(texts, c, clean, box, static_cast<size_t>(r.frames), static_cast<size_t>((heard + period - 1) / period));
}

#ifndef CM_EVERY_RECIPE
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One list's cases per run, so that the three lists run side by side.
class CMAVsyncMutation : public ::testing::TestWithParam<ListId> {};

TEST_P(CMAVsyncMutation, EveryChangedTwinMissingOrStrayRowAndEveryCutListFailsButTheNamedExemptions) {
  CM_Sandbox box;
  Clean c;
  AV_Sync_Info clean[3] = {AV_Sync_Info(MODULE_VO), AV_Sync_Info(MODULE_SCALER), AV_Sync_Info(MODULE_AUDIO)};
  std::string texts[3];
  for (ListId l : {kVo, kScaler, kAudio})
    texts[l] = ReadFile(std::string(CM_AVSYNC_TABLES) + "/dump-501-avSync-" + kFile[l] + ".txt");
  // 500 frames of 3600 ticks; the audio periods of 3840 ticks that span
  // them, 1800000 / 3840 rounded up.
  ASSERT_NO_FATAL_FAILURE(MakeClean(texts, c, clean, box, 500, 469));
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(c.markers[k], kMarkerFrames[k]);
  const ListId l = GetParam();
  const size_t cases = Sweep(c, clean, l, box, "Case501", Generate(c, l)).first;
  // Per list: three places, twin and replace, each field's values; a drop
  // per place; five stray lines at four places; two cuts; in the video
  // lists eight moves of the middle marker, five ends of the list alone
  // near the other's and its last picture held three ways, in the scaler's
  // five cuts of both video lists.
  const size_t kCases[] = {941, 824, 407};  // 2172 in all
  EXPECT_EQ(cases, kCases[l]);
}

INSTANTIATE_TEST_SUITE_P(Lists, CMAVsyncMutation, ::testing::Values(kVo, kScaler, kAudio),
                         [](const ::testing::TestParamInfo<ListId>& i) { return std::string(kName[i.param]); });

// Every case-501 recipe of the player: its clean lists are in sync, every
// marker measured at 0 ms, and the player's base recipe is the stream whose
// tables the mutations above start from.
TEST(CMAVsyncRecipes, EveryRecipesCleanListsPassTheAnalysis) {
  CM_Sandbox box;
  for (const cm_recipes::Named& n : cm_recipes::AVsync()) {
    SCOPED_TRACE(n.name);
    std::string texts[3];
    PlayerDumps(n.text, texts);
    if (std::string(n.name) == "Case501") {
      for (ListId l : {kVo, kScaler, kAudio})
        EXPECT_TRUE(texts[l] == ReadFile(std::string(CM_AVSYNC_TABLES) + "/dump-501-avSync-" + kFile[l] + ".txt"));
    }
    AV_Sync_Info lists[3] = {AV_Sync_Info(MODULE_VO), AV_Sync_Info(MODULE_SCALER), AV_Sync_Info(MODULE_AUDIO)};
    for (ListId l : {kVo, kScaler, kAudio}) {
      const std::string path = box.Root() + "/" + n.name + "-" + kFile[l];
      {
        std::ofstream(path, std::ios::binary) << texts[l];
      }
      CM_Quiet_Stdout quiet;
      lists[l] = Fetch(l, path);
    }
    std::ostringstream out;
    EXPECT_EQ(Print_AVsync_Anayze_Result(&lists[0], &lists[1], &lists[2], out), 0) << out.str();
    size_t rows = 0;
    for (size_t at = out.str().find("ms    "); at != std::string::npos; at = out.str().find("ms    ", at + 1)) ++rows;
    EXPECT_EQ(rows, 3u) << out.str();
    EXPECT_EQ(out.str().find("FAIL"), std::string::npos) << out.str();
    box.Console();
  }
}

// Every case-501 recipe, a numbering that starts again once and twice, with
// a rate change, and on each of 20 frames in a row among them: either video
// list alone ending 1 to 10 samples before the other passes, 11 or a whole
// segment short fails, wherever the number of its last frame recurs in the
// other list, next to it too.
TEST(CMAVsyncRecipes, EitherVideoListEndingShortIsJudgedFromTheEndsAcrossRestarts) {
  CM_Sandbox box;
  int cases = 0, failing = 0;
  for (const cm_recipes::Named& n : cm_recipes::AVsync()) {
    SCOPED_TRACE(n.name);
    Clean c;
    AV_Sync_Info clean[3] = {AV_Sync_Info(MODULE_VO), AV_Sync_Info(MODULE_SCALER), AV_Sync_Info(MODULE_AUDIO)};
    std::string texts[3];
    ASSERT_NO_FATAL_FAILURE(CleanOfRecipe(n.text, texts, c, clean, box));
    for (ListId l : {kVo, kScaler}) {
      const auto r = Sweep(c, clean, l, box, n.name, EndsEarly(c, l));
      cases += static_cast<int>(r.first);
      failing += r.second;
    }
  }
  printf("[recipe] video lists ending short: %d cases, %d FAIL\n", cases, failing);
  EXPECT_GT(failing, 0);
  EXPECT_LT(failing, cases);
}
#else
// The same generated cases from every other case-501 recipe, all three
// lists.
class CMAVsyncMutationRecipe : public ::testing::TestWithParam<cm_recipes::Named> {};

TEST_P(CMAVsyncMutationRecipe, EveryChangedTwinMissingOrStrayRowAndEveryCutListFailsButTheNamedExemptions) {
  CM_Sandbox box;
  Clean c;
  AV_Sync_Info clean[3] = {AV_Sync_Info(MODULE_VO), AV_Sync_Info(MODULE_SCALER), AV_Sync_Info(MODULE_AUDIO)};
  std::string texts[3];
  ASSERT_NO_FATAL_FAILURE(CleanOfRecipe(GetParam().text, texts, c, clean, box));
  // A list whose table is case 501's own (a recipe of the sound alone) had
  // its cases run from case 501's tables; it is swept again only with a
  // table of its own.
  std::string base[3];
  PlayerDumps(cm_recipes::AVsync().front().text, base);
  size_t cases = 0;
  int failing = 0;
  for (ListId l : {kVo, kScaler, kAudio}) {
    if (texts[l] == base[l]) {
      std::cout << GetParam().name << " " << kName[l] << ": case 501's table, swept there\n";
      continue;
    }
    const auto r = Sweep(c, clean, l, box, GetParam().name, Generate(c, l));
    cases += r.first;
    failing += r.second;
  }
  printf("[recipe] AV-sync %s: %zu cases, %zu PASS, %d FAIL\n", GetParam().name, cases,
         cases - static_cast<size_t>(failing), failing);
}

std::vector<cm_recipes::Named> OtherAVsyncRecipes() {
  std::vector<cm_recipes::Named> out;
  for (const cm_recipes::Named& n : cm_recipes::AVsync()) {
    if (std::string(n.name) != "Case501") out.push_back(n);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Recipes, CMAVsyncMutationRecipe, ::testing::ValuesIn(OtherAVsyncRecipes()),
                         [](const ::testing::TestParamInfo<cm_recipes::Named>& i) { return std::string(i.param.name); });
#endif

}  // namespace
