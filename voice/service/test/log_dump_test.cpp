// The log file's stamp and the dump files, read back by an independent reader.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "DumpBS.h"
#include "PrtLog.h"
#include "service_test_kit.h"

using servicetest::ReadFile;
using servicetest::TempRoot;

namespace {
void FixedClock(timeval* tv) {
  tv->tv_sec = 14 * 3600 + 3 * 60 + 7;  // 14:03:07 UTC on the first day
  tv->tv_usec = 999999;
}

struct UtcZone {
  explicit UtcZone(const char* zone = "UTC") {
    const char* tz = getenv("TZ");
    had = tz != nullptr;
    if (had) old = tz;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~UtcZone() {
    if (had) {
      setenv("TZ", old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool had;
  std::string old;
};

uint32_t Le(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A RIFF reader of our own: walks the chunks instead of trusting offsets.
struct Wav {
  bool ok = false;
  uint32_t riff = 0, channels = 0, rate = 0, byte_rate = 0, align = 0, bits = 0, data = 0;
  size_t data_at = 0;
  explicit Wav(const std::string& f) {
    if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return;
    riff = Le(f, 4, 4);
    for (size_t at = 12; at + 8 <= f.size();) {
      const uint32_t len = Le(f, at + 4, 4);
      if (f.compare(at, 4, "fmt ") == 0 && len == 16 && Le(f, at + 8, 2) == 1) {
        channels = Le(f, at + 10, 2);
        rate = Le(f, at + 12, 4);
        byte_rate = Le(f, at + 16, 4);
        align = Le(f, at + 20, 2);
        bits = Le(f, at + 22, 2);
      } else if (f.compare(at, 4, "data") == 0) {
        data = len;
        data_at = at + 8;
        ok = channels != 0;
        return;
      }
      at += 8 + len;
    }
  }
};
}  // namespace

TEST(ServiceLog, EveryMessageCarriesTheTimeStamp) {
  UtcZone utc;
  TempRoot root;
  const std::string path = root.path + "/tmp/var/log/voice.log";
  {
    PRTLOG log(path.c_str(), FixedClock);
    log.LOG("murend looping \n");
    log.LOG("down ring ready\n\n");
    log.LOG("type %d\n\n", -3);
    log.LOG("no line end");
  }
  EXPECT_EQ(ReadFile(path), "[14:03:07] murend looping \n[14:03:07] down ring ready\n\n[14:03:07] type -3\n\n"
                            "[14:03:07] no line end");
  // With the real clock: two digits each, in brackets, one blank.
  {
    PRTLOG log(path.c_str());
    log.LOG("x\n");
  }
  const std::string all = ReadFile(path);
  const std::string last = all.substr(all.rfind("no line end") + 11);
  ASSERT_EQ(last.size(), 13u) << last;
  bool shape = last[0] == '[' && last[3] == ':' && last[6] == ':' && last.compare(9, 4, "] x\n") == 0;
  for (int i : {1, 2, 4, 5, 7, 8}) shape = shape && last[i] >= '0' && last[i] <= '9';
  EXPECT_TRUE(shape) << last;
}

// The stamp is local time: three hours east of UTC (a POSIX zone rule, no
// zone database needed) shows 17:03:07 for 14:03:07 UTC.
TEST(ServiceLog, StampIsLocalTime) {
  UtcZone east("XYZ-3");
  TempRoot root;
  const std::string path = root.path + "/tmp/var/log/voice.log";
  {
    PRTLOG log(path.c_str(), FixedClock);
    log.LOG("x\n");
  }
  EXPECT_EQ(ReadFile(path), "[17:03:07] x\n");
}

TEST(ServiceLog, UnopenableLogIsSilent) {
  TempRoot root;
  PRTLOG log((root.path + "/no/such/dir/voice.log").c_str());
  EXPECT_FALSE(log.IsOpen());
  log.LOG("dropped %s\n", "quietly");
  PRTLOG none(nullptr);
  none.LOG("dropped\n");
}

TEST(ServiceDump, WavHeaderAfterEveryBlock) {
  TempRoot root;
  const std::string path = root.path + "/data/vendor/dump_mic.wav";
  std::vector<short> block(256 * 6);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 6; ++c) block[i * 6 + c] = static_cast<short>((c << 12) | i);
  DumpBS dump(path.c_str(), "wb");
  ASSERT_TRUE(dump.IsOpen());
  for (uint32_t n = 1; n <= 3; ++n) {
    dump.dumpWav(block.data());
    const std::string f = ReadFile(path);
    ASSERT_EQ(f.size(), 44u + 2048u * n);
    Wav w(f);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.data_at, 44u);
    EXPECT_EQ(w.data, 2048u * n);
    EXPECT_EQ(w.riff, 2048u * n + 36u);
    EXPECT_EQ(w.channels, 4u);
    EXPECT_EQ(w.rate, 16000u);
    EXPECT_EQ(w.byte_rate, 128000u);
    EXPECT_EQ(w.align, 8u);
    EXPECT_EQ(w.bits, 16u);
    // Channels 0 to 3 of each frame, 4 and 5 skipped.
    for (int i = 0; i < 256; i += 85)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(static_cast<short>(Le(f, 44 + 2048 * (n - 1) + (i * 4 + c) * 2, 2)), block[i * 6 + c]);
  }
}

TEST(ServiceDump, HeaderFieldsForOtherFormats) {
  unsigned char h[44];
  calc_wav_header(h, 2, 8000, 8, 100);
  const std::string s(reinterpret_cast<char*>(h), 44);
  EXPECT_EQ(Le(s, 28, 4), 16000u);
  EXPECT_EQ(Le(s, 32, 2), 2u);
  EXPECT_EQ(Le(s, 34, 2), 8u);
  EXPECT_EQ(Le(s, 4, 4), 136u);
  EXPECT_EQ(Le(s, 16, 4), 16u);
  EXPECT_EQ(Le(s, 20, 2), 1u);
}

TEST(ServiceDump, RawDumpsAppendAndWrap) {
  TempRoot root;
  const std::string path = root.path + "/data/vendor/dump_ref.pcm";
  DumpBS dump(path.c_str(), "wb");
  short a[4] = {1, 2, 3, 4};
  dump.dumpBS(a, sizeof a);
  dump.dumpBS(a, 2);
  EXPECT_EQ(ReadFile(path).size(), 10u);
  EXPECT_EQ(dump.offset, 10);
  dump.offset = 1048576;
  dump.checkFileSize();
  EXPECT_EQ(dump.offset, 0);
  short b[1] = {7};
  dump.dumpBS(b, 2);
  EXPECT_EQ(static_cast<short>(Le(ReadFile(path), 0, 2)), 7);
}

TEST(ServiceDump, NoDumpThroughASymbolicLink) {
  TempRoot root;
  const std::string target = root.path + "/tmp/precious";
  const std::string path = root.path + "/data/vendor/dump_4ch.pcm";
  {
    FILE* f = std::fopen(target.c_str(), "wb");
    std::fputs("keep", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  DumpBS dump(path.c_str(), "wb");
  EXPECT_FALSE(dump.IsOpen());
  short s[2] = {1, 2};
  dump.dumpBS(s, sizeof s);
  dump.dumpWav(s);  // no file: nothing written, nothing read
  EXPECT_EQ(ReadFile(target), "keep");
  DumpBS missing((root.path + "/no/dir/x.pcm").c_str(), "wb");
  EXPECT_FALSE(missing.IsOpen());
}

// A FIFO at a dump path, with or without a reader on it, is refused at once:
// the open and the writes would otherwise wait on the reader.
TEST(ServiceDump, NoDumpIntoAFifo) {
  TempRoot root;
  const std::string path = root.path + "/data/vendor/dump_aec.pcm";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader);
    const int rfd = reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ASSERT_EQ(rfd >= 0, reader);
    DumpBS dump(path.c_str(), "wb");
    EXPECT_FALSE(dump.IsOpen());
    short s[2] = {1, 2};
    dump.dumpBS(s, sizeof s);
    if (reader) {
      char b[4];
      EXPECT_LT(read(rfd, b, sizeof b), 1);  // nothing arrived
      close(rfd);
    }
  }
  // A regular file is still opened blocking: writes are not cut short.
  const std::string plain = root.path + "/data/vendor/dump_ref.pcm";
  DumpBS dump(plain.c_str(), "wb");
  ASSERT_TRUE(dump.IsOpen());
  EXPECT_EQ(fcntl(fileno(dump.fd), F_GETFL) & O_NONBLOCK, 0);
}
