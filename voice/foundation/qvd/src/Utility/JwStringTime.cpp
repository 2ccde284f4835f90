// Text helpers over marked buffers, the time query and the leak-tracking
// entry points.
#include <cstdint>

#include "JwInit.h"

namespace {

// The text's terminating zero, or null when the marker comes first.
char* TextEnd(char* buf) {
  char* p = buf;
  while (*p != 0) {
    if (*p == kStringBufMarker) return nullptr;
    ++p;
  }
  return p;
}

// len characters and the terminator behind them fit when none of the bytes
// end[1..len] is the marker. The scan stops at the marker, so it stays inside
// a marked buffer.
bool FitsBeforeMarker(const char* end, int len) {
  // Starts at 1 because end[0] is the old terminator, which the new text overwrites.
  for (int i = 1; i <= len; ++i)
    if (end[i] == kStringBufMarker) return false;
  return true;
}

// Works from the last digit back, so short values get leading zeros and long ones lose their high
// digits: three digits of 7 give 007, two digits of 1234 give 34. No terminator is written.
void FillDigits(char* s, uint32_t v, int DigitNum, uint32_t base) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = DigitNum - 1; i >= 0; --i) {
    s[i] = kDigits[v % base];
    v /= base;
  }
}

// Appends all the digits or none; a full buffer keeps its old text.
void AppendDigits(char* buf, uint32_t v, int DigitNum, uint32_t base) {
  if (DigitNum < 1) return;
  char* end = TextEnd(buf);
  if (!end || !FitsBeforeMarker(end, DigitNum)) return;
  FillDigits(end, v, DigitNum, base);
  end[DigitNum] = 0;
}

}  // namespace

// The marker takes the last byte and the terminator needs one more, so a buffer of 8 holds 6
// characters. The append helpers rely on this marker to find the end.
void InitStringBuf(char* StringBuf, int BufferLen) {
  if (BufferLen < 1) return;
  for (int i = 0; i < BufferLen; ++i) StringBuf[i] = 0;
  StringBuf[BufferLen - 1] = kStringBufMarker;
}

// Cuts the input to MaxNum characters first, then appends that piece whole or not at all.
void AddString(char* pOutString, const char* pInString, int MaxNum) {
  char* end = TextEnd(pOutString);
  if (!end) return;
  int len = 0;
  while (len < MaxNum && pInString[len] != 0) ++len;
  if (!FitsBeforeMarker(end, len)) return;
  for (int i = 0; i < len; ++i) end[i] = pInString[i];
  end[len] = 0;
}

// A negative Number is printed as its unsigned 32-bit value: -1 with 10 digits gives 4294967295.
void AddNumberString(char* StringBuf, int Number, int DigitNum) {
  AppendDigits(StringBuf, static_cast<uint32_t>(Number), DigitNum, 10);
}
void AddHexString(char* StringBuf, unsigned int Number, int DigitNum) {
  AppendDigits(StringBuf, static_cast<uint32_t>(Number), DigitNum, 16);
}
// Overwrites exactly DigitNum characters without looking for the marker, so the caller must
// provide the room.
void FillNumberString(char* StringBuf, int Number, int DigitNum) {
  FillDigits(StringBuf, static_cast<uint32_t>(Number), DigitNum, 10);
}
void FillHexString(char* StringBuf, unsigned int Number, int DigitNum) {
  FillDigits(StringBuf, static_cast<uint32_t>(Number), DigitNum, 16);
}

// Reports 0 in every field; null pointers are skipped.
void JwGetTime(int* pYear, int* pMonth, int* pDayOfWeek, int* pDay, int* pHour, int* pMinute, int* pSecond,
               int* pMilliseconds) {
  int* fields[] = {pYear, pMonth, pDayOfWeek, pDay, pHour, pMinute, pSecond, pMilliseconds};
  for (int* f : fields)
    if (f) *f = 0;
}

// Writes 23 characters at fixed offsets, 0000.00.00_00.00.00_000 with the zero time above, and
// adds no terminator.
void GetTimeString(char* StringBuf) {
  int year, month, dayOfWeek, day, hour, minute, second, ms;
  JwGetTime(&year, &month, &dayOfWeek, &day, &hour, &minute, &second, &ms);
  char* s = StringBuf;
  FillNumberString(s, year, 4);
  s[4] = '.';
  FillNumberString(s + 5, month, 2);
  s[7] = '.';
  FillNumberString(s + 8, day, 2);
  s[10] = '_';
  FillNumberString(s + 11, hour, 2);
  s[13] = '.';
  FillNumberString(s + 14, minute, 2);
  s[16] = '.';
  FillNumberString(s + 17, second, 2);
  s[19] = '_';
  FillNumberString(s + 20, ms, 3);
}

// These keep no records: output arguments stay unwritten and the queries below return 0.
void AddTag(ULONG, ULONG&, INT, INT) {}
void DeleteTag(ULONG) {}
void GetLeakTag(TagType*, INT) {}
void GetTimeStamp(PINT, INT) {}
void SetCheckTimeStamp(ULONG) {}
INT CheckMemoryLeakTagPool() { return 0; }
INT GetMemorySize() { return 0; }
INT GetExtMemorySize() { return 0; }
