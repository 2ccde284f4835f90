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

struct Wav {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// What reading a WAV file found.
enum class WavRead {
  kOk,
  kSaid,    // missing, unreadable or cut short: already said, with the reason
  kNotWav,  // whole, but not a 16-bit PCM WAV file: the caller says what it wanted
};

// Parses a whole file's bytes; a data chunk that promises more than the file
// holds, or a file that ends inside its header, is cut (*have and *want its
// bytes), not another format.
inline WavRead ParseWav(const std::vector<unsigned char>& b, Wav* w, uint64_t* have, uint64_t* want) {
  auto le16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
  auto le32 = [&](size_t at) { return le16(at) | (le16(at + 2) << 16); };
  // A file that ends inside the header its RIFF size says it holds is cut.
  const bool riff = b.size() >= 8 && std::memcmp(b.data(), "RIFF", 4) == 0;
  if (riff && b.size() < 44 && le32(4) > b.size() - 8) {
    *have = b.size();
    *want = uint64_t{le32(4)} + 8;
    return WavRead::kSaid;
  }
  if (b.size() < 12 || !riff || std::memcmp(&b[8], "WAVE", 4) != 0) {
    return WavRead::kNotWav;
  }
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t len = le32(at + 4);
    const size_t body = at + 8;
    if (len > b.size() - body) {
      if (std::memcmp(&b[at], "data", 4) != 0 || !fmt) return WavRead::kNotWav;
      *have = b.size() - body;
      *want = len;
      return WavRead::kSaid;
    }
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && len >= 16) {
      if (le16(body) != 1 || le16(body + 14) != 16) return WavRead::kNotWav;
      w->channels = static_cast<int>(le16(body + 2));
      w->rate = static_cast<int>(le32(body + 4));
      fmt = w->channels > 0;
    } else if (std::memcmp(&b[at], "data", 4) == 0 && fmt) {
      w->samples.resize(len / 2);
      for (size_t i = 0; i < w->samples.size(); ++i) w->samples[i] = static_cast<int16_t>(le16(body + 2 * i));
      return WavRead::kOk;
    }
    at = body + len + (len & 1);
  }
  return WavRead::kNotWav;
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
  put32(24, static_cast<uint32_t>(w.rate));
  put32(28, static_cast<uint32_t>(w.rate * w.channels * 2));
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
