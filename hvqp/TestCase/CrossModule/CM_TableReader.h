// How the cross-module suite reads the tables it judges, and how it judges
// what it read. A verifier reads its golden table and its dump through one
// row reader each; the reader yields the rows, counts them and the rows the
// verifier passes over by rule, and stops at the first row it cannot read.
// The comparison and the coverage rule consume that one stream, so the rows
// compared and the rows expected are counted from the same rows. Dump and
// golden tables are outside input: lines and tokens are bounded, every number
// is range-checked, nothing indexes or sizes anything unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CM_DataModel.h"

// ---- Files and characters -----------------------------------------------------

struct CM_FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using CM_File = std::unique_ptr<FILE, CM_FileCloser>;
// A table for reading: only a regular file (a link to one is followed),
// opened without blocking; null for anything else or a missing file.
CM_File CM_Open_Table(const std::string& path);

// One line without its end; at most `keep` characters are kept, the rest of
// the line is consumed (so it never reads as a row of its own) and `overlong`
// is set. False at end of file (the line is then empty).
bool CM_Table_Line(FILE* f, std::string& line, size_t keep, bool* overlong = nullptr);

// One whitespace-delimited word; at most `keep` characters kept, the rest of
// the word consumed. False at end of file.
bool CM_Table_Word(FILE* f, std::string& word, size_t keep);

// One number as scanf's %d (decimal) or %x (hexadecimal, taken as the 32 bits
// of an int) reads it: blanks and line ends before it skipped. Decimal values
// outside the int range and hexadecimal ones above 32 bits are clamped.
// Returns 1 read, 0 no number here (the character stays), -1 end of file.
int CM_Table_Number(FILE* f, bool hex, int32_t& value);
// The one character after a number, whatever it is (scanf's %*c). False at
// end of file.
bool CM_Table_Skip_Char(FILE* f);
// One non-blank character, blanks and line ends before it skipped (scanf's
// %1s). False at end of file.
bool CM_Table_Separator(FILE* f);

// "%d" / "%x" / "0x%x" forms of a value.
std::string CM_Dec(int32_t v);
std::string CM_Hex(int32_t v);
std::string CM_Hex0x(int32_t v);

// Strict decimal int of a whole text (surrounding blanks allowed); false
// when it is no number or lies outside the int range.
bool CM_Parse_Int(const std::string& text, int32_t& value);

// ---- Row readers ------------------------------------------------------------------

// What a reader took from one table.
struct CM_Table_Account {
  std::string path;
  bool dump = false;
  bool opened = false;
  int rows = 0;        // rows yielded (the title not counted)
  int passedOver = 0;  // of those, rows the verifier passes over by rule
  int badRow = 0;      // the first row that cannot be read (1: the first after the title), 0 none
  std::string why;     // what is wrong with it
  int Expected() const { return rows - passedOver; }
};

// One table, row by row. A row is one line after the title. A line that
// holds no row fails the table at its row number: a blank line with more
// rows after it (blank lines at the very end hold nothing and hide nothing),
// a last row without its line end (a cut table), a NUL character, a line
// over the format's length, and whatever the format cannot read (text, the
// title again, a value that is no number or out of range, a wrong number of
// values). The reader stops there: what follows was not read.
class CM_Row_Reader {
 public:
  CM_Row_Reader(const std::string& path, bool dump, size_t lineMax, bool refuseOverlong);
  virtual ~CM_Row_Reader() = default;
  CM_Row_Reader(const CM_Row_Reader&) = delete;
  CM_Row_Reader& operator=(const CM_Row_Reader&) = delete;

  bool Opened() const { return file_ != nullptr; }
  // The next row; false at the end of the table or at a row it cannot read
  // (Account().badRow). What the current row then holds is the format's
  // rule (the previous row, or the part of the row that could be read).
  bool Next();
  // Reads the rest of the table as Next() does: counted, judged by the
  // verifier's rule, checked.
  void Drain();
  bool Ended() const { return ended_; }
  // The current row lies in the verifier's skip zone (by the rule the
  // format's reader was given).
  bool PassedOver() const { return passedOver_; }
  // Passes over the current row by a rule only the comparison can decide
  // (DVO's synchronisation point); counted like a row of the skip zone. A
  // row the reader no longer holds (after a failed read) is not counted.
  void PassOver();
  int Rows() const { return account_.rows; }
  const CM_Table_Account& Account() const { return account_; }

 protected:
  FILE* File() const { return file_.get(); }
  // 1 a row, -1 unreadable (why). `overlong`: the line was cut at lineMax.
  virtual int Parse(const std::string& line, bool overlong, std::string& why) = 0;
  virtual void Commit() {}   // the row parsed becomes the current row
  virtual void Vanish() {}   // there is no row (end of the table, or a line that holds none)
  virtual bool InZone() = 0;  // the verifier's rule for the current row
  virtual bool EndsTable() { return false; }  // the current row is the table's last (DVO's "EOS" in a dump)

 private:
  bool Bad(int row, const std::string& why);
  CM_File file_;
  CM_Table_Account account_;
  size_t lineMax_;
  bool refuseOverlong_;
  bool ended_ = false;
  bool passedOver_ = false;
  bool live_ = false;  // the current row is the one the last Next() yielded
  int line_ = 0;  // lines read after the title
  std::string text_;
};

// Text-field tables (OMX input and output, DVO): lines of at most 127
// characters kept; tokens separated by commas and/or blanks, each cut to 15
// characters. After a failed read the previous row stays.
constexpr size_t kTextLineMax = 127;
constexpr size_t kTextTitleMax = 65;
constexpr size_t kTextTokenMax = 15;
class CM_Text_Reader : public CM_Row_Reader {
 public:
  // `count` tokens per row, those at `numbers` must be decimal ints. With
  // `eos`, a row whose first token is "EOS" holds nothing else; in a dump it
  // is the table's last row.
  CM_Text_Reader(const std::string& path, bool dump, size_t count, std::vector<size_t> numbers, bool eos = false);
  bool TitleRead() const { return title_; }
  const std::vector<std::string>& Fields() const { return fields_; }
  bool Eos() const { return eos_ && !fields_.empty() && fields_[0] == "EOS"; }
  // The verifier's skip zone: the row's fields and its row number.
  std::function<bool(const std::vector<std::string>&, int)> zone;

 private:
  int Parse(const std::string& line, bool overlong, std::string& why) override;
  void Commit() override { fields_.swap(next_); }
  bool InZone() override { return zone && zone(fields_, Rows()); }
  bool EndsTable() override { return Eos() && Account().dump; }
  size_t count_;
  std::vector<size_t> numbers_;
  bool eos_;
  bool title_ = false;
  std::vector<std::string> fields_, next_;
};
// The first `count` tokens of a text line; missing ones are empty.
void CM_Text_Fields(const std::string& line, size_t count, std::vector<std::string>& out);

// Tables of numbers (video decoder, video output, scaler): `count` values on
// a line, hexadecimal where `hex` says. The video decoder's title is its
// words up to "MaxFALL", each value followed by one non-blank separator
// (blanks before it allowed). The others' title is one word, each value
// followed by exactly one character of any kind, or the line end after the
// last, and a row whose frame number is -1 holds that number only (the other
// values read as -1). After a failed read the row holds the values read
// before the fault (Available()), none at the end of the table.
constexpr int kMaxNumberFields = 27;
constexpr size_t kNumberLineMax = 1023;
class CM_Number_Reader : public CM_Row_Reader {
 public:
  enum class Layout { kDecoder, kFormatted };
  CM_Number_Reader(const std::string& path, bool dump, Layout layout, int count, bool (*hex)(int));
  // The title's words as read (the decoder's: up to "MaxFALL"; the others'
  // first word).
  const std::string& Title() const { return title_; }
  int Count() const { return count_; }
  int Available() const { return available_; }
  int32_t Value(int i) const { return values_[i]; }

 private:
  int Parse(const std::string& line, bool overlong, std::string& why) override;
  void Vanish() override { available_ = 0; }
  // These tables pass no row over: their verifiers' debounce tolerates
  // differences in rows it still compares.
  bool InZone() override { return false; }
  Layout layout_;
  int count_;
  bool (*hex_)(int);
  int available_ = 0;
  int32_t values_[kMaxNumberFields] = {};
  std::string title_;
};

// Reading of two text tables as OMX output reads them: one row of each, or
// of the golden or the dump alone, as the state says; every failed read
// prints its message and counts one end-of-file event, and the second event
// ends the comparison, as does a failed read of a side read alone (its old
// row would be taken again and again).
enum class CM_Read_State { kBoth, kGoldenOnly, kDumpOnly };
class CM_Text_Pair {
 public:
  // Message line numbers of the failed reads: golden and dump when reading
  // both, golden alone, dump alone.
  struct Lines {
    int bothGolden, bothDump, goldenAlone, dumpAlone;
    bool aloneSaysLine;  // a side read alone reports with the "fread line" message
  };
  CM_Text_Pair(CM_Text_Reader& golden, CM_Text_Reader& dump, const Lines& at);
  void Titles();  // says which title is missing
  bool Next(CM_Read_State s);
  CM_Text_Reader& g;
  CM_Text_Reader& d;

 private:
  Lines at_;
  int events_ = 0;
};

// "frame_no:%d field:%07x error!" for a row with differing fields (mask not 0).
void CM_Print_Field_Mask(int frame, int mask);

// ---- Judgements every verifier shares ---------------------------------------------

// Status bits of the verifiers.
constexpr int CM_STATUS_NO_GOLDEN = 1;
constexpr int CM_STATUS_NO_DUMP = 2;
constexpr int CM_STATUS_AUDIO_FAILED = 15;
// Not one row was compared (every row passed over, or a table too short):
// such a verification has measured nothing and fails.
constexpr int CM_STATUS_NOTHING_COMPARED = 16;
// The golden table cannot be read to its end: what lies after the row it
// stops at was never compared.
constexpr int CM_STATUS_GOLDEN_UNREADABLE = 32;
// More rows of the golden table or of the dump were left uncompared than
// re-alignment may pass over (CM_COVERAGE_SLACK).
constexpr int CM_STATUS_NOT_COVERED = 64;
// The dump cannot be read to its end: a driver's table is outside input as
// much as the golden one.
constexpr int CM_STATUS_DUMP_UNREADABLE = 128;
// The rows of either table a verification may leave uncompared past the rows
// it passes over by rule: what re-alignment on pts or frame numbers skips (a
// few rows, never a stretch of the stream).
constexpr int CM_COVERAGE_SLACK = 10;
// The highest frame rate (thousandths of a frame per second) a video dump may
// hold; a rate above it is a wrong value, never a reason to pass rows over.
constexpr int CM_MAX_FRAME_RATE = 240000;

// A frame rate (thousandths of a frame per second) a stream can have: 0 to
// CM_MAX_FRAME_RATE. Every verifier that takes a rate from a table asks here
// before it passes rows over or sets a debounce by it; a rate outside is said
// once per verification (not at all for a null module) and used for nothing.
class CM_Rate_Check {
 public:
  explicit CM_Rate_Check(const char* module) : module_(module) {}
  bool Usable(int64_t milli);

 private:
  const char* module_;
  bool said_ = false;
};

// The settling rows a row's frame rate asks to pass over: frame numbers below
// rate / 500. Only a rate that can be one passes anything over; the row of
// another is compared (its rate then differs).
class CM_Settling_Rows {
 public:
  explicit CM_Settling_Rows(const char* module) : rates_(module) {}
  bool Below(int frame, const std::string& rateText);

 private:
  CM_Rate_Check rates_;
};

// Lines about single rows (mismatches, missing rows, resynchronisations,
// warnings): the first kShownRowLines of a verification are printed, the
// others only counted, and their number said when the verification ends.
constexpr int kShownRowLines = 20;
class CM_Row_Lines {
 public:
  explicit CM_Row_Lines(const char* module) : module_(module) {}
  ~CM_Row_Lines();
  CM_Row_Lines(const CM_Row_Lines&) = delete;
  CM_Row_Lines& operator=(const CM_Row_Lines&) = delete;
  bool Show() { return ++lines_ <= kShownRowLines; }

 private:
  const char* module_;
  int64_t lines_ = 0;
};

// Both tables of a verification opened; else false, with CM_STATUS_NO_GOLDEN
// and CM_STATUS_NO_DUMP for those that did not.
bool CM_Tables_Opened(CM_Verify_Result& r, const CM_Row_Reader& golden, const CM_Row_Reader& dump);

// What one verification read and compared: the rows compared (each a row of
// both tables past the skip zones) and the two readers' accounts.
struct CM_Coverage {
  int compared = 0;
  CM_Table_Account golden, dump;
  // Of the rows compared, those where every difference was tolerated (a
  // debounce): a verification that compared no other row measured nothing.
  int tolerated = 0;
};
// The readers of a verification, read to their ends, as its coverage.
CM_Coverage CM_Read_Out(int compared, CM_Row_Reader& golden, CM_Row_Reader& dump, int tolerated = 0);
// True when rows were compared outside a tolerance window and at most CM_COVERAGE_SLACK rows of either
// table past its skip zone were left out.
bool CM_Covered(const CM_Coverage& c);
// The verdict on what a verification read. A table that cannot be read to
// its end fails it (CM_STATUS_GOLDEN_UNREADABLE, CM_STATUS_DUMP_UNREADABLE),
// with a line naming the file, the row and why. Then, when no mismatch was
// found: a line with the rows compared and expected; CM_STATUS_NOTHING_COMPARED
// when no row was compared, CM_STATUS_NOT_COVERED when too many were left
// out, each with a line.
void CM_Judge_Tables(CM_Verify_Result& r, const char* module, const CM_Coverage& c);
