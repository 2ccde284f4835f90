/*
 * Checks the setup done by JwInit and a set of small helpers: marked string buffers, time output
 * and the leak tracking calls. The windows live in the global arrays WinBuf256 and WinBuf512, so
 * the tests that read them call JwInit themselves and the one that edits entries puts them back.
 * The append helpers take no buffer size; they depend on InitStringBuf having put the marker byte
 * 0x7f in the last position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "AnaSynWin.h"
#include "JwInit.h"
#include "SmoothTables.h"

namespace {

TEST(JwInit, FillsTheSharedSineWindows) {
  JwInit();
  for (int n : {256, 512}) {
    const float* w = n == 256 ? WinBuf256 : WinBuf512;
    for (int i = 0; i < n; ++i) {
      // The comparison is exact, so the reference has to use float sinf and the same order of
      // operations as the table.
      float ref = sinf(static_cast<float>(i) * 3.1415927f * (1.0f / static_cast<float>(n)));
      ASSERT_EQ(w[i], ref) << n << " " << i;
    }
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[n / 2], 1.0f);
  }
}

TEST(JwInit, FillsTheSigmoidAndFadingTables) {
  JwInit();
  // Smf only reads its table, so a right value shows the table was filled.
  EXPECT_NEAR(Smf(1.0f), 1.0 / (1.0 + std::exp(-1.0)), 1e-6);
  const float* fading = GetFadingTable(480);
  ASSERT_NE(fading, nullptr);
  EXPECT_EQ(fading[0], 1.0f);
  EXPECT_EQ(fading[240], 0.5f);
}

TEST(JwInit, LaterCallsDoNothing) {
  JwInit();
  // A table is never filled again: a changed entry survives further calls.
  const float keep256 = WinBuf256[3], keep512 = WinBuf512[7];
  // The sine is never negative between 0 and pi, so a refill could not produce these values by
  // chance.
  WinBuf256[3] = -5.0f;
  WinBuf512[7] = -6.0f;
  JwInit();
  JwInit();
  Init_WinBuf();
  EXPECT_EQ(WinBuf256[3], -5.0f);
  EXPECT_EQ(WinBuf512[7], -6.0f);
  // The arrays are global, and the test of the window values compares every entry, so the edits
  // must not outlive this test.
  WinBuf256[3] = keep256;
  WinBuf512[7] = keep512;
}

TEST(GenSineWindow, DividesByN) {
  float w[441 + 1];
  // One element past the window acts as a guard against a write at index n.
  w[441] = 42.0f;
  GenSineWindow(w, 441);
  for (int i = 0; i < 441; ++i) ASSERT_EQ(w[i], sinf(static_cast<float>(i) * 3.1415927f / 441.0f)) << i;
  EXPECT_EQ(w[441], 42.0f);
  GenSineWindow(w, 0);
  EXPECT_EQ(w[0], 0.0f);
}

// A marked buffer as bytes, for whole-buffer comparisons.
std::string Bytes(const char* b, int n) { return std::string(b, static_cast<size_t>(n)); }

TEST(StringBuf, InitClearsAndMarks) {
  char b[8];
  std::memset(b, 'x', sizeof b);
  InitStringBuf(b, 8);
  EXPECT_EQ(Bytes(b, 8), std::string(7, '\0') + '\x7f');
  std::memset(b, 'x', sizeof b);
  InitStringBuf(b, 0);
  InitStringBuf(b, -3);
  EXPECT_EQ(Bytes(b, 8), std::string(8, 'x'));
}

TEST(StringBuf, AddStringFitsOnlyWithItsTerminatorBeforeTheMarker) {
  char b[8];
  InitStringBuf(b, 8);
  // Six characters and the terminator take b[0] to b[6], which leaves b[7] to the marker: the
  // fullest this buffer can be.
  AddString(b, "abcdef", 10);
  EXPECT_EQ(Bytes(b, 8), std::string("abcdef") + '\0' + '\x7f');
  AddString(b, "g", 10);  // the terminator would land on the marker
  EXPECT_EQ(Bytes(b, 8), std::string("abcdef") + '\0' + '\x7f');

  InitStringBuf(b, 8);
  // Seven characters would push the terminator onto b[7]. The text is dropped whole, not cut to
  // fit.
  AddString(b, "abcdefg", 10);
  EXPECT_EQ(Bytes(b, 8), std::string(7, '\0') + '\x7f');
}

TEST(StringBuf, AddStringAppendsAndLimits) {
  char b[16];
  InitStringBuf(b, 16);
  AddString(b, "ab", 10);
  AddString(b, "cd", 10);
  EXPECT_STREQ(b, "abcd");
  // The last argument caps the characters taken, so 3 appends only "efg".
  AddString(b, "efghij", 3);
  EXPECT_STREQ(b, "abcdefg");
  AddString(b, "zz", 0);
  AddString(b, "zz", -1);
  EXPECT_STREQ(b, "abcdefg");
  EXPECT_EQ(b[15], '\x7f');
}

TEST(StringBuf, BufferWithoutTerminatorBeforeMarkerIsLeftAlone) {
  char b[4] = {'a', 'b', 'c', '\x7f'};
  AddString(b, "", 5);
  AddNumberString(b, 1, 1);
  EXPECT_EQ(Bytes(b, 4), std::string("abc\x7f"));
}

TEST(StringBuf, NumberDigits) {
  // The digit count is an exact width. Higher digits are cut (12345 in 3 gives "345"), short
  // numbers get leading zeros, and -1 is printed as its unsigned 32-bit value.
  struct Case {
    int number;
    int digits;
    const char* text;
  } cases[] = {
      {12345, 3, "345"}, {7, 4, "0007"}, {-1, 10, "4294967295"}, {0, 1, "0"}, {42, 12, "000000000042"},
  };
  for (const Case& c : cases) {
    char b[32];
    InitStringBuf(b, 32);
    AddString(b, "n", 1);
    AddNumberString(b, c.number, c.digits);
    EXPECT_EQ(std::string(b), std::string("n") + c.text) << c.number << " " << c.digits;
  }
}

TEST(StringBuf, HexDigits) {
  char b[32];
  InitStringBuf(b, 32);
  AddHexString(b, 0xbeefu, 6);
  EXPECT_STREQ(b, "00beef");
  AddHexString(b, 0x12ABCDEFu, 2);
  EXPECT_STREQ(b, "00beefef");
  AddHexString(b, 0xffffffffu, 0);
  EXPECT_STREQ(b, "00beefef");
}

TEST(StringBuf, DigitsMustFitBeforeTheMarker) {
  char b[6];
  InitStringBuf(b, 6);
  AddNumberString(b, 123456, 5);  // five digits and the terminator would need 6 bytes
  EXPECT_EQ(Bytes(b, 6), std::string(5, '\0') + '\x7f');
  AddNumberString(b, 123456, 4);
  EXPECT_EQ(Bytes(b, 6), std::string("3456") + '\0' + '\x7f');
}

TEST(StringBuf, FillWritesDigitsOnly) {
  char b[8];
  std::memset(b, 'x', sizeof b);
  FillNumberString(b, 0, 0);
  FillHexString(b, 0, -2);
  EXPECT_EQ(Bytes(b, 8), std::string(8, 'x'));
  FillNumberString(b, 95, 3);
  // Neither call adds a terminator: "095" fills b[0] to b[2], "0a5" fills b[3] to b[5], and the
  // last two bytes keep their x.
  FillHexString(b + 3, 0xA5u, 3);
  EXPECT_EQ(Bytes(b, 8), std::string("0950a5xx"));
}

TEST(TimeHelpers, ZeroTimeAndItsString) {
  int v[8];
  for (int& x : v) x = 9;
  JwGetTime(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  for (int x : v) EXPECT_EQ(x, 0);
  JwGetTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  char s[24];
  std::memset(s, 'x', sizeof s);
  GetTimeString(s);
  // The text is 23 characters long and s[23] still holds x, so GetTimeString writes no terminator
  // and a caller must supply one.
  EXPECT_EQ(Bytes(s, 24), std::string("0000.00.00_00.00.00_000x"));
}

TEST(LeakTracking, EntryPointsHaveNoEffect) {
  ULONG stamp = 77;
  AddTag(QvdTag('A', 'B', 'C', 'D'), stamp, 10, 20);
  EXPECT_EQ(stamp, 77u);
  EXPECT_EQ(CheckMemoryLeakTagPool(), 0);
  EXPECT_EQ(GetMemorySize(), 0);
  EXPECT_EQ(GetExtMemorySize(), 0);
}

}  // namespace
