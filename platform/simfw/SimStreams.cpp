/*
 * Moves audio between host files and the firmware's two rings. A SimSource yields 6-channel
 * frames, from a counter or a fully loaded WAV; PumpUp packs them big-endian into the up ring, and
 * UpStream calls it with just the frames due by a given time. In the other direction DownWavSink
 * drains the down ring into a 2-channel WAV file, swapping each sample to little-endian. Its first
 * failure is kept and reported by Close.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimFirmware.h"
#include "toolargs/ToolFiles.h"
#include "toolargs/WavChunks.h"

namespace {
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

bool CounterSource::Next(int16_t f[6]) {
  for (int c = 0; c < 6; ++c) f[c] = Sample(frame, c);
  ++frame;
  return true;
}

bool WavSource::Open(const std::string& path, std::string* why) {
  auto say = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  // Only a regular file, opened without blocking (a fifo would hang here).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return say("cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason = S_ISREG(st.st_mode) ? std::strerror(errno) : "not a regular file";
    close(fd);
    return say("cannot read " + path + ": " + reason);
  }
  // Non-blocking mode was only for the open; the reads below go through ordinary stdio.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns fd and fclose closes it, so fd is closed by hand only when fdopen
  // fails.
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    close(fd);
    return say("cannot read " + path + ": " + std::strerror(err));
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // Taken before fclose, which may overwrite errno.
  const int err = errno;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return say("cannot read " + path + ": " + std::strerror(err));
  const std::string wrong = path + " is not a 6-channel 16-bit 16 kHz WAV file";
  toolargs::WavChunks c;
  uint64_t have = 0, want = 0;
  const toolargs::WavWalk walk = toolargs::WalkWav(bytes.data(), bytes.size(), &c, &have, &want);
  // A file that ends before its data chunk is whole was cut, not made in
  // another format.
  if (walk == toolargs::WavWalk::kCut) {
    return say(path + ": data cut short (" + std::to_string(have) + " of " + std::to_string(want) + " bytes)");
  }
  if (walk != toolargs::WavWalk::kWhole || c.format != 1 || c.channels != 6 || c.rate != 16000 || c.bits != 16) {
    return say(wrong);
  }
  samples_.resize(c.data_len / 2);
  for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = static_cast<int16_t>(Le16(&bytes[c.data_at + 2 * i]));
  return true;
}

bool WavSource::Next(int16_t f[6]) {
  if (at_ + 6 > samples_.size()) return false;
  std::memcpy(f, &samples_[at_], 6 * sizeof(int16_t));
  at_ += 6;
  return true;
}

uint32_t PumpUp(const SimFirmware& fw, SimSource& src, uint32_t max_frames) {
  uint32_t frames = 0;
  uint8_t chunk[12 * 256];
  while (frames < max_frames) {
    // A frame is 6 samples of 2 bytes. Counting room in whole frames keeps WriteUp from cutting
    // one: 100 free bytes take 8 frames, 96 bytes.
    uint32_t room = fw.UpFree() / 12;
    if (room == 0) break;
    uint32_t want = max_frames - frames;
    if (want > room) want = room;
    if (want > 256) want = 256;
    uint32_t got = 0;
    for (; got < want; ++got) {
      int16_t f[6];
      if (!src.Next(f)) break;
      for (int c = 0; c < 6; ++c) {
        const uint16_t v = static_cast<uint16_t>(f[c]);
        chunk[got * 12 + 2 * c] = static_cast<uint8_t>(v >> 8);  // big-endian
        chunk[got * 12 + 2 * c + 1] = static_cast<uint8_t>(v);
      }
    }
    fw.WriteUp(chunk, got * 12);
    frames += got;
    // Fewer than asked means the source has run out, not the ring.
    if (got < want) break;
  }
  return frames;
}

uint64_t UpStream::Due(uint64_t slot) const {
  if (period_ <= 0) return total_;
  // Counts from the start of the stream, the current slot included: with slot_frames_ at 160, slot
  // 2 has 480 due, capped at total_.
  const uint64_t due = (slot + 1) * slot_frames_;
  return due < total_ ? due : total_;
}

uint32_t UpStream::Pump(const SimFirmware& fw, double t) {
  if (period_ > 0) {
    const uint64_t now = static_cast<uint64_t>(t / period_);
    // A time that goes backwards leaves slot_ alone, and several slots skipped at once add at most
    // one to late_.
    if (now > slot_) {
      if (ring_full_) ++late_;  // the slot ended on a full ring, its frames waiting
      ring_full_ = false;
      slot_ = now;
    }
  }
  // The backlog is included, so frames held up by a full ring go out once there is room.
  const uint64_t want = Due(slot_) - sent_;
  const uint32_t n = PumpUp(fw, src_, want < UINT32_MAX ? static_cast<uint32_t>(want) : UINT32_MAX);
  sent_ += n;
  ring_full_ = n < want;  // the source holds what is due: only the ring stopped it
  return n;
}

bool DownWavSink::Open(const std::string& path) {
  Close();
  err_ = 0;
  drop_err_ = 0;
  f_ = std::fopen(path.c_str(), "wb");
  data_bytes_ = 0;
  path_ = path;
  struct stat st;
  regular_ = f_ != nullptr && fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode);
  dev_ = regular_ ? st.st_dev : 0;
  ino_ = regular_ ? st.st_ino : 0;
  if (f_) WriteHeader();
  return f_ != nullptr;
}

void DownWavSink::Check(bool ok) {
  // Keeps the first failure only; EIO is used when errno was left at 0.
  if (!ok && err_ == 0) err_ = errno != 0 ? errno : EIO;
}

DownWavSink::~DownWavSink() { Close(); }

void DownWavSink::WriteHeader() {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 is added to the data.
  PutLe32(h + 4, data_bytes_ + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);
  PutLe16(h + 22, 2);
  PutLe32(h + 24, 16000);
  PutLe32(h + 28, 16000 * 4);
  PutLe16(h + 32, 4);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data_bytes_);
  if (err_ != 0) return;
  Check(std::fseek(f_, 0, SEEK_SET) == 0);
  Check(std::fwrite(h, 1, sizeof h, f_) == sizeof h);
  // Back to the end, so the next Drain appends instead of writing over samples.
  Check(std::fseek(f_, 0, SEEK_END) == 0);
}

uint32_t DownWavSink::Drain(const SimFirmware& fw) {
  if (!f_) return 0;
  uint8_t buf[4096];
  uint32_t total = 0;
  for (;;) {
    // Whole 2-channel frames only: of 1027 valid bytes 1024 are taken and 3 wait in the ring.
    uint32_t want = fw.DownValid() / 4 * 4;
    if (want > sizeof buf) want = sizeof buf;
    if (want == 0) break;
    const uint32_t n = fw.ReadDown(buf, want);
    if (n == 0) break;
    for (uint32_t i = 0; i + 1 < n; i += 2) {  // big-endian samples to the WAV's little-endian
      const uint8_t t = buf[i];
      buf[i] = buf[i + 1];
      buf[i + 1] = t;
    }
    // After a failure the ring is still emptied, so its producer does not stall; only the writing
    // to the file stops.
    if (err_ == 0) Check(std::fwrite(buf, 1, n, f_) == n);
    data_bytes_ += n;
    total += n;
  }
  // Refreshed on each drain, so the sizes in the header follow the data even before Close.
  WriteHeader();
  if (err_ == 0) Check(std::fflush(f_) == 0);
  return total;
}

bool DownWavSink::Close() {
  if (!f_) return err_ == 0;
  WriteHeader();
  // fclose flushes what is still buffered, so a write failure may first show here.
  Check(std::fclose(f_) == 0);
  f_ = nullptr;
  if (err_ != 0) {
    toolargs::OutputFile out;
    out.regular = regular_;
    out.dev = static_cast<dev_t>(dev_);
    out.ino = static_cast<ino_t>(ino_);
    drop_err_ = toolargs::DropOutput(path_.c_str(), out);
  }
  return err_ == 0;
}
