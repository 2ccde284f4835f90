// Test sandbox of the cross-module suite: a fresh temporary path root, all
// suite state reset, a recording shell, a fixed clock with a fake sleeper and
// a captured console. Everything is put back when it goes.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CM_Seams.h"

// Fixed local time (3 February, 04:05:06 unless changed); sleeping only
// counts and calls the hook with the number of sleeps so far.
class CM_FakeClock : public CM_Clock {
 public:
  CM_FakeClock();
  bool LocalTime(std::tm& out) override;
  void SleepSeconds(unsigned seconds) override;

  std::tm now{};
  bool available = true;
  unsigned sleeps = 0;
  std::function<void(unsigned)> onSleep;
};

// The absolute paths in `command` that do not lie under `root` (each as the
// text up to the next blank or quote). A path starts at a "/" that follows the
// start, a blank, a quote, "=", ";", "&", "|", "<", ">" or "(".
std::vector<std::string> CM_Unmapped_Paths(const std::string& command, const std::string& root);

// The verdict and frame counts of one module's overview row in a stripped
// case report, as "PASS 239/239" (words joined); "<none>" without the row.
std::string CM_Overview_Row(const std::string& report, const std::string& module);

// What running `body` in a child process cost: its peak resident size and
// the bytes it wrote to its standard output (redirected to the file `out`),
// with the child's exit status (body's result; -1 when it died).
struct CM_Child_Cost {
  long peakKiB;
  long long printed;
  int status;
};
CM_Child_Cost CM_Run_In_A_Child(const std::function<int()>& body, const std::string& out);

// For each AV-sync fetcher, a dump of one repeated row, of `dumpBytes` or
// just past the samples a list keeps (the bound in force) when that is more, fetched and analysed
// in a child process under `dir`: the list keeps the bound and counts the
// rest, the analysis says so and fails without measuring. With
// `judgeResident` the child's peak resident size stays below 32 MB (judged
// natively and unsanitized only: the sanitizers keep freed memory aside, the
// emulator's own memory grows with the code it translates).
void CM_Expect_AVsync_Fetch_Bounded(const std::string& dir, long long dumpBytes, bool judgeResident);

// Runs every command in the real shell and keeps it, for the end-to-end
// runs' path check.
class CM_KeepingShell : public CM_Shell {
 public:
  int Run(const std::string& command) override {
    commands.push_back(command);
    return real.Run(command);
  }
  int RunWithOutput(const std::string& command, int out, int cwdFd) override {
    commands.push_back(command);
    return real.RunWithOutput(command, out, cwdFd);
  }
  CM_RealShell real;
  std::vector<std::string> commands;
};

// The recording shell, emulating, whose golden archiver leaves the table
// `table` (text "unpacked\n") under golden_data/playback/ of the directory
// it runs in, as the archive unpacks there: a restore then has a tree to
// move.
class CM_UnpackingShell : public CM_RecordingShell {
 public:
  CM_UnpackingShell(std::string sandbox, std::string table)
      : CM_RecordingShell(std::move(sandbox), true), table_(std::move(table)) {}
  int Run(const std::string& command) override {
    const int status = CM_RecordingShell::Run(command);
    if (status == 0 && command.find(" tar -zxv ") != std::string::npos) {
      ::mkdir("golden_data", 0755);
      ::mkdir("golden_data/playback", 0755);
      std::ofstream("golden_data/playback/" + table_) << "unpacked\n";
    }
    return status;
  }

 private:
  std::string table_;
};

class CM_Sandbox {
 public:
  explicit CM_Sandbox(bool emulate = false);
  ~CM_Sandbox();
  CM_Sandbox(const CM_Sandbox&) = delete;
  CM_Sandbox& operator=(const CM_Sandbox&) = delete;

  const std::string& Root() const { return root_; }
  std::string P(const char* literal) const { return root_ + literal; }  // board path under the root
  void MakeDir(const std::string& path) const;                         // with parents
  void Write(const std::string& path, const std::string& text) const;  // with parent directories
  bool Exists(const std::string& path) const;
  std::string Read(const std::string& path) const;  // "<missing>" when it does not open

  // Board set-ups: the OS marker, and the Android home with its config dir.
  void MarkAndroid() const;
  void MarkUsbMounted() const;  // the USB content directory exists
  // An Android board after the playback module's start: home, config and
  // run-time directories, the paths set, the stick mounted; console cleared.
  void StartAndroid();
  std::string H(const std::string& rest) const { return P("/data/cross_module/") + rest; }  // under the home

  void Answer(const std::string& text);  // operator input
  std::string Console();                  // console text so far (then cleared)
  const std::vector<std::string>& Commands() const { return shell.Commands(); }
  // Fails the test for every command that names a path outside the root.
  void ExpectAllPathsMapped() const;

  CM_RecordingShell shell;
  CM_FakeClock clock;

 private:
  std::string root_;
  std::ostringstream out_;
  std::istringstream in_;
};

#include <gtest/gtest.h>

// Fixture: an Android board in the sandbox; every command a test makes must
// keep inside the root.
class CMSandboxTest : public ::testing::Test {
 protected:
  void TearDown() override { box.ExpectAllPathsMapped(); }
  CM_Sandbox box{true};
};
