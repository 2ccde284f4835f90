// The dump directory a processing object takes from a record: the dump files
// are opened for writing under it, so it must not lead out of where the dumps
// are meant to go.
#pragma once

namespace micarray {

// The first `len` characters hold no control character and no ".."
// component.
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

}  // namespace micarray
