// The service as a program of its own against the simulated firmware in this
// process: it is started on a temporary root and ended by its process id.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeMicArray.h"
#include "MicArrayRecordRules.h"
#include "MurendService.h"
#include "ParamParser.h"
#include "service_board.h"
#include "service_test_kit.h"

using servicetest::BigEndianAt;
using servicetest::CountOf;
using servicetest::ReadFile;
using servicetest::TempRoot;

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void CopyFile(const std::string& from, const std::string& to) {
  const std::string b = ReadFile(from);
  FILE* f = std::fopen(to.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}
void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
}
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The service program on `root` (through the emulator in a cross build).
pid_t StartService(const std::string& root) {
  const pid_t pid = fork();
  if (pid == 0) {
#ifdef MUREND_EMULATOR
    execlp(MUREND_EMULATOR, MUREND_EMULATOR, MUREND_FAKE_PATH, root.c_str(), static_cast<char*>(nullptr));
#else
    execl(MUREND_FAKE_PATH, MUREND_FAKE_PATH, root.c_str(), static_cast<char*>(nullptr));
#endif
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for the process to end; its wait status, or -1.
int WaitFor(pid_t pid, double seconds) {
  const double end = Now() + seconds;
  int status = 0;
  while (Now() < end) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    usleep(2000);
  }
  return -1;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

struct Board : servicetest::SimBoard {
  // The bundled preset and the given switch files in place, the firmware
  // started with both ring commands queued, then the service; its process id
  // (-1 when the firmware did not start).
  pid_t StartWithPreset(const std::vector<std::string>& switches) {
    CopyFile(std::string(MUREND_ASSETS) + "/murend.dat", settings.preset_file);
    for (const std::string& s : switches) Touch(s);
    if (!fw.Start()) {
      ADD_FAILURE() << "the simulated firmware did not start";
      return -1;
    }
    fw.IssueInitUp();
    fw.IssueInitDown();
    return StartService(root.path);
  }
  // Streams `blocks` blocks of the counter pattern through the running
  // service and collects what comes back, within `seconds`.
  std::string Stream(int blocks, double seconds) {
    CounterSource src;
    std::string down;
    const uint32_t frames = static_cast<uint32_t>(blocks) * 256;
    const double end = Now() + seconds;
    // Blocks taken before the down ring exists are dropped: stream once the
    // service has taken both ring commands.
    while (!fw.QueueDrained() && Now() < end) usleep(1000);
    while (down.size() < frames * 4u && Now() < end) {
      if (src.frame < frames) PumpUp(fw, src, frames - src.frame);
      uint8_t b[4096];
      const uint32_t n = fw.ReadDown(b, sizeof b);
      down.append(reinterpret_cast<const char*>(b), n);
      if (n == 0) usleep(1000);
    }
    return down;
  }
};

constexpr int kBlocks = 40;  // more than either ring holds
constexpr double kSeconds = 60;

// What the service started with the bundled preset and the given switch
// files sends down while kBlocks blocks of the counter pattern stream in.
std::string StreamThroughService(Board& b, const std::vector<std::string>& switches) {
  const pid_t pid = b.StartWithPreset(switches);
  if (pid <= 0) {
    ADD_FAILURE() << "the service did not start";
    return std::string();
  }
  const std::string down = b.Stream(kBlocks, kSeconds);
  Stop(pid);
  return down;
}

// Channels 0 and 1 of every frame sent down (big-endian) are want(frame, channel).
template <typename Want>
void ExpectFramesDown(const std::string& down, Want want) {
  for (uint32_t i = 0; i < kBlocks * 256u; ++i) {
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(BigEndianAt(down, 2 * i + c), want(i, c)) << "frame " << i << " channel " << c;
    }
  }
}

TEST(MurendProcess, TaggedObjectOutputIsBitExactAndDumpsHaveTheirSizes) {
  Board b;
  const std::string down = StreamThroughService(b, {b.settings.wav_switch, b.settings.raw_switch});
  ASSERT_EQ(down.size(), kBlocks * 1024u) << ReadFile(b.settings.log_file);
  ASSERT_NO_FATAL_FAILURE(ExpectFramesDown(
      down, [](uint32_t i, int c) { return static_cast<int16_t>(CounterSource::Sample(i, c) ^ FakeTag(c)); }));
  EXPECT_EQ(ReadFile(b.settings.dump_mic_wav).size(), 44u + kBlocks * 2048u);
  EXPECT_EQ(ReadFile(b.settings.dump_4ch).size(), kBlocks * 2048u);
  EXPECT_EQ(ReadFile(b.settings.dump_ref).size(), kBlocks * 1024u);
  EXPECT_EQ(ReadFile(b.settings.dump_aec).size(), kBlocks * 2048u);
  const std::string log = ReadFile(b.settings.log_file);
  EXPECT_EQ(CountOf(log, "] Enable_Aec = 1\n"), 1);
  EXPECT_EQ(CountOf(log, "] murend looping \n"), 1);
}

TEST(MurendProcess, IdleModeReturnsInputChannelsZeroAndOneBitExact) {
  Board b;
  const std::string down = StreamThroughService(b, {b.settings.idle_switch, b.settings.raw_switch});
  ASSERT_EQ(down.size(), kBlocks * 1024u);
  ASSERT_NO_FATAL_FAILURE(ExpectFramesDown(down, [](uint32_t i, int c) { return CounterSource::Sample(i, c); }));
  EXPECT_FALSE(Exists(b.settings.dump_4ch));  // idle passes open no dump
}

// The dump directory replaced while the service runs (a mount laid over it,
// or the directory renamed or removed and made anew): a dump switched on
// afterwards lies beside its switch file, not in the directory found at
// start-up.
TEST(MurendProcess, DumpLiesBesideItsSwitchFileAfterTheDirectoryIsReplaced) {
  enum class Replace { kMountOver, kRenamed, kRemoved };
  const struct {
    const char* name;
    Replace how;
  } cases[] = {{"a tmpfs mounted over it", Replace::kMountOver},
               {"renamed and made anew", Replace::kRenamed},
               {"removed and made anew", Replace::kRemoved}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    const std::string dir = b.root.path + "/data/vendor", old = dir + ".old";
    // Entered before the service starts, so that the service shares it.
    std::unique_ptr<servicetest::PrivateMounts> ns;
    if (c.how == Replace::kMountOver) {
      ns.reset(new servicetest::PrivateMounts);
      if (!ns->ok()) {
        std::printf("skipped \"%s\": no private mount namespace here\n", c.name);
        continue;
      }
    }
    const pid_t pid = b.StartWithPreset({});
    ASSERT_GT(pid, 0);
    // Blocks back: the service is in its loop, past its start-up.
    EXPECT_EQ(b.Stream(1, kSeconds).size(), 1024u);
    switch (c.how) {
      case Replace::kMountOver: EXPECT_TRUE(ns->Tmpfs(dir, "size=1m")); break;
      case Replace::kRenamed:
        EXPECT_EQ(std::rename(dir.c_str(), old.c_str()), 0);
        EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
        break;
      case Replace::kRemoved:
        EXPECT_EQ(rmdir(dir.c_str()), 0);
        EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
        break;
    }
    Touch(b.settings.wav_switch);
    // Each block comes back after the pass that took it has looked at the
    // switch and dumped the block.
    const std::string down = b.Stream(2, kSeconds);
    Stop(pid);
    EXPECT_EQ(down.size(), 2048u);
    EXPECT_EQ(ReadFile(b.settings.dump_mic_wav).size(), 44u + 2 * 2048u) << ReadFile(b.settings.log_file);
    EXPECT_EQ(CountOf(ReadFile(b.settings.log_file), "refused"), 0) << ReadFile(b.settings.log_file);
    if (c.how == Replace::kRenamed) {
      EXPECT_FALSE(Exists(old + "/dump_mic.wav"));
    }
    if (ns) {
      EXPECT_TRUE(ns->Unmount(dir));
      EXPECT_FALSE(Exists(b.settings.dump_mic_wav));  // nothing under the mount
    }
  }
}

TEST(MurendProcess, StartUpFailureEndsWithStatusZero) {
  Board b;  // no preset file
  ASSERT_TRUE(b.fw.Start());
  const pid_t pid = StartService(b.root.path);
  ASSERT_GT(pid, 0);
  const int status = WaitFor(pid, kSeconds);
  if (status == -1) Stop(pid);
  ASSERT_NE(status, -1) << "the service did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadFile(b.settings.log_file);
  const std::string last = "] Open preset file failed. \n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// The bundled default preset as the service reads it.
TEST(MurendBundledPreset, DescribesTheDefaultObject) {
  const std::string pool = ReadFile(std::string(MUREND_ASSETS) + "/murend.dat");
  ASSERT_GE(pool.size(), 16u + 8u + 200u);
  std::vector<uint8_t> bytes(pool.begin(), pool.end());
  ParamParserType1 pp;
  ASSERT_EQ(pp.Init(PARAMMODULE_QVD_MICARRAYLT, bytes.data(), 1040, 1), PP_ERR_OK);
  pp.SetPoolBytes(static_cast<UINT>(bytes.size()));
  UINT cmd = 0, id = 0, size = 0;
  PUINT data = nullptr;
  ASSERT_EQ(pp.GetParam(&cmd, &id, &size, &data), PP_ERR_OK);
  ASSERT_EQ(cmd, static_cast<UINT>(PARAM_CTRL_SET));
  ASSERT_EQ(id, 0u);
  ASSERT_EQ(size, sizeof(MicArrayLtInitParamHost));
  MicArrayLtInitParamHost first;
  std::memcpy(&first, data, sizeof first);
  EXPECT_EQ(first.MicArrayLtVersion, static_cast<UINT>(VER_MicArrayLite_SB));
  EXPECT_EQ(first.ProcessMicNum_1, 4u);
  EXPECT_EQ(first.ProcessSpkNum_1, 2u);
  EXPECT_EQ(first.Configuration[kCfgAecType], 9);   // echo canceller
  EXPECT_EQ(first.Configuration[kCfgArrayType], 1);   // circular array
  EXPECT_EQ(first.Configuration[kCfgTrackerMethod], 2);   // its default tracker method
  EXPECT_EQ(first.Configuration[kCfgDrcOn], 1);  // level control
  EXPECT_EQ(first.Configuration[kCfgVadOn], 1);  // voice activity and region memory
  // Switches by value; the records of the spatial filter, the noise
  // reduction, the canceller and the level control by their size.
  std::vector<std::pair<UINT, INT>> records;
  while (pp.GetParam(&cmd, &id, &size, &data) == PP_ERR_OK) {
    // Every float word of the bundled records lies in its range.
    int word = -1;
    EXPECT_EQ(MicArrayRecordFloatRefused(static_cast<INT>(id), data, static_cast<INT>(size), &word, nullptr), nullptr)
        << "record " << id << " word " << word;
    INT v = static_cast<INT>(size);
    if (size == 4) std::memcpy(&v, data, 4);
    records.push_back({id, v});
  }
  const std::vector<std::pair<UINT, INT>> want = {{1, 1},      {3, 1},       {8, 0},       {30000, 1},
                                                  {30001, 344}, {40000, 1},   {40001, 72},  {60000, 1},
                                                  {60009, 320}, {10000, 1024}, {130000, 68}};
  EXPECT_EQ(records, want);
}

// The program's loop runs turns until its stop hook says so.
int g_turns = 0;
bool StopAfterFive(void*) { return ++g_turns > 5; }
void NoSleep(uint32_t) {}

TEST(MurendMain, RunsTurnsUntilTheStopHook) {
  Board b;
  CopyFile(std::string(MUREND_ASSETS) + "/murend.dat", b.settings.preset_file);
  ASSERT_TRUE(b.fw.Start());
  b.settings.factory = FakeMicArrayLtMerge;
  b.settings.nice_fn = [](int) { return 0; };
  b.settings.sleep_us = NoSleep;
  b.settings.stop = StopAfterFive;
  g_turns = 0;
  b.fw.IssueInitUp();
  CounterSource src;
  PumpUp(b.fw, src, 256 * 4);
  EXPECT_EQ(MurendMain(b.settings), 0);
  EXPECT_EQ(g_turns, 6);
  EXPECT_EQ(b.fw.UpFree(), b.fw.layout().up.size - 1);  // every block was taken
}

}  // namespace
