// The chunk walk of a RIFF WAVE file, one for every WAV reader of our tools
// and stand-ins, so that all of them name the same files cut: a file that
// ends before its data chunk is whole, anywhere in its header (an fmt chunk
// longer than 16 bytes, a LIST chunk, a chunk header), is cut short, not a
// file of another format. Each reader judges the format words itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toolargs {

// What the walk found before the data chunk.
struct WavChunks {
  bool fmt = false;  // an fmt chunk of 16 bytes or more came before the data
  uint16_t format = 0, channels = 0, bits = 0;  // of the last such fmt chunk
  uint32_t rate = 0;
  size_t data_at = 0;     // the data chunk's body: its offset in the file
  uint32_t data_len = 0;  // and its length in bytes, all of it in the file
};

enum class WavWalk {
  kWhole,   // *w holds the format words and the data chunk
  kCut,     // the file ends before its data chunk is whole: *have of *want bytes
  kNotWav,  // whole, but no RIFF WAVE file with an fmt and a data chunk
};

// Walks the `n` bytes at `b`. On a cut, *have and *want count the data
// chunk's body when it is the data chunk that runs past the end, and the
// whole file (what its RIFF size says, or the chunk that runs past the end
// when that says less) otherwise.
inline WavWalk WalkWav(const unsigned char* b, size_t n, WavChunks* w, uint64_t* have, uint64_t* want) {
  *w = WavChunks();
  auto le16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
  auto le32 = [&](size_t at) { return static_cast<uint32_t>(le16(at)) | (static_cast<uint32_t>(le16(at + 2)) << 16); };
  // A file of a few bytes that begins as every WAV file does ("RIFF", its
  // size, "WAVE") was cut there: it cannot be whole.
  if (n > 0 && n < 8) {
    if (std::memcmp(b, "RIFF", n < 4 ? n : 4) != 0) return WavWalk::kNotWav;
    *have = n;
    *want = 12;
    return WavWalk::kCut;
  }
  if (n < 8 || std::memcmp(b, "RIFF", 4) != 0) return WavWalk::kNotWav;
  const uint64_t promised = uint64_t{le32(4)} + 8;
  auto cut_at = [&](uint64_t needed) {
    *have = n;
    *want = promised > needed ? promised : needed;
    return WavWalk::kCut;
  };
  if (n < 12) return std::memcmp(b + 8, "WAVE", n - 8) == 0 ? cut_at(12) : WavWalk::kNotWav;
  if (std::memcmp(b + 8, "WAVE", 4) != 0) return WavWalk::kNotWav;
  for (size_t at = 12;;) {
    if (at > n || n - at < 8) {
      // No whole data chunk yet: a file that ends at a chunk's end where its
      // RIFF size says it ends is whole (and no WAV file), and so is one
      // whose RIFF size ends before this chunk would begin, the few bytes
      // after it too few for a chunk header. Any other is cut. (A RIFF size
      // that covers no chunk, as a writer leaves it before it patches the
      // header, promises nothing: such a file is whole at a chunk's end.)
      if (at == n && promised <= n) return WavWalk::kNotWav;
      if (promised > 12 && promised <= at) return WavWalk::kNotWav;
      return cut_at(uint64_t{at} + 8);
    }
    const uint32_t len = le32(at + 4);
    const size_t body = at + 8;
    const bool data = std::memcmp(b + at, "data", 4) == 0;
    if (len > n - body) {
      if (data && w->fmt) {
        *have = n - body;
        *want = len;
        return WavWalk::kCut;
      }
      return cut_at(uint64_t{body} + len);
    }
    if (std::memcmp(b + at, "fmt ", 4) == 0 && len >= 16) {
      w->fmt = true;
      w->format = le16(body);
      w->channels = le16(body + 2);
      w->rate = le32(body + 4);
      w->bits = le16(body + 14);
    } else if (data && w->fmt) {
      w->data_at = body;
      w->data_len = len;
      return WavWalk::kWhole;
    }
    at = body + len + (len & 1);
  }
}

}  // namespace toolargs
