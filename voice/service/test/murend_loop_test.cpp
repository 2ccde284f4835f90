// The service's start-up and polling loop, stepped one turn at a time against
// the simulated firmware, with a fake clock and sleep and the tagged fake
// processing object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeMicArray.h"
#include "MurendService.h"
#include "service_board.h"
#include "service_test_kit.h"
#include "testkit.h"

using servicetest::BigEndianAt;
using servicetest::CountOf;
using servicetest::g_log_at_nice;
using servicetest::g_nice;
using servicetest::g_now_us;
using servicetest::g_sleep_extra_us;
using servicetest::g_sleeps;
using servicetest::ReadFile;
using servicetest::TempRoot;
using servicetest::WriteBytes;

namespace {

// A preset: module 1, PARAM_CTRL_SET, the first record, then `records`.
std::vector<uint8_t> Preset(UINT version, const std::vector<std::pair<UINT, INT>>& records) {
  return servicetest::PresetBytes(version, records);
}

// A mode is on while its switch file exists, so an empty file is enough; the tests turn it off
// again with std::remove.
void Touch(const std::string& path) { WriteBytes(path, {}); }

// Sample of frame i, channel c (host order) written by Pump.
int16_t Sample(uint32_t i, int c) { return CounterSource::Sample(i, c); }

// The board, with the counter pattern pumped a byte count at a time.
struct Loop : servicetest::ServiceBoard {
  // Record 1 of the default preset holds 1, which switches echo cancellation on.
  explicit Loop(const std::vector<uint8_t>& preset = Preset(0, {{1, 1}})) : ServiceBoard(preset) {}
  // Writes `n` bytes of whole counter frames (the tail of a partial frame
  // included) into the up ring.
  void Pump(uint32_t n) {
    // `at` counts bytes since the first Pump, so a later call carries the pattern on, even from
    // the middle of a frame. A frame is 12 bytes: six channels of two bytes, high byte first. With
    // pumped = 3072 and k = 15, at is 3087: frame 257, remainder 3, so the low byte of channel 1.
    std::vector<uint8_t> b(n);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t at = pumped + k, frame = at / 12;
      const uint16_t v = static_cast<uint16_t>(Sample(frame, static_cast<int>(at % 12 / 2)));
      b[k] = static_cast<uint8_t>(at % 2 == 0 ? v >> 8 : v);
    }
    // A short write ends Pump here with `pumped` unchanged. ASSERT leaves only this function, so
    // the calling test goes on after the failure is recorded.
    ASSERT_EQ(fw.WriteUp(b.data(), n), n);
    pumped += n;
  }
  uint32_t UpRead() const { return fw.PeekRing(SimRingId::kUp, 32); }
  // The cast holds only with the fake factory in use, and the service must have been started,
  // since the object comes from its preset.
  FakeMicArray* obj() const { return static_cast<FakeMicArray*>(svc->preset()->pObj); }
  uint32_t pumped = 0;
};

TEST(MurendStartUp, LogsInOrderAndRaisesPriorityLast) {
  Loop l;
  ASSERT_TRUE(l.Start());
  const std::string log = l.Log();
  const char* steps[] = {"] ioctl: ret:0\n", "] phy addr 100f40\n", "] info phy_addr 100f40", "] Open file success. \n",
                         "] murend CreateObject\n", "] CreateMicArrayLtMerge success\n", "] murend looping \n"};
  size_t at = 0;
  // Each search starts where the one before matched, so a message logged too early is not found:
  // the order is checked as well as the presence.
  for (const char* s : steps) {
    const size_t found = log.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << " after " << at << " in\n" << log;
    at = found;
  }
  ASSERT_EQ(g_nice, std::vector<int>{-20});
  // Only the looping line follows the priority raise ("[%H:%M:%S] " first).
  EXPECT_EQ(log.substr(g_log_at_nice + 11), "murend looping \n");
  // g_log_at_nice is the log's length at the moment the priority was raised, so it must point at
  // the stamp of the next line.
  EXPECT_EQ(log[g_log_at_nice], '[');
  EXPECT_EQ(CountOf(log, "murend looping"), 1);
}

TEST(MurendStartUp, EachFailureIsLoggedAndStopsBeforeTheLoop) {
  struct Case {
    const char* name;
    // Runs before Start, so it can change settings, files or the fake audio device while the
    // service has not used them yet.
    void (*spoil)(Loop*);
    const char* last;  // the last line logged
  } cases[] = {
      {"no audio device", [](Loop* l) { l->settings.audio_device = l->root.path + "/dev/none"; },
       "] \nmain(L744):fail to open qvdaudio!!!\n"},
      {"request fails", [](Loop* l) { l->audio.fail = true; }, "] ioctl: fail\n"},
      {"no preset", [](Loop* l) { std::remove(l->settings.preset_file.c_str()); }, "] Open preset file failed. \n"},
      {"factory refuses", [](Loop* l) { WriteBytes(l->settings.preset_file, Preset(2, {})); },
       "] CreateMicArrayLtMerge fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loop l;
    c.spoil(&l);
    EXPECT_FALSE(l.Start());
    const std::string log = l.Log();
    const std::string last = c.last;
    // Without this check a log shorter than `last` would make the unsigned subtraction below wrap,
    // and substr would throw instead of reporting a plain failure.
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_TRUE(g_nice.empty());
    EXPECT_EQ(CountOf(log, "murend looping"), 0);
  }
  Loop l;
  l.audio.fail = true;
  // With a result of 5 the request still stops start-up, but the log gives the number in place of
  // "fail".
  l.audio.fail_result = 5;
  EXPECT_FALSE(l.Start());
  EXPECT_EQ(CountOf(l.Log(), "] ioctl: ret:5\n"), 1);
}

TEST(MurendStartUp, EachBlockBufferFailureLogsMallocFail) {
  for (uint64_t k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    Loop l;
    ASSERT_TRUE(l.fw.Start());
    // The service is built by hand instead of through Start, so that its constructor's allocations
    // are over before the failure is armed.
    l.svc.reset(new MurendService(l.settings));
    {
      // The inner scope disarms the failure before the log is read, because reading it into a
      // string allocates too.
      testkit::HeapFailure fail(k);
      EXPECT_FALSE(l.svc->StartUp());
    }
    const std::string log = l.Log();
    EXPECT_EQ(log.substr(log.size() - 12), "malloc fail\n");
    EXPECT_EQ(CountOf(log, "Open preset file"), 0);
  }
}

TEST(MurendLoop, WithoutUpRingATurnOnlySleeps) {
  Loop l;
  ASSERT_TRUE(l.Start());
  // Drops the sleeps of start-up, so that the list holds this turn's alone.
  g_sleeps.clear();
  l.svc->Turn();
  EXPECT_EQ(g_sleeps, std::vector<uint32_t>{1000});
  EXPECT_EQ(l.svc->last_pass_count(), 0);
}

TEST(MurendLoop, BacklogAboveTenBlocksMakesThreePasses) {
  // One input block is 256 frames of 12 bytes, so 3072 bytes, and ten of them are 30720. One byte
  // more gives three passes, and the number is fixed when the turn starts: from 30721 bytes the
  // second pass finds 27649 waiting, yet the third still runs. With 3071 bytes the one pass runs
  // but takes nothing.
  struct Case {
    uint32_t waiting;
    int passes, blocks;
  } cases[] = {{30720, 1, 1}, {30721, 3, 3}, {3072, 1, 1}, {3071, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waiting);
    Loop l;
    // A fatal failure inside Run ends only Run; this wrapper ends the test too, so the lines below
    // can rely on the rings.
    ASSERT_NO_FATAL_FAILURE(l.Run());
    l.Pump(c.waiting);
    const uint32_t rd = l.UpRead();
    l.svc->Turn();
    EXPECT_EQ(l.svc->last_pass_count(), c.passes);
    EXPECT_EQ(l.obj()->blocks, c.blocks);
    EXPECT_EQ(l.Down().size(), 1024u * c.blocks);
    if (c.blocks == 0) {
      EXPECT_EQ(l.UpRead(), rd);
    }
  }
}

TEST(MurendLoop, DownRingNeedsAWholeBlockFree) {
  for (uint32_t free_bytes : {1024u, 1023u}) {
    SCOPED_TRACE(free_bytes);
    Loop l;
    ASSERT_NO_FATAL_FAILURE(l.Run());
    // The firmware's read pointer one byte plus `free_bytes` past the write
    // pointer leaves exactly `free_bytes` free.
    const uint32_t base = l.fw.layout().down.base;
    // Nothing has been sent yet, so the write pointer still stands at the base. For 1024 free
    // bytes the read pointer goes to base + 1025, because one byte of the ring stays unused.
    l.fw.PokeRing(SimRingId::kDown, 32, (base + free_bytes + 1) | 0xA0000000u);
    l.Pump(3072);
    const uint32_t rd = l.UpRead();
    l.svc->Turn();
    const bool taken = free_bytes >= 1024;
    EXPECT_EQ(l.obj()->blocks, taken ? 1 : 0);
    // A block that cannot be sent must stay in the up ring for a later turn, so the read pointer
    // may move only when the object got the block.
    EXPECT_EQ(l.UpRead() != rd, taken);
  }
}

TEST(MurendLoop, OutputIsTheObjectsChannelsZeroAndOneBigEndian) {
  Loop l;
  ASSERT_NO_FATAL_FAILURE(l.Run());
  l.Pump(3 * 3072);
  // The 9216 bytes waiting are under the ten-block mark, so a turn takes one block and three turns
  // are needed.
  for (int t = 0; t < 3; ++t) l.svc->Turn();
  const std::string down = l.Down();
  ASSERT_EQ(down.size(), 3u * 1024u);
  for (uint32_t i = 0; i < 3 * 256; ++i) {
    for (int c = 0; c < 2; ++c) {
      // The index 2 * i + c counts 16-bit samples, not bytes. The cast brings the int result of
      // the XOR back to 16 bits, so that negative samples compare equal.
      ASSERT_EQ(BigEndianAt(down, 2 * i + c), static_cast<int16_t>(Sample(i, c) ^ FakeTag(c))) << i << " " << c;
    }
  }
}

TEST(MurendLoop, WithoutDownRingBlocksAreProcessedAndDumpedAndTheUpRingAdvances) {
  Loop l;
  // A missing down ring differs from a full one: the block is still taken and processed, where a
  // full ring would hold it back in the up ring.
  ASSERT_NO_FATAL_FAILURE(l.Run(false));
  Touch(l.settings.raw_switch);
  l.Pump(2 * 3072);
  const uint32_t rd = l.UpRead();
  l.svc->Turn();
  l.svc->Turn();
  EXPECT_EQ(l.obj()->blocks, 2);
  EXPECT_NE(l.UpRead(), rd);
  l.svc->up_ring()->RefreshReadWritePtr();
  EXPECT_EQ(l.svc->up_ring()->ValidBytesToRead(), 0);
  EXPECT_EQ(ReadFile(l.settings.dump_aec).size(), 2u * 2048u);
}

TEST(MurendLoop, CommandsRingsAndCloseIsOnlyLogged) {
  Loop l;
  ASSERT_TRUE(l.Start());
  l.fw.Issue(CMD_SUSPEND);  // without a down ring: still logged
  l.svc->Turn();
  l.fw.IssueInitUp();
  l.svc->Turn();
  RingBuf* up = l.svc->up_ring();
  ASSERT_TRUE(up);
  l.fw.IssueInitUp();  // a second one makes the ring anew
  l.svc->Turn();
  ASSERT_TRUE(l.svc->up_ring());
  // `up` may point at a released ring by now; it is compared as an address and never dereferenced.
  EXPECT_NE(l.svc->up_ring(), up);
  l.fw.Issue(CMD_CLOSE);
  l.svc->Turn();
  l.fw.Issue(7);
  l.svc->Turn();
  l.fw.IssueInitDown();
  l.svc->Turn();
  ASSERT_TRUE(l.svc->down_ring());
  l.Pump(3072);
  l.svc->Turn();  // close did not stop the loop
  EXPECT_EQ(l.obj()->blocks, 1);
  l.fw.Issue(CMD_SUSPEND);
  l.svc->Turn();
  EXPECT_FALSE(l.svc->down_ring());
  const std::string log = l.Log();
  // The two suspensions are the one without a down ring and the one with it. The up ring's
  // pointers are logged once per ring made, but only the first ring has been released when the log
  // is read.
  servicetest::ExpectCounts(log, {{"] down ring suspend\n\n", 2},
                                  {"] close murend\n", 1},
                                  {"] type 7\n\n", 1},
                                  {"[up_ring]ring ptr addr phy", 2},
                                  {"[up_ring]release class end\n", 1},
                                  {"] init down ring\n", 1},
                                  {"] down ring ready\n\n", 1}});
  // The ring is released before the suspension is logged.
  EXPECT_LT(log.rfind("] [down_ring]release class end\n"), log.rfind("] down ring suspend\n\n"));
}

TEST(MurendLoop, IdleSwitchPassesChannelsZeroAndOneThroughUnprocessed) {
  Loop l;
  ASSERT_NO_FATAL_FAILURE(l.Run());
  Touch(l.settings.raw_switch);
  l.Pump(2 * 3072);
  // This turn runs the object and opens the dumps, so that the idle turn below has something open
  // to leave alone.
  l.svc->Turn();
  EXPECT_EQ(l.obj()->blocks, 1);
  Touch(l.settings.idle_switch);
  std::remove(l.settings.raw_switch.c_str());  // idle passes leave the dumps alone
  l.svc->Turn();
  EXPECT_EQ(l.obj()->blocks, 1);
  EXPECT_TRUE(l.svc->DumpOpen(1));
  const std::string down = l.Down();
  // One processed and one passed-through block of 1024 bytes each, so the frames from 256 on are
  // the idle ones and carry no tag.
  ASSERT_EQ(down.size(), 2048u);
  for (uint32_t i = 256; i < 512; ++i) {
    for (int c = 0; c < 2; ++c) ASSERT_EQ(BigEndianAt(down, 2 * i + c), Sample(i, c)) << i << " " << c;
  }
}

TEST(MurendLoop, IdlePassNeedsAWholeBlockEachWay) {
  struct Case {
    uint32_t waiting;
    int64_t free_bytes;  // -1: the down ring as it is (empty)
    bool taken;
  } cases[] = {{3072, 1024, true}, {3072, 1023, false}, {3071, -1, false}, {3072, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.waiting << " " << c.free_bytes);
    Loop l;
    ASSERT_NO_FATAL_FAILURE(l.Run());
    if (c.free_bytes >= 0) {
      const uint32_t base = l.fw.layout().down.base;
      l.fw.PokeRing(SimRingId::kDown, 32, (base + static_cast<uint32_t>(c.free_bytes) + 1) | 0xA0000000u);
    }
    Touch(l.settings.idle_switch);
    l.Pump(c.waiting);
    const uint32_t rd = l.UpRead();
    l.svc->Turn();
    EXPECT_EQ(l.svc->blocks_idle(), c.taken ? 1u : 0u);
    EXPECT_EQ(l.UpRead(), c.taken ? ((rd + 3072) & 0x1FFFFFFFu) | 0xA0000000u : rd);
    EXPECT_EQ(l.obj()->blocks, 0);
  }
}

TEST(MurendLoop, IdleSwitchBetweenPassesEndsTheTurn) {
  Loop l;
  ASSERT_NO_FATAL_FAILURE(l.Run());
  // Eleven blocks, 33792 bytes, would give three passes; the switch cuts the turn to two, one
  // processed and one idle.
  l.Pump(11 * 3072);
  // The idle switch appears while the first pass runs.
  static std::string idle;
  // The lambda captures nothing, so it reaches the path through a static. Assigning it here, apart
  // from its declaration, renews it when the test is repeated on another temporary root.
  idle = l.settings.idle_switch;
  FakeMicArray::on_block = [](FakeMicArray*) { Touch(idle); };
  g_sleeps.clear();
  g_sleep_extra_us = 50000;  // no timing check after an idle pass
  l.svc->Turn();
  EXPECT_EQ(l.svc->last_pass_count(), 2);
  EXPECT_EQ(l.obj()->blocks, 1);
  EXPECT_EQ(l.svc->blocks_idle(), 1u);
  EXPECT_EQ(g_sleeps, std::vector<uint32_t>{1000});
  EXPECT_EQ(CountOf(l.Log(), "schedule over"), 0);
}

TEST(MurendLoop, ScheduleOverFromTwentyMilliseconds) {
  // The turn's own 1000 us sleep adds to extra_us: 19000 makes 20000 us and is reported, 18999
  // makes 19999 and is not, and 41500 makes 42500, logged as 42 because the fraction is dropped.
  // Started at 5990000, the last case ends at 6032500.
  struct Case {
    int64_t start_us, extra_us;
    const char* logged;
  } cases[] = {{5000000, 19000, "] schedule over 20 ms\n"},
               {5000000, 18999, nullptr},
               {5990000, 41500, "] schedule over 42 ms\n"}};  // across a second boundary
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra_us);
    Loop l;
    ASSERT_NO_FATAL_FAILURE(l.Run());
    g_now_us = c.start_us;
    g_sleep_extra_us = c.extra_us;
    l.svc->Turn();
    const std::string log = l.Log();
    if (c.logged) {
      EXPECT_EQ(CountOf(log, c.logged), 1);
    } else {
      EXPECT_EQ(CountOf(log, "schedule over"), 0);
    }
  }
}

TEST(MurendLoop, ReferenceOnlyWhenThePresetSwitchesEchoCancellationOn) {
  for (INT aec : {0, 1}) {
    SCOPED_TRACE(aec);
    Loop l(Preset(0, {{1, aec}}));
    ASSERT_NO_FATAL_FAILURE(l.Run());
    Touch(l.settings.raw_switch);
    l.Pump(3072);
    l.svc->Turn();
    EXPECT_EQ(l.obj()->blocks, 1);
    EXPECT_EQ(l.obj()->blocks_with_ref, aec);
    const std::string ref = ReadFile(l.settings.dump_ref);  // split off either way
    ASSERT_EQ(ref.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 2; ++c) {
        int16_t v;
        // The dump holds samples in host order, unlike the big-endian rings.
        std::memcpy(&v, &ref[2 * (2 * i + c)], 2);
        ASSERT_EQ(v, Sample(i, 4 + c));
        if (aec) {
          ASSERT_EQ(l.obj()->last_ref[2 * i + c], Sample(i, 4 + c));
        }
      }
    }
  }
}

TEST(MurendLoop, DumpsFollowTheirSwitchFilesWithTheStatedSizes) {
  Loop l;
  ASSERT_NO_FATAL_FAILURE(l.Run());
  Touch(l.settings.wav_switch);
  Touch(l.settings.raw_switch);
  l.Pump(3 * 3072);
  for (int t = 0; t < 3; ++t) l.svc->Turn();
  const std::string wav = ReadFile(l.settings.dump_mic_wav);
  ASSERT_EQ(wav.size(), 44u + 3u * 2048u);
  uint32_t data;
  // Byte 40 of the 44-byte header holds the data size. It is read while the dump is still open, so
  // the header must be kept up to date as blocks are written, not only on closing.
  std::memcpy(&data, &wav[40], 4);
  EXPECT_EQ(data, 3u * 2048u);
  struct stat st;
  ASSERT_EQ(stat(l.settings.dump_mic_wav.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(ReadFile(l.settings.dump_4ch).size(), 3u * 2048u);
  EXPECT_EQ(ReadFile(l.settings.dump_ref).size(), 3u * 1024u);
  const std::string aec = ReadFile(l.settings.dump_aec);
  ASSERT_EQ(aec.size(), 3u * 2048u);
  const std::string mics = ReadFile(l.settings.dump_4ch);
  for (uint32_t i = 0; i < 3 * 256; ++i) {
    for (int c = 0; c < 4; ++c) {
      int16_t m, a, w;
      std::memcpy(&m, &mics[2 * (4 * i + c)], 2);
      std::memcpy(&a, &aec[2 * (4 * i + c)], 2);
      std::memcpy(&w, &wav[44 + 2 * (4 * i + c)], 2);
      ASSERT_EQ(m, Sample(i, c));
      ASSERT_EQ(w, Sample(i, c));
      ASSERT_EQ(a, static_cast<int16_t>(Sample(i, c) ^ FakeTag(c)));
    }
  }
  // Switches gone: the dumps close; back: they start again from empty.
  std::remove(l.settings.wav_switch.c_str());
  std::remove(l.settings.raw_switch.c_str());
  // No input is waiting here, so the switches must be looked at even in a turn that takes no
  // block.
  l.svc->Turn();
  for (int d = 0; d < 4; ++d) EXPECT_FALSE(l.svc->DumpOpen(d));
  Touch(l.settings.raw_switch);
  l.Pump(3072);
  l.svc->Turn();
  EXPECT_EQ(ReadFile(l.settings.dump_4ch).size(), 2048u);
  EXPECT_FALSE(l.svc->DumpOpen(0));
}

TEST(MurendLoop, DumpThatCannotBeOpenedWritesNothing) {
  Loop l;
  ASSERT_NO_FATAL_FAILURE(l.Run());
  // The link takes the dump's place before the switch appears, so the service meets it when it
  // opens the dumps. The processing and the other dumps must go on regardless.
  ASSERT_EQ(symlink("/nonexistent-target", l.settings.dump_4ch.c_str()), 0);
  Touch(l.settings.raw_switch);
  l.Pump(3072);
  l.svc->Turn();
  EXPECT_EQ(l.obj()->blocks, 1);
  EXPECT_TRUE(l.svc->DumpOpen(1));
  EXPECT_EQ(ReadFile(l.settings.dump_ref).size(), 1024u);
}

}  // namespace
