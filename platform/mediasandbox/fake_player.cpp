// The media sandbox's test player: plays a "stream" that is a small text
// recipe, and writes the dump table of every driver the suite armed, as the
// media drivers do while they are in test mode.
//
//   gst-qvd-test-1.0 --gst-debug=0 -c IP1+IP2  -pf <recipe file>    (Android, tavu)
//   gst-qvd-test-1.0 "playbin3 uri=file://<recipe> video-sink=... audio-sink=..." -p -c IP1+IP2   (Tervix)
//   gst-qvd-test-1.0 --golden <recipe file> <out dir> <case>         (golden tables, faults ignored)
//
// MEDIASANDBOX_ROOT names the sandbox root (the board's "/"; the player
// refuses to start without it); the player appends its arguments, one per
// line, and its findings to <root>/sandbox.log.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_recipe.h"
#include "toolargs/ToolArgs.h"

namespace {

using mediasandbox::ReadRecipe;
using mediasandbox::Recipe;
using mediasandbox::Table;

std::string gRoot;
std::ofstream gLog;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The dump path a driver node holds: the text after "testresult=" (video
// nodes) or after "fw@ testmode=1 " (audio); empty when not armed.
std::string Armed(const char* node, const char* lead) {
  std::string text = ReadAll(gRoot + node);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string l = lead;
  if (text.compare(0, l.size(), l) != 0) return std::string();
  return text.substr(l.size());
}

void CheckEnv(const std::string& self) {
  const char* tervix = std::getenv("MEDIASANDBOX_OS");
  if (tervix != nullptr && std::string(tervix) == "tervix") return;  // the Tervix player needs none
  const std::string tail = "gst_root/usr/bin/gst-qvd-test-1.0";
  const std::string home = self.size() > tail.size() ? self.substr(0, self.size() - tail.size()) : std::string();
  const std::pair<const char*, std::string> want[] = {
      {"XDG_CONFIG_DIRS", home + "gst_root/usr/etc/xdg"},
      {"XDG_CONFIG_HOME", home + "gst_root/usr/etc/xdg"},
      {"GST_PLUGIN_PATH_1_0", home + "gst_root/usr/lib/gstreamer-1.0"},
      {"GST_PLUGIN_SCANNER_1_0", home + "gst_root/usr/libexec/gstreamer-1.0/gst-plugin-scanner"},
      {"GST_REGISTRY_1_0", gRoot + "/tmp/gst_1_0_registry.bin"},
      {"GST_REGISTRY_UPDATE", "yes"}};
  bool ok = true;
  for (const auto& w : want) {
    const char* v = std::getenv(w.first);
    if (v == nullptr || w.second != v) {
      gLog << "player: env " << w.first << " is " << (v ? v : "<unset>") << ", want " << w.second << "\n";
      ok = false;
    }
  }
  gLog << (ok ? "player: env ok\n" : "player: env bad\n");
}

const char kUsage[] =
    "usage: mediasandbox_player (installed as gst-qvd-test-1.0), with MEDIASANDBOX_ROOT set to the sandbox root:\n"
    "  mediasandbox_player [--gst-debug=N] [-c IP1+IP2] [-p] -pf RECIPE | -pu URL\n"
    "  mediasandbox_player \"playbin3 uri=file://RECIPE video-sink=... audio-sink=...\" -p -c IP1+IP2\n"
    "  mediasandbox_player --golden RECIPE OUT_DIR CASE\n";

// The player's own options (those that take a value skip it); any other
// option is refused. Returns -1 when the line is usable.
int CheckOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (toolargs::IsHelp(argv[i])) return toolargs::Usage(kUsage);
  }
  if (argc > 1 && std::string(argv[1]) == "--golden") {
    if (argc == 5) return -1;
    std::fputs(kUsage, stderr);
    return toolargs::kUsageStatus;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-c" || a == "-pf" || a == "-pu") {
      if (i + 1 >= argc) return toolargs::Usage(kUsage, argv[i]);
      ++i;
    } else if (a != "-p" && a.compare(0, 12, "--gst-debug=") != 0 && toolargs::IsOption(argv[i])) {
      return toolargs::Usage(kUsage, argv[i]);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = CheckOptions(argc, argv); status >= 0) return status;
  // Every file the player touches lies below the root: without one it would
  // write into the real "/".
  const char* root = std::getenv("MEDIASANDBOX_ROOT");
  if (root == nullptr || *root == '\0') {
    std::fprintf(stderr, "mediasandbox_player: MEDIASANDBOX_ROOT (the sandbox root) is not set\n");
    return toolargs::kUsageStatus;
  }
  gRoot = root;
  gLog.open(gRoot + "/sandbox.log", std::ios::app);
  if (!gLog) {
    std::fprintf(stderr, "mediasandbox_player: cannot write %s/sandbox.log\n", root);
    return 1;
  }
  gLog << "player: argc " << argc << "\n";
  for (int i = 0; i < argc; ++i) gLog << "player: arg " << argv[i] << "\n";

  const MODULE_TYPE all[] = {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO, MODULE_VO, MODULE_SCALER, MODULE_AUDIO};
  const char* names[] = {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"};
  if (argc == 5 && std::string(argv[1]) == "--golden") {
    Recipe r;
    if (!ReadRecipe(argv[2], r)) {
      std::fprintf(stderr, "mediasandbox_player: cannot read recipe %s\n", argv[2]);
      return 2;
    }
    for (int k = 0; k < 7; ++k) {
      std::ofstream(std::string(argv[3]) + "/dump-" + argv[4] + "-" + names[k] + ".txt") << Table(all[k], r, true);
    }
    return 0;
  }

  // The stream: the word after -pf, or the file:// address of the pipeline.
  std::string stream;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-pf" && i + 1 < argc) stream = argv[i + 1];
    const size_t at = a.find("uri=file://");
    if (at != std::string::npos) {
      const size_t from = at + 11, end = a.find(" video-sink=", from);
      stream = a.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
  }
  CheckEnv(argv[0]);
  Recipe r;
  if (stream.empty() || !ReadRecipe(stream, r)) {
    gLog << "player: cannot open stream " << stream << "\n";
    std::fprintf(stderr, "mediasandbox_player: cannot open stream %s\n", stream.empty() ? "(none given)" : stream.c_str());
    return 1;
  }
  const std::string vpq = ReadAll(gRoot + "/dev/vpqdev");
  gLog << "player: picture quality " << (vpq.compare(0, 10, "testmode=2") == 0 ? "hdr" : "sdr") << "\n";
  std::string omxOut, omxIn;
  {
    std::ifstream cfg(gRoot + "/tmp/OMX_HVQP_CONFIG");
    std::string line;
    if (std::getline(cfg, line) && line.compare(0, 11, "testresult=") == 0) omxOut = line.substr(11);
    if (std::getline(cfg, line) && line.compare(0, 11, "testresult=") == 0) omxIn = line.substr(11);
  }
  const std::string paths[] = {omxIn,
                               omxOut,
                               Armed("/dev/qvdvdec", "testmode=1 testresult="),
                               Armed("/dev/qvddvo", "testmode=1 testresult="),
                               Armed("/dev/vodev", "testmode=1 testresult="),
                               Armed("/dev/vscdev", "testmode=1 testresult="),
                               Armed("/dev/qvdaudio", "fw@ testmode=1 ")};
  for (int k = 0; k < 7; ++k) {
    if (paths[k].empty()) continue;
    std::ofstream out(paths[k], std::ios::trunc);
    out << Table(all[k], r, false);
    gLog << "player: wrote " << names[k] << " " << paths[k] << "\n";
  }
  return 0;
}
