#include "CM_Sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "CM_AVsync.h"
#include "CM_DataModel.h"
#include "CM_DumpTableWriter.h"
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

// On failure `out` is left untouched, so a caller that ignores the result sees its own old values.
bool CM_FakeClock::LocalTime(std::tm& out) {
  if (!available) return false;
  out = now;
  return true;
}

// Returns at once instead of waiting. The count goes up before the callback runs, so onSleep gets
// 1 for the first sleep and can change the world between two polls of a waiting loop.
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
    // The character after the root must end the path or be a slash. With root /tmp/r, /tmp/r/x is
    // accepted but the sibling /tmp/r2/x is reported.
    if (cmd.compare(i, root.size(), root) == 0 &&
        (i + root.size() == cmd.size() || cmd[i + root.size()] == '/' || ends.find(cmd[i + root.size()]) != std::string::npos)) {
      // Stops on the root's last character; the loop then moves to the slash after it, which is no
      // path start, so the rest of the mapped path is passed over.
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
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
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
  // The hooks hold pointers to members of this object, so they are cleared before those members
  // are destroyed.
  CM_Set_Shell(nullptr);
  CM_Set_Clock(nullptr);
  CM_Set_Console(nullptr, nullptr);
  CM_Set_Path_Root("");
  CM_Reset_State();
  std::error_code ec;
  // An empty root means no directory was created, so nothing is removed. The error_code overload
  // reports a failed removal without throwing out of the destructor.
  if (!root_.empty()) fs::remove_all(root_, ec);
}

void CM_Sandbox::MakeDir(const std::string& path) const { fs::create_directories(path); }

// Takes the path as given, so callers map it with P() first, as MarkAndroid does. Existing content
// is replaced and missing parent directories are created.
void CM_Sandbox::Write(const std::string& path, const std::string& text) const {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::trunc) << text;
}

bool CM_Sandbox::Exists(const std::string& path) const { return fs::exists(path); }

// The "<missing>" result lets a test tell an absent file from an empty one, which gives "".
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

// The markers must exist before CM_Playback_Init runs, while the USB directory appears only after
// it. The last call throws away what was printed so far, so a test sees only its own output.
void CM_Sandbox::StartAndroid() {
  MarkAndroid();
  MakeDir(P("/tmp/cross_module"));
  CM_Playback_Init();
  MarkUsbMounted();
  Console();
}

void CM_Sandbox::Answer(const std::string& text) {
  // A reader that hit the end of the previous answer leaves the stream in a failed state, which
  // str() does not reset; without clear() the new text could not be read.
  in_.clear();
  in_.str(text);
}

// Drains the buffer: a second call returns only what was printed since the first.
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

// Runs `body` in a forked child with its stdout sent to `out`, and returns the child's peak
// memory, the bytes it wrote and its exit status, or -1 if a signal ended it. Only the low 8 bits
// of the body's result survive the exit.
CM_Child_Cost CM_Run_In_A_Child(const std::function<int()>& body, const std::string& out) {
  // Text still buffered at the fork would be copied into the child and also end up in `out`.
  fflush(stdout);
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    CM_Set_Console(nullptr, nullptr);
    const int status = body();
    std::cout.flush();
    fflush(stdout);
    // _exit skips exit handlers and static destructors inherited from the parent, and does not
    // flush stdio, hence the explicit flushes above.
    _exit(status);
  }
  int status = 0;
  struct rusage use {};
  // wait4 reports the usage of this one child, so earlier children do not raise the peak.
  wait4(pid, &status, 0, &use);
  struct stat st {};
  stat(out.c_str(), &st);
  return {use.ru_maxrss, static_cast<long long>(st.st_size), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

namespace {
// A dump of one row repeated `rows` times after its title.
void WriteRepeated(const std::string& path, MODULE_TYPE m, const std::string& row, long long rows) {
  const std::string title = DumpTableWriter(m).Text();
  std::string block;
  for (int i = 0; i < 4096; ++i) block += row;
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(title.c_str(), f);
  long long left = rows;
  // Whole blocks keep the number of writes low: 10000 rows become 2 blocks of 4096 and 1808 single
  // rows.
  for (; left >= 4096; left -= 4096) fwrite(block.data(), 1, block.size(), f);
  for (; left > 0; --left) fputs(row.c_str(), f);
  fclose(f);
}
}  // namespace

// Feeds each fetcher a dump with more samples than the bound and checks that it keeps exactly
// `bound`, counts the rest, and that the analysis declines to judge a partial stream.
void CM_Expect_AVsync_Fetch_Bounded(const std::string& dir, long long dumpBytes, bool judgeResident) {
  const std::string dump = dir + "/dump", out = dir + "/out";
  const size_t bound = CM_AVsync_Sample_Bound();
  // A writer's text starts with the module's title, so cutting off the length of an empty writer's
  // text leaves the bare row.
  auto rowOf = [](DumpTableWriter w, MODULE_TYPE m) { return w.Text().substr(DumpTableWriter(m).Text().size()); };
  std::vector<long long> vo(27, 0x7fff1234), sc(22, 0x7fff1234), au = {123456, 2000000000, 48000, 2, 1999999999,
                                                                       2000000000, 900};
  vo[0] = sc[0] = 1000000;
  vo[26] = 0x1b184f64;
  sc[18] = 0x1e82234e;
  sc[20] = 60000;
  struct Case {
    const char* what;
    MODULE_TYPE m;
    std::string row;
    std::function<AV_Sync_Info(const std::string&)> fetch;
    long long kept;  // rows of the dump that give samples: all but those the fetch passes over
  } cases[] = {
      {"video output", MODULE_VO, rowOf(DumpTableWriter(MODULE_VO).Nums(vo), MODULE_VO), Fetch_AVsync_Info_VO, 0},
      {"scaler", MODULE_SCALER, rowOf(DumpTableWriter(MODULE_SCALER).Nums(sc), MODULE_SCALER),
       Fetch_AVsync_Info_Scaler, 0},
      {"audio: the first row is passed over (300 ms)", MODULE_AUDIO,
       rowOf(DumpTableWriter(MODULE_AUDIO).Nums(au), MODULE_AUDIO), Fetch_AVsync_Info_Audio, -1},
  };
  for (Case& c : cases) {
    // However small dumpBytes is, the dump exceeds the bound by 1000 rows. Audio then has bound +
    // 999 samples, so samplesOver must be 999.
    const long long rows = std::max<long long>(dumpBytes / static_cast<long long>(c.row.size()),
                                               static_cast<long long>(bound) + 1000);
    const long long samples = rows + c.kept;
    WriteRepeated(dump, c.m, c.row, rows);
    const auto t0 = std::chrono::steady_clock::now();
    const CM_Child_Cost cost = CM_Run_In_A_Child(
        [&] {
          AV_Sync_Info list = c.fetch(dump);
          AV_Sync_Info none[] = {AV_Sync_Info(MODULE_VO), AV_Sync_Info(MODULE_SCALER), AV_Sync_Info(MODULE_AUDIO)};
          AV_Sync_Info* lists[] = {&none[0], &none[1], &none[2]};
          // The fetched list replaces the empty one in its module's slot, since the analysis takes
          // video output, scaler and audio in that order.
          lists[c.m == MODULE_VO ? 0 : c.m == MODULE_SCALER ? 1 : 2] = &list;
          std::ostringstream text;
          const int result = Print_AVsync_Anayze_Result(lists[0], lists[1], lists[2], text);
          const std::string said = Module_Type_To_String_Simple(c.m) + " dump holds " + std::to_string(samples) +
                                   " samples, more than " + std::to_string(bound) + ": not analysed";
          // Each failed check sets its own bit, so one exit status names them all: 10 means the
          // count (2) and the message (8) were wrong. The largest value, 31, fits in an exit
          // status.
          int bad = 0;
          if (list.avFields.size() != bound) bad |= 1;
          if (list.samplesOver != static_cast<uint64_t>(samples) - bound) bad |= 2;
          if (result != 1) bad |= 4;
          if (text.str().find(said) == std::string::npos) bad |= 8;
          if (text.str().find("| ") != std::string::npos) bad |= 16;  // no marker row measured on part of the stream
          return bad;
        },
        out);
    EXPECT_EQ(cost.status, 0) << c.what << " (1 kept, 2 counted, 4 result, 8 said, 16 measured)";
    if (judgeResident) {
      EXPECT_LT(cost.peakKiB, 32 * 1024) << c.what << ": " << cost.peakKiB << " KiB at its peak";
    }
    std::cout << c.what << ": " << rows << " rows, peak " << cost.peakKiB << " KiB, "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
    unlink(dump.c_str());
  }
}

