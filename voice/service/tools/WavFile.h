// 16-bit PCM WAV files for the service's tools: whole-file read and write,
// little-endian, canonical 44-byte header on write; a missing or cut file is
// said as such, not as another format.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolargs/ToolFiles.h"
#include "toolargs/WavChunks.h"

struct Wav {
  int channels = 0;
  uint32_t rate = 0;  // as the file's word says: any 32-bit value
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// What reading a WAV file found.
enum class WavRead {
  kOk,
  kSaid,    // missing, unreadable or cut short: already said, with the reason
  kNotWav,  // whole, but not a 16-bit PCM WAV file: the caller says what it wanted
};

// Parses a whole file's bytes; a file that ends before its data chunk is
// whole, anywhere in its header, is cut (*have and *want its bytes), not
// another format.
inline WavRead ParseWav(const std::vector<unsigned char>& b, Wav* w, uint64_t* have, uint64_t* want) {
  toolargs::WavChunks c;
  const toolargs::WavWalk walk = toolargs::WalkWav(b.data(), b.size(), &c, have, want);
  if (walk == toolargs::WavWalk::kCut) return WavRead::kSaid;
  if (walk != toolargs::WavWalk::kWhole || c.format != 1 || c.bits != 16 || c.channels == 0) return WavRead::kNotWav;
  w->channels = c.channels;
  w->rate = c.rate;
  w->samples.resize(c.data_len / 2);
  for (size_t i = 0; i < w->samples.size(); ++i) {
    const size_t at = c.data_at + 2 * i;
    w->samples[i] = static_cast<int16_t>(b[at] | (b[at + 1] << 8));
  }
  return WavRead::kOk;
}

// Reads the WAV file at `path`; `tool` names the one who says why a file is
// missing, unreadable or cut short.
inline WavRead ReadWav(const char* tool, const std::string& path, Wav* w) {
  std::vector<unsigned char> b;
  if (!toolargs::ReadWhole(tool, path.c_str(), &b)) return WavRead::kSaid;
  uint64_t have = 0, want = 0;
  const WavRead r = ParseWav(b, w, &have, &want);
  if (r == WavRead::kSaid) toolargs::SayCut(tool, path.c_str(), have, want);
  return r;
}

// The same without a word said (a missing or cut file is simply not read).
inline bool ReadWav(const std::string& path, Wav* w) {
  std::vector<unsigned char> b;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  uint64_t have = 0, want = 0;
  return ParseWav(b, w, &have, &want) == WavRead::kOk;
}

// Writes the WAV file, its write and close checked; `tool` (when given) says
// why it could not, with the system's reason.
inline bool WriteWav(const std::string& path, const Wav& w, const char* tool = nullptr) {
  const uint32_t data = static_cast<uint32_t>(w.samples.size() * 2);
  unsigned char h[44];
  auto put16 = [&](int at, uint32_t v) {
    h[at] = static_cast<unsigned char>(v);
    h[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  std::memcpy(h, "RIFF", 4);
  put32(4, data + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<uint32_t>(w.channels));
  put32(24, w.rate);
  put32(28, w.rate * static_cast<uint32_t>(w.channels) * 2);
  put16(32, static_cast<uint32_t>(w.channels * 2));
  put16(34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(40, data);
  std::vector<unsigned char> bytes(h, h + 44);
  for (int16_t s : w.samples) {
    bytes.push_back(static_cast<unsigned char>(static_cast<uint16_t>(s)));
    bytes.push_back(static_cast<unsigned char>(static_cast<uint16_t>(s) >> 8));
  }
  if (tool != nullptr) return toolargs::WriteWhole(tool, path.c_str(), bytes.data(), bytes.size());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
