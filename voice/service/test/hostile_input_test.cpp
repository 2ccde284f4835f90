// The service under a hostile firmware and hostile files at its fixed paths:
// each case is a fault seen from outside (a block repeated or lost, a bus
// error, a hang, a file of someone else rewritten, a log without bound, a
// working ring thrown away, a state that never ends or says nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FakeMicArray.h"
#include "MurendService.h"
#include "service_board.h"
#include "service_test_kit.h"

using servicetest::CountOf;
using servicetest::g_now_us;
using servicetest::Harness;
using servicetest::ReadFile;
using servicetest::TempRoot;
using servicetest::WriteBytes;

namespace {
constexpr uint32_t kBegin = 4, kSize = 8, kWr = 16;

// A preset with the dereverberator's default words (Set_CM_Delta as given)
// and record 1 switching echo cancellation on.
std::vector<uint8_t> Preset(UINT version = 0, UINT control = 1, UINT id = 0, int size_fix = 0,
                            float cm_delta = 1.0f) {
  DERVBCLt_PROP dervb = DefaultDERVBCLtProp;
  dervb.Set_CM_Delta = cm_delta;
  return servicetest::PresetBytes(version, {{1, 1}}, dervb, control, id, size_fix);
}

// The board, with the counter pattern pumped a block at a time.
struct Board : servicetest::ServiceBoard {
  explicit Board(const SimLayout& layout = SimLayout(), const std::vector<uint8_t>& preset = Preset())
      : ServiceBoard(preset, layout) {}
  // `blocks` whole blocks of the counter pattern, big-endian, into the up ring.
  void Pump(uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
      std::vector<int16_t> host(256 * 6);
      std::vector<uint8_t> be(3072);
      for (uint32_t i = 0; i < 256; ++i) {
        for (int c = 0; c < 6; ++c) {
          const uint16_t v = static_cast<uint16_t>(CounterSource::Sample(frame + i, c));
          host[6 * i + c] = static_cast<int16_t>(v);
          be[2 * (6 * i + c)] = static_cast<uint8_t>(v >> 8);
          be[2 * (6 * i + c) + 1] = static_cast<uint8_t>(v);
        }
      }
      ASSERT_EQ(fw.WriteUp(be.data(), 3072), 3072u);
      sent.push_back(host);
      frame += 256;
    }
  }
  uint32_t frame = 0;
  std::vector<std::vector<int16_t>> sent;  // each block as the firmware sent it
};

// What running the processing object directly on the blocks gives (as the
// offline tool does): channels 0 and 1 of each output frame, big-endian.
std::string OfflineRun(const std::vector<std::vector<int16_t>>& blocks) {
  MicArrayLtInitParamHost first = {};
  first.ProcessMicNum_1 = 4;
  first.ProcessSpkNum_1 = 2;
  ULONG in = 16000, out = 16000, work = 16000, ob = 0, ib = 0;
  std::unique_ptr<MicArrayLtMergeAPI> obj(FakeMicArrayLtMerge(VER_MicArrayLite, 4, 2, &first.ProcessMicNum_1, 2,
                                                              &in, &out, &work, &ob, &ib, first.Configuration,
                                                              &first.DervbCPara, nullptr));
  std::string res;
  for (const auto& b : blocks) {
    std::vector<int16_t> mic(1024), ref(512), o(1024);
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 4; ++c) mic[4 * i + c] = b[6 * i + c];
      for (int c = 0; c < 2; ++c) ref[2 * i + c] = b[6 * i + 4 + c];
    }
    obj->ProcessOneBlock(mic.data(), o.data(), ref.data());
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 2; ++c) {
        const uint16_t v = static_cast<uint16_t>(o[4 * i + c]);
        res.push_back(static_cast<char>(v >> 8));
        res.push_back(static_cast<char>(v));
      }
    }
  }
  return res;
}

// 1. A ring header word (begin or size) changes while a block is moved and
// is repaired 150 ms later: no block is read twice or left unpublished.
struct RaceCase {
  const char* name;
  SimRingId ring;
  uint32_t word;
  uint32_t value;
};
void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class HostileBlockRace : public ::testing::TestWithParam<RaceCase> {};

Board* g_board = nullptr;
const RaceCase* g_race = nullptr;
int g_race_at = 0;

TEST_P(HostileBlockRace, OutputEqualsTheOfflineRunSampleForSample) {
  const RaceCase& c = GetParam();
  Board b;
  ASSERT_NO_FATAL_FAILURE(b.Run());
  ASSERT_NO_FATAL_FAILURE(b.Pump(12));
  const uint32_t original = b.fw.PeekRing(c.ring, c.word);
  g_board = &b;
  g_race = &c;
  g_race_at = 0;
  // Between the copy out of the up ring and the advances: mid-block.
  FakeMicArray::on_block = [](FakeMicArray*) {
    if (++g_race_at == 4) g_board->fw.PokeRing(g_race->ring, g_race->word, g_race->value);
  };
  b.Turns(2);
  FakeMicArray::on_block = nullptr;
  b.Turns(150);  // held broken for 150 ms
  b.fw.PokeRing(c.ring, c.word, original);
  b.Turns(20);
  EXPECT_EQ(b.svc->blocks_processed(), 12u);
  const std::string down = b.Down();
  const std::string offline = OfflineRun(b.sent);
  ASSERT_EQ(down.size(), offline.size());
  for (size_t k = 0; k + 1 < down.size(); k += 2) {
    ASSERT_EQ(down.substr(k, 2), offline.substr(k, 2)) << "sample " << k / 2;
  }
}

const RaceCase kRaces[] = {
    {"up_ring_begin", SimRingId::kUp, kBegin, 0xA0310000u},
    {"up_ring_size", SimRingId::kUp, kSize, 3072u * 30u},
    {"down_ring_begin", SimRingId::kDown, kBegin, 0xA0410000u},
    {"down_ring_size", SimRingId::kDown, kSize, 1024u * 30u},
};
INSTANTIATE_TEST_SUITE_P(Table, HostileBlockRace, ::testing::ValuesIn(kRaces),
                         [](const ::testing::TestParamInfo<RaceCase>& i) { return std::string(i.param.name); });

// 1b. The firmware restarts while the service is inside a block, N times,
// and streams on at once: every block that comes down is whole, carries its
// own channels, and follows the one before it or starts at a restart's first
// frame; none is repeated or stale.
struct RestartPlan {
  std::vector<int> at_blocks;   // restarts inside these blocks (1-based)
  std::vector<uint32_t> first;  // the first frame written after each restart
  CounterSource* src = nullptr;
  SimFirmware* fw = nullptr;
};
RestartPlan* g_plan = nullptr;

TEST(HostileRestart, RelaidRingsKeepChannelOrderAndContinuity) {
  Board b;
  ASSERT_NO_FATAL_FAILURE(b.Run());
  CounterSource src;
  RestartPlan plan;
  // Two restarts in a row: the second comes while the block was read at the
  // ring start, where the read pointer holds the value the block was read at.
  plan.at_blocks = {3, 4, 9, 15, 22, 30};
  plan.src = &src;
  plan.fw = &b.fw;
  g_plan = &plan;
  FakeMicArray::on_block = [](FakeMicArray* self) {
    for (int at : g_plan->at_blocks) {
      if (self->blocks != at) continue;
      ASSERT_TRUE(g_plan->fw->Restart());
      g_plan->first.push_back(g_plan->src->frame);
      PumpUp(*g_plan->fw, *g_plan->src, 128);  // streams on before the service leaves the block
    }
  };
  std::string down;
  for (int t = 0; t < 60; ++t) {
    PumpUp(b.fw, src, 256);
    b.svc->Turn();
    down += b.Down();
  }
  FakeMicArray::on_block = nullptr;
  g_plan = nullptr;
  ASSERT_EQ(plan.first.size(), plan.at_blocks.size());
  EXPECT_EQ(b.fw.restarts, 6);
  ASSERT_EQ(down.size() % 1024, 0u);
  const size_t blocks = down.size() / 1024;
  // Whole blocks in both channels; at most the block inside each restart is
  // lost, and the stream runs on to what was pumped.
  EXPECT_GE(blocks + plan.at_blocks.size() + 1, 60u) << servicetest::ReadFile(b.settings.log_file);
  uint32_t expect = 0;  // the next frame when the stream runs on
  size_t restarts_seen = 0;
  for (size_t k = 0; k < blocks; ++k) {
    uint32_t start = 0;
    for (uint32_t i = 0; i < 256; ++i) {
      for (int c = 0; c < 2; ++c) {
        const uint16_t v = static_cast<uint16_t>(servicetest::BigEndianAt(down, 2 * (256 * k + i) + c) ^ FakeTag(c));
        ASSERT_EQ(v >> 12, c) << "block " << k << " frame " << i;  // its own channel
        if (i == 0 && c == 0) start = v & 0xFFFu;
        ASSERT_EQ(v & 0xFFFu, (start + i) & 0xFFFu) << "block " << k << " frame " << i;
      }
    }
    if (start == (expect & 0xFFFu)) {
      expect += 256;
      continue;
    }
    // A jump: only to the first frame of a later restart.
    bool at_restart = false;
    for (size_t r = restarts_seen; r < plan.first.size() && !at_restart; ++r) {
      if ((plan.first[r] & 0xFFFu) == start && plan.first[r] >= expect) {
        at_restart = true;
        restarts_seen = r + 1;
        expect = plan.first[r] + 256;
      }
    }
    ASSERT_TRUE(at_restart) << "block " << k << " starts at frame " << start << ", expected " << expect;
  }
  EXPECT_LT(src.frame - expect, 256u);  // nothing left behind but a part block
  EXPECT_GE(CountOf(servicetest::ReadFile(b.settings.log_file), "): resynchronised\n"), 1);
}

// 1c. A firmware that comes back with another up-ring size asks for the
// ring again: the service makes it anew and hears the new ring.
TEST(HostileRestart, UpRingOfAnotherSizeAfterARestartIsHeard) {
  for (uint32_t size : {61440u, 70000u}) {
    SCOPED_TRACE(size);
    Board b;
    ASSERT_NO_FATAL_FAILURE(b.Run());
    ASSERT_NO_FATAL_FAILURE(b.Pump(3));
    b.Turns(3);
    ASSERT_EQ(b.svc->blocks_processed(), 3u);
    SimRing up = b.fw.layout().up;
    up.size = size;
    ASSERT_TRUE(b.fw.Restart(&up));
    b.Turns(2);  // both ring commands
    b.Down();
    b.sent.clear();
    ASSERT_NO_FATAL_FAILURE(b.Pump(8));
    b.Turns(8);
    EXPECT_EQ(b.svc->blocks_processed(), 11u) << b.Log();
    ASSERT_TRUE(b.svc->up_ring());
    EXPECT_EQ(b.svc->up_ring()->DataBytes(), size);
    const std::string down = b.Down();
    ASSERT_EQ(down.size(), 8u * 1024u);
    for (uint32_t i = 0; i < 8 * 256; ++i) {
      for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(servicetest::BigEndianAt(down, 2 * i + c),
                  static_cast<int16_t>(CounterSource::Sample(3 * 256 + i, c) ^ FakeTag(c)))
            << "frame " << i;
      }
    }
  }
}

// 2. A queue or ring that the memory device does not back is refused with a
// line instead of faulting.
TEST(HostileMemoryExtent, MappingPastWhatTheDeviceBacksIsRefused) {
  struct Case {
    const char* name;
    uint64_t file_bytes;  // the memory file cut to this; 0: the device is /dev/zero
    bool queue_maps;
    const char* refusal;
  } cases[] = {
      {"ring data past the end of the file", 0x00300000u, true, "the memory device ends at 0x300000"},
      {"queue's second page past the end of the file", 0x00101000u, false, "the memory device ends at 0x101000"},
      {"device that backs nothing where asked", 0, false, "the memory device does not back offset 0x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.fw.Start());
    HostSettings s = h.settings;
    if (c.file_bytes) {
      ASSERT_EQ(truncate(s.memory_device.c_str(), static_cast<off_t>(c.file_bytes)), 0);
    } else {
      s.memory_device = "/dev/zero";
    }
    FirmwareLink link(s, h.log.get());
    EXPECT_EQ(link.cmd_queue_init(h.fw.layout().queue), c.queue_maps ? 0 : -1);
    if (c.queue_maps) {
      ASSERT_TRUE(h.fw.IssueInitUp());
      std::unique_ptr<RingBuf> up;
      std::unique_ptr<RingBuf> down;
      TakeCommand(&link, &up, &down);
      EXPECT_EQ(up, nullptr);
    }
    EXPECT_EQ(CountOf(h.Log(), c.refusal), 1) << h.Log();
    EXPECT_EQ(link.LiveMappings(), c.queue_maps ? 1 : 0);
  }
}

// 3. A dereverberation float word the object cannot work with: no object,
// and the log names the word and its value.
TEST(HostilePreset, FloatWordOfTheFirstRecordIsRefusedWithWordAndValue) {
  struct Case {
    float delta;
    const char* logged;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), "Set_CM_Delta nan"},
               {std::numeric_limits<float>::infinity(), "Set_CM_Delta inf"},
               {-std::numeric_limits<float>::infinity(), "Set_CM_Delta -inf"},
               {1e30f, "Set_CM_Delta 1e+30"},
               {1001.0f, "Set_CM_Delta 1001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    DERVBCLt_PROP p = DefaultDERVBCLtProp;
    p.Set_CM_Delta = c.delta;
    float v = 0;
    ASSERT_STREQ(DERVBCLtFloatWordRefused(p, &v), "Set_CM_Delta");
    // The host names it when the object refuses (the fake object refuses
    // what the real one's check refuses).
    Board b(SimLayout(), Preset(0, 1, 0, 0, c.delta));
    EXPECT_FALSE(b.Start());
    const std::string log = b.Log();
    EXPECT_EQ(CountOf(log, std::string("] preset first record refused: ") + c.logged + "\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "] CreateMicArrayLtMerge fail\n"), 1);
    EXPECT_EQ(CountOf(log, "CreateMicArrayLtMerge success"), 0);
  }
  for (float ok : {1.0f, -1.0f, 1000.0f, 0.0f}) {
    DERVBCLt_PROP p = DefaultDERVBCLtProp;
    p.Set_CM_Delta = ok;
    EXPECT_EQ(DERVBCLtFloatWordRefused(p, nullptr), nullptr) << ok;
  }
}

// 3b. A float word of a later record out of its range, or one divided by to
// a quotient that is not finite: that record is not applied and the log
// names it; the others are.
TEST(HostilePreset, FloatWordOfALaterRecordIsRefusedWithWordAndValue) {
  struct Case {
    UINT id;
    size_t bytes;
    int word;
    float value;
    const char* logged;
  } cases[] = {{10000, 1024, 2, std::numeric_limits<float>::infinity(), "record 10000 refused: word 2 (RefScale) inf"},
               {40001, 72, 5, std::numeric_limits<float>::quiet_NaN(), "record 40001 refused: word 5 (StepSize) nan"},
               {60009, 320, 8, 1e30f, "record 60009 refused: word 8 (w) 1e+30"},
               // Within its range, but its reciprocal is infinite.
               {10000, 1024, 3, 1e-42f, "record 10000 refused: word 3 (MicScale) 1.00053e-42"},
               // A divisor of 0 (this record's other words are 0 too).
               {30001, 344, 71, 0.0f, "record 30001 refused: word 71 (RegionRatioScale) 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    std::vector<uint8_t> p = Preset();
    std::vector<uint8_t> data(c.bytes, 0);
    std::memcpy(&data[4 * c.word], &c.value, 4);
    servicetest::PutWord(&p, c.id);
    servicetest::PutWord(&p, static_cast<uint32_t>(c.bytes));
    p.insert(p.end(), data.begin(), data.end());
    servicetest::PutWord(&p, 3);  // a record after it still applies
    servicetest::PutWord(&p, 4);
    servicetest::PutWord(&p, 1);
    const uint32_t size = static_cast<uint32_t>(p.size() - 16);
    std::memcpy(&p[4], &size, 4);
    Board b(SimLayout(), p);
    ASSERT_TRUE(b.Start());
    const std::string log = b.Log();
    EXPECT_EQ(CountOf(log, std::string("] preset ") + c.logged + "\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "] CreateMicArrayLtMerge success\n"), 1);
    EXPECT_EQ(LastFakeMicArray()->set_ids, (std::vector<INT>{1, 3}));
  }
}

// 4-6. Hostile files at the fixed paths: never followed, never blocking,
// never someone else's file rewritten.
enum class Plant { kFifo, kSymlink, kDirectory, kHardLink };
struct FileCase {
  const char* name;
  Plant plant;
};

// Plants `what` at `path`; `victim` is a file of someone else's that must
// stay as it is. Returns a descriptor to close (a FIFO's reader), or -1.
int PlantAt(Plant what, const std::string& path, const std::string& victim) {
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  chmod(victim.c_str(), 0600);
  switch (what) {
    case Plant::kFifo: {
      mkfifo(path.c_str(), 0600);
      // A reader, so that an open for writing does not block this test; a
      // writer then, so that an open for reading does not either.
      const int r = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      const int w = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) close(w);
      return r;
    }
    case Plant::kSymlink: symlink(victim.c_str(), path.c_str()); break;
    case Plant::kDirectory: mkdir(path.c_str(), 0755); break;
    case Plant::kHardLink: link(victim.c_str(), path.c_str()); break;
  }
  return -1;
}

void ExpectVictimKept(const std::string& victim, int fifo) {
  EXPECT_EQ(ReadFile(victim), "keep");
  struct stat st;
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (fifo >= 0) {
    char b[16];
    EXPECT_LE(read(fifo, b, sizeof b), 0);  // nothing written into the FIFO
    close(fifo);
  }
}

TEST(HostileFiles, LogIsNeverAFifoOrALink) {
  for (Plant plant : {Plant::kFifo, Plant::kSymlink, Plant::kHardLink}) {
    SCOPED_TRACE(static_cast<int>(plant));
    TempRoot root;
    const std::string path = root.path + "/tmp/var/log/voice.log", victim = root.path + "/victim";
    const int fifo = PlantAt(plant, path, victim);
    PRTLOG log(path.c_str());
    log.LOG("hello\n");
    EXPECT_FALSE(log.IsOpen());
    ExpectVictimKept(victim, fifo);
  }
}

TEST(HostileFiles, PresetMustBeARegularFile) {
  struct Case {
    const char* name;
    Plant plant;
    bool through_link;  // the preset path is a symbolic link to what is planted
    const char* reason;
  } cases[] = {{"FIFO", Plant::kFifo, false, "not a regular file"},
               {"directory", Plant::kDirectory, false, "not a regular file"},
               {"link to a FIFO", Plant::kFifo, true, "not a regular file"},
               {"link to a directory", Plant::kDirectory, true, "not a regular file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    std::remove(b.settings.preset_file.c_str());
    const std::string target = c.through_link ? b.root.path + "/planted" : b.settings.preset_file;
    const int fifo = PlantAt(c.plant, target, b.root.path + "/victim");
    if (c.through_link) {
      ASSERT_EQ(symlink(target.c_str(), b.settings.preset_file.c_str()), 0);
    }
    EXPECT_FALSE(b.Start());
    const std::string log = b.Log();
    EXPECT_EQ(CountOf(log, std::string("] preset file refused: ") + c.reason + "\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "] Open preset file failed. \n"), 1);
    if (fifo >= 0) close(fifo);
  }
}

// A preset installed as a link (or behind a linked directory) is the
// system's configuration: it is read.
TEST(HostileFiles, PresetInstalledAsALinkIsRead) {
  Board b;
  const std::string real = b.root.path + "/installed.dat";
  ASSERT_EQ(std::rename(b.settings.preset_file.c_str(), real.c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), b.settings.preset_file.c_str()), 0);
  ASSERT_TRUE(b.Start()) << b.Log();
  EXPECT_EQ(CountOf(b.Log(), "] CreateMicArrayLtMerge success\n"), 1);
}

TEST(HostileFiles, DumpThroughASecondHardLinkIsRefused) {
  struct Case {
    const char* name;
    std::string HostSettings::*dump;
    std::string HostSettings::*switch_file;
  } cases[] = {{"wav", &HostSettings::dump_mic_wav, &HostSettings::wav_switch},
               {"raw", &HostSettings::dump_4ch, &HostSettings::raw_switch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    ASSERT_NO_FATAL_FAILURE(b.Run());
    const std::string victim = b.root.path + "/victim";
    PlantAt(Plant::kHardLink, b.settings.*c.dump, victim);
    WriteBytes(b.settings.*c.switch_file, {});
    ASSERT_NO_FATAL_FAILURE(b.Pump(2));
    b.Turns(2);
    EXPECT_EQ(b.svc->blocks_processed(), 2u);
    ExpectVictimKept(victim, -1);
    EXPECT_EQ(CountOf(b.Log(), "refused: a file with more than one hard link\n"), 1);
  }
}

TEST(HostileFiles, DumpModeIsSetOnlyOnAFileTheServiceMade) {
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    Board b;
    ASSERT_NO_FATAL_FAILURE(b.Run());
    if (existed) {
      WriteBytes(b.settings.dump_mic_wav, {'o', 'l', 'd'});
      chmod(b.settings.dump_mic_wav.c_str(), 0600);
    }
    WriteBytes(b.settings.wav_switch, {});
    ASSERT_NO_FATAL_FAILURE(b.Pump(1));
    b.Turns(1);
    struct stat st;
    ASSERT_EQ(stat(b.settings.dump_mic_wav.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, existed ? 0600u : 0666u);
    EXPECT_EQ(st.st_size, 44 + 2048);  // emptied, then one block
  }
}

// The log's and the dumps' directories moved away and replaced by links to
// other directories, before start-up or while the service runs: no file is
// ever made in a link's target. The log, held since start-up, is rotated
// where its directory has been moved; a dump's directory is looked up when
// the dump starts, and a link found there refuses the dump.
TEST(HostileFiles, NoFileIsWrittenThroughALinkedDirectory) {
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "while running" : "before start-up");
    Board b;
    b.settings.log_rotate_bytes = 4096;
    const std::string log_dir = b.root.path + "/tmp/var/log", data_dir = b.root.path + "/data/vendor";
    const std::string elsewhere = b.root.path + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    auto swap = [&] {
      for (const std::string* d : {&log_dir, &data_dir}) {
        const std::string target = elsewhere + d->substr(d->rfind('/'));
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        ASSERT_EQ(std::rename(d->c_str(), (*d + ".moved").c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), d->c_str()), 0);
      }
    };
    if (running) {
      ASSERT_NO_FATAL_FAILURE(b.Run());
      ASSERT_NO_FATAL_FAILURE(swap());
    } else {
      ASSERT_NO_FATAL_FAILURE(swap());
      ASSERT_NO_FATAL_FAILURE(b.Run());
      EXPECT_FALSE(b.svc->log()->IsOpen());
    }
    WriteBytes(b.settings.wav_switch, {});  // seen through the link
    WriteBytes(b.settings.raw_switch, {});
    ASSERT_NO_FATAL_FAILURE(b.Pump(1));
    b.Turns(1);
    EXPECT_EQ(b.svc->blocks_processed(), 1u);
    if (running) {
      const std::string moved = log_dir + ".moved/voice.log";
      EXPECT_EQ(CountOf(ReadFile(moved + ".1") + ReadFile(moved), "refused: a symbolic link in its path\n"), 4);
    }
    // Ring commands until the log has been rotated (a new voice.log made).
    for (int t = 0; t < 60; ++t) {
      while (b.fw.IssueInitDown()) {
      }
      b.svc->Turn();
    }
    struct stat st;
    for (const char* log : {"/voice.log", "/voice.log.1"}) {
      EXPECT_NE(lstat((elsewhere + "/log" + log).c_str(), &st), 0) << log;
      // Held since start-up, the log is rotated in the directory moved.
      EXPECT_EQ(lstat((log_dir + ".moved" + log).c_str(), &st) == 0 && S_ISREG(st.st_mode), running) << log;
    }
    for (const char* dump : {"/dump_mic.wav", "/dump_4ch.pcm", "/dump_ref.pcm", "/dump_aec.pcm"}) {
      EXPECT_NE(lstat((elsewhere + "/vendor" + dump).c_str(), &st), 0) << dump;
      EXPECT_NE(lstat((data_dir + ".moved" + dump).c_str(), &st), 0) << dump;
    }
  }
}

// 7. The log stays bounded under a hostile queue.
TEST(HostileLog, QueueKeptFullOfRingCommandsRotatesTheLog) {
  Board b;
  b.settings.log_rotate_bytes = 32 * 1024;
  ASSERT_NO_FATAL_FAILURE(b.Run());
  for (int t = 0; t < 3000; ++t) {
    while (b.fw.IssueInitDown()) {
    }
    b.svc->Turn();
  }
  struct stat now, old;
  ASSERT_EQ(stat(b.settings.log_file.c_str(), &now), 0);
  ASSERT_EQ(stat((b.settings.log_file + ".1").c_str(), &old), 0);
  EXPECT_LT(now.st_size, 32 * 1024 + 1024);
  EXPECT_GE(old.st_size, 32 * 1024);
  EXPECT_LT(old.st_size, 32 * 1024 + 1024);
}

TEST(HostileLog, FlappingHeaderWordIsLoggedOnceASecondWithItsCount) {
  // The same whatever the wall clock does meanwhile: the throttle runs on the
  // monotonic clock (set back an hour, the log said nothing for an hour).
  for (int64_t wall_step_us : {int64_t{0}, int64_t{-3600} * 1000000, int64_t{3600} * 1000000}) {
    SCOPED_TRACE(wall_step_us);
    Board b;
    servicetest::g_wall_step_us = int64_t{7200} * 1000000;
    ASSERT_NO_FATAL_FAILURE(b.Run());
    const uint32_t good = b.fw.PeekRing(SimRingId::kUp, kWr);
    // 3000 turns of about a millisecond: three seconds of a word that flips
    // between a bad and a good value on every turn.
    for (int t = 0; t < 3000; ++t) {
      if (t == 10) servicetest::g_wall_step_us += wall_step_us;
      b.fw.PokeRing(SimRingId::kUp, kWr, t % 2 ? good : 0xA0000001u);
      b.svc->Turn();
    }
    b.fw.PokeRing(SimRingId::kUp, kWr, good);
    b.Turns(1100);  // the repeats have stopped: their count follows
    const std::string log = b.Log();
    const int lines = CountOf(log, "] [up_ring]ring write pointer 0x1 refused\n");
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 4);
    const int counts = CountOf(log, "] last refusal repeated ");
    EXPECT_EQ(counts, lines);
    EXPECT_LT(log.size(), 4096u);
  }
}

// 8. A refused down-ring command keeps the ring that works.
TEST(HostileRings, RefusedDownRingCommandKeepsTheWorkingRing) {
  struct Case {
    const char* name;
    uint32_t header, base, size;  // header 0: the address itself is refused
    const char* reason;
  } cases[] = {{"header address 0", 0, 0, 0, "ring header address 0x0 refused"},
               {"ring size 0", 0x00200C00, 0x00500000, 0, "ring of 0 bytes at 0x500000 refused"},
               {"ring smaller than a block", 0x00200C00, 0x00500000, 1024, "it cannot hold a block"},
               // The service would write its output into its own input ring
               // or over the queue's index.
               {"the up ring's header", SimLayout().up.header, 0, 0, "it overlaps the up_ring"},
               {"data over the command queue", 0x00200C00, 0x00100000, 0x2000, "it overlaps the command queue"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    ASSERT_NO_FATAL_FAILURE(b.Run());
    RingBuf* working = b.svc->down_ring();
    if (c.header && c.base) {
      b.fw.mem().Write32BE(c.header + kBegin, c.base | 0xA0000000u);
      b.fw.mem().Write32BE(c.header + kSize, c.size);
      b.fw.mem().Write32BE(c.header + kWr, c.base | 0xA0000000u);
      b.fw.mem().Write32BE(c.header + 32, c.base | 0xA0000000u);
    }
    ASSERT_NO_FATAL_FAILURE(b.Pump(8));
    b.fw.Issue(CMD_INIT_DOWNRING, c.header);
    b.Turns(8);
    EXPECT_EQ(b.svc->down_ring(), working);
    EXPECT_EQ(b.svc->blocks_processed(), 8u);
    EXPECT_EQ(b.Down(), OfflineRun(b.sent));
    EXPECT_EQ(CountOf(b.Log(), "] down ring at 0x"), 1);
    EXPECT_EQ(CountOf(b.Log(), c.reason), 1) << b.Log();
  }
}

// 9. No silent or permanent state.
TEST(HostileStates, MemoryDeviceThatComesUpLaterIsServed) {
  Board b;
  const std::string real = b.settings.memory_device;
  b.settings.memory_device = b.root.path + "/dev/later";
  ASSERT_TRUE(b.Start());
  b.fw.IssueInitUp();
  b.Turns(50);
  EXPECT_EQ(b.svc->up_ring(), nullptr);
  ASSERT_EQ(link(real.c_str(), b.settings.memory_device.c_str()), 0);
  b.Turns(2);
  ASSERT_NE(b.svc->up_ring(), nullptr);
  const std::string log = b.Log();
  EXPECT_EQ(CountOf(log, "] open qvdmem fail.\n"), 1);
  EXPECT_EQ(CountOf(log, "] info phy_addr"), 1);
}

// A memory device that opens but cannot be mapped: the queue is retried on
// every turn, its lines once a second, so the start-up lines stay in the log.
TEST(HostileStates, UnmappableMemoryDeviceIsRetriedWithoutFloodingTheLog) {
  struct Case {
    const char* name;
    const char* device;  // null: a FIFO in the root
  } cases[] = {{"link to /dev/null", "/dev/null"}, {"FIFO", nullptr}, {"/dev/zero", "/dev/zero"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    b.settings.memory_device = b.root.path + "/dev/unmappable";
    if (c.device) {
      ASSERT_EQ(symlink(c.device, b.settings.memory_device.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(b.settings.memory_device.c_str(), 0600), 0);
    }
    ASSERT_TRUE(b.Start());
    b.fw.IssueInitUp();
    b.Turns(10000);  // ten seconds of turns
    EXPECT_EQ(b.svc->up_ring(), nullptr);
    const std::string log = b.Log();
    EXPECT_LT(log.size(), 4096u) << log.substr(0, 2048);
    EXPECT_EQ(CountOf(log, "] murend looping \n"), 1);
  }
}

TEST(HostileStates, RingTooSmallForABlockIsRefusedWithALine) {
  struct Case {
    const char* name;
    bool up;
    uint32_t size;
    bool made;
  } cases[] = {{"up ring of one block", true, 3072, false},
               {"up ring of one block and a byte", true, 3073, true},
               {"down ring of one block", false, 1024, false},
               {"down ring of one block and a byte", false, 1025, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimLayout l;
    (c.up ? l.up : l.down).size = c.size;
    Board b(l);
    ASSERT_TRUE(b.Start());
    b.fw.IssueInitUp();
    b.fw.IssueInitDown();
    b.Turns(2);
    const RingBuf* ring = c.up ? b.svc->up_ring() : b.svc->down_ring();
    EXPECT_EQ(ring != nullptr, c.made);
    EXPECT_EQ(CountOf(b.Log(), "bytes refused: it cannot hold a block of"), c.made ? 0 : 1);
  }
}

TEST(HostileStates, RefusedPresetSaysWhy) {
  struct Case {
    const char* name;
    std::vector<uint8_t> preset;
    const char* reason;
    const char* last;
  } cases[] = {
      {"control READY", Preset(0, 0), "] preset first record refused: parser status 4\n", "] GetParam fail\n"},
      {"control GET", Preset(0, 2), "] preset first record refused: control 2\n", "] GetParam fail\n"},
      {"first identifier 5", Preset(0, 1, 5), "] preset first record refused: identifier 5\n", "] GetParam fail\n"},
      {"record past the bytes read", Preset(0, 1, 0, 8), "] preset refused: a record runs past the ",
       "] GetParam fail\n"},
      {"version 2", Preset(2), "] preset first record refused: MicArrayLtVersion 2\n",
       "] CreateMicArrayLtMerge fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b(SimLayout(), c.preset);
    EXPECT_FALSE(b.Start());
    const std::string log = b.Log();
    EXPECT_EQ(CountOf(log, c.reason), 1) << log;
    const std::string last = c.last;
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
  }
}

}  // namespace
