/*
 * Prepares the USB stick and the wired network by running shell commands, and skips work that is
 * already done. Mount_USB first handles the systems that need no device search, then checks
 * whether the content directory is reachable, and only then waits for a block device and mounts
 * it. Setup_PCB_IP uses a marker file to see that an earlier call did the work, and creates it as
 * its last step.
 */
#include "CM_UsbNetwork.h"

#include <unistd.h>

#include <string>

#include "CM_DataModel.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_Settings.h"

using namespace cmsgr;

namespace {
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The USB block devices in the order they are mounted from.
const char* const kDevices[] = {cmlit::kBlockSda1, cmlit::kBlockSda, cmlit::kBlockSdb, cmlit::kBlockSdc};

// Returns the bare constant, so callers put it through CM_Path themselves. The sda1 entry is tried
// before sda.
const char* FirstDevice() {
  for (const char* d : kDevices) {
    if (Exists(CM_Path(d))) return d;
  }
  return nullptr;
}
}  // namespace

int Mount_USB() {
  const char* op = "Mount_USB";
  const std::string& usb = gUsbMountPath;
  switch (Get_Board_OS_System()) {
    case OS_TAVU:
      CM_System("mount -o remount,rw " + CM_Quote(usb));
      return 0;
    case OS_TERVIX:
      return 0;
    default:
      break;
  }
  // On Linux, writing 3 drops the page cache as well as cached directory entries and inodes, here
  // ahead of the directory check below.
  CM_System("echo 3 > " + CM_Quote(CM_Path(cmlit::kDropCaches)));
  // A reachable content directory on the stick means it is mounted.
  if (Exists(CM_Usb_Content_Home())) return 0;
  CM_System("echo 1 > " + CM_Quote(CM_Path(cmlit::kUserCalls)));
  const int kTries = 10;
  CM_Say(op) << "echo 1 > /proc/usercalls done, wait " << kTries << " seconds for usb(sda, sda1)... " << '\n';
  bool seen = false;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    // Sleeps before looking, so even a device that is already there costs one second.
    CM_Get_Clock().SleepSeconds(1);
    if (FirstDevice() != nullptr) {
      seen = true;
      break;
    }
    CM_Say(op) << "sleep 1 second, waiting for /dev/block/sda (OR sdb, sdc)..." << '\n';
    // The block devices are listed on tries 7 to 10 only, once the wait has become long.
    if (attempt >= 7) {
      CM_Say(op) << "USB block: ";
      CM_System("ls " + CM_Quote_Dir_Glob(CM_Path(cmlit::kBlockDir), "sd*"));
    }
  }
  if (seen) {
    CM_Say(op) << "OK, found /dev/block/sdX" << '\n';
    // An existing mount point is released before the new mount; a missing one has to be created
    // first.
    if (Exists(usb)) CM_System("umount " + CM_Quote(usb));
    else CM_System("mkdir " + CM_Quote(usb));
  }
  // Looked up afresh, so a device that went away since the loop ends in the error below instead of
  // a mount.
  if (const char* dev = FirstDevice()) {
    const std::string path = CM_Path(dev);
    CM_Say(op) << "Mount USB from  \"" << path << "\" to  \"" << usb << "\" " << '\n';
    CM_System("mount " + CM_Quote(path) + " " + CM_Quote(usb));
    return 0;
  }
  CM_Say(op) << kRed << "error! Can not found usb on this device" << kWhite
             << ", mount USB skip. Result of \"ls /dev/block:\"" << '\n';
  CM_System("ls " + CM_Quote(CM_Path("/dev/block")));
  CM_Say(op) << kWhite << kRed << "STOP test" << '\n';
  return -1;
}

int Setup_PCB_IP() {
  const char* op = "Setup_PCB_IP";
  // The file tells a later process that the setup was done; gPcbIpReady holds that only within
  // this one.
  if (Exists(CM_Path(cmlit::kPcbIpMarker))) {
    gPcbIpReady = 1;
    return 0;
  }
  // An automatic run has nobody to answer the address prompt.
  const std::string ip = gAutoMode != 0 ? CM_Stored_TFTP_IP() : Get_TFTP_IP();
  if (Get_USB_HTTP_Mode() != MODE_HTTP) {
    // Without HTTP content the network serves only TFTP transfers.
    if (ip.find('-') != std::string::npos || (Get_Report_Send_To() & SEND_REPORT_TFTP) == 0) return 0;
  }
  if (gRoundNo <= 2) {
    CM_Say(op) << '\n';
    CM_Say(op) << "Hint: if stop in \"Sending discover...\" so long time" << '\n';
    CM_Say(op) << "      (1)please check your mac address is usable" << '\n';
    CM_Say(op) << "      (2)if no network, please change setting by \"7 .Config - Send Report to TFTP?\"" << '\n';
  }
  CM_System("mount -o rw,remount " + CM_Quote(CM_Path(cmlit::kSystemDir)));
  const std::string busybox =
      Get_Board_OS_System() == OS_ANDROID_O ? CM_Quote(CM_Path(cmlit::kBusyboxAndroid)) : std::string("busybox");
  // The semicolons let each command run whatever the one before returned; udhcpc calls the -s
  // script to apply the lease.
  CM_System("ifconfig eth0 up; " + busybox + " udhcpc -s " + CM_Quote(CM_Path(cmlit::kUdhcpcScript)) + "; route");
  gPcbIpReady = 1;
  // mkdir fails when the directory exists, and touch must still run then, hence the semicolon.
  CM_System("mkdir " + CM_Quote(CM_Path(cmlit::kTmpDir)) + "; touch " + CM_Quote(CM_Path(cmlit::kPcbIpMarker)));
  return 0;
}
