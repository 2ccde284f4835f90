// The simulated firmware's streams through the host's rings: the counter
// pattern shows a swapped channel or byte at once.
#include <gtest/gtest.h>

#include <cstring>

#include "service_test_kit.h"

using servicetest::Harness;
using servicetest::ReadFile;

TEST(ServiceSimStreams, CounterPatternArrivesBigEndianInterleaved) {
  Harness h;
  ASSERT_TRUE(h.Attach());
  h.fw.IssueInitUp();
  h.fw.IssueInitDown();
  h.Turns(2);
  ASSERT_TRUE(h.up && h.down);
  CounterSource src;
  src.frame = 4090;  // the frame counter wraps in the low 12 bits
  for (int block = 0; block < 25; ++block) {  // more than the ring holds: wraps
    ASSERT_EQ(PumpUp(h.fw, src, 256), 256u);
    h.up->RefreshReadWritePtr();
    ASSERT_GE(h.up->ValidBytesToRead(), 3072);
    uint8_t in[3072];
    ASSERT_EQ(h.up->ReadToBuffer(in, 3072), 0);
    h.up->AddRingReadBytes(3072);
    for (uint32_t i = 0; i < 256; ++i) {
      for (int c = 0; c < 6; ++c) {
        const uint16_t got = static_cast<uint16_t>(in[12 * i + 2 * c] << 8 | in[12 * i + 2 * c + 1]);
        ASSERT_EQ(static_cast<int16_t>(got), CounterSource::Sample(4090 + 256 * block + i, c));
      }
    }
  }
}

TEST(ServiceSimStreams, DownRingCollectsIntoTwoChannelWav) {
  Harness h;
  ASSERT_TRUE(h.Attach());
  h.fw.IssueInitDown();
  TakeCommand(h.link.get(), &h.up, &h.down);
  ASSERT_TRUE(h.down);
  const std::string wav = h.root.path + "/down.wav";
  DownWavSink sink;
  ASSERT_TRUE(sink.Open(wav));
  uint8_t out[1024];
  for (int i = 0; i < 512; ++i) {  // big-endian samples, as the service writes them
    out[2 * i] = static_cast<uint8_t>(i >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(i);
  }
  h.fw.stall_reader = true;
  for (int n = 0; n < 30; ++n) {
    h.down->RefreshReadWritePtr();
    if (h.down->FreeBytesForWrite() < 1024) break;
    ASSERT_EQ(h.down->WriteFromBuffer(out, 1024), 0);
    h.down->AddRingWriteBytes(1024);
  }
  EXPECT_EQ(h.fw.layout().down.size - 1 - h.fw.DownValid(), h.fw.layout().down.size - 1 - 20u * 1024u);
  EXPECT_EQ(sink.Drain(h.fw), 0u);  // a stalled reader takes nothing
  h.fw.stall_reader = false;
  EXPECT_EQ(sink.Drain(h.fw), 20u * 1024u);
  sink.Close();
  const std::string f = ReadFile(wav);
  ASSERT_EQ(f.size(), 44u + 20u * 1024u);
  EXPECT_EQ(f[22], 2);
  EXPECT_EQ(static_cast<uint8_t>(f[44 + 2 * 300]), 300 & 0xFF);  // little-endian in the WAV
  EXPECT_EQ(static_cast<uint8_t>(f[44 + 2 * 300 + 1]), 300 >> 8);
}

// The firmware's clock against a full up ring: what is due and does not fit
// waits and goes out later, in order; a slot is late only when it ends on a
// full ring with frames still waiting, and no frame is skipped or sent twice.
TEST(ServiceSimStreams, FullRingMakesSlotsLateAndLosesNoFrame) {
  Harness h;
  ASSERT_TRUE(h.Attach());
  h.fw.IssueInitUp();
  h.Turns(1);
  ASSERT_TRUE(h.up);
  CounterSource src;
  UpStream stream(src, 0.016, 256);
  uint32_t read_frames = 0;
  auto read_blocks = [&](int blocks) {  // the service's side, checking every frame
    for (int b = 0; b < blocks; ++b) {
      h.up->RefreshReadWritePtr();
      if (h.up->ValidBytesToRead() < 3072) return;
      uint8_t in[3072];
      ASSERT_EQ(h.up->ReadToBuffer(in, 3072), 0);
      h.up->AddRingReadBytes(3072);
      for (uint32_t i = 0; i < 256; ++i, ++read_frames) {
        const uint16_t got = static_cast<uint16_t>(in[12 * i] << 8 | in[12 * i + 1]);
        ASSERT_EQ(static_cast<int16_t>(got), CounterSource::Sample(read_frames, 0)) << "frame " << read_frames;
      }
    }
  };
  auto slot = [](int k, double into) { return 0.016 * k + into; };
  // Nobody reads: the ring (62440 bytes) takes 20 blocks and 83 frames.
  for (int k = 0; k < 20; ++k) EXPECT_EQ(stream.Pump(h.fw, slot(k, 0.0005)), 256u);
  EXPECT_EQ(stream.Pump(h.fw, slot(20, 0.0005)), 83u);
  EXPECT_EQ(stream.waiting(), 173u);
  // Room comes within the slot: its frames are in on time.
  read_blocks(1);
  EXPECT_EQ(stream.Pump(h.fw, slot(20, 0.010)), 173u);
  EXPECT_EQ(stream.Pump(h.fw, slot(21, 0.0005)), 83u);
  EXPECT_EQ(stream.late_slots(), 0u);
  // No room for two slots: slots 21 and 22 end late, their frames wait.
  EXPECT_EQ(stream.Pump(h.fw, slot(22, 0.0005)), 0u);
  EXPECT_EQ(stream.Pump(h.fw, slot(23, 0.0005)), 0u);
  EXPECT_EQ(stream.late_slots(), 2u);
  EXPECT_EQ(stream.waiting(), 24u * 256 - 5459);
  // Room again: everything due goes out at once, in order.
  read_blocks(4);
  EXPECT_EQ(stream.Pump(h.fw, slot(23, 0.002)), 24u * 256 - 5459);
  EXPECT_EQ(stream.waiting(), 0u);
  // A reader that keeps up: no slot late any more.
  for (int k = 24; k < 40; ++k) {
    read_blocks(1);
    EXPECT_EQ(stream.Pump(h.fw, slot(k, 0.0005)), 256u);
  }
  EXPECT_EQ(stream.late_slots(), 2u);
  // A slot the firmware itself misses (a busy machine) is not the ring's
  // doing: its frames go out with the next slot's, and it is not counted.
  read_blocks(1);
  EXPECT_EQ(stream.Pump(h.fw, slot(41, 0.0005)), 512u);
  EXPECT_EQ(stream.late_slots(), 2u);
  EXPECT_EQ(stream.sent(), 42u * 256);
  read_blocks(42);
  EXPECT_EQ(read_frames, 42u * 256);  // every frame sent arrived, once and in order
}

// A file's end bounds what is due; what it still held when the run ended is
// what was never sent, and an ended file makes no slot late.
TEST(ServiceSimStreams, FileEndBoundsWhatIsDue) {
  Harness h;
  ASSERT_TRUE(h.Attach());
  CounterSource src;
  UpStream burst(src, 0.160, 2560, 3000);
  EXPECT_EQ(burst.Pump(h.fw, 0.001), 2560u);
  EXPECT_EQ(burst.Pump(h.fw, 0.161), 440u);
  EXPECT_TRUE(burst.done());
  EXPECT_EQ(burst.Pump(h.fw, 0.5), 0u);
  EXPECT_EQ(burst.late_slots(), 0u);
  EXPECT_EQ(burst.waiting(), 0u);
  UpStream cut(src, 0.016, 256, 100000);  // nobody reads: the ring fills
  for (int k = 0; k < 25; ++k) cut.Pump(h.fw, 0.016 * k + 0.0005);
  EXPECT_EQ(cut.sent(), 2203u);  // the ring's 5203 frames less the 3000 above
  EXPECT_EQ(cut.waiting(), 6400u - 2203u);
  EXPECT_EQ(cut.late_slots(), 16u);  // slots 8 (short by 101 frames) to 23; 24 has not ended
}
