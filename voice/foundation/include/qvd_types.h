// Fixed-width short names used throughout the voice library and the host.
// Every one of them has the width the system defines, on both targets.
#pragma once
#include <cstdint>

typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef int32_t BOOL;
typedef int32_t NTSTATUS;

// Pointer short names of the voice classes' signatures.
typedef float* PFLOAT;
typedef BYTE* PBYTE;
typedef INT* PINT;
typedef SHORT* PSHORT;

static_assert(sizeof(ULONG) == 4 && sizeof(INT) == 4 && sizeof(DWORD) == 4, "32-bit short names");
static_assert(sizeof(SHORT) == 2 && sizeof(NTSTATUS) == 4, "short name widths");

// Result words of the voice classes (0 success).
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001u);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC000009Au);

inline bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }

// Four-character allocation tag, first character in the most significant byte.
constexpr ULONG QvdTag(char a, char b, char c, char d) {
  return (static_cast<ULONG>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<ULONG>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<ULONG>(static_cast<unsigned char>(c)) << 8) |
         static_cast<ULONG>(static_cast<unsigned char>(d));
}
