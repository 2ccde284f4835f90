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
