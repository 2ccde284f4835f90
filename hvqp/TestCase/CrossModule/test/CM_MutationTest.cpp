// The verdict rules of the seven verifiers, proved by mutation: from a clean
// case's golden table and dump (the player's tables, which pass), every kind
// of twin, changed, missing and stray dump row is generated, each field set
// in turn to each value that matters. Every one must fail, except those the
// module's own rules exempt, which must pass, each beside its rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CM_DumpTableWriter.h"
#include "CM_DumpVerify.h"
#include "CM_Recipes.h"
#include "CM_Sandbox.h"
#include "CM_VoScaler.h"

namespace {

using Row = std::vector<long long>;
using Verify = std::function<CM_Verify_Result(const std::string&, const std::string&)>;

// One changed dump: a twin of row `at` inserted after it, row `at` replaced or
// dropped, or a stray line before it; `field` set to `value` in the twin or
// the replaced row; or `value` rows from `at` on dropped.
struct Mutant {
  enum Kind { kTwin, kReplace, kDrop, kStray, kDropRows } kind;
  int at;
  int field = -1;
  long long value = 0;
  std::string line;                          // a stray line
  std::vector<std::pair<int, long long>> more;  // further fields changed with it (a whole record)
  std::string Name(const char* module) const {
    static const char* const kinds[] = {"twin after", "replaced", "dropped", "stray line before", "dropped"};
    std::string s = std::string(module) + ": " + kinds[kind] + " row " + std::to_string(at);
    if (kind == kDropRows) return s + " and the " + std::to_string(value - 1) + " after it";
    if (field >= 0) s += ", field " + std::to_string(field) + " = " + std::to_string(value);
    for (const auto& c : more) s += ", field " + std::to_string(c.first) + " = " + std::to_string(c.second);
    if (kind == kStray) s += " \"" + (line.find('\0') != std::string::npos ? std::string("<NUL bytes>") : line) + "\"";
    return s;
  }
};

// A module's clean case: the rows the player writes for case 101's stream
// (60 frames per second, pts in 90 kHz ticks, a CRC per frame), the rows its
// verifier compares (first, last), the values that matter per field beyond
// 0, -1, the clean value and its neighbours and the int range's ends, and
// the exemptions of its own rules: the reason a mutant passes, or null.
struct Module {
  const char* name;
  MODULE_TYPE type;
  Verify verify;
  std::vector<Row> rows;
  int first, last;
  std::function<std::vector<long long>(int field)> boundaries;
  std::function<const char*(const Mutant&, const Row& clean)> exempt;
  // Whole records a driver writes (several fields at once), each put in as a
  // twin and in place of a row like a single changed field.
  std::vector<std::vector<std::pair<int, long long>>> records = {};
  int middle = -1;  // the middle place (-1: halfway between first and last)
  int restart = -1;  // the golden row where the frame numbering starts again (-1: none)
};

long long Crc(int module, int f) {
  unsigned x = static_cast<unsigned>(module) * 40503u ^ static_cast<unsigned>(f) * 2246822519u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return x & 0xffffffu;
}

// Frames of the video tables: OMX output and DVO compare from frame 120 on,
// the video output and scaler past 120 debounce rows; the others from their
// 11th and first rows.
constexpr int kFrames = 130;
constexpr int kShortFrames = 40;
constexpr int kAudioRows = 50;     // audio periods
constexpr long long kStep = 1500;  // pts ticks per frame at 60 fps
constexpr long long kPeriod = 3840, kDelay = 900;

std::vector<Row> VideoRows(MODULE_TYPE m, int frames = kFrames) {
  std::vector<Row> rows;
  for (int f = 0; f < frames; ++f) {
    const long long pts = f * kStep, clock = 1000 + pts, crc = Crc(m, f);
    Row v;
    switch (m) {
      case MODULE_OMXIN: v = {f, clock, crc % 50000 + 100, 0, pts}; break;
      case MODULE_OMXOUT: v = {f, clock, 1920, 1080, 0, 60000, pts}; break;
      case MODULE_DVO:
        v.assign(20, 0);
        v[0] = f, v[1] = 1, v[12] = pts, v[19] = 60000;
        break;
      case MODULE_VDEC:
        v.assign(24, 0);
        v[0] = f, v[1] = 1920, v[2] = 1080, v[3] = crc, v[4] = 60, v[5] = pts, v[6] = clock;
        break;
      case MODULE_VO:
        v.assign(27, 0);
        v[0] = f, v[2] = clock, v[3] = 1920, v[4] = 1080, v[6] = 60000, v[8] = pts, v[10] = crc, v[26] = crc ^ 0x5a5a;
        break;
      default:
        v.assign(22, 0);
        v[0] = f, v[1] = clock, v[2] = 1920, v[3] = 1080, v[20] = 60000;
        for (int c = 4; c <= 18; ++c) v[c] = crc ^ c;
        break;
    }
    rows.push_back(v);
  }
  return rows;
}

std::vector<Row> AudioRows() {
  std::vector<Row> rows;
  for (int i = 0; i < kAudioRows; ++i)
    rows.push_back({i, 1000 + i * kPeriod - kDelay, 48000, 2, Crc(MODULE_AUDIO, i) % 1000000, i * kPeriod, kDelay});
  return rows;
}

bool TextTable(MODULE_TYPE m) { return m == MODULE_OMXIN || m == MODULE_OMXOUT || m == MODULE_DVO; }

void Put(DumpTableWriter& w, MODULE_TYPE m, const Row& r) {
  if (!TextTable(m)) {
    w.Nums(r);
    return;
  }
  std::vector<std::string> f;
  for (long long v : r) f.push_back(std::to_string(v));
  w.Fields(f);
}

void Change(Row& r, const Mutant& x) {
  r[static_cast<size_t>(x.field)] = x.value;
  for (const auto& c : x.more) r[static_cast<size_t>(c.first)] = c.second;
}

// One row as the module's table holds it, with its line end.
std::string Line(MODULE_TYPE m, const Row& r) {
  DumpTableWriter w(m);
  const size_t title = w.Text().size();
  Put(w, m, r);
  return w.Text().substr(title);
}

std::vector<std::string> Lines(const Module& m) {
  std::vector<std::string> lines;
  for (const Row& r : m.rows) lines.push_back(Line(m.type, r));
  return lines;
}

// The module's table from its clean rows' lines with the mutant put in
// (none: the clean table).
std::string Table(const Module& m, const std::vector<std::string>& clean, const Mutant* x) {
  std::string out = DumpTableWriter(m.type).Text();
  for (int i = 0; i < static_cast<int>(m.rows.size()); ++i) {
    const std::string& line = clean[static_cast<size_t>(i)];
    if (x && x->kind == Mutant::kDropRows && i >= x->at && i < x->at + x->value) continue;
    if (!x || x->at != i) {
      out += line;
      continue;
    }
    Row r = m.rows[static_cast<size_t>(i)];
    switch (x->kind) {
      case Mutant::kDrop:
      case Mutant::kDropRows: break;
      case Mutant::kStray: out += x->line + "\n" + line; break;
      case Mutant::kReplace:
        Change(r, *x);
        out += Line(m.type, r);
        break;
      case Mutant::kTwin:
        Change(r, *x);
        out += line + Line(m.type, r);
        break;
    }
  }
  return out;
}

std::vector<Mutant> Mutants(const Module& m) {
  std::vector<Mutant> out;
  const std::string title = DumpTableWriter(m.type).Text();
  const int places[] = {m.first, m.middle >= 0 ? m.middle : (m.first + m.last) / 2, m.last};
  for (int at : places) {
    const Row& clean = m.rows[static_cast<size_t>(at)];
    for (int f = 0; f < static_cast<int>(clean.size()); ++f) {
      const long long o = clean[static_cast<size_t>(f)];
      std::set<long long> values = {0, -1, o, o - 1, o + 1, INT32_MIN, INT32_MAX};
      for (long long b : m.boundaries(f)) values.insert(b);
      for (long long v : values) {
        out.push_back({Mutant::kTwin, at, f, v, "", {}});
        if (v != o) out.push_back({Mutant::kReplace, at, f, v, "", {}});
      }
    }
    for (const auto& record : m.records) {
      Mutant x{Mutant::kTwin, at, record[0].first, record[0].second, "", {record.begin() + 1, record.end()}};
      out.push_back(x);
      x.kind = Mutant::kReplace;
      out.push_back(x);
    }
    out.push_back({Mutant::kDrop, at, -1, 0, "", {}});
    for (const std::string& line :
         {std::string(), std::string("garbage line from the driver"), title.substr(0, title.size() - 1),
          std::string(8, '\0')})
      out.push_back({Mutant::kStray, at, -1, 0, line, {}});
  }
  // The first rows of a numbering that starts again, which the golden table
  // holds and the dump lacks.
  if (m.restart >= 0) {
    for (long long n : {1, 10, 11, 120}) out.push_back({Mutant::kDropRows, m.restart, -1, n, "", {}});
  }
  return out;
}

bool Passed(const CM_Verify_Result& r) { return r.failFields.empty() && r.verifyStatus == 0; }

}  // namespace

// ---- The modules' rules -------------------------------------------------------------
//
// Each exemption names the module's rule that lets the changed dump pass.

namespace {

using K = Mutant::Kind;
bool Replaced(const Mutant& x, std::initializer_list<int> fields) {
  return x.kind == K::kReplace && std::find(fields.begin(), fields.end(), x.field) != fields.end();
}
// The twin's value of field f.
long long TwinValue(const Mutant& x, const Row& clean, int f) {
  return x.field == f ? x.value : clean[static_cast<size_t>(f)];
}

// Reasons shared by several modules.
const char* const kPastTheEnd =
    "a dump row past the golden table's end is not compared; counted, within the 10 rows of slack";

// The clean tables a module set starts from, and where each verifier starts
// comparing: OMX output and DVO at their first compared row, the video
// output and the scaler past their sync debounce.
struct Source {
  std::map<MODULE_TYPE, std::vector<Row>> rows;
  int omxFirst = 120, dvoFirst = 120, voFirst = 120;
  int omxMiddle = -1, dvoMiddle = -1;  // a compared row between first and last (-1: halfway)
  int dvoRestart = -1;                 // the DVO row where the numbering starts again (-1: none)
  long long rate = 60000;              // the first frame's rate, thousandths
  int audioFirst = 25;                 // the first compared audio row: the one after the first at 1 s
  long long audioPeriod = kPeriod;     // ticks between audio rows' pts
};

// The tables of case 101's stream at 60 frames a second, as the player
// writes them (the CRCs of seed 0), short where a verifier compares from its
// first rows.
[[maybe_unused]] Source HandRows() {
  Source src;
  for (MODULE_TYPE t : {MODULE_OMXOUT, MODULE_DVO, MODULE_VO, MODULE_SCALER}) src.rows[t] = VideoRows(t);
  for (MODULE_TYPE t : {MODULE_OMXIN, MODULE_VDEC}) src.rows[t] = VideoRows(t, kShortFrames);
  src.rows[MODULE_AUDIO] = AudioRows();
  return src;
}

std::vector<Module> Modules(const Source& src) {
  std::vector<Module> m;
  const auto none = [](int) { return std::vector<long long>{}; };
  auto rows = [&src](MODULE_TYPE t) { return src.rows.at(t); };
  auto lastOf = [&src](MODULE_TYPE t) { return static_cast<int>(src.rows.at(t).size()) - 1; };
  const int audioLast = lastOf(MODULE_AUDIO), shortLast = lastOf(MODULE_OMXIN), vdecLast = lastOf(MODULE_VDEC);
  const long long rate = src.rate, period = src.audioPeriod;

  // Audio: compared from the first row after the first second on; matched on
  // pts, the side behind moved on.
  m.push_back({"Audio", MODULE_AUDIO, Verify_Audio, rows(MODULE_AUDIO), src.audioFirst, audioLast,
               [](int f) {
                 return f == 5 ? std::vector<long long>{89999, 90000, 90001} : std::vector<long long>{};
               },
               [audioLast, period](const Mutant& x, const Row& clean) -> const char* {
                 const long long o = clean[5], next = o + period;
                 const bool atEnd = x.at == audioLast;
                 switch (x.kind) {
                   case K::kStray:
                   case K::kDropRows: return nullptr;  // DVO's alone
                   case K::kDrop:
                     return "a golden row the dump lacks is passed over by the resynchronisation on pts; counted as "
                            "not compared, within the 10 rows of slack";
                   case K::kTwin:
                     if (TwinValue(x, clean, 5) == 0) return "a pts-0 row is passed over in either table";
                     if (atEnd) return kPastTheEnd;
                     if (TwinValue(x, clean, 5) < next)
                       return "a dump row behind the golden's pts is passed over by the resynchronisation; counted "
                              "as not compared, within the 10 rows of slack";
                     return nullptr;
                   case K::kReplace:
                     if (Replaced(x, {0, 1, 6})) return "frame_no, 90k_counter and buffer delay are not compared";
                     if (!Replaced(x, {5})) return nullptr;
                     if (x.value == 0) return "a pts-0 row is passed over in either table";
                     if (x.value < next || atEnd)
                       return "a dump pts that no golden row has is passed over by the resynchronisation; counted as "
                              "not compared, within the 10 rows of slack";
                     return nullptr;
                 }
                 return nullptr;
               }});

  // OMX input: compared from the 11th row on, matched on frame numbers.
  m.push_back({"OMX input", MODULE_OMXIN, Verify_OMX_Input, rows(MODULE_OMXIN), 10, shortLast,
               none,
               [shortLast](const Mutant& x, const Row& clean) -> const char* {
                 const bool atEnd = x.at == shortLast;
                 switch (x.kind) {
                   case K::kStray:
                   case K::kDropRows: return nullptr;  // DVO's alone
                   case K::kDrop:
                     if (atEnd) return nullptr;
                     return "a golden row the dump lacks is passed over silently (the module's rule); counted as not "
                            "compared, within the 10 rows of slack";
                   case K::kReplace:
                     if (Replaced(x, {1})) return "90k_counter is not compared";
                     if (atEnd && Replaced(x, {0}) && x.value > clean[0]) return kPastTheEnd;
                     return nullptr;
                   case K::kTwin:
                     if (!atEnd) return nullptr;
                     if (TwinValue(x, clean, 0) > clean[0]) return kPastTheEnd;
                     if (x.field == 1 || x.value == clean[static_cast<size_t>(x.field)])
                       return "past its end the golden table's last row stays and is compared again (the module's "
                              "reading rule): a twin that matches it in every compared field is no mismatch";
                     return nullptr;
                 }
                 return nullptr;
               }});

  // OMX output: compared from the 121st row on, matched on frame numbers;
  // in either table a row numbered below its frame rate / 500 settles.
  const int omxLast = lastOf(MODULE_OMXOUT);
  m.push_back({"OMX output", MODULE_OMXOUT, Verify_OMX_Output, rows(MODULE_OMXOUT), src.omxFirst, omxLast,
               [rate](int f) {
                 if (f == 0) return std::vector<long long>{119, 120, 121, 479, 480, rate / 500 - 1, rate / 500};
                 if (f == 5)
                   return std::vector<long long>{rate - 6000, rate - 6001, rate + 6000, rate + 6001, 240000, 240001};
                 return std::vector<long long>{};
               },
               [omxLast](const Mutant& x, const Row& clean) -> const char* {
                 const bool atEnd = x.at == omxLast;
                 auto settling = [](long long frame, long long rate) {
                   return rate >= 0 && rate <= CM_MAX_FRAME_RATE && frame < rate / 500;
                 };
                 auto rateWithin = [&clean](long long rate) {
                   return rate - clean[5] <= 6000 && clean[5] - rate <= 6000;
                 };
                 const char* const kSettles =
                     "likewise a dump row: one numbered below its own frame rate / 500 is passed over (the module's "
                     "rule; a rate outside 0..240000 passes nothing over)";
                 const char* const kRate = "a frame-rate difference of at most 6000 (6 fps) only warns";
                 if (x.kind == K::kStray || x.kind == K::kDrop) return nullptr;
                 const long long frame = TwinValue(x, clean, 0), rate = TwinValue(x, clean, 5);
                 if (x.kind == K::kReplace) {
                   if (Replaced(x, {1, 3})) return "90k_counter and height are not compared";
                   if (Replaced(x, {2})) return "a width change only warns";
                   if (settling(frame, rate)) return atEnd ? kSettles : nullptr;  // then the golden row is missing
                   if (Replaced(x, {5}) && rateWithin(x.value)) return kRate;
                   return nullptr;
                 }
                 if (settling(frame, rate)) return kSettles;
                 if (!atEnd || frame != clean[0]) return nullptr;
                 if (x.field == 1 || x.field == 2 || x.field == 3 || x.value == clean[static_cast<size_t>(x.field)] ||
                     (x.field == 5 && rateWithin(x.value)))
                   return "past its end the golden table's last row stays and is compared again (the module's "
                          "reading rule): a twin that matches it in every compared field is no mismatch";
                 return nullptr;
               },
               {}, src.omxMiddle});

  // DVO: compared from frame 120, the golden's first checked frame (or the
  // first past the settling rows); the golden's frame state is 1 throughout.
  const int dvoFirst = src.dvoFirst;
  m.push_back({"DVO", MODULE_DVO, Verify_DVO, rows(MODULE_DVO), src.dvoFirst, lastOf(MODULE_DVO),
               [rate](int f) {
                 if (f == 0) return std::vector<long long>{119, 120, 121, 479, 480, rate / 500 - 1, rate / 500};
                 if (f == 1) return std::vector<long long>{2};
                 if (f == 19) return std::vector<long long>{240000, 240001};
                 return std::vector<long long>{};
               },
               [dvoFirst](const Mutant& x, const Row& clean) -> const char* {
                 // A numbering that starts again before the synchronisation:
                 // the dump's rows before the golden's first checked frame
                 // are passed over wherever the driver was armed.
                 if (x.kind == K::kDropRows && x.at + x.value <= dvoFirst)
                   return "dump rows before the golden's first checked frame are passed over";
                 // Past the synchronisation each golden row of a numbering
                 // that starts again is passed over with the dump's row of
                 // its frame; one the dump lacks is not compared.
                 if (x.kind == K::kDropRows)
                   return x.value <= CM_COVERAGE_SLACK ? "golden rows of the first frames of a numbering that starts "
                                                         "again, which the dump lacks, are not compared; within the "
                                                         "10 rows of slack"
                                                       : nullptr;
                 if (x.kind != K::kReplace) return nullptr;
                 // A replaced row passes when no field changed counts.
                 const char* reason = nullptr;
                 std::vector<std::pair<int, long long>> changes = x.more;
                 changes.emplace_back(x.field, x.value);
                 for (const auto& c : changes) {
                   if (c.first == 0 || c.first == 12 || (c.first == 1 && c.second < 0)) return nullptr;
                   // A frame-rate difference ends the comparison in every
                   // golden frame state: the rows after it are not compared.
                   if (c.first == 19 && c.second != clean[19]) return nullptr;
                   reason = c.first == 1 ? "the dump's frame state counts only when negative (a dropped frame)"
                                         : "only frame_no, frame state, pts.L and frame rate are read";
                 }
                 return reason;
               },
               // A driver's second record of a frame in frame state 0 at the
               // highest rate; its empty record (frame 0).
               {{{1, 0}, {19, CM_MAX_FRAME_RATE}}, {{0, 0}, {1, 0}, {12, 0}, {19, 0}}}, src.dvoMiddle, src.dvoRestart});

  // Video decoder: every row compared, row by row.
  m.push_back({"VDEC", MODULE_VDEC, Verify_VDEC, rows(MODULE_VDEC), 0, vdecLast, none,
               [](const Mutant& x, const Row&) -> const char* {
                 return Replaced(x, {5, 6}) ? "pts and 90k_counter are not compared" : nullptr;
               }});

  // Video output: row by row; past the sync debounce (2 s of the first
  // frame's rate) every field counts.
  m.push_back({"VO", MODULE_VO, Verify_VO, rows(MODULE_VO), src.voFirst, lastOf(MODULE_VO),
               [](int f) { return f == 6 ? std::vector<long long>{240000, 240001} : std::vector<long long>{}; },
               [](const Mutant& x, const Row&) -> const char* {
                 if (Replaced(x, {2})) return "misc_90k_counter is never compared";
                 if (Replaced(x, {26}) && x.value == -1)
                   return "a VGIP_CRC of -1 in either table is tolerated (no CRC taken for that frame)";
                 return nullptr;
               }});

  // Scaler: row by row; past its debounce (2 s of the first frame's rate)
  // every field counts.
  m.push_back({"Scaler", MODULE_SCALER, Verify_Scaler, rows(MODULE_SCALER), src.voFirst, lastOf(MODULE_SCALER),
               [](int f) { return f == 20 ? std::vector<long long>{240000, 240001} : std::vector<long long>{}; },
               [](const Mutant& x, const Row& clean) -> const char* {
                 if (Replaced(x, {1})) return "90k_counter is not compared";
                 if (Replaced(x, {20}) && (x.value + 50) / 1000 == (clean[20] + 50) / 1000)
                   return "frame rates are compared in whole frames per second, (value + 50) / 1000";
                 return nullptr;
               }});
  return m;
}

// Runs the mutants that are exempt (`exempt`) or those that are not, each
// against the clean golden table; returns how many ran per module and per
// reason, and the ones whose verdict is not the rule's.
struct Judged {
  int cases = 0, passes = 0;
  std::map<std::string, int> perModule, perReason;
  std::vector<std::string> wrong;
};
enum Which { kMustFail, kExempt, kEvery };
Judged Judge(const std::vector<Module>& modules, Which which) {
  Judged run;
  CM_Sandbox box;
  const std::string g = box.Root() + "/golden.txt";
  for (const Module& m : modules) {
    const std::vector<std::string> lines = Lines(m);
    box.Write(g, Table(m, lines, nullptr));
    {
      CM_Quiet_Stdout q;
      EXPECT_TRUE(Passed(m.verify(g, g))) << m.name << ": the clean case passes";
    }
    for (const Mutant& x : Mutants(m)) {
      const char* reason = m.exempt(x, m.rows[static_cast<size_t>(x.at)]);
      const bool exempt = reason != nullptr;
      if (which != kEvery && exempt != (which == kExempt)) continue;
      // A fresh file per case: a file cut to nothing and written again is
      // flushed to the disk when it closes.
      const std::string dump = box.Root() + "/dump-" + std::to_string(run.cases) + ".txt";
      box.Write(dump, Table(m, lines, &x));
      bool passed;
      {
        CM_Quiet_Stdout q;
        passed = Passed(m.verify(g, dump));
      }
      unlink(dump.c_str());
      ++run.cases;
      run.passes += passed;
      ++run.perModule[m.name];
      if (reason) ++run.perReason[std::string(m.name) + ": " + reason];
      if (passed != exempt) run.wrong.push_back(x.Name(m.name) + (passed ? ": PASS" : ": FAIL, but " + std::string(reason)));
    }
  }
  for (const auto& p : run.perModule) printf("[mutation]   %s: %d\n", p.first.c_str(), p.second);
  for (const auto& p : run.perReason) printf("[mutation]   %4d  %s\n", p.second, p.first.c_str());
  for (size_t i = 0; i < run.wrong.size() && i < 50; ++i) ADD_FAILURE() << run.wrong[i];
  EXPECT_TRUE(run.wrong.empty()) << run.wrong.size() << " cases judged against their rule";
  return run;
}

}  // namespace

// Per module: at the first, a middle and the last compared row, each field's
// values as a twin and, where the value changes the row, in its place; each
// whole record both ways; the row dropped; four kinds of stray line. The
// counts say when a value set or a module's rules change.
#ifndef CM_EVERY_RECIPE
TEST(CMMutation, EveryChangedTwinMissingOrStrayDumpRowFails) {
  const Judged run = Judge(Modules(HandRows()), kMustFail);
  printf("[mutation] %d cases generated that must fail\n", run.cases);
  EXPECT_EQ(run.cases, 3267);
}

TEST(CMMutation, TheModulesExemptionsPassEachByItsRule) {
  const Judged run = Judge(Modules(HandRows()), kExempt);
  printf("[mutation] %d cases generated that the modules' rules exempt\n", run.cases);
  EXPECT_EQ(run.cases, 670);
}
#endif

// ---- Both sides, from the player's recipes ------------------------------------------

namespace {

// A recipe's golden tables as the module set's clean rows, and where each
// verifier compares.
Source FromRecipe(const mediasandbox::Recipe& r) {
  Source src;
  for (MODULE_TYPE t : {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO, MODULE_VO, MODULE_SCALER, MODULE_AUDIO})
    src.rows[t] = cm_recipes::Rows(t, mediasandbox::Table(t, r, true));
  const std::vector<Row>& omx = src.rows[MODULE_OMXOUT];
  const std::vector<Row>& dvo = src.rows[MODULE_DVO];
  src.rate = omx.front()[5];
  // The rows each compares by the golden's rules: OMX output past its first
  // 120 rows, DVO from frame 120; neither a row below its rate / 500.
  std::vector<int> omxCompared, dvoCompared;
  for (int i = 0; i < static_cast<int>(omx.size()); ++i) {
    const Row& o = omx[static_cast<size_t>(i)];
    const Row& d = dvo[static_cast<size_t>(i)];
    if (i >= 120 && o[0] >= o[5] / 500) omxCompared.push_back(i);
    if (d[0] >= 120 && d[0] >= d[19] / 500) dvoCompared.push_back(i);
  }
  src.omxFirst = omxCompared.front();
  src.omxMiddle = omxCompared[omxCompared.size() / 2];
  src.dvoFirst = dvoCompared.front();
  src.dvoMiddle = dvoCompared[dvoCompared.size() / 2];
  for (int i = 1; i < static_cast<int>(dvo.size()) && src.dvoRestart < 0; ++i) {
    if (dvo[static_cast<size_t>(i)][0] < dvo[static_cast<size_t>(i) - 1][0]) src.dvoRestart = i;
  }
  src.voFirst = static_cast<int>(2 * (src.rows[MODULE_VO].front()[6] / 1000));  // the sync debounce, 2 s
  const std::vector<Row>& audio = src.rows[MODULE_AUDIO];
  src.audioPeriod = audio[1][5] - audio[0][5];
  for (size_t i = 0; i < audio.size(); ++i) {
    if (audio[i][5] >= 90000) {
      src.audioFirst = static_cast<int>(i) + 1;
      break;
    }
  }
  return src;
}

bool IsAVsyncRecipe(const cm_recipes::Named& n) {
  for (const cm_recipes::Named& a : cm_recipes::AVsync()) {
    if (a.name == std::string(n.name)) return true;
  }
  return false;
}

// Where each recipe's mutations run: those of OMX output and DVO (whose
// rules hang on the rate and the frame numbers) over the recipes marked
// for it in every build; every other recipe and verifier in the slow
// program (host builds).
bool SweptHere(const cm_recipes::Named& n, MODULE_TYPE m) {
  if ((m == MODULE_AUDIO) != IsAVsyncRecipe(n)) return false;
  const bool everywhere = n.everywhere && (m == MODULE_OMXOUT || m == MODULE_DVO);
#ifdef CM_EVERY_RECIPE
  return !everywhere;
#else
  return everywhere;
#endif
}

std::vector<cm_recipes::Named> RecipesHere() {
  std::vector<cm_recipes::Named> all = cm_recipes::Video(), out;
  for (const cm_recipes::Named& a : cm_recipes::AVsync()) all.push_back(a);
  for (const cm_recipes::Named& n : all) {
    bool any = false;
    for (MODULE_TYPE m : {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO, MODULE_VO, MODULE_SCALER, MODULE_AUDIO})
      any = any || SweptHere(n, m);
    if (any) out.push_back(n);
  }
  return out;
}

class CMMutationRecipe : public ::testing::TestWithParam<cm_recipes::Named> {};

}  // namespace

#ifndef CM_EVERY_RECIPE
// Every recipe, every verifier: the player's clean dump is its golden table
// byte for byte, and it passes.
TEST(CMMutationRecipes, EveryRecipesCleanTablesPassEveryVerifier) {
  CM_Sandbox box;
  std::vector<cm_recipes::Named> all = cm_recipes::Video();
  for (const cm_recipes::Named& a : cm_recipes::AVsync()) all.push_back(a);
  const struct {
    MODULE_TYPE type;
    Verify verify;
  } verifiers[] = {{MODULE_OMXIN, Verify_OMX_Input}, {MODULE_OMXOUT, Verify_OMX_Output}, {MODULE_VDEC, Verify_VDEC},
                   {MODULE_DVO, Verify_DVO},         {MODULE_VO, Verify_VO},                {MODULE_SCALER, Verify_Scaler},
                   {MODULE_AUDIO, Verify_Audio}};
  int checks = 0;
  for (const cm_recipes::Named& n : all) {
    const mediasandbox::Recipe r = cm_recipes::Parse(n.text);
    for (const auto& v : verifiers) {
      const std::string golden = mediasandbox::Table(v.type, r, true), dump = mediasandbox::Table(v.type, r, false);
      EXPECT_TRUE(golden == dump) << n.name << " " << mediasandbox::ModuleName(v.type);
      const std::string g = box.Root() + "/g-" + std::to_string(checks), d = box.Root() + "/d-" + std::to_string(checks);
      box.Write(g, golden);
      box.Write(d, dump);
      CM_Verify_Result res(v.type);
      {
        CM_Quiet_Stdout q;
        res = v.verify(g, d);
      }
      EXPECT_TRUE(Passed(res)) << n.name << " " << mediasandbox::ModuleName(v.type) << ": status " << res.verifyStatus
                               << ", " << res.failFields.size() << " fail fields";
      ++checks;
    }
  }
  printf("[recipes] %zu recipes, %d clean verifications\n", all.size(), checks);
}
#endif

// Per recipe, the mutations of every verifier the recipe is made for (the
// video recipes the six video verifiers, the case-501 recipes the audio
// verifier) from the recipe's golden tables, as far as this program runs
// them; every one judged by its rule.
TEST_P(CMMutationRecipe, EveryChangedTwinMissingOrStrayRowIsJudgedByItsRule) {
  const cm_recipes::Named& n = GetParam();
  const mediasandbox::Recipe r = cm_recipes::Parse(n.text);
  const Source src = FromRecipe(r);
  // The rows read back write the player's tables again, byte for byte.
  for (const auto& t : src.rows) {
    DumpTableWriter w(t.first);
    for (const Row& row : t.second) Put(w, t.first, row);
    ASSERT_TRUE(w.Text() == mediasandbox::Table(t.first, r, true)) << n.name << " " << mediasandbox::ModuleName(t.first);
  }
  std::vector<Module> modules;
  for (Module& m : Modules(src)) {
    if (SweptHere(n, m.type)) modules.push_back(std::move(m));
  }
  const Judged run = Judge(modules, kEvery);
  printf("[recipe] %s: %d cases, %d PASS, %d FAIL\n", n.name, run.cases, run.passes, run.cases - run.passes);
  EXPECT_GT(run.cases, 0);
}

INSTANTIATE_TEST_SUITE_P(Recipes, CMMutationRecipe, ::testing::ValuesIn(RecipesHere()),
                         [](const ::testing::TestParamInfo<cm_recipes::Named>& i) { return std::string(i.param.name); });
