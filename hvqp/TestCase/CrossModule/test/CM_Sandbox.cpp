#include "CM_Sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "CM_DataModel.h"
#include "CM_Paths.h"
#include "CM_Settings.h"

namespace fs = std::filesystem;

CM_FakeClock::CM_FakeClock() {
  now.tm_mon = 1;  // February
  now.tm_mday = 3;
  now.tm_hour = 4;
  now.tm_min = 5;
  now.tm_sec = 6;
}

bool CM_FakeClock::LocalTime(std::tm& out) {
  if (!available) return false;
  out = now;
  return true;
}

void CM_FakeClock::SleepSeconds(unsigned) {
  ++sleeps;
  if (onSleep) onSleep(sleeps);
}

std::vector<std::string> CM_Unmapped_Paths(const std::string& cmd, const std::string& root) {
  const std::string starts = " \t'\"=;&|<>(";
  const std::string ends = " \t'\";&|<>)";
  std::vector<std::string> out;
  for (size_t i = 0; i < cmd.size(); ++i) {
    if (cmd[i] != '/') continue;
    bool pathStart = i == 0 || starts.find(cmd[i - 1]) != std::string::npos ||
                     (i >= 7 && cmd.compare(i - 7, 7, "file://") == 0);
    if (!pathStart) continue;
    if (cmd.compare(i, root.size(), root) == 0 &&
        (i + root.size() == cmd.size() || cmd[i + root.size()] == '/' || ends.find(cmd[i + root.size()]) != std::string::npos)) {
      i += root.size() - 1;
      continue;
    }
    size_t end = cmd.find_first_of(ends, i);
    out.push_back(cmd.substr(i, end == std::string::npos ? std::string::npos : end - i));
  }
  return out;
}

std::string CM_Overview_Row(const std::string& report, const std::string& module) {
  const size_t at = report.find("[" + module + "] ");
  if (at == std::string::npos) return "<none>";
  std::istringstream words(report.substr(at, report.find('\n', at) - at));
  std::string name, verdict, counts, golden;
  words >> name >> verdict >> counts >> golden;
  return verdict + " " + counts + golden;
}

CM_Sandbox::CM_Sandbox(bool emulate) {
  char tmpl[] = "/tmp/cm_sandbox.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  root_ = dir ? dir : "";
  shell = CM_RecordingShell(root_, emulate);
  CM_Set_Path_Root(root_);
  CM_Reset_State();
  CM_Set_Shell(&shell);
  CM_Set_Clock(&clock);
  CM_Set_Console(&out_, &in_);
}

CM_Sandbox::~CM_Sandbox() {
  CM_Set_Shell(nullptr);
  CM_Set_Clock(nullptr);
  CM_Set_Console(nullptr, nullptr);
  CM_Set_Path_Root("");
  CM_Reset_State();
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

void CM_Sandbox::MakeDir(const std::string& path) const { fs::create_directories(path); }

void CM_Sandbox::Write(const std::string& path, const std::string& text) const {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::trunc) << text;
}

bool CM_Sandbox::Exists(const std::string& path) const { return fs::exists(path); }

std::string CM_Sandbox::Read(const std::string& path) const {
  std::ifstream in(path);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void CM_Sandbox::MarkAndroid() const {
  Write(P(cmlit::kManifest), "");
  MakeDir(P("/data/cross_module/config"));
}

void CM_Sandbox::MarkUsbMounted() const { MakeDir(CM_Usb_Content_Home()); }

void CM_Sandbox::StartAndroid() {
  MarkAndroid();
  MakeDir(P("/tmp/cross_module"));
  CM_Playback_Init();
  MarkUsbMounted();
  Console();
}

void CM_Sandbox::Answer(const std::string& text) {
  in_.clear();
  in_.str(text);
}

std::string CM_Sandbox::Console() {
  std::string s = out_.str();
  out_.str("");
  return s;
}

void CM_Sandbox::ExpectAllPathsMapped() const {
  for (const std::string& cmd : shell.Commands()) {
    for (const std::string& lit : CM_Unmapped_Paths(cmd, root_)) {
      ADD_FAILURE() << "path outside the root: " << lit << "\n  in: " << cmd;
    }
  }
}
