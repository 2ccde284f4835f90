// The video-output and scaler comparators: dumps whose first frames may
// differ while the pipeline settles are compared with debounce periods taken
// from the stream's frame rate, per-column masks (video output) and counts of
// dropped and repeated frames, to the end of both tables.
#pragma once

#include <cstdint>
#include <string>

#include "CM_DataModel.h"
#include "CM_DumpVerify.h"

constexpr int kVoutFields = 27;
constexpr int kScalerFields = 22;

struct _VOUT_INFO_COMPARE_SETTING {
  std::string golden;
  std::string dump;
  int errTolerance = 0;   // seconds
  int syncTolerance = 2;  // seconds
  uint8_t mask[kVoutFields] = {};  // 1: mismatches of that column never fail
};

// The first mismatch that was not tolerated.
struct _VOUT_INFO_COMPARE_RESULT {
  int32_t frame;
  int32_t field;
  int32_t golden;
  int32_t dump;
};
static_assert(sizeof(_VOUT_INFO_COMPARE_RESULT) == 16, "four 32-bit values");

struct _SCALER_INFO_COMPARE_SETTING {
  std::string golden;
  std::string dump;
  int errTolerance = 0;
  int syncTolerance = 2;
};

// Video-output columns shown in hexadecimal (2, 8, 10, 26).
extern const uint8_t dumpToHex[kVoutFields];
// Scaler columns read in hexadecimal (1 and 4 to 18).
bool CM_Scaler_Hex(int column);
// The video output's own column names, used in its messages.
extern const char* const title_string[kVoutFields];

// Tolerances accepted from the settings file, in seconds.
constexpr int kMaxToleranceSec = 3600;

CM_Verify_Result Verify_VO(const std::string& golden, const std::string& dump);
CM_Verify_Result Verify_Scaler(const std::string& golden, const std::string& dump);

// 1 all rows match within the tolerances, 0 a mismatch that was not tolerated
// (the first one goes to `result`), -1 a file does not open.
// `coverage` (when given) gets the rows compared, those of the debounce apart.
int Api_vout_info_compare(const _VOUT_INFO_COMPARE_SETTING& setting, _VOUT_INFO_COMPARE_RESULT& result,
                          CM_Coverage* coverage = nullptr);
// Likewise; fail fields go straight into `result`.
int Api_scaler_info_compare(const _SCALER_INFO_COMPARE_SETTING& setting, CM_Verify_Result& result,
                            CM_Coverage* coverage = nullptr);

// Appends one fail field to the result of the running Verify_VO.
void Verify_VO_push_frameInfo(const _VOUT_INFO_COMPARE_RESULT* info);

// Applies the video-output settings file at `path` to `setting` (the keys
// Golden, Dump, errToler, syncToler, maskItem, in this order). False when it
// is missing or refused (a settings file, CM_Read_Setting_File).
bool CM_Apply_Vout_Settings(const std::string& path, _VOUT_INFO_COMPARE_SETTING& setting);

// ---- AV-sync mode of the video-output comparator (used by the fetcher) ----------

struct _VOUT_INFO_AVSYNC_INFO {
  int32_t frame;
  int32_t pts;
  int32_t crc;
  int32_t counter90k;
};
static_assert(sizeof(_VOUT_INFO_AVSYNC_INFO) == 16, "four 32-bit values");

struct AV_Sync_Info;
// While set, Api_vout_info_compare hands every row to
// Verify_VO_push_AVsync_Info, which appends it to `target` (null: none).
void CM_Set_Vout_AVsync_Mode(bool on, AV_Sync_Info* target);
void Verify_VO_push_AVsync_Info(const _VOUT_INFO_AVSYNC_INFO* info);
