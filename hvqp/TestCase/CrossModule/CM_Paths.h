// Every absolute path the cross-module suite names, and the one helper that
// places it under the path root. On a board the root is empty; tests set it to
// a temporary directory so that nothing outside it is read, written or named
// in a shell command. The console sets it from its own root (--root).
#pragma once

#include <string>

// Root + literal. The literal must be one of the absolute paths below (it
// starts with "/").
std::string CM_Path(const char* literal);
// Sets the root and recomputes every global path that hangs from it (the
// console sets it once, before the suite starts; tests per run).
void CM_Set_Path_Root(const std::string& root);
const std::string& CM_Path_Root();

namespace cmlit {
// Board operating-system markers.
constexpr const char* kManifest = "/vendor/manifest.xml";
constexpr const char* kTavuMarker = "/vendor/corvane/tavuos";
constexpr const char* kTervixMarker = "/home/core.1st";
constexpr const char* kDefaultProp = "/default.prop";

// Home directories and mount points by board OS.
constexpr const char* kHomeAndroid = "/data/cross_module/";
constexpr const char* kHomeTavu = "/nvram/data/cross_module/";
constexpr const char* kHomeTervix = "/home/cross_module/";
constexpr const char* kUsbMount = "/tmp/usb";
constexpr const char* kUsbMountTavu = "/media/ext1:";

// Live dumps and run-time flags of this boot.
constexpr const char* kTmpDir = "/tmp/cross_module/";
constexpr const char* kFreeRunConfig = "/tmp/cross_module/freeRun.config";
constexpr const char* kSendPassConfig = "/tmp/cross_module/IsSendReportIfPass.config";
constexpr const char* kCurrentCaseConfig = "/tmp/cross_module/file_format.cfg";
constexpr const char* kPcbIpMarker = "/tmp/cross_module/isPcbIpSetuped.cfg";

// Golden archive and board tools.
constexpr const char* kGoldenArchive = "/vendor/corvane/golden_data.tar.gz";
constexpr const char* kToolDirAndroid = "/vendor/qvd_rootfs/bin/";
constexpr const char* kToolDirTavu = "/vendor/corvane/";
constexpr const char* kBusyboxAndroid = "/vendor/qvd_rootfs/bin/busybox";
constexpr const char* kUdhcpcScript = "/vendor/corvane/udhcpc.script";
constexpr const char* kSystemDir = "/system";

// Settings of the video-output comparison.
constexpr const char* kVoutSetting = "/system/bin/vout_setting.conf";

// USB scan.
constexpr const char* kDropCaches = "/proc/sys/vm/drop_caches";
constexpr const char* kUserCalls = "/proc/usercalls";
constexpr const char* kBlockDir = "/dev/block/";
constexpr const char* kBlockSda1 = "/dev/block/sda1";
constexpr const char* kBlockSda = "/dev/block/sda";
constexpr const char* kBlockSdb = "/dev/block/sdb";
constexpr const char* kBlockSdc = "/dev/block/sdc";

// Playback run: flag files, driver nodes, firmware logs, framework registry.
constexpr const char* kGstFreeRun = "/tmp/GST_DVO_FREERUN";
constexpr const char* kGstForceAdaptive = "/tmp/GST_DVO_FORCE_ADAPTIVE";
constexpr const char* kRunningCrossModule = "/tmp/runningCrossModule";
constexpr const char* kEnableDebugMode = "/tmp/enableDebugMode";
constexpr const char* kOmxConfig = "/tmp/OMX_HVQP_CONFIG";
constexpr const char* kNodeVdec = "/dev/qvdvdec";
constexpr const char* kNodeDvo = "/dev/qvddvo";
constexpr const char* kNodeVo = "/dev/vodev";
constexpr const char* kNodeScaler = "/dev/vscdev";
constexpr const char* kNodeVpq = "/dev/vpqdev";
constexpr const char* kNodeAudio = "/dev/qvdaudio";
constexpr const char* kGdmaDbg = "/proc/qvdgdma/dbg";
constexpr const char* kKvxLogDir = "/tmp/var/log/";
constexpr const char* kKvxLogGz = "/tmp/var/log/kvx_logfile.log.gz";
constexpr const char* kGstRegistry = "/tmp/gst_1_0_registry.bin";

// Report delivery: TFTP clients and the tavu busybox.
constexpr const char* kTftpAndroid = "/vendor/qvd_rootfs/usr/bin/tftp";
constexpr const char* kBusyboxTavu = "/vendor/corvane/busybox";
}  // namespace cmlit
