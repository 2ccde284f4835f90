// Checks both processing objects make on records that come from the preset
// file before they act on them.
#pragma once

namespace micarray {

// The dump directory: the dump files are opened for writing under it, so it
// must not lead out of where the dumps are meant to go. True when the first
// `len` characters hold no control character and no ".." component.
inline bool PlainDumpDirectory(const char* text, int len) {
  for (int i = 0; i < len; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7f) return false;
  for (int i = 0; i + 1 < len; ++i) {
    const bool startOk = i == 0 || text[i - 1] == '/';
    const bool endOk = i + 2 == len || text[i + 2] == '/';
    if (text[i] == '.' && text[i + 1] == '.' && startOk && endOk) return false;
  }
  return true;
}

// The channel order: the reordering writes each of the first `channels`
// inputs to the position named here, so the positions must be those channels,
// each once (a repeated one would leave another without its channel).
// `channels` is at most 8.
inline bool ChannelOrderIsPermutation(const int* order, int channels) {
  unsigned seen = 0;
  for (int i = 0; i < channels; ++i) {
    if (order[i] < 0 || order[i] >= channels || (seen & (1u << order[i])) != 0) return false;
    seen |= 1u << order[i];
  }
  return true;
}

}  // namespace micarray
