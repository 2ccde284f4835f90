// The AV-sync fetchers: one sample list per module from its last dump, read
// through the dump's row reader, each saying how its list ended.
#include <cstdio>

#include "CM_AVsync.h"
#include "CM_DumpVerify.h"

namespace {

const char* const kDashes = "--------------------------------------------------";

// Records and says how the fetch of `list` ended: at the clean end of its
// dump, at a row it could not read, and whether samples lie past the bound.
void SayHowItEnded(AV_Sync_Info& list, const CM_Table_Account& a) {
  list.unreadRow = a.badRow;
  list.unreadWhy = a.why;
  const std::string m = Module_Type_To_String_Simple(list.moduleType);
  const char* path = a.path.c_str();
  const unsigned long long kept = list.avFields.size();
  if (!a.opened) {
    printf("[hvqp] AVsync: %s dump %s missing, no samples\n", m.c_str(), path);
  } else if (a.badRow != 0) {
    printf("[hvqp] AVsync: %s dump %s unreadable at row %d (%s), %llu samples before it\n", m.c_str(), path,
           a.badRow, a.why.c_str(), kept);
  } else {
    printf("[hvqp] AVsync: %s dump %s read to its end, %d rows, %llu samples\n", m.c_str(), path, a.rows, kept);
  }
  if (list.samplesOver != 0) {
    printf("[hvqp] AVsync: %s dump %s: %llu samples past the bound of %llu not kept\n", m.c_str(), path,
           static_cast<unsigned long long>(list.samplesOver), static_cast<unsigned long long>(CM_AVsync_Sample_Bound()));
  }
}

}  // namespace

AV_Sync_Info Fetch_AVsync_Info_VO(const std::string& dumpPath) {
  AV_Sync_Info list(MODULE_VO);
  CM_Set_Vout_AVsync_Mode(true, &list);
  // The table compared with itself: every row passes and is collected.
  _VOUT_INFO_COMPARE_SETTING set;
  set.golden = dumpPath;
  set.dump = dumpPath;
  _VOUT_INFO_COMPARE_RESULT first{0, 0, 0, 0};
  CM_Coverage read;
  const int rst = Api_vout_info_compare(set, first, &read);
  CM_Set_Vout_AVsync_Mode(false, nullptr);
  printf("Api_vout_info_compare result: %s\n", rst == 1 ? "PASS" : "FAIL");
  if (rst == 0) {
    const int f = first.field >= 0 && first.field < kVoutFields ? first.field : 0;
    printf("[VOUT] FAIL ON Frame[%d.%d], %s Golden[%x] != Dump[%x]\n", first.frame, first.field, title_string[f],
           static_cast<unsigned>(first.golden), static_cast<unsigned>(first.dump));
  }
  SayHowItEnded(list, read.dump);
  return list;
}

int Api_scaler_info_fetch_avsync_data(const _SCALER_INFO_COMPARE_SETTING& set, AV_Sync_Info& info) {
  puts("\n--------------------------------------------------");
  printf("[SCALER] FileNameIn1\t= %s\n", set.golden.c_str());
  puts(kDashes);
  CM_Number_Reader r(set.golden, true, CM_Number_Reader::Layout::kFormatted, kScalerFields, CM_Scaler_Hex);
  if (!r.Opened()) {
    puts("Test case(SCALER) - open text file1 fail");
    SayHowItEnded(info, r.Account());
    return -1;
  }
  std::string title = r.Title();
  for (char& c : title) {
    if (c == ',') c = ' ';
  }
  printf("[Title1] %s\n", title.c_str());
  while (r.Next()) {
    if (r.Rows() == 100) puts(kDashes);
    if (r.Value(0) == -1) continue;  // a drop row holds its frame number only
    info.Keep(r.Value(0), 0u, CM_Hex(r.Value(4)), CM_Hex(r.Value(18)), static_cast<uint32_t>(r.Value(1)));
  }
  SayHowItEnded(info, r.Account());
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
  CM_Audio_Reader r(dumpPath, true);
  if (r.Opened()) {
    puts("[Cross Module][Audio] skip first row");
    puts("[Cross Module][Audio] skip first 300ms test data");
    while (r.Next()) {
      if (r.Row().pts >= 27000) break;
    }
    while (r.Next()) {
      const HVQP_CROSS_MODULE_CHECK_T& row = r.Row();
      if (row.pts == 0) continue;
      list.Keep(row.frame, static_cast<uint32_t>(row.pts), CM_Dec(row.crc), static_cast<uint32_t>(row.counter90k),
                static_cast<uint32_t>(row.bufDelay));
    }
  }
  SayHowItEnded(list, r.Account());
  return list;
}
