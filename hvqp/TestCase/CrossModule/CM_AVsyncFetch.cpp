// The AV-sync fetchers: one sample list per module from its last dump.
#include <cstdio>

#include "CM_AVsync.h"
#include "CM_DumpVerify.h"

namespace {
const char* const kDashes = "--------------------------------------------------";
}

AV_Sync_Info Fetch_AVsync_Info_VO(const std::string& dumpPath) {
  AV_Sync_Info list(MODULE_VO);
  CM_Set_Vout_AVsync_Mode(true, &list);
  // The table compared with itself: every row passes and is collected.
  _VOUT_INFO_COMPARE_SETTING set;
  set.golden = dumpPath;
  set.dump = dumpPath;
  _VOUT_INFO_COMPARE_RESULT first{0, 0, 0, 0};
  const int rst = Api_vout_info_compare(set, first);
  CM_Set_Vout_AVsync_Mode(false, nullptr);
  printf("Api_vout_info_compare result: %s\n", rst == 1 ? "PASS" : "FAIL");
  if (rst == 0) {
    const int f = first.field >= 0 && first.field < kVoutFields ? first.field : 0;
    printf("[VOUT] FAIL ON Frame[%d.%d], %s Golden[%x] != Dump[%x]\n", first.frame, first.field, title_string[f],
           static_cast<unsigned>(first.golden), static_cast<unsigned>(first.dump));
  }
  return list;
}

int Api_scaler_info_fetch_avsync_data(const _SCALER_INFO_COMPARE_SETTING& set, AV_Sync_Info& info) {
  puts("\n--------------------------------------------------");
  printf("[SCALER] FileNameIn1\t= %s\n", set.golden.c_str());
  puts(kDashes);
  CM_File f = CM_Open_Table(set.golden);
  if (!f) {
    puts("Test case(SCALER) - open text file1 fail");
    return -1;
  }
  std::string title;
  CM_Table_Word(f.get(), title, 1023);
  printf("[Title1] ");
  for (char& c : title) {
    if (c == ',') c = ' ';
  }
  printf("%s\n", title.c_str());
  int rows = 0;
  for (;;) {
    int32_t v[kScalerFields] = {};
    bool complete = true;
    for (int j = 0; j < kScalerFields; ++j) {
      // The 90k counter (field 1) is hexadecimal in the table, as the
      // comparator reads it.
      const bool hex = j == 1 || (j >= 4 && j <= 18);
      if (CM_Table_Number(f.get(), hex, v[j]) != 1) {
        complete = false;
        break;
      }
      CM_Table_Skip_Char(f.get());
      if (j == 0 && v[0] == -1) break;  // a drop row holds its frame number only
    }
    if (!complete) break;
    ++rows;
    if (rows == 100) puts(kDashes);
    if (v[0] == -1) continue;
    info.Keep(v[0], 0u, CM_Hex(v[4]), CM_Hex(v[18]), static_cast<uint32_t>(v[1]));
  }
  return 1;
}

AV_Sync_Info Fetch_AVsync_Info_Scaler(const std::string& dumpPath) {
  AV_Sync_Info list(MODULE_SCALER);
  _SCALER_INFO_COMPARE_SETTING set;
  set.golden = dumpPath;
  set.dump = dumpPath;
  Api_scaler_info_fetch_avsync_data(set, list);
  return list;
}

AV_Sync_Info Fetch_AVsync_Info_Audio(const std::string& dumpPath) {
  AV_Sync_Info list(MODULE_AUDIO);
  CM_File f = CM_Open_Table(dumpPath);
  if (!f) return list;
  std::string line;
  puts("[Cross Module][Audio] skip first row");
  CM_Table_Line(f.get(), line, kAudioLineMax);
  puts("[Cross Module][Audio] skip first 300ms test data");
  HVQP_CROSS_MODULE_CHECK_T row{};
  while (read_next_row(row, f.get()) == 0) {
    if (row.pts >= 27000) break;
  }
  while (read_next_row(row, f.get()) == 0) {
    bool more = true;
    while (more && row.pts == 0) more = read_next_row(row, f.get()) == 0;
    if (!more) break;
    list.Keep(row.frame, static_cast<uint32_t>(row.pts), CM_Dec(row.crc), static_cast<uint32_t>(row.counter90k),
              static_cast<uint32_t>(row.bufDelay));
  }
  return list;
}
