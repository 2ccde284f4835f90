#include "CM_Settings.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "CM_Delivery.h"
#include "CM_Paths.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"

using namespace cmsgr;

namespace {
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// First whitespace-delimited word of a settings file; false when it is
// missing or refused.
bool ReadWord(const std::string& path, std::string& word) { return CM_Read_Setting_Word(path, word); }

std::string Cfg(const char* name) { return gHomePath + "config/" + name; }

// A settings file replaced whole: a kill or full storage leaves the old
// setting, never an emptied or cut file. False when it was not written.
bool WriteSetting(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return CM_Write_Whole(".", path, text, "Write_Setting");
  return CM_Write_Whole(path.substr(0, slash + 1), path.substr(slash + 1), text, "Write_Setting");
}

const char kContentDir[] = "cross_module_content_v1/";

bool AllOf(const std::string& text, const char* allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

// A host name (letters, digits, dots, dashes) with an optional port.
bool IsHostAndPort(const std::string& w) {
  const size_t colon = w.find(':');
  const std::string host = w.substr(0, colon);
  if (host.empty() || host.size() > 253 || host[0] == '-' || host[0] == '.' ||
      !AllOf(host, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")) {
    return false;
  }
  if (colon == std::string::npos) return true;
  const std::string port = w.substr(colon + 1);
  return !port.empty() && port.size() <= 5 && AllOf(port, "0123456789") && std::stoi(port) >= 1 &&
         std::stoi(port) <= 65535;
}

bool IsServiceName(const std::string& w) {
  return !w.empty() && w.size() <= 64 && w[0] != '-' &&
         AllOf(w, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

// The word of a service setting's file; its default when the file is missing,
// empty or holds a word of another form (said once per refused word).
std::string ServiceSetting(const char* file, const char* fallback, bool (*valid)(const std::string&),
                           std::string& refused) {
  std::string word;
  if (!ReadWord(Cfg(file), word) || word.empty()) return fallback;
  if (valid(word)) return word;
  if (word != refused) {
    CM_Say("Service_Setting") << kDarkRed << "ERROR: " << file << " holds \"" << word << "\", using \"" << fallback
                              << "\"" << kWhite << '\n';
    refused = word;
  }
  return fallback;
}

std::string gRefusedServer, gRefusedService;
[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] {
                                                  gRefusedServer.clear();
                                                  gRefusedService.clear();
                                                }),
                                                true);
}  // namespace

std::string CM_Content_Server_Base() {
  return "http://" + ServiceSetting("content_server.cfg", "cross-module-content", IsHostAndPort, gRefusedServer) +
         "/" + kContentDir;
}

std::string CM_Key_Input_Service() {
  return ServiceSetting("keyinput_service.cfg", "keyinput", IsServiceName, gRefusedService);
}

BOARD_OS Get_Board_OS_System() {
  if (Exists(CM_Path(cmlit::kManifest))) return OS_ANDROID_O;
  if (Exists(CM_Path(cmlit::kTavuMarker))) return OS_TAVU;
  if (Exists(CM_Path(cmlit::kTervixMarker))) return OS_TERVIX;
  CM_Say("Get_Board_OS_System") << "unknown OS, return OS_ANDROID_O" << '\n';
  return OS_ANDROID_O;
}

int CM_Playback_Init() {
  CM_Say("CM_Playback_Init") << "CMplaybackTestCase created " << '\n';
  switch (Get_Board_OS_System()) {
    case OS_TAVU:
      gHomePath = CM_Path(cmlit::kHomeTavu);
      gUsbMountPath = CM_Path(cmlit::kUsbMountTavu);
      break;
    case OS_TERVIX:
      gHomePath = CM_Path(cmlit::kHomeTervix);
      gUsbMountPath = CM_Path(cmlit::kUsbMount);
      CM_System("mkdir -p " + CM_Quote(CM_Path(cmlit::kHomeAndroid)));
      break;
    default:
      gHomePath = CM_Path(cmlit::kHomeAndroid);
      gUsbMountPath = CM_Path(cmlit::kUsbMount);
      break;
  }
  gContentHome = CM_Usb_Content_Home();
  gDumpTmpPath = gHomePath + "dump_tmp/";
  gReportPath = gHomePath + "report/";
  return 0;
}

std::string CM_Usb_Content_Home() { return gUsbMountPath + "/" + kContentDir; }

// ---- Time stamp ----------------------------------------------------------------

bool CM_Is_Valid_Timestamp(const std::string& s) {
  if (s.size() != 11 || s[4] != '_') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

int Set_Test_Timestamp() {
  std::tm t{};
  char stamp[64] = "";
  if (CM_Get_Clock().LocalTime(t)) {
    std::snprintf(stamp, sizeof stamp, "%02d%02d_%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
  }
  if (!CM_Is_Valid_Timestamp(stamp)) {
    CM_Say("Set_Test_Timestamp") << "ERROR! t= NULL " << '\n';
    return 0;
  }
  gTestTimestamp = stamp;
  WriteSetting(Cfg("timeStamp.config"), gTestTimestamp);
  CM_Say("Set_Test_Timestamp") << "Test Time: " << gTestTimestamp << '\n';
  return 0;
}

std::string Get_Test_Timestamp() {
  std::string word;
  // The stamp becomes part of file names and of a removal command: only the
  // exact stamp form is taken from the file.
  if (gTestTimestamp == "-" && ReadWord(Cfg("timeStamp.config"), word) && CM_Is_Valid_Timestamp(word)) {
    gTestTimestamp = word;
  }
  return gTestTimestamp;
}

// ---- Two-valued settings ---------------------------------------------------------

namespace {
// Stores a valid value in memory and file; a value other than 0 and 1
// leaves the file empty (as the board's tool does) and is -1.
// Some of these files lie in "/tmp/cross_module": the file is replaced by a
// rename in its folder, no link there is followed.
int SetBinary(const char* op, const std::string& path, int value, int& memory) {
  if (value != 0 && value != 1) {
    WriteSetting(path, "");
    CM_Say(op) << "Error: canot identify mode " << value << '\n';
    return -1;
  }
  memory = value;
  WriteSetting(path, std::to_string(value) + "\n");
  return 0;
}
}  // namespace

int Set_Auto_Send_DumpData(int value) {
  SetBinary("Set_Auto_Send_DumpData", Cfg("auto_send_dumpData_to_TFTP.config"), value, isAutoSendDumpData);
  return 0;
}

int Get_Auto_Send_DumpData() {
  if (isAutoSendDumpData == -1) {
    std::string word;
    int value = 0;
    if (ReadWord(Cfg("auto_send_dumpData_to_TFTP.config"), word)) value = CM_Atoi(word);
    Set_Auto_Send_DumpData(value == 1 ? 1 : 0);  // anything but 0 and 1 counts as 0
  }
  return isAutoSendDumpData;
}

int Set_FreeRun_Mode(int value) {
  if (SetBinary("Set_FreeRun_Mode", CM_Path(cmlit::kFreeRunConfig), value, isFreerunMode) != 0) return -1;
  CM_Say("Set_FreeRun_Mode") << "set free run mode: " << kCyan << value << kWhite << '\n';
  return 0;
}

int Get_FreeRun_Mode() {
  if (isFreerunMode == -1) {
    std::string word;
    isFreerunMode = ReadWord(CM_Path(cmlit::kFreeRunConfig), word) ? CM_Atoi(word) : 0;
  }
  return isFreerunMode;
}

int Set_SendPassReport(int value) {
  if (SetBinary("Set_SendPassReport", CM_Path(cmlit::kSendPassConfig), value, gSendPassReport) != 0) return -1;
  CM_Say("Set_SendPassReport") << "Send Pass Report: " << kCyan << value << kWhite << '\n';
  return 0;
}

// Starts at 0 in every process (the verify-all item and the report writer
// read the in-memory value directly).
int Get_SendPassReport() { return gSendPassReport; }

// ---- Report destination, case list, current case -----------------------------------

int Set_Report_Send_To(SEND_REPORT_TO_TYPE value) {
  WriteSetting(Cfg("report_send_to_USB_TFTP.config"), std::to_string(static_cast<int>(value)) + "\n");
  gSendReportTo = value;
  CM_Say("Set_Report_Send_To") << "Send Report to:" << Send_Report_Type_To_String(value) << '\n';
  return 0;
}

int Get_Report_Send_To() {
  std::string word;
  gSendReportTo = ReadWord(Cfg("report_send_to_USB_TFTP.config"), word) ? CM_Atoi(word) : 3;
  return gSendReportTo;
}

int Set_Customized_TestCase_List(const std::string& list) {
  WriteSetting(Cfg("customized_test_num.cfg"), list + "\n");
  return 0;
}

std::string Get_Customized_TestCase_List() {
  std::string word;
  return ReadWord(Cfg("customized_test_num.cfg"), word) ? word : "-";
}

int Set_Current_TestCase(TEST_CASE_TYPE number) {
  gCurrentTestCase = number;
  WriteSetting(CM_Path(cmlit::kCurrentCaseConfig), std::to_string(static_cast<int>(number)) + "\n");
  return 0;
}

// ---- Content source --------------------------------------------------------------

std::string CM_File_Player_Prefix(const std::string& home) {
  return CM_Quote(home + "gst_root/usr/bin/gst-qvd-test-1.0") + " --gst-debug=0 -c IP1+IP2  -pf ";
}

namespace {
// The content folder's regular files copied into the directory `to`, each
// whole (the folder is renamed only once every file was); a sub-folder or
// anything else is passed over, with a line. A file listed that can no
// longer be looked at or opened (the stick pulled, the folder removed) fails
// the copy. Names starting with "." are not content (a shell's "*" leaves
// them out too).
bool CopyContentFiles(const std::string& from, int to) {
  const char* op = "Init_Content_Path";
  const int src = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  std::vector<std::string> names;
  if (src < 0 || !CM_Names_At(src, names)) {
    CM_Say(op) << cmsgr::kDarkRed << "ERROR: " << from << " cannot be read (" << std::strerror(errno) << ")"
               << cmsgr::kWhite << '\n';
    if (src >= 0) ::close(src);
    return false;
  }
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }),
              names.end());
  bool ok = true;
  for (const std::string& n : names) {
    // Only the stick's own regular files: a link is not followed (it may
    // lead to any file of the board), a FIFO would block, a folder is left.
    struct stat st = {};
    std::string failure;
    int in = -1;
    if (::fstatat(src, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failure = errno == ENOENT || errno == ENOTDIR ? CM_Refusal_Text(CM_Open_Refusal::kMissing) : std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
      const char* what = "it is no regular file";
      if (S_ISLNK(st.st_mode)) what = "it is a link";
      else if (S_ISDIR(st.st_mode)) what = "it is a folder";
      CM_Say(op) << from << n << " passed over, " << what << '\n';
      continue;
    } else {
      // Opened in the folder listed, never by its path again: a folder
      // swapped for a link meanwhile hands over no other folder's file. Not
      // blocking (a FIFO put in its place), and only the file looked at, of
      // one link.
      in = ::openat(src, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat now;
      if (in < 0) {
        failure = errno == ENOENT ? CM_Refusal_Text(CM_Open_Refusal::kMissing)
                  : errno == ELOOP ? CM_Refusal_Text(CM_Open_Refusal::kNotRegular)
                                   : std::strerror(errno);
      } else if (::fstat(in, &now) != 0) {
        failure = std::strerror(errno);
      } else if (!S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        failure = CM_Refusal_Text(CM_Open_Refusal::kNotRegular);  // replaced between the look and the open
      } else if (now.st_nlink == 0) {
        failure = CM_Refusal_Text(CM_Open_Refusal::kMissing);  // removed since it was opened
      } else if (now.st_nlink != 1) {
        failure = "it has more than one link";
      } else {
        st = now;
      }
    }
    // The file's own permission bits, as cp keeps them, never wider.
    const mode_t mode = st.st_mode & 0755;
    const int out = failure.empty()
                        ? ::openat(to, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode)
                        : -1;
    if (failure.empty()) {
      if (out < 0) failure = std::strerror(errno);
      else if (CM_Copy_Fd(in, out, failure) && ::fsync(out) != 0) failure = std::strerror(errno);
    }
    const bool copied = failure.empty();
    if (!copied) {
      CM_Say(op) << cmsgr::kDarkRed << "ERROR: " << from << n << " was not copied, " << failure << cmsgr::kWhite
                 << '\n';
      ok = false;
    }
    if (out >= 0) ::close(out);
    if (in >= 0) ::close(in);
    if (!ok) break;
  }
  ::close(src);
  return ok;
}
}  // namespace

int Init_Content_Path(int mode) {
  // The USB source is always the stick's content directory, so that a switch
  // back from EMMC or HTTP does not take the other mode's home as its source.
  const std::string usbSource = CM_Usb_Content_Home();
  const std::string emmcDir = gHomePath + kContentDir;
  bool copied = true;
  auto filePrefix = [] {
    if (Get_Board_OS_System() == OS_TERVIX) {
      gPlayerPrefix = "gst-qvd-test-1.0 \"playbin3 uri=file://";
    } else {
      gPlayerPrefix = CM_File_Player_Prefix(gHomePath);
    }
  };
  switch (mode) {
    case MODE_USB:
      if (Mount_USB() == -1) return -1;
      gContentHome = usbSource;
      filePrefix();
      break;
    case MODE_EMMC:
      if (!Exists(emmcDir)) {
        CM_Say("Init_Content_Path") << "Copy content from " << usbSource << " to " << emmcDir
                                    << " , please wait..." << '\n';
        // Made under a hidden name that takes the directory's only when the
        // copy is whole: a copy cut by full storage is not played as content,
        // and the next session finds no copy and copies again.
        std::string home = gHomePath;
        if (!home.empty() && home.back() == '/') home.pop_back();
        std::string name = kContentDir;
        if (!name.empty() && name.back() == '/') name.pop_back();
        const bool whole = CM_Make_Whole(
            home, name, true, [&](int made) { return CopyContentFiles(usbSource, made); }, "Init_Content_Path");
        if (!whole) {
          CM_Say("Init_Content_Path") << kDarkRed << "ERROR: content was not copied from " << usbSource << " to "
                                      << emmcDir << kWhite << '\n';
          copied = false;
        }
      }
      gContentHome = emmcDir;
      filePrefix();
      CM_Say("Init_Content_Path") << "Current setting: EMMC,  testing file home = " << gContentHome << '\n';
      break;
    case MODE_HTTP:
      gContentHome = CM_Content_Server_Base();
      // Anchored at the home directory: the console's working directory is
      // not the framework root.
      gPlayerPrefix = CM_Quote(gHomePath + "gst_root/usr/bin/gst-qvd-test-1.0") + " --gst-debug=0 -c IP1+IP2  -pu ";
      CM_Say("Init_Content_Path") << "Current setting: HTTP, testing file home = " << gContentHome << '\n';
      break;
    default:
      CM_Say("Init_Content_Path") << "Can not recognize your selection!" << '\n';
      break;
  }
  return copied ? 0 : -1;
}

int Set_USB_HTTP_Mode(USB_HTTP_MODE_TYPE mode) {
  // Written once the content path changed, whole: a session killed during
  // the content copy, or a copy that failed, leaves the old setting.
  if (Init_Content_Path(mode) != 0 && mode == MODE_EMMC) return -1;
  WriteSetting(Cfg("selectHttpUsb.cfg"), std::to_string(static_cast<int>(mode)) + "\n");
  gUsbHttpMode = mode;
  CM_Say("Set_USB_HTTP_Mode") << "set mode: " << kCyan << static_cast<int>(mode) << kReset
                              << ", testing file home = " << gContentHome << '\n';
  return 0;
}

int Get_USB_HTTP_Mode() {
  if (gUsbHttpMode == 0) {
    std::string word;
    int mode = MODE_USB;
    if (ReadWord(Cfg("selectHttpUsb.cfg"), word)) {
      mode = CM_Atoi(word);
      if (mode < MODE_USB || mode > MODE_HTTP) {
        CM_Say("Get_USB_HTTP_Mode") << "Can not recognize stored mode " << mode << ", use USB" << '\n';
        mode = MODE_USB;
      }
      gUsbHttpMode = mode;
    }
    Set_USB_HTTP_Mode(static_cast<USB_HTTP_MODE_TYPE>(mode));
  }
  return gUsbHttpMode;
}

// ---- TFTP server address --------------------------------------------------------------

bool CM_Is_Valid_TFTP_IP(const std::string& text) {
  if (text == "-") return true;
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + (text[i++] - '0');
    if (i == start || value > 255) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

std::string Set_TFTP_IP_by_User() {
  std::string word;
  while (true) {
    CM_Say("Set_TFTP_IP_by_User") << "Please enter your TFTP Server IP" << kGrey
                                  << "(Just input \"-\" to skip/clean setting)" << kReset << ":";
    if (!CM_Read_Word(word)) {
      CM_Out() << '\n';
      return gTftpServerIp;  // end of input: nothing changes
    }
    if (CM_Is_Valid_TFTP_IP(word)) break;
  }
  WriteSetting(Cfg("tftp_ip.cfg"), word + "\n");
  gTftpServerIp = word;
  CM_Say("Set_TFTP_IP_by_User") << "Current TFTP Server IP is " << kCyan << gTftpServerIp << kReset << '\n';
  if (word == "-") Set_Report_Send_To(SEND_REPORT_USB);
  return gTftpServerIp;
}

std::string Get_TFTP_IP() {
  if (gTftpServerIp == "NULL") {
    std::string word;
    // An empty file or a word of another form counts as not set.
    if (ReadWord(Cfg("tftp_ip.cfg"), word) && CM_Is_Valid_TFTP_IP(word)) {
      gTftpServerIp = word;
    } else {
      Set_TFTP_IP_by_User();
    }
  }
  return gTftpServerIp;
}

std::string CM_Stored_TFTP_IP() {
  if (gTftpServerIp == "NULL") {
    std::string word;
    if (ReadWord(Cfg("tftp_ip.cfg"), word) && CM_Is_Valid_TFTP_IP(word)) gTftpServerIp = word;
    else return "-";
  }
  return gTftpServerIp;
}

// ---- User-added test case -----------------------------------------------------------

bool CM_Is_Valid_Case_Word(const std::string& word) {
  if (word.empty() || word == "." || word == "..") return false;
  for (char c : word) {
    if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
  }
  return true;
}

int Set_User_Add_TestCase(const std::string& content, int hdr, const std::string& name) {
  if (!CM_Is_Valid_Case_Word(content) || !CM_Is_Valid_Case_Word(name)) {
    CM_Say("Set_User_Add_TestCase") << "Error: refused file or case name \"" << content << "\" / \"" << name
                                    << "\"" << '\n';
    return -1;
  }
  WriteSetting(Cfg("user_add_testcase.cfg"), content + "\n" + std::to_string(hdr) + "\n" + name + "\n");
  return 0;
}

int Get_User_Add_TestCase() {
  std::string text;
  if (!CM_Read_Setting_File(Cfg("user_add_testcase.cfg"), text)) return 0;
  std::istringstream in(text);
  std::string content, hdr, name;
  std::getline(in, content);
  std::getline(in, hdr);
  std::getline(in, name);
  if (!CM_Is_Valid_Case_Word(content) || !CM_Is_Valid_Case_Word(name)) {
    CM_Say("Get_User_Add_TestCase") << "Error: refused file or case name \"" << content << "\" / \"" << name
                                    << "\"" << '\n';
    return 0;
  }
  Put_User_TestCase(CM_TestCase(TESTCASE_USER_ADDED, name, content, CM_Atoi(hdr)));
  return 0;
}

// ---- Software version -----------------------------------------------------------------

std::string Get_SW_Version() {
  std::string text;
  if (!CM_Read_Setting_File(CM_Path(cmlit::kDefaultProp), text)) return "--";
  std::istringstream in(text);
  const std::string kFinger = "ro.bootimage.build.fingerprint";
  const std::string kDate = "ro.bootimage.build.date";
  std::string finger = kFinger, date = kDate, line;
  while (std::getline(in, line)) {
    if (line.compare(0, kFinger.size(), kFinger) == 0) finger = line.size() > kFinger.size() ? line.substr(kFinger.size() + 1) : "";
    else if (line.compare(0, kDate.size(), kDate) == 0) date = line.size() > kDate.size() ? line.substr(kDate.size() + 1) : "";
  }
  return finger + kGrey + " (" + date + ")";
}
