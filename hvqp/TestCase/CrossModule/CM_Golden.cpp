#include "CM_Golden.h"

#include <fstream>
#include <iomanip>
#include <string>

#include "CM_Paths.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

using namespace cmsgr;

namespace {
std::string MaskFile() { return gHomePath + "golden_overwrite.config"; }
}  // namespace

int Restore_Local_Golden() {
  const char* op = "Restore_Local_Golden";
  CM_Say(op) << "Untar golden data ..." << '\n';
  std::string busybox;
  switch (Get_Board_OS_System()) {
    case OS_ANDROID_O: busybox = CM_Quote(CM_Path(cmlit::kToolDirAndroid) + "busybox"); break;
    case OS_TAVU: busybox = CM_Quote(CM_Path(cmlit::kToolDirTavu) + "busybox"); break;
    default: busybox = "busybox"; break;
  }
  const int status = CM_System(busybox + " tar -zxv -f " + CM_Quote(CM_Path(cmlit::kGoldenArchive)) + " -C " +
                               CM_Quote(gHomePath));
  if (status != 0) {
    // The tables replaced since the last restore are still in place.
    CM_Say(op) << "ERROR! untar golden data failed (" << status << "), overwrite marks kept" << '\n';
    return 1;
  }
  CM_System("rm -f " + CM_Quote(MaskFile()));
  for (size_t i = 1; i < gTestCaseList.size(); ++i) gTestCaseList[i].overwriteMask = 0;
  return 0;
}

int Overwrite_Local_Golden(MODULE_TYPE m) {
  const char* op = "Overwrite_Local_Golden";
  Init_TestCase_List();
  const int n = static_cast<int>(gTestCaseList.size());
  std::ostream& out = CM_Out();
  CM_Say(op) << "Playback Test Case List:" << '\n';
  for (int i = 1; i < n; ++i) {
    const CM_TestCase& tc = gTestCaseList[static_cast<size_t>(i)];
    out << "   " << std::setw(2) << i << ". TestCase " << std::setw(25) << tc.Get_TestCase_Name() << kGrey << "("
        << Module_Type_Inte_To_String(tc.overwriteMask) << " )" << kReset << '\n';
  }
  out << "   " << std::setw(2) << 99 << ". All testCase" << '\n' << '\n';
  CM_Say(op) << "Please Select[1~" << n - 1 << "] or [99]: ";
  int choice = 0;
  if (!CM_Read_Int(choice)) {
    out << '\n';
    return 1;
  }
  int first = choice, last = choice;
  if (choice == 99) {
    first = 1;
    last = n - 1;
  } else if (choice < 1 || choice > n - 1) {
    CM_Say(op) << choice << ": Can not recognize your selection!" << '\n';
    return 1;
  }
  for (int c = first; c <= last; ++c) {
    CM_TestCase& tc = gTestCaseList[static_cast<size_t>(c)];
    if (!CM_Is_Valid_Case_Word(tc.goldenName)) continue;  // never a path out of the golden directory
    if (!CM_Copyable_Outside_File(tc.Get_Dump_Backup_Path(m), true, op)) continue;
    const std::string cmd = "cp " + CM_Quote(tc.Get_Dump_Backup_Path(m)) + " " + CM_Quote(tc.Get_Golden_Path(m));
    CM_Say(op) << cmd << '\n';
    const int status = CM_System(cmd);
    if (status == 0) {
      tc.overwriteMask |= m;
    } else {
      CM_Say(op) << "ERROR! copy failed (" << status << "), golden data of " << tc.Get_TestCase_Name()
                 << " not overwritten" << '\n';
    }
  }
  std::string masks;
  for (int i = 1; i < n; ++i) masks += std::to_string(gTestCaseList[static_cast<size_t>(i)].overwriteMask) + "\n";
  CM_Write_File_NoFollow(MaskFile(), masks);
  return 0;
}
