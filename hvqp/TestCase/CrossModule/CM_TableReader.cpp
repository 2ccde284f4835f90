/*
 * Reads two kinds of table, text fields and numbers, through one row loop, and turns the row
 * counts into a verdict. The constructors open the table and consume the title line, so that the
 * first Next() stands at row 1. Next() takes a line, lets the format's Parse() fill its row, then
 * applies the checks common to both formats and updates the account. Once the comparison is over,
 * CM_Read_Out() drains both readers, because rows left unread would be missing from the expected
 * counts that CM_Judge_Tables() weighs against the rows compared.
 */
#include "CM_TableReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "CM_Seams.h"

// ---- Files and characters -----------------------------------------------------
// (A table is read by one thread; its characters are taken without the
// stream's lock.)

CM_File CM_Open_Table(const std::string& path) {
  // A FIFO at a dump path would block the open and every read; a device
  // would be read without end.
  CM_Open_Refusal why;
  // A refused open ends as a null handle; the reason in why is not passed on, so callers can tell
  // only that the table did not open.
  const int fd = CM_Open_Outside_File(path, true, why);
  if (fd < 0) return CM_File();
  FILE* f = fdopen(fd, "r");
  // A failed fdopen leaves the descriptor with the caller, so it is closed here. After success the
  // FILE owns it and CM_FileCloser closes both.
  if (f == nullptr) ::close(fd);
  return CM_File(f);
}

// With keep 3, "abcdef" gives "abc" and overlong set, and the next call starts on the following
// line. A last line without a line end still returns true; the call after it returns false. A '\r'
// stays in the line, which is why the blank tests further down include it.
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

bool CM_Table_Word(FILE* f, std::string& word, size_t keep) {
  word.clear();
  int c;
  while ((c = getc_unlocked(f)) != EOF && isspace(c)) {
  }
  if (c == EOF) return false;
  for (; c != EOF && !isspace(c); c = getc_unlocked(f)) {
    if (word.size() < keep) word.push_back(static_cast<char>(c));
  }
  // The delimiter goes back, so a caller can still see whether the word ended its line; the title
  // reading of CM_Number_Reader depends on that.
  if (c != EOF) ungetc(c, f);
  return true;
}

// Value is written only when 1 is returned; on 0 and -1 it keeps what the caller had in it.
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
      // The sign is already consumed at this point: for "-x" the stream is left at the x.
      return 0;
    }
    c = next;
  } else if (!(hex ? isxdigit(c) : isdigit(c))) {
    ungetc(c, f);
    return 0;
  }
  // The decimal cap is one above INT32_MAX so that -2147483648 keeps its magnitude; a positive
  // number that reaches the cap is brought down to INT32_MAX after the loop.
  const uint64_t cap = hex ? 0xFFFFFFFFull : static_cast<uint64_t>(INT32_MAX) + 1;
  uint64_t v = 0;
  bool first = true;
  for (;;) {
    if (hex && first && c == '0') {
      // "0x" prefix as %x accepts it
      int x = getc_unlocked(f);
      if (x == 'x' || x == 'X') {
        int y = getc_unlocked(f);
        if (y != EOF && isxdigit(y)) {
          // The prefix is dropped and the loop goes on with the first real digit: "0x1F" continues
          // at '1' and gives 31.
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
      if (x != EOF) ungetc(x, f);
      // A plain leading zero: c is still '0', so the next pass takes it as an ordinary digit, and
      // the character pushed back is read after it.
      first = false;
      continue;
    }
    first = false;
    int d = isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10);
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Clamping at each digit keeps v far below the 64-bit limit however long the digit run is,
    // while the remaining digits are still consumed.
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
    // Negation is done unsigned, where it wraps by definition: "-1" in hexadecimal becomes
    // 0xFFFFFFFF, which is stored as -1.
    if (negative) u = 0u - u;
    value = static_cast<int32_t>(u);
  } else {
    int64_t s = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (s > INT32_MAX) s = INT32_MAX;
    value = static_cast<int32_t>(s);
  }
  return 1;
}

bool CM_Table_Skip_Char(FILE* f) { return getc_unlocked(f) != EOF; }

bool CM_Table_Separator(FILE* f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && isspace(c)) {
  }
  return c != EOF;
}

std::string CM_Dec(int32_t v) { return std::to_string(v); }

std::string CM_Hex(int32_t v) {
  char buf[16];
  // The value is printed as its 32 bits, so -1 gives "ffffffff"; eight digits and the terminator
  // fit the buffer.
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(static_cast<uint32_t>(v)));
  return buf;
}

std::string CM_Hex0x(int32_t v) { return "0x" + CM_Hex(v); }

bool CM_Parse_Int(const std::string& text, int32_t& value) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  size_t e = text.find_last_not_of(" \t\r\n");
  std::string t = text.substr(b, e - b + 1);
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // A lone sign is no number. The length limit, sign included, keeps strtoll far from its own
  // overflow, so the range test below sees the true value; leading zeros count towards the 12.
  if (i == t.size() || t.size() > 12) return false;
  for (size_t k = i; k < t.size(); ++k) {
    if (!isdigit(static_cast<unsigned char>(t[k]))) return false;
  }
  long long v = strtoll(t.c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// ---- Row readers ------------------------------------------------------------------

namespace {
bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }
}  // namespace

CM_Row_Reader::CM_Row_Reader(const std::string& path, bool dump, size_t lineMax, bool refuseOverlong)
    : file_(CM_Open_Table(path)), lineMax_(lineMax), refuseOverlong_(refuseOverlong) {
  account_.path = path;
  account_.dump = dump;
  account_.opened = file_ != nullptr;
  // A table that did not open counts as ended, so Next() returns before it would hand a null FILE
  // to the character functions.
  ended_ = !file_;
}

// Setting ended_ makes the first fault final: later calls of Next() stop at once and cannot
// overwrite badRow. It returns false so that Next() can return its result directly.
bool CM_Row_Reader::Bad(int row, const std::string& why) {
  account_.badRow = row;
  account_.why = why;
  ended_ = true;
  return false;
}

bool CM_Row_Reader::Next() {
  // Cleared first, so that after any failed read PassOver() finds no current row to count.
  live_ = false;
  if (ended_) {
    Vanish();
    return false;
  }
  int blankAt = 0;
  bool overlong = false;
  for (;;) {
    if (!CM_Table_Line(file_.get(), text_, lineMax_, &overlong)) {
      ended_ = true;  // blank lines at the very end hold no row
      Vanish();
      return false;
    }
    ++line_;
    // Reading a line stops at its '\n' without looking further, so the end-of-file flag is set
    // here only when the file ran out inside the line.
    const bool cut = feof(file_.get()) != 0;  // the line ended with the file, not with a line end
    if (IsBlank(text_)) {
      // The first line of a blank run is remembered, not yet refused: whether it is a fault
      // depends on a non-blank line following. With rows at 1 and 2, blanks at 3 and 4 and text at
      // 5, the table fails at row 3.
      if (blankAt == 0) blankAt = line_;
      continue;
    }
    if (blankAt != 0) {
      Vanish();
      return Bad(blankAt, "blank row");
    }
    std::string why;
    // Parsed before the general checks so that a format which keeps partial rows holds the values
    // even of a row refused below. Those checks come ahead of the parse result, so a cut row is
    // reported as cut and not as having too few values.
    const int parsed = Parse(text_, overlong, why);
    if (text_.find('\0') != std::string::npos) return Bad(line_, "NUL character");
    if (cut) return Bad(line_, "cut: no line end");
    if (overlong && refuseOverlong_) return Bad(line_, "longer than " + std::to_string(lineMax_) + " characters");
    if (parsed < 0) return Bad(line_, why);
    // The order matters: the skip-zone rule and EndsTable() look at the committed row, and the
    // zone of a text table is also given Rows(), which must already count this row.
    Commit();
    ++account_.rows;
    live_ = true;
    passedOver_ = InZone();
    if (passedOver_) ++account_.passedOver;
    // The last row is itself still yielded and counted; the end shows at the next call.
    if (EndsTable()) ended_ = true;
    return true;
  }
}

void CM_Row_Reader::PassOver() {
  // The second test keeps a row already in the skip zone, or passed over before, from being
  // counted twice and lowering Expected() too far.
  if (!live_ || passedOver_) return;
  passedOver_ = true;
  ++account_.passedOver;
}

void CM_Row_Reader::Drain() {
  while (Next()) {
  }
}

// ---- Text-field tables ------------------------------------------------------------

namespace {
bool IsTextSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Runs of separators count as one, so "a,,b" gives "a" and "b" with no empty field between them.
// Hence an empty last field means that the line held fewer than count tokens.
void CM_Text_Fields(const std::string& line, size_t count, std::vector<std::string>& out) {
  out.resize(count);
  const size_t n = line.size();
  size_t i = 0, k = 0;
  for (; k < count; ++k) {
    while (i < n && IsTextSeparator(line[i])) ++i;
    if (i == n) break;
    size_t e = i;
    while (e < n && !IsTextSeparator(line[e])) ++e;
    out[k].assign(line, i, std::min(e - i, kTextTokenMax));
    // Moves past the whole token, not just the part kept; otherwise the tail of a long token would
    // become the next field.
    i = e;
  }
  for (; k < count; ++k) out[k].clear();
}

CM_Text_Reader::CM_Text_Reader(const std::string& path, bool dump, size_t count, std::vector<size_t> numbers,
                               bool eos)
    : CM_Row_Reader(path, dump, kTextLineMax, false),
      count_(std::max<size_t>(count, 1)),
      numbers_(std::move(numbers)),
      eos_(eos),
      fields_(count_) {  // before the first row: every field empty
  // These positions index next_ in Parse() without another check, so they are held inside the row
  // here; count_ is at least 1, so the subtraction cannot wrap.
  for (size_t& i : numbers_) i = std::min(i, count_ - 1);
  std::string t;
  title_ = Opened() && CM_Table_Line(File(), t, kTextTitleMax);
}

// Fills next_, not fields_. Commit() swaps the two only after every check has passed, which is how
// the previous row survives a failed read.
int CM_Text_Reader::Parse(const std::string& line, bool overlong, std::string& why) {
  CM_Text_Fields(line, count_, next_);
  // Accepted before the count and number checks, which a row holding just this word would fail.
  if (eos_ && next_[0] == "EOS") return 1;
  if (next_.back().empty()) {
    why = "fewer than " + std::to_string(count_) + " values";
    return -1;
  }
  // A line cut at its bound inside one of the kept values would compare a
  // part of it: the row cannot be read. Past them the rest is not read.
  if (overlong && !IsTextSeparator(line.back())) {
    std::vector<std::string> more;
    CM_Text_Fields(line, count_ + 1, more);
    // One token more than needed is asked for. If it exists, the cut fell after the kept values
    // and the row stands; if not, the cut is in the last kept value. With count 3, a line cut
    // inside its fourth token passes, one cut inside its third does not.
    if (more.back().empty()) {
      why = "longer than " + std::to_string(kTextLineMax) + " characters, a value cut";
      return -1;
    }
  }
  for (size_t i : numbers_) {
    int32_t v = 0;
    if (!CM_Parse_Int(next_[i], v)) {
      why = "value " + std::to_string(i) + " \"" + next_[i] + "\" is no number";
      return -1;
    }
  }
  return 1;
}

// Holds references, so both readers must outlive the pair.
CM_Text_Pair::CM_Text_Pair(CM_Text_Reader& golden, CM_Text_Reader& dump, const Lines& at)
    : g(golden), d(dump), at_(at) {}

void CM_Text_Pair::Titles() {
  if (!g.TitleRead()) puts("read golden title fail");
  if (!d.TitleRead()) puts("read sample title fail");
}

// When both sides are read, one failure still returns true and the comparison goes on against the
// old row of the ended side. If golden ends one row before the dump, the first failure is event
// one, and golden's next failed read is event two and stops. Both sides failing in one call stop
// at once.
bool CM_Text_Pair::Next(CM_Read_State s) {
  bool failedAlone = false;
  if (s != CM_Read_State::kDumpOnly && !g.Next()) {
    if (s == CM_Read_State::kBoth)
      printf("[hvqp:%d] fread line1:%d fail! maybe it's the end of file!\n", at_.bothGolden, g.Rows());
    else if (at_.aloneSaysLine)
      printf("[hvqp:%d] fread line1:%d fail! maybe it's the end of file!\n", at_.goldenAlone, g.Rows());
    else
      printf("[hvqp:%d] fread golden no:%d fail!\n", at_.goldenAlone, g.Rows());
    ++events_;
    failedAlone = s != CM_Read_State::kBoth;
  }
  if (s != CM_Read_State::kGoldenOnly && !d.Next()) {
    if (s == CM_Read_State::kBoth)
      printf("[hvqp:%d] fread line2:%d fail! maybe it's the end of file!\n", at_.bothDump, d.Rows());
    else if (at_.aloneSaysLine)
      printf("[hvqp:%d] fread line2:%d fail! maybe it's the end of file!\n", at_.dumpAlone, d.Rows());
    else
      printf("[hvqp:%d] fread golden no:%d fail!\n", at_.dumpAlone, d.Rows());
    ++events_;
    failedAlone = failedAlone || s != CM_Read_State::kBoth;
  }
  return events_ < 2 && !failedAlone;
}

void CM_Print_Field_Mask(int frame, int mask) {
  if (mask) printf("frame_no:%d field:%07x error!\n", frame, static_cast<unsigned>(mask));
}

// ---- Tables of numbers ------------------------------------------------------------

namespace {

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One number at `i` as %d or %x reads it (sign, a "0x" before hexadecimal
// digits): 1 read, 0 no number there, -1 outside the int range (decimal) or
// above 32 bits (hexadecimal).
int TextNumber(const std::string& s, size_t& i, bool hex, int32_t& value) {
  const size_t n = s.size();
  auto digit = [hex](char c) { return hex ? isxdigit(static_cast<unsigned char>(c)) != 0 : isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t k = i;
  bool negative = false;
  if (k < n && (s[k] == '-' || s[k] == '+')) negative = s[k++] == '-';
  // The prefix is skipped only with a hexadecimal digit behind it; in "0x," the number is 0 and i
  // stops at the x.
  if (hex && k + 2 < n && s[k] == '0' && (s[k + 1] == 'x' || s[k + 1] == 'X') && digit(s[k + 2])) k += 2;
  if (k >= n || !digit(s[k])) return 0;
  // Here the cap follows the sign, since excess is refused and not clamped: "-2147483648" is read,
  // "2147483648" gives -1.
  const uint64_t cap = hex ? 0xFFFFFFFFull : static_cast<uint64_t>(INT32_MAX) + (negative ? 1 : 0);
  uint64_t v = 0;
  bool over = false;
  for (; k < n && digit(s[k]); ++k) {
    const char c = s[k];
    const int d = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > cap) {
      over = true;
      v = cap;
    }
  }
  i = k;
  if (over) return -1;
  if (hex) {
    uint32_t u = static_cast<uint32_t>(v);
    if (negative) u = 0u - u;
    value = static_cast<int32_t>(u);
  } else {
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  }
  return 1;
}

}  // namespace

CM_Number_Reader::CM_Number_Reader(const std::string& path, bool dump, Layout layout, int count, bool (*hex)(int))
    : CM_Row_Reader(path, dump, kNumberLineMax, true),
      layout_(layout),
      count_(std::min(std::max(count, 1), kMaxNumberFields)),
      hex_(hex) {
  if (!Opened()) return;
  std::string w;
  if (layout == Layout::kDecoder) {
    // Title words up to and including "MaxFALL", the title's own 24 kept
    // (a table without the word is all title).
    for (int n = 0; CM_Table_Word(File(), w, 255); ++n) {
      if (n < 24) title_ += w + " ";
      if (w == "MaxFALL") break;
    }
  } else {
    CM_Table_Word(File(), title_, 1023);  // one word: the title has no spaces
  }
  int c;
  // Discards the rest of the title line. CM_Table_Word() pushed back the character after the last
  // word, so a title that ends there stops this loop at its own line end and row 1 is not
  // swallowed.
  while ((c = getc_unlocked(File())) != EOF && c != '\n') {
  }
}

// Writes straight into values_, with available_ growing value by value, so a failed row shows how
// far it was read. With count 2, the decoder layout takes "1, 2," and refuses "1, 2", as a
// separator must follow the last value too; the other layout takes "1,2" and refuses "1,2,3".
int CM_Number_Reader::Parse(const std::string& line, bool, std::string& why) {
  available_ = 0;
  const bool decoder = layout_ == Layout::kDecoder;
  const size_t n = line.size();
  size_t i = 0;
  auto blanks = [&] {
    while (i < n && IsLineBlank(line[i])) ++i;
  };
  auto fail = [&](std::string text) {
    why = std::move(text);
    return -1;
  };
  for (int j = 0; j < count_; ++j) {
    blanks();
    if (i == n) return fail("the row ends after " + std::to_string(j) + " values");
    int32_t v = 0;
    const int got = TextNumber(line, i, hex_(j), v);
    if (got == 0) return fail("value " + std::to_string(j) + " is no number");
    if (got < 0) return fail("value " + std::to_string(j) + " out of range");
    values_[j] = v;
    available_ = j + 1;
    const bool drop = !decoder && j == 0 && v == -1;  // a dropped frame: its number only
    const bool last = j + 1 == count_ || drop;
    if (decoder) {
      blanks();
      if (i == n) return fail("the row ends after " + std::to_string(j + 1) + " values");
      ++i;  // the separator
    } else if (i < n) {
      ++i;  // the one character after it
    } else if (!last) {
      return fail("the row ends after " + std::to_string(j + 1) + " values");
    }
    if (!last) continue;
    blanks();
    if (i != n) return fail("more than " + std::to_string(drop ? 1 : count_) + " values");
    if (drop) {
      // The absent values are filled in so that nothing from the row before remains in them.
      for (int k = 1; k < count_; ++k) values_[k] = -1;
      available_ = count_;
    }
    return 1;
  }
  return 1;
}

// ---- Judgements -----------------------------------------------------------------

bool CM_Rate_Check::Usable(int64_t milli) {
  if (milli >= 0 && milli <= CM_MAX_FRAME_RATE) return true;
  if (!said_ && module_) {
    printf("[hvqp] %s: frame_rate %lld lies outside 0..%d, nothing passed over or tolerated for it\n", module_,
           static_cast<long long>(milli), CM_MAX_FRAME_RATE);
  }
  // Set even when there is no module to print for.
  said_ = true;
  return false;
}

CM_Row_Lines::~CM_Row_Lines() {
  // Show() counts every line, printed or not: after 25 calls this reports 5 more. module_ is kept
  // as a pointer, so its text must still exist here.
  if (lines_ > kShownRowLines) {
    printf("[hvqp] %s: %lld more lines about single rows not shown\n", module_,
           static_cast<long long>(lines_ - kShownRowLines));
  }
}

bool CM_Settling_Rows::Below(int frame, const std::string& rateText) {
  const int rate = CM_Atoi(rateText);
  // Rate / 500 is the number of frames in two seconds: 60000 means 60 frames per second, so frames
  // 0 to 119 lie below 120. An unusable rate makes this false, and the row is compared.
  return rates_.Usable(rate) && frame < rate / 500;
}

bool CM_Tables_Opened(CM_Verify_Result& r, const CM_Row_Reader& golden, const CM_Row_Reader& dump) {
  // Both tables are tested before returning, so a run that lacks both reports both.
  if (!golden.Opened()) r.addVerifyStatus(CM_STATUS_NO_GOLDEN);
  if (!dump.Opened()) r.addVerifyStatus(CM_STATUS_NO_DUMP);
  return golden.Opened() && dump.Opened();
}

CM_Coverage CM_Read_Out(int compared, CM_Row_Reader& golden, CM_Row_Reader& dump, int tolerated) {
  // Draining also brings out faults past the point where the comparison stopped, so an early end
  // cannot hide an unreadable row.
  golden.Drain();
  dump.Drain();
  return {compared, golden.Account(), dump.Account(), tolerated};
}

bool CM_Covered(const CM_Coverage& c) {
  // Widened to 64 bits so that adding the slack cannot overflow. With 95 rows compared, 105
  // expected rows are within the slack of 10 and 106 are not.
  auto within = [&](int rows) { return static_cast<int64_t>(c.compared) + CM_COVERAGE_SLACK >= rows; };
  return c.compared > c.tolerated && within(c.golden.Expected()) && within(c.dump.Expected());
}

void CM_Judge_Tables(CM_Verify_Result& r, const char* module, const CM_Coverage& c) {
  // Runs before the mismatch test, so an unreadable table is reported even when fields have
  // already failed.
  for (const CM_Table_Account* t : {&c.golden, &c.dump}) {
    if (t->badRow == 0) continue;
    printf("[hvqp] %s: %s table %s unreadable at row %d (%s), not verified\n", module, t->dump ? "dump" : "golden",
           t->path.c_str(), t->badRow, t->why.c_str());
    r.addVerifyStatus(t->dump ? CM_STATUS_DUMP_UNREADABLE : CM_STATUS_GOLDEN_UNREADABLE);
  }
  // A mismatch has failed the verification already (and ends some
  // comparisons early).
  if (!r.failFields.empty()) return;
  const int golden = c.golden.Expected(), dump = c.dump.Expected();
  printf("[hvqp] %s: %d rows compared, %d expected (golden %d, dump %d)\n", module, c.compared,
         std::max(golden, dump), golden, dump);
  // Must come before the CM_Covered() test, which is also false in this case; past this branch a
  // false result can only mean too many rows left out.
  if (c.compared <= c.tolerated) {
    printf("[hvqp] %s: no row compared, nothing verified\n", module);
    r.addVerifyStatus(CM_STATUS_NOTHING_COMPARED);
  } else if (!CM_Covered(c)) {
    printf("[hvqp] %s: more than %d rows left uncompared, not verified\n", module, CM_COVERAGE_SLACK);
    r.addVerifyStatus(CM_STATUS_NOT_COVERED);
  }
}
