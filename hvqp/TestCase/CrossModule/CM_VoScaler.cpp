#include "CM_VoScaler.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "CM_DumpVerify.h"
#include "CM_Paths.h"
#include "CM_Seams.h"

const uint8_t dumpToHex[kVoutFields] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

const char* const title_string[kVoutFields] = {
    "frame_no", "repeatCnt", "misc_90k_counter", "width",     "height",     "HDR_type",  "frame_rate",
    "pts.H",    "pts.L",     "color_format",     "VO_CRC",    "Pri_X1",     "Pri_X2",    "Pri_X3",
    "Pri_Y1",   "Pri_Y2",    "Pri_Y3",           "White_X",   "White_Y",    "MaxDispLu", "MinDispLu",
    "TransChar", "MatrixCoef", "FullRange",      "MaxCll",    "MaxFALL",    "VGIP_CRC"};

namespace {

const char* const kDashes = "--------------------------------------------------";
const char* const kEquals = "==================================================";

// The current Verify_VO result, the target of Verify_VO_push_frameInfo.
std::unique_ptr<CM_Verify_Result> gVoResult;
// AV-sync mode of the comparator and the list its rows go to.
bool gVoutAVsyncMode = false;
AV_Sync_Info* gAVsyncTarget = nullptr;

[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] {
                                                  gVoResult.reset();
                                                  gVoutAVsyncMode = false;
                                                  gAVsyncTarget = nullptr;
                                                }),
                                                true);

// The title word, echoed split at its commas.
void EchoTitle(const std::string& word, const char* tag) {
  printf("%s ", tag);
  size_t start = 0;
  for (;;) {
    size_t comma = word.find(',', start);
    printf("%s ", word.substr(start, comma == std::string::npos ? std::string::npos : comma - start).c_str());
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  printf("\n");
}

// One side of a formatted table, field by field through a row of its
// reader; remembers how the last read went.
struct Side {
  CM_Number_Reader* r = nullptr;
  bool row = false;     // the reader yielded a whole row
  int32_t frame = -1;
  int32_t value = -1;
  int lastRet = 1;      // 1 read, 0 no number, -1 end of file
  bool failed = false;  // this field's read failed
  bool anyFailed = false;

  void NextRow() {
    row = r->Next();
    lastRet = row ? 1 : r->Account().badRow != 0 ? 0 : -1;
    anyFailed = false;
  }
  // Field i of the row; a field the row does not hold fails (-1). A drop
  // row's fields after its frame number read as -1.
  void Read(int i) {
    failed = i >= r->Available();
    value = failed ? -1 : r->Value(i);
    anyFailed = anyFailed || failed;
    if (i == 0) frame = value;
  }
};

bool VoHex(int j) { return j >= 0 && j < kVoutFields && dumpToHex[j]; }

// Debounce rows of a tolerance in seconds at a frame rate (clamped).
int Debounce(int toleranceSec, int64_t fps) {
  int64_t n = static_cast<int64_t>(toleranceSec) * fps;
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  return static_cast<int>(n);
}

int32_t FpsOf(int32_t milli, int64_t round) {
  int64_t v = (static_cast<int64_t>(milli) + round) / 1000;
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- Video output --------------------------------------------------------------

void Verify_VO_push_frameInfo(const _VOUT_INFO_COMPARE_RESULT* info) {
  if (!gVoResult || !info) {
    printf("[WARN] NULL PTR=%x/%x@%s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(gVoResult.get())),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(info)), "Verify_VO_push_frameInfo");
    return;
  }
  const bool hex = info->field >= 0 && info->field < kVoutFields && dumpToHex[info->field];
  gVoResult->addFailField(info->frame, info->field, hex ? CM_Hex(info->golden) : CM_Dec(info->golden),
                          hex ? CM_Hex(info->dump) : CM_Dec(info->dump));
}

void CM_Set_Vout_AVsync_Mode(bool on, AV_Sync_Info* target) {
  gVoutAVsyncMode = on;
  gAVsyncTarget = target;
}

void Verify_VO_push_AVsync_Info(const _VOUT_INFO_AVSYNC_INFO* info) {
  if (!gAVsyncTarget || !info) {
    printf("[WARN] NULL PTR=%x/%x@%s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(gAVsyncTarget)),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(info)), "Verify_VO_push_AVsync_Info");
    return;
  }
  gAVsyncTarget->Keep(info->frame, static_cast<uint32_t>(info->pts), CM_Hex(info->crc), "-",
                      static_cast<uint32_t>(info->counter90k));
}

int Api_vout_info_compare(const _VOUT_INFO_COMPARE_SETTING& set, _VOUT_INFO_COMPARE_RESULT& res,
                          CM_Coverage* coverage) {
  puts(kDashes);
  printf("[VOUT] FileNameIn1\t= %s\n", set.golden.c_str());
  printf("[VOUT] FileNameIn2\t= %s\n", set.dump.c_str());
  printf("[VOUT] errTolerance_sec\t= %d\n", set.errTolerance);
  printf("[VOUT] syncTolerance_sec\t= %d\n", set.syncTolerance);
  for (int i = 0; i < kVoutFields; ++i) {
    if (set.mask[i]) printf("[VOUT] maskItem[%s] is Enabled!\n", title_string[i]);
  }
  printf("[VOUT] QUICT When Error= %d\n", 0);
  puts(kDashes);
  using Layout = CM_Number_Reader::Layout;
  CM_Number_Reader gr(set.golden, false, Layout::kFormatted, kVoutFields, VoHex);
  CM_Number_Reader dr(set.dump, true, Layout::kFormatted, kVoutFields, VoHex);
  if (!gr.Opened() || !dr.Opened()) {
    puts(!gr.Opened() ? "Test case(VOUT) - open text file1 fail" : "Test case(VOUT) - open text file2 fail");
    if (coverage) *coverage = {0, gr.Account(), dr.Account()};
    return -1;
  }
  EchoTitle(gr.Title(), "[Title1]");
  EchoTitle(dr.Title(), "[Title2]");

  Side side[2];
  side[0].r = &gr;
  side[1].r = &dr;
  int errDeb = 1, syncDeb = 1;
  // The video output's skip rules: none, in either table. Row 0 and the rows
  // of the error debounce are compared with every difference tolerated (the
  // output settles there); the golden table's frame rate sets the debounce.
  // A dropped frame (frame number -1) or a VGIP_CRC of -1, in either table,
  // tolerates that row's other fields or that CRC: the module's rule for
  // frames the output never showed. No row is passed over: each is compared
  // or counts as not compared.
  auto inZone = [&errDeb](int index) { return index < std::max(1, errDeb); };
  int result = 1, row = 0, errCnt = 0;
  int64_t repeat[2] = {0, 0};
  int drops[2] = {0, 0};
  int32_t lastFrame[2] = {-1, -1};
  int colErr[kVoutFields] = {};
  int compared = 0, tolerated = 0;
  CM_Rate_Check rates("VO");
  bool debounceTaken = false;
  bool stopped = false;
  while (!stopped) {
    bool untoleratedInRow = false;
    side[0].NextRow();
    side[1].NextRow();
    const bool zone = inZone(row);
    _VOUT_INFO_AVSYNC_INFO av{0, 0, 0, 0};
    for (int i = 0; i < kVoutFields; ++i) {
      // A side that ran out inside the row has its failure recorded once;
      // nothing after it is in step.
      if (side[0].anyFailed || side[1].anyFailed) break;
      side[0].Read(i);
      side[1].Read(i);
      if (side[0].failed && side[1].failed) {
        stopped = true;
        if (untoleratedInRow) {
          printf("[VOUT] is_same=0@i[%d]\n", i);
          result = 0;
        }
        break;
      }
      const int32_t gv = side[0].value, dv = side[1].value;
      const int32_t gFrame = side[0].frame, dFrame = side[1].frame;
      if (i == 0) {
        for (int s = 0; s < 2; ++s) {
          if (!side[s].failed) {
            lastFrame[s] = side[s].frame;
            if (side[s].frame == -1) ++drops[s];
          }
        }
      }
      if (i == 1) {
        if (gFrame != -1) repeat[0] += gv;
        if (dFrame != -1) repeat[1] += dv;
      }
      // The stream's first frame 0 sets the debounce; a frame numbered 0
      // again (the numbering started over) lies past it and sets none, so
      // a new rate there cannot stretch the debounce over rows already past.
      if (i == 6 && gFrame == 0 && !debounceTaken && !side[0].failed && rates.Usable(gv)) {
        debounceTaken = true;
        const int32_t fps = FpsOf(gv, 100);
        errDeb = Debounce(set.errTolerance, fps);
        syncDeb = Debounce(set.syncTolerance, fps);
        printf("[VOUT] frame rate=%d, error debounceCnt=%d, sync debounceCnt=%d\n", gv, errDeb, syncDeb);
        puts(kDashes);
      }
      if (gVoutAVsyncMode) {
        if (i == 0) av.frame = gv;
        if (i == 2) av.counter90k = gv;
        if (i == 8) av.pts = gv;
        if (i == 26) {
          av.crc = gv;
          Verify_VO_push_AVsync_Info(&av);
        }
      }
      if (i == 2) continue;
      const bool readFailed = side[0].failed || side[1].failed;
      if (!readFailed && gv == dv) continue;
      const int32_t frame = gFrame != -1 ? gFrame : dFrame;
      bool tolerated = false;
      if (!readFailed) {
        tolerated = (i <= 1 && row < syncDeb) || zone || set.mask[i] ||
                    (i != 0 && (gFrame == -1 || dFrame == -1)) || (i == 26 && (gv == -1 || dv == -1));
      }
      if (i >= 2 && gFrame != -1 && dFrame != -1) ++errCnt;
      if (gv != -1 && dv != -1) ++colErr[i];
      if (tolerated) continue;
      // Every mismatch that fails is recorded, those with a -1 value (a
      // missing value or row) too: the result must never fail without one.
      untoleratedInRow = true;
      if (bDumpErrorInfo) {
        _VOUT_INFO_COMPARE_RESULT rec{frame, i, gv, dv};
        Verify_VO_push_frameInfo(&rec);
      }
      if (result == 1) {
        result = 0;
        res = {frame, i, gv, dv};
        printf("[VOUT][%d] is_same=0@FrameNo[%d.%d], %s NOT MATCH!!\n", row, frame, i, title_string[i]);
        puts(kEquals);
      }
    }
    if (stopped) break;
    if (side[0].row && side[1].row) {
      ++compared;
      if (zone) ++tolerated;
    }
    ++row;
    if (row == errDeb || row == syncDeb) puts(kDashes);
    if (side[0].anyFailed || side[1].anyFailed) break;
  }
  if (coverage) *coverage = CM_Read_Out(compared, gr, dr, tolerated);
  printf("[VOUT] file scan end@FC[%d], rst=[%d|%d]!!\n", row, side[0].lastRet, side[1].lastRet);
  puts(kEquals);
  printf("[VOUT] compare frameCnt=%d(Last frame_n=%d|%d) %s !!!, errCnt=%d, repeatCnr=%d/%d, DropCnt=%d/%d\n", row,
         lastFrame[0], lastFrame[1], result == 1 ? "PASS" : "FAIL", errCnt, static_cast<int>(repeat[0]),
         static_cast<int>(repeat[1]), drops[0], drops[1]);
  if (errCnt) {
    puts("[VOUT] ------- Error count: --------");
    for (int i = 0; i < kVoutFields; ++i) {
      if (colErr[i]) printf("[VOUT] %s :%d\n", title_string[i], colErr[i]);
    }
    puts("[VOUT] -----------------------------");
  }
  return result;
}

bool CM_Apply_Vout_Settings(const std::string& path, _VOUT_INFO_COMPARE_SETTING& set) {
  std::string text;
  if (!CM_Read_Setting_File(path, text)) {
    printf("Test case(VOUT) - open config file1: %s fail, use default setting!!\n", path.c_str());
    return false;
  }
  printf("Test case(VOUT) - open config file: %s ...\n", path.c_str());
  std::vector<std::string> words;
  std::istringstream in(text);
  // Words are paths or numbers: anything longer than a path is cut and so
  // names no file that opens.
  for (std::string w; words.size() < 4096 && in >> w;) words.push_back(w.substr(0, 4096));
  size_t at = 0;
  auto find = [&](const char* key) {
    while (at < words.size() && words[at] != key) ++at;
    if (at >= words.size()) return false;
    ++at;
    return at < words.size();
  };
  int rst = 1;
  auto path_key = [&](int k, const char* key, std::string& target) {
    if (!find(key)) {
      rst = -1;
      return;
    }
    const std::string& v = words[at++];
    if (v != "default") {
      target = v;
      printf("[VOUT][%d] %s change to: %s\n", k, key, target.c_str());
    } else {
      printf("[VOUT][%d] %s no change: %s\n", k, key, target.c_str());
    }
  };
  auto tolerance_key = [&](int k, const char* key, int& target) {
    if (!find(key)) {
      rst = -1;
      return;
    }
    int32_t v = 0;
    const std::string& text = words[at++];
    if (CM_Parse_Int(text, v) && v >= 0 && v <= kMaxToleranceSec) {
      target = v;
      printf("[VOUT][%d] %s = %d\n", k, key, target);
    } else {
      printf("[VOUT][%d] %s refused: %s\n", k, key, text.c_str());
    }
  };
  path_key(0, "Golden", set.golden);
  path_key(1, "Dump", set.dump);
  tolerance_key(2, "errToler", set.errTolerance);
  tolerance_key(3, "syncToler", set.syncTolerance);
  while (find("maskItem")) {
    const std::string& idxText = words[at++];
    if (at >= words.size()) break;
    const std::string& valText = words[at++];
    int32_t idx = 0, val = 0;
    if (!CM_Parse_Int(idxText, idx) || !CM_Parse_Int(valText, val) || idx < 0 || idx >= kVoutFields) {
      printf("[VOUT][%d] %s refused: %s %s\n", 4, "maskItem", idxText.c_str(), valText.c_str());
      continue;
    }
    set.mask[idx] = val == 1 ? 1 : 0;
    printf("[VOUT][%d] %s[%d]=%d\n", 4, "maskItem", idx, set.mask[idx]);
  }
  rst = -1;  // the search for mask entries reads to the end
  printf("Test case(VOUT) - Done!!@%d, rst=%d\n", 5, rst);
  return true;
}

CM_Verify_Result Verify_VO(const std::string& golden, const std::string& dump) {
  gVoResult.reset(new CM_Verify_Result(MODULE_VO));
  gVoResult->columnNames = {"frame_no",   "repeat_cnt", "90k_counter", "width",       "height",      "HDR_type",
                            "frame_rate", "pts.H",      "pts.L",       "color_fmt",   "crc_vo",      "pri_x1",
                            "pri_x2",     "pri_x3",     "pri_y1",      "pri_y2",      "pri_y3",      "white_x",
                            "white_y",    "max_disp_lu", "min_disp_lu", "trans_char", "matrix_coef", "full_range",
                            "max_c_cll",  "max_fall",   "crc_vgip"};
  _VOUT_INFO_COMPARE_SETTING set;
  set.golden = golden;
  set.dump = dump;
  CM_Apply_Vout_Settings(CM_Path(cmlit::kVoutSetting), set);
  // A redirected file is named in the result, so that the report says what
  // was really compared.
  const std::string source = CM_Path(cmlit::kVoutSetting);
  if (set.golden != golden) gVoResult->notes.push_back("Golden file set by " + source + ": " + set.golden);
  if (set.dump != dump) gVoResult->notes.push_back("Dump file set by " + source + ": " + set.dump);
  _VOUT_INFO_COMPARE_RESULT first{0, 0, 0, 0};
  CM_Coverage coverage;
  const int rst = Api_vout_info_compare(set, first, &coverage);
  printf("Api_vout_info_compare result: %s\n", rst == 1 ? "PASS" : "FAIL");
  if (rst == 0) {
    const int f = first.field >= 0 && first.field < kVoutFields ? first.field : 0;
    printf("[VOUT] FAIL ON Frame[%d.%d], %s Golden[%x] != Dump[%x]\n", first.frame, first.field, title_string[f],
           static_cast<unsigned>(first.golden), static_cast<unsigned>(first.dump));
  }
  if (rst == -1) {
    // A file that does not open (a redirected one may be missing) compared
    // nothing: the module must not pass.
    if (!coverage.golden.opened) gVoResult->addVerifyStatus(CM_STATUS_NO_GOLDEN);
    if (!coverage.dump.opened) gVoResult->addVerifyStatus(CM_STATUS_NO_DUMP);
  } else {
    CM_Judge_Tables(*gVoResult, "VO", coverage);
  }
  return *gVoResult;
}

// ---- Scaler ------------------------------------------------------------------------

bool CM_Scaler_Hex(int j) { return j == 1 || (j >= 4 && j <= 18); }

namespace {
std::string ScalerText(int j, int32_t v) { return (j >= 4 && j <= 18) ? CM_Hex0x(v) : CM_Dec(v); }
}  // namespace

int Api_scaler_info_compare(const _SCALER_INFO_COMPARE_SETTING& set, CM_Verify_Result& r, CM_Coverage* coverage) {
  puts(kDashes);
  printf("[SCALER] FileNameIn1\t= %s\n", set.golden.c_str());
  printf("[SCALER] FileNameIn2\t= %s\n", set.dump.c_str());
  printf("[SCALER] errTolerance_sec\t= %d\n", set.errTolerance);
  printf("[SCALER] syncTolerance_sec\t= %d\n", set.syncTolerance);
  puts(kDashes);
  using Layout = CM_Number_Reader::Layout;
  CM_Number_Reader gr(set.golden, false, Layout::kFormatted, kScalerFields, CM_Scaler_Hex);
  CM_Number_Reader dr(set.dump, true, Layout::kFormatted, kScalerFields, CM_Scaler_Hex);
  if (!gr.Opened() || !dr.Opened()) {
    puts(!gr.Opened() ? "Test case(SCALER) - open text file1 fail" : "Test case(SCALER) - open text file2 fail");
    // The two paths, whole: the report names the files that were missing.
    r.addFailField(0, 0, set.golden, set.dump);
    return -1;
  }
  EchoTitle(gr.Title(), "[Title1]");
  EchoTitle(dr.Title(), "[Title2]");

  Side side[2];
  side[0].r = &gr;
  side[1].r = &dr;
  int errDeb = 100, syncDeb = 100;
  // The scaler's skip rules: none, in either table. The rows of the longer
  // debounce are compared with every difference tolerated (the scaler
  // settles there); the golden table's frame rate sets the debounce. Past
  // it a dropped frame (frame number -1) in either table tolerates that
  // row's other fields. No row is passed over: each is compared or counts as
  // not compared.
  auto inZone = [&errDeb, &syncDeb](int index) { return index < errDeb || index < syncDeb; };
  bool rateSeen = false;
  int result = 1, row = 0, errCnt = 0;
  int drops[2] = {0, 0};
  int32_t lastFrame[2] = {-1, -1};
  int32_t lastG = 0, lastD = 0;
  int compared = 0, tolerated = 0;
  CM_Rate_Check rates("Scaler");
  int shownErrDeb = -1, shownSyncDeb = -1;  // the debounce line is said when it changes
  bool stopped = false;
  while (!stopped) {
    side[0].NextRow();
    side[1].NextRow();
    const bool zone = inZone(row);
    for (int j = 0; j < kScalerFields; ++j) {
      if (side[0].anyFailed || side[1].anyFailed) break;
      side[0].Read(j);
      side[1].Read(j);
      if (side[0].failed && side[1].failed) {
        stopped = true;
        break;
      }
      int32_t gv = side[0].value, dv = side[1].value;
      const int32_t gFrame = side[0].frame, dFrame = side[1].frame;
      if (j == 0) {
        for (int s = 0; s < 2; ++s) {
          if (!side[s].failed) {
            lastFrame[s] = side[s].frame;
            if (side[s].frame == -1) ++drops[s];
          }
        }
      }
      if (j == 20) {
        const int32_t milli = gv;
        if (!side[0].failed && gFrame != -1) gv = FpsOf(gv, 50);
        if (!side[1].failed && dFrame != -1) dv = FpsOf(dv, 50);
        if (!rateSeen && gFrame != -1 && !side[0].failed && rates.Usable(milli)) {
          errDeb = Debounce(set.errTolerance, gv);
          syncDeb = Debounce(set.syncTolerance, gv);
          rateSeen = gv != 0;
          if (errDeb != shownErrDeb || syncDeb != shownSyncDeb) {
            printf("[SCALER] frame rate=%d, error debounceCnt=%d, sync debounceCnt=%d\n", gv, errDeb, syncDeb);
            shownErrDeb = errDeb;
            shownSyncDeb = syncDeb;
          }
        }
      }
      lastG = gv;
      lastD = dv;
      if (j == 1) continue;
      const bool readFailed = side[0].failed || side[1].failed;
      if (!readFailed && gv == dv) continue;
      bool tolerated = false;
      if (!readFailed) {
        tolerated = zone || (j != 0 && (gFrame == -1 || dFrame == -1));
      }
      if (j >= 2 && gFrame != -1 && dFrame != -1) ++errCnt;
      if (tolerated) continue;
      result = 0;
      // Recorded also where a value is -1 or missing: a failing comparison
      // always leaves a fail field.
      const int32_t frame = gFrame != -1 ? gFrame : dFrame;
      r.addFailField(frame, j, side[0].failed ? "-1" : ScalerText(j, gv), side[1].failed ? "-1" : ScalerText(j, dv));
    }
    if (stopped) break;
    if (side[0].row && side[1].row) {
      ++compared;
      if (zone) ++tolerated;
    }
    ++row;
    if (row == errDeb || row == syncDeb) puts(kDashes);
    if (side[0].anyFailed || side[1].anyFailed) break;
  }
  if (coverage) *coverage = CM_Read_Out(compared, gr, dr, tolerated);
  // The values of the last field read, once more.
  if (lastG != lastD) result = 0;
  if (result == 1) {
    printf("[Scaler] compare frameCnt=%d(Last frame_n=%d|%d) PASS !!!, errCnt=%d, DropCnt=%d/%d\n", row, lastFrame[0],
           lastFrame[1], errCnt, drops[0], drops[1]);
  }
  return result;
}

CM_Verify_Result Verify_Scaler(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_SCALER);
  r.columnNames = {"frame_no",   "90k_counter", "width",     "height",      "crc_vgip",     "crc_rgb2yuv",
                   "crc_di_hzd", "crc_di",      "crc_uzd_h", "crc_uzd_v",   "crc_M_cap",    "crc_mem",
                   "crc_uzu",    "crc_sharp",   "crc_icm",   "crc_memc_in", "crc_memc_out", "crc_od",
                   "crc_panel_if", "memc_cadence", "frame_rate", "color_fmt"};
  _SCALER_INFO_COMPARE_SETTING set;
  set.golden = golden;
  set.dump = dump;
  CM_Coverage coverage;
  const int rst = Api_scaler_info_compare(set, r, &coverage);
  printf("Api_scaler_info_compare result: %s\n", rst == 1 ? "PASS" : "FAIL");
  if (rst != -1) CM_Judge_Tables(r, "Scaler", coverage);
  return r;
}
