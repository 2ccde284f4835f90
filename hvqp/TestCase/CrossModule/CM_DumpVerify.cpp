/*
 * Compares a golden table with a dumped one for the audio, OMX input, OMX output, DVO and video
 * decoder modules, and scans tables for rows that cannot be read. A verifier opens both files,
 * scans the golden one first, passes over settling rows where its module has them, then walks both
 * tables in step and collects differing fields and statuses in a CM_Verify_Result. At the end it
 * weighs the rows compared against the counts from the scans, so a comparison that stopped early
 * is noticed. The scans must therefore count by the same skipping rules as the loops: change both
 * together.
 */
#include "CM_DumpVerify.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "CM_Seams.h"
#include "CM_VoScaler.h"

// ---- Table readers -----------------------------------------------------------
// (A table is read by one thread; its characters are taken without the
// stream's lock.)

CM_File CM_Open_Table(const std::string& path) { return CM_File(fopen(path.c_str(), "r")); }

// Takes the whole line from the stream whatever `keep` is, so the next call starts on the next
// line: with `keep` 3, "abcde" gives "abc" and sets `overlong`. False means the table had ended
// before any character; an empty line is true with an empty string. A last line without a line end
// is true as well, and ScanLines tells it apart with feof.
bool CM_Table_Line(FILE* f, std::string& line, size_t keep, bool* overlong) {
  line.clear();
  if (overlong) *overlong = false;
  int c = getc_unlocked(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = getc_unlocked(f)) {
    if (line.size() < keep) line.push_back(static_cast<char>(c));
    else if (overlong) *overlong = true;
  }
  return true;
}

// Skips blanks and line ends, then takes one whole word, dropping what exceeds `keep`. The blank
// that ends the word goes back, so the caller still finds the line end after a title.
bool CM_Table_Word(FILE* f, std::string& word, size_t keep) {
  word.clear();
  int c;
  while ((c = getc_unlocked(f)) != EOF && isspace(c)) {
  }
  if (c == EOF) return false;
  for (; c != EOF && !isspace(c); c = getc_unlocked(f)) {
    if (word.size() < keep) word.push_back(static_cast<char>(c));
  }
  if (c != EOF) ungetc(c, f);
  return true;
}

// Returns 1 for a number read, 0 when the next thing is no number (the character that showed it is
// put back, a sign before it is not), and -1 when nothing but blanks was left. `value` is set only
// with 1. Line ends count as blanks here, so a caller that cares about rows must look for them
// itself.
int CM_Table_Number(FILE* f, bool hex, int32_t& value) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && isspace(c)) {
  }
  if (c == EOF) return -1;
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    int next = getc_unlocked(f);
    if (next == EOF || !(hex ? isxdigit(next) : isdigit(next))) {
      // scanf would have taken the sign; leaving the row here ends it the
      // same way a number that is no number does.
      if (next != EOF) ungetc(next, f);
      return 0;
    }
    c = next;
  } else if (!(hex ? isxdigit(c) : isdigit(c))) {
    ungetc(c, f);
    return 0;
  }
  // The decimal cap is one above INT32_MAX, so that -2147483648 can still be formed. Since v is
  // held to the cap after each digit, the next multiplication cannot overflow 64 bits however long
  // the number is.
  const uint64_t cap = hex ? 0xFFFFFFFFull : static_cast<uint64_t>(INT32_MAX) + 1;
  uint64_t v = 0;
  bool first = true;
  for (;;) {
    // A prefix can only start at the first digit. For "0x1F" the loop goes on with '1' as its
    // first digit and yields 31.
    if (hex && first && c == '0') {
      // "0x" prefix as %x accepts it
      int x = getc_unlocked(f);
      if (x == 'x' || x == 'X') {
        int y = getc_unlocked(f);
        if (y != EOF && isxdigit(y)) {
          c = y;
          first = false;
          continue;
        }
        // A lone "0x": the number is 0; the x is taken with it and what
        // follows goes back (one character of push-back is all stdio
        // promises).
        if (y != EOF) ungetc(y, f);
        break;
      }
      // A leading zero without an x: the character after it goes back and the loop runs again with
      // c still '0', now taken as an ordinary digit because `first` is off.
      if (x != EOF) ungetc(x, f);
      first = false;
      continue;
    }
    first = false;
    int d = isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10);
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > cap) v = cap;
    c = getc_unlocked(f);
    if (c == EOF) break;
    if (!(hex ? isxdigit(c) : isdigit(c))) {
      ungetc(c, f);
      break;
    }
  }
  if (hex) {
    uint32_t u = static_cast<uint32_t>(v);
    // Negation wraps modulo 2^32, so "-1" in hex becomes ffffffff, stored as -1. A value with its
    // top bit set is likewise stored as a negative number, and CM_Hex prints the same bits again.
    if (negative) u = 0u - u;
    value = static_cast<int32_t>(u);
  } else {
    int64_t s = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    // The positive side alone needs clamping: 2147483648 becomes 2147483647, while the negated cap
    // is exactly INT32_MIN.
    if (s > INT32_MAX) s = INT32_MAX;
    value = static_cast<int32_t>(s);
  }
  return 1;
}

bool CM_Table_Skip_Char(FILE* f) { return getc_unlocked(f) != EOF; }

// Consumes blanks, line ends included, and then one character of any kind. After the last value of
// a row that must be the row's own separator; without one, the first character of the next row
// would be taken instead. ScanNumberRow refuses decoder rows that lack it. False means that
// nothing but blanks followed.
bool CM_Table_Separator(FILE* f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && isspace(c)) {
  }
  return c != EOF;
}

std::string CM_Dec(int32_t v) { return std::to_string(v); }

// Goes through unsigned, so a negative value prints as its 32-bit pattern: -1 gives "ffffffff".
// Eight digits and the terminator fit the buffer.
std::string CM_Hex(int32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(static_cast<uint32_t>(v)));
  return buf;
}

std::string CM_Hex0x(int32_t v) { return "0x" + CM_Hex(v); }

// Stricter than CM_Table_Number: the whole trimmed text must be one decimal number, and one out of
// range is refused instead of clamped, so "2147483648" is false here. `value` is left alone on
// failure.
bool CM_Parse_Int(const std::string& text, int32_t& value) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  size_t e = text.find_last_not_of(" \t\r\n");
  std::string t = text.substr(b, e - b + 1);
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // The length limit keeps strtoll far from its own overflow; a sign and ten digits, the longest
  // 32-bit value, take 11 characters.
  if (i == t.size() || t.size() > 12) return false;
  for (size_t k = i; k < t.size(); ++k) {
    if (!isdigit(static_cast<unsigned char>(t[k]))) return false;
  }
  long long v = strtoll(t.c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// ---- Judgements -----------------------------------------------------------------

bool CM_Rate_Check::Usable(int64_t milli) {
  if (milli >= 0 && milli <= CM_MAX_FRAME_RATE) return true;
  // Said at most once for each object, however many rows carry such a rate. A null module name
  // keeps it silent: CM_Scan_Table uses that, so a rate the comparison reports is not reported by
  // the scan too.
  if (!said_ && module_) {
    printf("[hvqp] %s: frame_rate %lld lies outside 0..%d, nothing passed over or tolerated for it\n", module_,
           static_cast<long long>(milli), CM_MAX_FRAME_RATE);
  }
  said_ = true;
  return false;
}

CM_Row_Lines::~CM_Row_Lines() {
  // Runs when the verifier returns, so the tally of held-back lines comes after everything else
  // the verifier prints.
  if (lines_ > kShownRowLines) {
    printf("[hvqp] %s: %lld more lines about single rows not shown\n", module_,
           static_cast<long long>(lines_ - kShownRowLines));
  }
}

bool CM_Covered(const CM_Coverage& c) {
  // A negative row count sets no bound for its side. Both sides are checked, so a dump much
  // shorter and a dump much longer than its golden table are both refused. The sum is made in 64
  // bits so that it cannot overflow.
  auto within = [&](int rows) { return rows < 0 || static_cast<int64_t>(c.compared) + CM_COVERAGE_SLACK >= rows; };
  return c.compared > 0 && within(c.golden) && within(c.dump);
}

void CM_Judge_Coverage(CM_Verify_Result& r, const char* module, const CM_Coverage& c) {
  // A mismatch has failed the verification already (and ends some
  // comparisons early).
  if (!r.failFields.empty()) return;
  // The larger count is the one shown. The line is left out when both are negative, that is when
  // neither side gave a count.
  const int expected = std::max(c.golden, c.dump);
  if (expected >= 0) {
    printf("[hvqp] %s: %d rows compared, %d expected (golden %d, dump %d)\n", module, c.compared, expected, c.golden,
           c.dump);
  }
  // Tested ahead of CM_Covered, which is false for zero rows too, so that an empty comparison gets
  // its own status.
  if (c.compared == 0) {
    printf("[hvqp] %s: no row compared, nothing verified\n", module);
    r.addVerifyStatus(CM_STATUS_NOTHING_COMPARED);
  } else if (!CM_Covered(c)) {
    printf("[hvqp] %s: more than %d rows left uncompared, not verified\n", module, CM_COVERAGE_SLACK);
    r.addVerifyStatus(CM_STATUS_NOT_COVERED);
  }
}

void CM_Judge_Golden(CM_Verify_Result& r, const char* module, const std::string& path, const CM_Table_Scan& scan) {
  // A badRow of 0 means that the scan met no unreadable row. Otherwise a status is added but the
  // caller goes on comparing, so differences ahead of the bad row are still recorded.
  if (scan.badRow == 0) return;
  printf("[hvqp] %s: golden table %s unreadable at row %d (%s), not verified\n", module, path.c_str(), scan.badRow,
         scan.why.c_str());
  r.addVerifyStatus(CM_STATUS_GOLDEN_UNREADABLE);
}

// ---- Audio -------------------------------------------------------------------

int convert_to_data(const std::string& line, HVQP_CROSS_MODULE_CHECK_T& row) {
  // Splits at single commas and keeps empty fields, unlike parseFields. "5,90,48000,2,77,96000,"
  // has seven fields with the last one empty and is read with 0 there; without its final comma it
  // has six and is refused. `row` is written only when every field was read.
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 7) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() < 7) return 1;
  int32_t v[7];
  for (int i = 0; i < 7; ++i) {
    const std::string& f = fields[static_cast<size_t>(i)];
    if (i == 6 && f.find_first_not_of(" \t\r") == std::string::npos) {
      v[i] = 0;  // "...,pts," : the driver left the buffer delay out
      continue;
    }
    // the seventh field may run on to further fields of a longer row
    if (!CM_Parse_Int(f, v[i])) return 1;
  }
  row = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  return 0;
}

// End of table, an overlong line and an unreadable row all return 1, so the loops of Verify_Audio
// stop at a bad row as they do at the end. What was left unread then shows in the coverage, and
// for the golden table in its scan. `row` keeps its previous values on failure.
int read_next_row(HVQP_CROSS_MODULE_CHECK_T& row, FILE* f) {
  std::string line;
  bool overlong = false;
  if (!CM_Table_Line(f, line, kAudioLineMax, &overlong)) return 1;
  if (overlong) return 1;
  return convert_to_data(line, row);
}

// Compares the CRC, sample rate and channel count. The caller has already matched the pts, and the
// 90k counter is not judged. Returns how many fields differ; `lines` limits what is printed, not
// what is recorded, and null prints for each differing row.
int checking_data(const HVQP_CROSS_MODULE_CHECK_T& g, const HVQP_CROSS_MODULE_CHECK_T& d,
                  CM_Verify_Result& result, CM_Row_Lines* lines) {
  int diffs = 0;
  // idx is the column's place in the columnNames of Verify_Audio, so the two must be changed
  // together.
  const struct {
    int idx;
    int32_t gv, dv;
  } checks[] = {{4, g.crc, d.crc}, {2, g.sampleRate, d.sampleRate}, {3, g.channels, d.channels}};
  for (const auto& c : checks) {
    if (c.gv == c.dv) continue;
    result.addFailField(g.frame, c.idx, CM_Hex(c.gv), CM_Hex(c.dv));
    ++diffs;
  }
  if (diffs && (!lines || lines->Show())) {
    puts("[Cross Module][Audio] data no matched");
    puts("frame, misc, rate, channel, crc, pts");
    printf("%d, %d, %d, %d, %d, %d\n", g.frame, g.counter90k, g.sampleRate, g.channels, g.crc, g.pts);
    printf("%d, %d, %d, %d, %d, %d\n", d.frame, d.counter90k, d.sampleRate, d.channels, d.crc, d.pts);
  }
  return diffs;
}

CM_Verify_Result Verify_Audio(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_AUDIO);
  CM_Row_Lines lines("Audio");
  r.columnNames = {"frame_no", "90k_counter", "sample_rate", "channel_no", "pcm_data_crc", "pts"};
  CM_File g = CM_Open_Table(golden);
  if (!g) {
    puts("[Cross Module][Audio] hvqp open golden file failed");
    r.addVerifyStatus(CM_STATUS_NO_GOLDEN);
    return r;
  }
  CM_File d = CM_Open_Table(dump);
  if (!d) {
    puts("[Cross Module][Audio] hvqp open test file failed");
    r.addVerifyStatus(CM_STATUS_NO_DUMP);
    return r;
  }
  // The scans open the tables again by path, so the positions of g and d are not moved.
  const CM_Table_Scan goldenScan = CM_Scan_Table(MODULE_AUDIO, golden, false);
  const CM_Table_Scan dumpScan = CM_Scan_Table(MODULE_AUDIO, dump, true);
  CM_Judge_Golden(r, "Audio", golden, goldenScan);
  std::string title;
  puts("[Cross Module][Audio] skip first row");
  CM_Table_Line(g.get(), title, kAudioLineMax);
  CM_Table_Line(d.get(), title, kAudioLineMax);

  HVQP_CROSS_MODULE_CHECK_T gr{}, dr{};
  int gSkipped = 0, dSkipped = 0;
  puts("[Cross Module][Audio] skip first 1000ms golden data");
  // The pts runs at 90000 ticks a second. The row that reaches the mark is passed over too: with
  // 88080, 90000 and 91920, comparison starts at 91920. The audio scan counts by the same rule.
  while (read_next_row(gr, g.get()) == 0) {
    ++gSkipped;
    if (gr.pts >= 90000) break;
  }
  puts("[Cross Module][Audio] skip first 1000ms test data");
  while (read_next_row(dr, d.get()) == 0) {
    ++dSkipped;
    if (dr.pts >= 90000) break;
  }
  printf("[Cross Module][Audio] skip first 1000ms data End %d,%d!!!\n", gr.pts, dr.pts);

  int compared = 0, errorRows = 0;
  bool more = true;
  while (more && read_next_row(gr, g.get()) == 0 && read_next_row(dr, d.get()) == 0) {
    // Rows with pts 0 are dropped on either side before alignment. They add to the skipped counts,
    // which the size check below reads.
    while (more && gr.pts == 0) {
      ++gSkipped;
      more = read_next_row(gr, g.get()) == 0;
    }
    while (more && dr.pts == 0) {
      ++dSkipped;
      more = read_next_row(dr, d.get()) == 0;
    }
    // Resynchronise on the pts; a table that ends here leaves nothing in
    // step to compare.
    while (more && gr.pts != dr.pts) {
      // The side with the smaller pts moves on until both agree: golden 96000 against dump 92160
      // reads the dump on through 94080 to 96000. Rows lost here enter neither the skipped nor the
      // compared count, so only the coverage check can see them.
      if (gr.pts > dr.pts) {
        more = read_next_row(dr, d.get()) == 0;
        if (more && lines.Show()) printf("[Cross Module][Audio] resync test PTS %d\n", dr.pts);
      } else {
        more = read_next_row(gr, g.get()) == 0;
        if (more && lines.Show()) printf("[Cross Module][Audio] resync golden PTS %d\n", gr.pts);
      }
    }
    if (!more) break;
    if (checking_data(gr, dr, r, &lines) > 0) ++errorRows;
    ++compared;
  }
  r.putVerifyFrameCount(compared);
  const CM_Coverage coverage{compared, goldenScan.rows, dumpScan.rows};

  // The causes are tried in order and the first one is printed; each of them adds the same failed
  // status.
  if (errorRows > 0) {
    printf("[Cross Module][Audio] Audio Test Failed, err_count %d\n", errorRows);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else if (gSkipped <= 10 || dSkipped <= 10) {
    // Each table must have had at least eleven rows passed over. A dump whose first row already
    // stands at pts 95000 stops the skipping with a count of 1 and, without enough pts-0 rows
    // later, fails here.
    printf("[Cross Module][Audio] Audio Test Failed, dump data too small (%d,%d)\n", dSkipped, gSkipped);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else if (!CM_Covered(coverage)) {
    // Rows of either table left out beyond what re-alignment skips: a dump
    // cut short, or one that runs on past its golden table.
    printf("[Cross Module][Audio] Audio Test Failed, checkcount too small %d\n", compared);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else if (goldenScan.badRow != 0) {
    printf("[Cross Module][Audio] Audio Test Failed, golden unreadable at row %d\n", goldenScan.badRow);
    r.addVerifyStatus(CM_STATUS_AUDIO_FAILED);
  } else {
    puts("[Cross Module][Audio] Audio Test Passed");
  }
  CM_Judge_Coverage(r, "Audio", coverage);
  return r;
}

// ---- Text-field tables (OMX input and output, DVO) -----------------------------

namespace {

bool IsTextSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first `count` tokens of a line (separators: commas and blanks), each
// cut to kTextTokenMax characters; missing ones are empty.

std::vector<std::string> parseFields(const std::string& line, size_t count) {
  // Runs of separators count as one, so an empty column vanishes and later values move left:
  // "7,,3" gives "7", "3" and then empty strings. The result has exactly `count` entries, so
  // callers may index it without a check.
  std::vector<std::string> out;
  out.reserve(count);
  const size_t n = line.size();
  size_t i = 0;
  while (out.size() < count) {
    while (i < n && IsTextSeparator(line[i])) ++i;
    if (i == n) break;
    size_t e = i;
    while (e < n && !IsTextSeparator(line[e])) ++e;
    out.emplace_back(line, i, std::min(e - i, kTextTokenMax));
    i = e;
  }
  out.resize(count);
  return out;
}

// Which side the next read moves on. The side not read keeps its row, which is how a table that is
// behind catches up with the other.
enum class ReadState { Both, GoldenOnly, DumpOnly };

// Reading of two text tables: titles, then one row per side as the state
// asks. After a failed read the side's previous row stays.
class TextTables {
 public:
  TextTables(FILE* g, FILE* d) : g_(g), d_(d) {}

  void Titles() {
    std::string t;
    if (!CM_Table_Line(g_, t, kTextTitleMax)) puts("read golden title fail");
    if (!CM_Table_Line(d_, t, kTextTitleMax)) puts("read sample title fail");
  }

  // Message line numbers of the failed reads: golden and dump when reading
  // both, golden alone, dump alone. Returns false when the comparison ends:
  // the second failed read, or a failed read of a side read alone (its old
  // row would be taken again and again).
  struct Lines {
    int bothGolden, bothDump, goldenAlone, dumpAlone;
    bool aloneSaysLine;  // a side read alone reports with the "fread line" message
  };
  bool Next(ReadState s, const Lines& at) {
    bool failedAlone = false;
    if (s != ReadState::DumpOnly) {
      if (CM_Table_Line(g_, gl, kTextLineMax)) {
        ++gLines;
      } else {
        if (s == ReadState::Both)
          printf("[hvqp:%d] fread line1:%d fail! maybe it's the end of file!\n", at.bothGolden, gLines);
        else if (at.aloneSaysLine)
          printf("[hvqp:%d] fread line1:%d fail! maybe it's the end of file!\n", at.goldenAlone, gLines);
        else
          printf("[hvqp:%d] fread golden no:%d fail!\n", at.goldenAlone, gLines);
        // Failed reads add up over the whole comparison. One failure while reading both lets the
        // loop run once more, with that side's old row set against the other's new one; two
        // failures, together or apart, end it.
        ++events;
        failedAlone = s != ReadState::Both;
      }
    }
    if (s != ReadState::GoldenOnly) {
      if (CM_Table_Line(d_, dl, kTextLineMax)) {
        ++dLines;
      } else {
        if (s == ReadState::Both)
          printf("[hvqp:%d] fread line2:%d fail! maybe it's the end of file!\n", at.bothDump, dLines);
        else if (at.aloneSaysLine)
          printf("[hvqp:%d] fread line2:%d fail! maybe it's the end of file!\n", at.dumpAlone, dLines);
        else
          printf("[hvqp:%d] fread golden no:%d fail!\n", at.dumpAlone, dLines);
        ++events;
        failedAlone = failedAlone || s != ReadState::Both;
      }
    }
    return events < 2 && !failedAlone;
  }

  std::string gl, dl;
  int gLines = 0, dLines = 0, events = 0;

 private:
  FILE* g_;
  FILE* d_;
};

// Records each golden value of the row as a failed field against "-1", the mark for a value the
// dump does not have.
void reportMissingFields(CM_Verify_Result& r, const std::vector<std::string>& g, int frame, size_t count) {
  for (size_t i = 0; i < count; ++i) r.addFailField(frame, static_cast<int>(i), g[i], "-1");
}

bool OpenBoth(CM_Verify_Result& r, const std::string& golden, const std::string& dump, CM_File& g, CM_File& d) {
  // Both files are tried before either result is judged, so when both are missing both statuses
  // are recorded.
  g = CM_Open_Table(golden);
  d = CM_Open_Table(dump);
  if (!g) r.addVerifyStatus(CM_STATUS_NO_GOLDEN);
  if (!d) r.addVerifyStatus(CM_STATUS_NO_DUMP);
  return g && d;
}

void PrintMask(int frame, int mask) {
  // The verifiers here give column i the bit (columns - i): with the five OMX input columns the
  // frame number is 0x20 and the pts 2, with the seven of OMX output they are 0x80 and 2.
  if (mask) printf("frame_no:%d field:%07x error!\n", frame, static_cast<unsigned>(mask));
}

// The settling rows a row's frame rate asks to pass over: frame numbers below
// rate / 500. Only a rate that can be one passes anything over; the row of
// another is compared (its rate then differs).
class SettlingRows {
 public:
  explicit SettlingRows(const char* module) : rates_(module) {}
  bool Below(int frame, const std::string& rateText) {
    // At rate 60000 frames below 120 are passed over, at 23976 those below 47. An unusable rate
    // gives false, so its row is compared.
    const int rate = CM_Atoi(rateText);
    return rates_.Usable(rate) && frame < rate / 500;
  }

 private:
  CM_Rate_Check rates_;
};

}  // namespace

CM_Verify_Result Verify_OMX_Input(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_OMXIN);
  r.columnNames = {"frame_no", "90k_counter", "input_size", "input_flags", "pts.L"};
  CM_File g, d;
  if (!OpenBoth(r, golden, dump, g, d)) return r;
  const CM_Table_Scan goldenScan = CM_Scan_Table(MODULE_OMXIN, golden, false);
  CM_Judge_Golden(r, "OMX input", golden, goldenScan);
  TextTables t(g.get(), d.get());
  t.Titles();
  // The four numbers are only printed in the failed-read messages and steer nothing. The last
  // value picks the wording for a side read alone.
  const TextTables::Lines at{234, 240, 218, 218, true};
  ReadState s = ReadState::Both;
  int skipG = 0, skipD = 0;  // rows passed over at the start
  int compared = 0;
  while (t.Next(s, at)) {
    // The first ten rows of both tables are passed over in step, without being parsed. The scan's
    // `n > 10` mirrors this.
    if (skipG < 10 && skipD < 10) {
      ++skipG;
      ++skipD;
      s = ReadState::Both;
      continue;
    }
    std::vector<std::string> G = parseFields(t.gl, 5), D = parseFields(t.dl, 5);
    const int gf = CM_Atoi(G[0]), df = CM_Atoi(D[0]);
    // The text is compared first and the number decides: "012" against "12" stays in step here,
    // and is then recorded as a frame number written differently.
    if (G[0] != D[0] && gf != df) {
      if (gf < df) {
        // Golden rows behind the dump are passed over without a failed field; they can count
        // against the result only through the coverage at the end.
        s = ReadState::GoldenOnly;
        continue;
      }
      reportMissingFields(r, G, gf, 5);
      printf("[hvqp:%d] golden->frame_no:%d, but missing sampe. cur sample no:%d\n", 275, gf, df);
      break;
    }
    ++compared;
    int mask = 0;
    if (G[0] != D[0]) {
      r.addFailField(gf, 0, G[0], D[0]);
      mask |= 0x20;
    }
    if (G[2] != D[2]) {
      r.addFailField(gf, 2, G[2], D[2]);
      mask |= 8;
    }
    if (G[3] != D[3]) {
      r.addFailField(gf, 3, G[3], D[3]);
      mask |= 4;
    }
    if (G[4] != D[4]) {
      r.addFailField(gf, 4, G[4], D[4]);
      mask |= 2;
    }
    PrintMask(gf, mask);
    // The first differing row ends the comparison, and CM_Judge_Coverage then adds nothing because
    // a field has already failed.
    if (mask) break;
    s = ReadState::Both;
  }
  CM_Judge_Coverage(r, "OMX input", {compared, goldenScan.rows, CM_Scan_Table(MODULE_OMXIN, dump, true).rows});
  return r;
}

CM_Verify_Result Verify_OMX_Output(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_OMXOUT);
  CM_Row_Lines lines("OMX output");
  r.columnNames = {"frame_no", "90k_counter", "width", "height", "hdrInfo", "frame_rate", "pts.L"};
  CM_File g, d;
  if (!OpenBoth(r, golden, dump, g, d)) return r;
  const CM_Table_Scan goldenScan = CM_Scan_Table(MODULE_OMXOUT, golden, false);
  CM_Judge_Golden(r, "OMX output", golden, goldenScan);
  TextTables t(g.get(), d.get());
  t.Titles();
  const TextTables::Lines at{281, 287, 265, 273, false};
  ReadState s = ReadState::Both;
  int skipG = 0, skipD = 0;  // rows passed over at the start
  int compared = 0;
  SettlingRows settling("OMX output");
  while (t.Next(s, at)) {
    if (skipG < 120 && skipD < 120) {
      ++skipG;
      ++skipD;
      s = ReadState::Both;
      continue;
    }
    std::vector<std::string> G = parseFields(t.gl, 7), D = parseFields(t.dl, 7);
    const int gf = CM_Atoi(G[0]), df = CM_Atoi(D[0]);
    // The golden row is settled first, then the dump's, each by its own frame number and rate.
    // Only the side concerned is read on, so the two may pass over different numbers of rows
    // before they are compared.
    if (settling.Below(gf, G[5])) {
      s = ReadState::GoldenOnly;
      continue;
    }
    if (settling.Below(df, D[5])) {
      s = ReadState::DumpOnly;
      continue;
    }
    if (G[0] != D[0] && gf != df) {
      // A frame number out of step records the golden row as missing in both directions, but the
      // loop goes on and reads the side that is behind.
      reportMissingFields(r, G, gf, 7);
      if (gf < df) {
        if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is larger!!\n", 329, gf, df);
        s = ReadState::GoldenOnly;
      } else {
        if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is less!!\n", 342, gf, df);
        s = ReadState::DumpOnly;
      }
      continue;
    }
    ++compared;
    int mask = 0;
    if (G[0] != D[0]) {
      r.addFailField(gf, 0, G[0], D[0]);
      mask |= 0x80;
    }
    // A different width is only a warning. The 90k counter and the height are not looked at.
    if (G[2] != D[2] && lines.Show()) {
      printf("[hvqp] warning frame_no:%d golden_width:%d, sample_width:%d \n", gf, CM_Atoi(G[2]), CM_Atoi(D[2]));
    }
    if (G[4] != D[4]) {
      r.addFailField(gf, 4, G[4], D[4]);
      mask |= 8;
    }
    if (G[5] != D[5]) {
      const int gr = CM_Atoi(G[5]), dr = CM_Atoi(D[5]);
      if (lines.Show()) printf("[hvqp] warning frame_no:%d golden_fps:%d, sample_fps:%d \n", gf, gr, dr);
      // A rate may differ by up to 6000 either way: 60000 against 59940 only warns, 60000 against
      // 50000 fails. The 64-bit difference cannot overflow.
      const int64_t diff = static_cast<int64_t>(gr) - dr;
      if (diff > 6000 || diff < -6000) {
        r.addFailField(gf, 5, G[5], D[5]);
        mask |= 4;
      }
    }
    if (G[6] != D[6]) {
      r.addFailField(gf, 6, G[6], D[6]);
      mask |= 2;
    }
    PrintMask(gf, mask);
    if (mask) break;
    s = ReadState::Both;
  }
  CM_Judge_Coverage(r, "OMX output", {compared, goldenScan.rows, CM_Scan_Table(MODULE_OMXOUT, dump, true).rows});
  return r;
}

CM_Verify_Result Verify_DVO(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_DVO);
  CM_Row_Lines lines("DVO");
  r.columnNames = {"frame_no", "frame_rate", "pts.L"};
  CM_File g, d;
  if (!OpenBoth(r, golden, dump, g, d)) return r;
  const CM_Table_Scan goldenScan = CM_Scan_Table(MODULE_DVO, golden, false);
  CM_Judge_Golden(r, "DVO", golden, goldenScan);
  TextTables t(g.get(), d.get());
  t.Titles();
  const TextTables::Lines at{261, 267, 243, 251, true};
  // Kept fields: frame number (token 0), frame state (1), pts.L (12), frame
  // rate (19).
  struct Row {
    std::string frame, state, pts, rate;
  };
  auto parse = [](const std::string& line) {
    std::vector<std::string> f = parseFields(line, 20);
    return Row{f[0], f[1], f[12], f[19]};
  };
  // phase 0: no golden frame chosen yet; 1: the golden's first checked frame is held in fixedNo
  // while the dump is searched for it; 2: both are in step. lastCompared is the last frame number
  // met on both sides, also when its row was not judged.
  int lastCompared = 0, phase = 0, fixedNo = 0, compared = 0;
  SettlingRows settling("DVO");
  std::string fixedText;
  ReadState s = ReadState::Both;
  while (t.Next(s, at)) {
    Row G = parse(t.gl), D = parse(t.dl);
    if (G.frame == "EOS" && lines.Show()) printf("[hvqp:%d] golden got EOS \n", 286);
    if (D.frame == "EOS") {
      printf("[hvqp:%d] sample got EOS \n", 289);
      break;
    }
    const int gf = CM_Atoi(G.frame), df = CM_Atoi(D.frame);
    // Works on the frame number, not on a count of rows, and so does the DVO branch of
    // CM_Scan_Table.
    if (gf < 120) {
      s = ReadState::GoldenOnly;
      continue;
    }
    if (phase < 2) {
      if (phase == 0) {
        printf("[hvqp:%d] golden first check no:%d\n", 301, gf);
        fixedNo = gf;
        fixedText = G.frame;
      }
      phase = 1;
      // The dump is read on alone until it shows exactly the held frame. With golden 120 and a
      // dump starting at 118 that takes two more reads. A dump starting at 121 never matches, is
      // read to its end or EOS, and leaves phase at 1, which is judged after the loop.
      if (!(df >= 120 && df == fixedNo)) {
        s = ReadState::DumpOnly;
        continue;
      }
      printf("[hvqp:%d] sample first check no:%d (%d %d)\n", 313, fixedNo, fixedNo, fixedNo);
      phase = 2;
    }
    if (G.frame != D.frame && gf != df) {
      if (gf < df) {
        if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but missing sampe. cur sample no:%d\n", 324, gf, df);
        // The column numbers follow columnNames (frame, rate, pts), not the token order of the
        // table.
        r.addFailField(gf, 0, G.frame, "-1");
        r.addFailField(gf, 1, G.rate, "-1");
        r.addFailField(gf, 2, G.pts, "-1");
        // Measures how far the dump jumped since the last frame in step: last 130 and dump now at
        // 133 gives 3, and the extra line is printed.
        const int64_t step = static_cast<int64_t>(df) - lastCompared;
        if (step != 0 && step != 1 && lines.Show()) puts("loss one line error");
        s = ReadState::GoldenOnly;
      } else {
        // A dump row behind the golden fails only when it repeats the last frame in step with
        // state 1. Other rows behind are passed over without a record.
        if (df == lastCompared && CM_Atoi(D.state) == 1) {
          if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is repeat!!\n", 338, gf, df);
          r.addFailField(gf, 0, G.frame, D.frame);
          r.addFailField(gf, 1, G.rate, D.rate);
          r.addFailField(gf, 2, G.pts, D.pts);
        }
        s = ReadState::DumpOnly;
      }
      continue;
    }
    lastCompared = gf;
    int mask = 0;
    // At rate 60000 the bound is frame 120, which the check above has already applied. A higher
    // usable rate passes over more: 120000 would reach up to frame 239.
    if (settling.Below(gf, G.rate)) {
      // below the rate's settling rows: not compared
    } else if (CM_Atoi(D.state) < 0) {
      // A negative state marks a dropped frame. It is recorded and, through the mask, ends the
      // loop, but it does not count as a compared row.
      printf("[hvqp:%d] golden->frame_no:%s, but sampe->frame_no is being drop!!\n", 102, G.frame.c_str());
      r.addFailField(gf, 0, G.frame, D.frame);
      mask = 2;
    } else {
      ++compared;
      if (G.frame != D.frame) {
        r.addFailField(gf, 0, G.frame, D.frame);
        mask |= 8;
      }
      // A frame-rate change counts only where the frame state says the rate
      // applies; elsewhere it is exempt and the comparison goes on.
      if (G.rate != D.rate && G.state == "2") {
        r.addFailField(gf, 1, G.rate, D.rate);
        mask |= 4;
      }
      if (G.pts != D.pts) {
        r.addFailField(gf, 2, G.pts, D.pts);
        mask |= 2;
      }
      PrintMask(gf, mask);
    }
    if (mask) break;
    s = ReadState::Both;
  }
  // A dump that never reached the golden's first checked frame compared
  // nothing: that frame is missing from it.
  if (phase == 1) r.addFailField(fixedNo, 0, fixedText, "-1");
  CM_Judge_Coverage(r, "DVO", {compared, goldenScan.rows, CM_Scan_Table(MODULE_DVO, dump, true).rows});
  return r;
}

// ---- Video decoder -------------------------------------------------------------

namespace {
// Names for the mismatch lines, indexed by a value's place in its row; the order must stay that of
// columnNames in Verify_VDEC. Place 3, the CRC, is the one read as hex.
const char* const kVdecTitle[24] = {"Frm",     "Width",     "Height",    "CRC",       "Fr",         "Pts",
                                    "90k_counter", "HDR_type", "Pri_X1",  "Pri_X2",    "Pri_X3",     "Pri_Y1",
                                    "Pri_Y2",  "Pri_Y3",    "White_X",   "White_Y",   "MaxDispLu",  "MinDispLu",
                                    "TransChar", "MatrixCoef", "ColorPri", "FullRange", "MaxCll",   "MaxFALL"};

// Title words up to and including "MaxFALL", the title's own 24 echoed (a
// table without the word is read to its end, not printed whole).
void SkipVdecTitle(FILE* f) {
  // The word must stand alone between blanks: "MaxFALL," would not end the title. In a table
  // without it everything is consumed here and no row is left to compare.
  std::string w;
  for (int n = 0; CM_Table_Word(f, w, 255); ++n) {
    if (n < 24) printf("%s ", w.c_str());
    if (w == "MaxFALL") break;
  }
}
}  // namespace

// Reads both tables as streams of numbers, 24 to a row. Unlike the OMX and DVO verifiers it goes
// on after a mismatch, so each differing value up to the end of the shorter table is recorded.
CM_Verify_Result Verify_VDEC(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_VDEC);
  CM_Row_Lines lines("VDEC");
  r.columnNames = {"frame_no",   "width",       "height",     "crc",       "frame_rate",  "pts",
                   "90k_counter", "hdrInfo",    "pri_x1",     "pri_x2",    "pri_x3",      "pri_y1",
                   "pri_y2",     "pri_y3",      "white_x",    "white_y",   "max_disp_lu", "min_disp_lu",
                   "trans_char", "matrix_coef", "color_pri",  "full_range", "max_c_cll",  "max_fall"};
  CM_File g = CM_Open_Table(golden);
  if (!g) {
    puts("Dump_Info(VDEC) - open text file1 fail");
    // A table that cannot be opened is recorded here as a failed field, where the other verifiers
    // add a status.
    r.addFailField(0, 0, "NULL", "NULL");
    return r;
  }
  CM_File d = CM_Open_Table(dump);
  if (!d) {
    puts("Dump_Info(VDEC) - open text file2 fail");
    r.addFailField(0, 0, "NULL", "NULL");
    return r;
  }
  const CM_Table_Scan goldenScan = CM_Scan_Table(MODULE_VDEC, golden, false);
  CM_Judge_Golden(r, "VDEC", golden, goldenScan);
  SkipVdecTitle(g.get());
  puts("DumpInfo(VDEC) - File1 title string end!");
  SkipVdecTitle(d.get());
  puts("DumpInfo(VDEC) - File2 title string end!");

  int frame = 0, diffs = 0, compared = 0;
  bool end = false;
  while (!end) {
    bool gEnd = false, dEnd = false;
    for (int j = 0; j < 24; ++j) {
      const bool hex = j == 3;
      int32_t gv = 0, dv = 0;
      // Both sides are read at every step, even when the golden one fails, so that the test below
      // can tell a table that ended alone from two that ended together.
      const bool gOk = CM_Table_Number(g.get(), hex, gv) == 1;
      const bool dOk = CM_Table_Number(d.get(), hex, dv) == 1;
      // Overwritten for each value, so after the row these speak for its last value only: true
      // when nothing but blanks follows it. No separator is consumed after a failed number.
      gEnd = !gOk || !CM_Table_Separator(g.get());
      dEnd = !dOk || !CM_Table_Separator(d.get());
      if (!gOk || !dOk) {
        // A row ends early on one side: the other side's value is missing
        // there, and nothing after it is in step any more.
        if (gOk || dOk) {
          // At the first value `frame` still belongs to the previous row, so the number comes from
          // the side that could be read.
          const int at = gOk ? (j == 0 ? gv : frame) : (j == 0 ? dv : frame);
          r.addFailField(at, j, gOk ? (hex ? CM_Hex(gv) : CM_Dec(gv)) : "-1",
                         dOk ? (hex ? CM_Hex(dv) : CM_Dec(dv)) : "-1");
          if (lines.Show()) {
            printf("vdec info compare fail in frame %d, %s ,val=%x %x \n", at, kVdecTitle[j],
                   static_cast<unsigned>(gv), static_cast<unsigned>(dv));
          }
          ++diffs;
        }
        // When both reads fail at the same place nothing is recorded: that is how two tables of
        // equal length end.
        end = true;
        break;
      }
      if (j == 0) frame = gv;
      // The pts and the 90k counter are read to keep the streams in step, but not compared.
      if (j == 5 || j == 6 || gv == dv) continue;
      if (lines.Show()) {
        printf("vdec info compare fail in frame %d, %s ,val=%x %x \n", frame, kVdecTitle[j],
               static_cast<unsigned>(gv), static_cast<unsigned>(dv));
      }
      r.addFailField(frame, j, hex ? CM_Hex(gv) : CM_Dec(gv), hex ? CM_Hex(dv) : CM_Dec(dv));
      ++diffs;
    }
    // Counted before the end flags are looked at, so a last row with nothing after it still
    // counts.
    if (!end) ++compared;  // a whole row of each
    if (gEnd || dEnd) end = true;
  }
  if (diffs) printf("vdec info compare frame %d Fail %d item !!!\n", frame, diffs);
  else printf("vdec info compare frame %d PASS !!!\n", frame);
  CM_Judge_Coverage(r, "VDEC", {compared, goldenScan.rows, CM_Scan_Table(MODULE_VDEC, dump, true).rows});
  return r;
}

// ---- Table scans -----------------------------------------------------------------

namespace {

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The data lines of a line table after its title, numbered from 1, each
// given to `row` (returns -1 unreadable, with `why`; 0 read; 1 the table
// ends here).
template <typename Row>
CM_Table_Scan ScanLines(FILE* f, size_t keep, bool refuseOverlong, Row&& row) {
  // Leaves scan.rows alone; the caller sets it by its module's own skipping rules.
  CM_Table_Scan scan;
  std::string line, why;
  bool overlong = false;
  int n = 0, blankAt = 0;
  auto bad = [&](int at, std::string text) {
    scan.badRow = at;
    scan.why = std::move(text);
    return scan;
  };
  while (CM_Table_Line(f, line, keep, &overlong)) {
    ++n;
    const bool cut = feof(f) != 0;  // the line ended with the file, not with a line end
    if (IsBlank(line)) {
      // Blank lines are allowed at the end of a table only. The first one is remembered and
      // reported once a filled row follows: rows 1 to 3, a blank 4 and a row 5 give badRow 4.
      if (blankAt == 0) blankAt = n;
      continue;
    }
    if (blankAt != 0) return bad(blankAt, "blank row");
    // A row cut off by the end of the file may still parse, with its last number shortened (3456
    // become 34), so it is refused before its values are read.
    if (cut) return bad(n, "cut: no line end");
    if (overlong && refuseOverlong) return bad(n, "longer than " + std::to_string(keep) + " characters");
    if (line.find('\0') != std::string::npos) return bad(n, "NUL character");
    const int r = row(line, why);
    if (r < 0) return bad(n, why);
    if (r > 0) break;
  }
  return scan;
}

bool IsInt(const std::string& text) {
  int32_t v = 0;
  return CM_Parse_Int(text, v);
}

// Checks that the named fields of a text row are numbers; false with `why`.
bool NumbersAt(const std::vector<std::string>& f, std::initializer_list<size_t> at, std::string& why) {
  // The places must lie below the size of `f`, which holds because parseFields pads its result to
  // full width. They count from 0, in the message as well.
  for (size_t i : at) {
    if (!IsInt(f[i])) {
      why = "value " + std::to_string(i) + " \"" + f[i] + "\" is no number";
      return false;
    }
  }
  return true;
}

bool FieldsPresent(const std::vector<std::string>& f, std::string& why) {
  // Testing the last value is enough: parseFields fills from the left, so an empty value anywhere
  // leaves the last one empty too. `f` must not be empty.
  if (!f.back().empty()) return true;
  why = "fewer than " + std::to_string(f.size()) + " values";
  return false;
}

// Stops at a line end, where the isspace loops would run on into the next row. The character
// returned has been consumed; a caller that still needs it puts it back.
int SkipLineBlanks(FILE* f) {
  int c;
  while ((c = getc_unlocked(f)) == ' ' || c == '\t' || c == '\r') {
  }
  return c;
}

// One row of a formatted table (video decoder, video output, scaler): `count`
// numbers on one line, each followed by a separator (the decoder's: a
// non-blank one, blanks before it allowed; the others': any one character).
// `dropRows`: a row whose frame number is -1 holds that number only.
// Returns 1 read, 0 end of the table, -1 unreadable (`why`).
int ScanNumberRow(FILE* f, int count, bool (*hex)(int), bool blankSeparators, bool dropRows, std::string& why) {
  for (int j = 0; j < count; ++j) {
    // CM_Table_Number skips line ends, so without this look ahead a short row would borrow from
    // the next: "1,2," followed by "4,5,6," would yield 4 as its third value.
    if (j > 0) {
      const int c = SkipLineBlanks(f);
      if (c == EOF || c == '\n') {
        why = c == EOF ? "cut: no line end" : "the row ends after " + std::to_string(j) + " values";
        return -1;
      }
      ungetc(c, f);
    }
    int32_t v = 0;
    const int ret = CM_Table_Number(f, hex(j), v);
    if (ret < 0) return 0;  // only before the first value: blanks and line ends are skipped
    if (ret == 0) {
      why = "value " + std::to_string(j) + " is no number";
      return -1;
    }
    // A frame number of -1 makes the first value the last one as well, so such a row may end right
    // after it.
    const bool last = j + 1 == count || (dropRows && j == 0 && v == -1);
    // In the decoder's tables blanks before the separator are passed over; in the others the very
    // next character is the separator, even a blank.
    int c = blankSeparators ? SkipLineBlanks(f) : getc_unlocked(f);
    if (c == EOF) {
      why = "cut: no line end";
      return -1;
    }
    if (c == '\n') {
      // Without the decoder's rule the line end itself may serve as the last separator. A decoder
      // row needs a visible one before its line end, as CM_Table_Separator does in the comparison.
      if (last && !blankSeparators) return 1;
      why = "the row ends after " + std::to_string(j + 1) + " values";
      return -1;
    }
    if (!last) continue;
    // After the last separator only blanks may stand before the line end; anything else means too
    // many values.
    c = SkipLineBlanks(f);
    if (c == '\n') return 1;
    why = c == EOF ? "cut: no line end" : "more than " + std::to_string(count) + " values";
    return -1;
  }
  return 1;
}

bool VdecHex(int j) { return j == 3; }
bool VoHex(int j) { return j >= 0 && j < kVoutFields && dumpToHex[j]; }

CM_Table_Scan ScanNumberTable(FILE* f, int count, bool (*hex)(int), bool vdec) {
  CM_Table_Scan scan;
  std::string why;
  for (int n = 1;; ++n) {
    // `vdec` switches both rules at once: the decoder's tables need non-blank separators and know
    // no -1 rows, the others the reverse.
    const int r = ScanNumberRow(f, count, hex, vdec, !vdec, why);
    if (r == 0) break;
    if (r < 0) {
      scan.badRow = n;
      scan.why = why;
      break;
    }
    // Counts readable rows only, so after a bad row `rows` says how many stood before it.
    ++scan.rows;
  }
  return scan;
}

}  // namespace

// Gives the number of rows the matching verifier would compare and the first unreadable row.
// `dump` matters for DVO alone: an EOS row ends the scan of a dump, while a golden table is read
// on past it. A file that cannot be opened gives a default result.
CM_Table_Scan CM_Scan_Table(MODULE_TYPE m, const std::string& path, bool dump) {
  CM_File file = CM_Open_Table(path);
  if (!file) return {};
  FILE* f = file.get();
  std::string title;
  switch (m) {
    case MODULE_AUDIO: {
      CM_Table_Line(f, title, kAudioLineMax);
      bool settled = false;
      int rows = 0;
      CM_Table_Scan s = ScanLines(f, kAudioLineMax, true, [&](const std::string& line, std::string& why) {
        HVQP_CROSS_MODULE_CHECK_T row{};
        if (convert_to_data(line, row) != 0) {
          why = "not seven integers";
          return -1;
        }
        // The first second is passed over, the row that reaches it too;
        // pts-0 rows after it as well.
        if (!settled) settled = row.pts >= 90000;
        else rows += row.pts != 0;
        return 0;
      });
      // Set even when the scan stopped at a bad row; the count then covers the rows ahead of it.
      s.rows = rows;
      return s;
    }
    case MODULE_OMXIN:
    case MODULE_OMXOUT:
    case MODULE_DVO: {
      CM_Table_Line(f, title, kTextTitleMax);
      // The widths must match the counts that the verifiers give parseFields, or the two would
      // disagree on which rows are complete.
      const size_t width = m == MODULE_OMXIN ? 5 : m == MODULE_OMXOUT ? 7 : 20;
      SettlingRows settling(nullptr);
      int n = 0, rows = 0;
      CM_Table_Scan s = ScanLines(f, kTextLineMax, false, [&](const std::string& line, std::string& why) {
        const std::vector<std::string> v = parseFields(line, width);
        ++n;
        if (m == MODULE_DVO && v[0] == "EOS") return dump ? 1 : 0;
        if (!FieldsPresent(v, why)) return -1;
        if (m == MODULE_OMXIN) {
          // Only fields the verifier turns into numbers have to be numbers: here the frame number,
          // for OMX output the rate too, for DVO the frame, state and rate. The others are
          // compared as text.
          if (!NumbersAt(v, {0}, why)) return -1;
          rows += n > 10;
        } else if (m == MODULE_OMXOUT) {
          if (!NumbersAt(v, {0, 5}, why)) return -1;
          // Applies both of the verifier's skips, the first 120 rows and the rate's settling rows.
          rows += n > 120 && !settling.Below(CM_Atoi(v[0]), v[5]);
        } else {
          if (!NumbersAt(v, {0, 1, 19}, why)) return -1;
          const int frame = CM_Atoi(v[0]);
          rows += frame >= 120 && !settling.Below(frame, v[19]);
        }
        return 0;
      });
      s.rows = rows;
      return s;
    }
    case MODULE_VDEC: {
      std::string w;
      // Consumes the title by the same word and the same cut as SkipVdecTitle, but without echoing
      // it, so both start at the same first value.
      while (CM_Table_Word(f, w, 255) && w != "MaxFALL") {
      }
      return ScanNumberTable(f, 24, VdecHex, true);
    }
    case MODULE_VO:
      // The title is taken as one word without blanks; a further word would be read as the first
      // value and make row 1 unreadable.
      CM_Table_Word(f, title, 1023);
      return ScanNumberTable(f, kVoutFields, VoHex, false);
    case MODULE_SCALER:
      CM_Table_Word(f, title, 1023);
      return ScanNumberTable(f, kScalerFields, CM_Scaler_Hex, false);
  }
  return {};
}
