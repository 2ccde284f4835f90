// The dump verifiers: each compares one module's dump table with its golden
// table and returns a fresh verification result of its module type. Each
// reads both tables through its row readers (CM_TableReader.h) and leaves
// the verdict on what it read to CM_Judge_Tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CM_DataModel.h"
#include "CM_TableReader.h"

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
// difference; returns the number of differences. The mismatch lines go
// through `lines` when given.
int checking_data(const HVQP_CROSS_MODULE_CHECK_T& golden, const HVQP_CROSS_MODULE_CHECK_T& dump,
                  CM_Verify_Result& result, CM_Row_Lines* lines = nullptr);

// An audio table: its title line, then rows of seven integers (lines of at
// most kAudioLineMax characters; a longer one cannot be read). After a failed
// read the previous row stays.
class CM_Audio_Reader : public CM_Row_Reader {
 public:
  CM_Audio_Reader(const std::string& path, bool dump);
  const HVQP_CROSS_MODULE_CHECK_T& Row() const { return row_; }
  // The verifier's skip zone.
  std::function<bool(const HVQP_CROSS_MODULE_CHECK_T&)> zone;

 private:
  int Parse(const std::string& line, bool overlong, std::string& why) override;
  void Commit() override { row_ = next_; }
  bool InZone() override { return zone && zone(row_); }
  HVQP_CROSS_MODULE_CHECK_T row_{}, next_{};
};

// ---- Text-field rows (OMX input, OMX output, DVO) ---------------------------------

// The fields a text-field verifier keeps of one row, in the order of its
// columns: tokens of at most kTextTokenMax characters (a 16-byte text each).
struct HVQP_OMX_INPUT_FIELDS {
  std::string frame_no, counter90k, input_size, input_flags, pts;
};
struct OMX_HVQP_FIELDS {
  std::string frame_no, counter90k, width, height, hdrInfo, frame_rate, pts;
};
// Frame number (token 0), frame state (1), frame rate (19), pts.L (12) and
// the frame state again.
struct HVQP_DVO_FIELDS {
  std::string frame_no, frame_state, frame_rate, pts, frame_state2;
};

// The kept fields of a row's tokens (as many as the row reader yields).
void parseFields(const std::vector<std::string>& tokens, HVQP_OMX_INPUT_FIELDS& row);
void parseFields(const std::vector<std::string>& tokens, OMX_HVQP_FIELDS& row);
void parseFields(const std::vector<std::string>& tokens, HVQP_DVO_FIELDS& row);

// One golden row with its dump row: a fail field per compared field that
// differs, and the row's error mask (0: they match), printed when not 0.
// OMX output's warnings go through `lines`.
int compareFields(const HVQP_OMX_INPUT_FIELDS& golden, const HVQP_OMX_INPUT_FIELDS& dump, CM_Verify_Result& r);
int compareFields(const OMX_HVQP_FIELDS& golden, const OMX_HVQP_FIELDS& dump, CM_Verify_Result& r,
                  CM_Row_Lines& lines);
// DVO: a dropped dump frame (negative state) is one fail field and mask 2.
int compareFields(const HVQP_DVO_FIELDS& golden, const HVQP_DVO_FIELDS& dump, CM_Verify_Result& r);

// A golden row the dump lacks: one fail field per column, "-1" for the dump.
void reportMissingFields(const HVQP_OMX_INPUT_FIELDS& golden, CM_Verify_Result& r);
void reportMissingFields(const OMX_HVQP_FIELDS& golden, CM_Verify_Result& r);
void reportMissingFields(const HVQP_DVO_FIELDS& golden, CM_Verify_Result& r);
// A DVO dump row that repeats a frame already compared: one fail field per
// column, the golden row's text beside the dump's.
void reportRepeatFields(const HVQP_DVO_FIELDS& golden, const HVQP_DVO_FIELDS& dump, CM_Verify_Result& r);

// ---- Verifiers (golden path, dump path) ---------------------------------------

CM_Verify_Result Verify_Audio(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_OMX_Input(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_OMX_Output(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_DVO(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_VDEC(const std::string& golden, const std::string& dump);
