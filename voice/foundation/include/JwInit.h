// Library initialisation and the small text and time helpers of the voice
// library.
//
// JwInit fills the library's shared tables (sine windows, sigmoid table,
// fading and rising tables) on its first call; every factory, Init and Lock of
// the voice path calls it, and later calls return at once. It takes no lock:
// the library runs on one thread.
//
// Marked text buffers: the last byte of the buffer holds the end-of-space
// marker 127, the other bytes a zero-terminated text followed by zeros. The
// appending helpers never write at or beyond the marker; a text that does not
// fit (with its terminator) leaves the buffer unchanged.
#pragma once
#include "qvd_types.h"

void JwInit();

// End-of-space marker of a marked text buffer.
constexpr char kStringBufMarker = 127;

// Clears BufferLen bytes and sets the marker in the last one; BufferLen < 1
// writes nothing.
void InitStringBuf(char* StringBuf, int BufferLen);
// Appends at most MaxNum characters of pInString when they fit.
void AddString(char* pOutString, const char* pInString, int MaxNum);
// Append exactly DigitNum digits of Number taken as unsigned 32-bit (most
// significant first, '0'-padded, higher digits dropped; hex in lower case)
// when they fit; DigitNum < 1 appends nothing.
void AddNumberString(char* StringBuf, int Number, int DigitNum);
void AddHexString(char* StringBuf, unsigned int Number, int DigitNum);
// Write DigitNum digits at StringBuf with no terminator and no marker check.
void FillNumberString(char* StringBuf, int Number, int DigitNum);
void FillHexString(char* StringBuf, unsigned int Number, int DigitNum);

// The system has no clock source here: every non-null pointer receives 0.
void JwGetTime(int* pYear, int* pMonth, int* pDayOfWeek, int* pDay, int* pHour, int* pMinute, int* pSecond,
               int* pMilliseconds);
// Writes "YYYY.MM.DD_hh.mm.ss_mmm" (23 characters, no terminator).
void GetTimeString(char* StringBuf);

// Memory-leak tracking of the allocation layer: kept for its callers, without
// effect in this system.
struct TagType {
  ULONG tag;
  ULONG TimeStamp;
  INT MemSize;
  INT ExtMemSize;
};
void AddTag(ULONG tag, ULONG& TimeStamp, INT MemSize, INT ExtMemSize);
void DeleteTag(ULONG TimeStamp);
void GetLeakTag(TagType* pLeakTag, INT MaxNum);
void GetTimeStamp(PINT pTimeStamp, INT MaxNum);
void SetCheckTimeStamp(ULONG CheckTimeStamp);
INT CheckMemoryLeakTagPool();
INT GetMemorySize();
INT GetExtMemorySize();
