// The dump verifiers: each compares one module's dump table with its golden
// table and returns a fresh verification result of its module type. Also the
// table readers they share with the video-output and scaler comparators and
// the AV-sync fetchers. Dump and golden tables are outside input: lines and
// tokens are bounded, every number is range-checked, nothing indexes or
// sizes anything unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CM_DataModel.h"

// ---- Table readers -----------------------------------------------------------

struct CM_FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using CM_File = std::unique_ptr<FILE, CM_FileCloser>;
CM_File CM_Open_Table(const std::string& path);  // fopen(path, "r")

// One line without its end; at most `keep` characters are kept, the rest of
// the line is consumed (so it never reads as a row of its own) and `overlong`
// is set. False at end of file.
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

// ---- Audio -------------------------------------------------------------------

// One audio row as the driver writes it.
struct HVQP_CROSS_MODULE_CHECK_T {
  int32_t frame;
  int32_t counter90k;
  int32_t sampleRate;
  int32_t channels;
  int32_t crc;
  int32_t pts;
  int32_t bufDelay;
};
static_assert(sizeof(HVQP_CROSS_MODULE_CHECK_T) == 28, "seven 32-bit values");
static_assert(offsetof(HVQP_CROSS_MODULE_CHECK_T, crc) == 16, "crc is the fifth value");
static_assert(offsetof(HVQP_CROSS_MODULE_CHECK_T, bufDelay) == 24, "buffer delay is the seventh value");

// Longest audio line read (characters, without its end).
constexpr size_t kAudioLineMax = 1023;

// 0 when the line holds seven comma-separated integers (an empty seventh
// field, a line ending in a comma after the sixth value, reads as 0), 1
// otherwise (then row is unchanged).
int convert_to_data(const std::string& line, HVQP_CROSS_MODULE_CHECK_T& row);
// 0 for a converted line; 1 at end of file, for an unreadable line and for a
// line longer than kAudioLineMax (refused whole).
int read_next_row(HVQP_CROSS_MODULE_CHECK_T& row, FILE* f);
// Compares crc, sample rate and channel count; one fail field per
// difference; returns the number of differences.
class CM_Row_Lines;
// The mismatch lines go through `lines` when given.
int checking_data(const HVQP_CROSS_MODULE_CHECK_T& golden, const HVQP_CROSS_MODULE_CHECK_T& dump,
                  CM_Verify_Result& result, CM_Row_Lines* lines = nullptr);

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
// The rows of either table a verification may leave uncompared past the rows
// it passes over by rule: what re-alignment on pts or frame numbers skips (a
// few rows, never a stretch of the stream).
constexpr int CM_COVERAGE_SLACK = 10;
// The highest frame rate (thousandths of a frame per second) a video dump may
// hold; a rate above it is a wrong value, never a reason to pass rows over.
constexpr int CM_MAX_FRAME_RATE = 240000;

// ---- Judgements every verifier shares --------------------------------------------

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

// The rows of one verification past the rows it passes over by rule (first
// rows, settling frames, debounce): those compared, and those each table
// holds (-1: not counted).
struct CM_Coverage {
  int compared = 0;
  int golden = -1;
  int dump = -1;
};
// True when rows were compared and at most CM_COVERAGE_SLACK rows of either
// table were left out.
bool CM_Covered(const CM_Coverage& c);
// For a verification that found no mismatch: a line with the compared and
// expected rows; CM_STATUS_NOTHING_COMPARED when no row was compared,
// CM_STATUS_NOT_COVERED when too many were left out, each with a line.
void CM_Judge_Coverage(CM_Verify_Result& r, const char* module, const CM_Coverage& c);

// One pass over a table in its module's format. `rows`: the rows past those
// the verifier passes over by rule (as CM_Coverage counts them), up to the
// first row that cannot be read; `badRow`: that row (1 is the first after
// the title; 0 when the table reads to its end), `why` what is wrong with
// it. A row is one line; a blank line followed by more rows, a last row
// without its line end (a cut table), a row that does not hold the module's
// values and a frame number or rate that is no number cannot be read. In a
// dump the DVO's "EOS" row ends the table.
struct CM_Table_Scan {
  int rows = 0;
  int badRow = 0;
  std::string why;
};
CM_Table_Scan CM_Scan_Table(MODULE_TYPE m, const std::string& path, bool dump);
// A golden table that cannot be read to its end fails the verification
// (CM_STATUS_GOLDEN_UNREADABLE), with a line naming the file and the row.
void CM_Judge_Golden(CM_Verify_Result& r, const char* module, const std::string& path, const CM_Table_Scan& scan);

// ---- Verifiers (golden path, dump path) ---------------------------------------

CM_Verify_Result Verify_Audio(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_OMX_Input(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_OMX_Output(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_DVO(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_VDEC(const std::string& golden, const std::string& dump);

// Text-field tables (OMX, DVO): kept lines and tokens.
constexpr size_t kTextLineMax = 127;
constexpr size_t kTextTitleMax = 65;
constexpr size_t kTextTokenMax = 15;
