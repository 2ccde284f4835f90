// The shell-word helpers against the real /bin/sh: what the shell hands to
// printf must be the original text, byte for byte.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>

#include "CM_Quote.h"
#include "CM_Sandbox.h"

namespace {

// Output of /bin/sh -c '<script>'.
std::string Sh(const std::string& script) {
  FILE* p = popen(script.c_str(), "r");
  // The marker text differs from every expected output here, even the empty ones, so a shell that
  // cannot start shows up as a mismatch.
  if (!p) return "<popen failed>";
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Each text reaches printf as the operand of %s, so an entry like %s%d or one with a backslash
// must come back as it stands, not be read as a format.
const char* const kHostile[] = {
    "[R101]x.ts", "a b", "x;reboot", "$(id)", "`id`", "'", "\"", "-rf", "", "a'b\"c$d`e\\f", "*", "tab\there",
    "new\nline", "  lead", "!x", "%s%d",
};

TEST(CMQuote, SingleQuotedWordRoundTripsThroughTheShell) {
  for (const char* text : kHostile) {
    EXPECT_EQ(Sh("printf %s " + CM_Quote(text)), text) << CM_Quote(text);
  }
}

TEST(CMQuote, DoubleQuoteEscapeRoundTripsInsideDoubleQuotes) {
  for (const char* text : kHostile) {
    // CM_Escape_DQ gives no quotes of its own; the caller adds the pair.
    const std::string word = "\"" + CM_Escape_DQ(text) + "\"";
    EXPECT_EQ(Sh("printf %s " + word), text) << word;
  }
}

TEST(CMQuote, QuotedDirectoryKeepsItsWildcard) {
  CM_Sandbox box;
  const std::string dir = box.Root() + "/it's [a] $(dir)/";
  box.Write(dir + "sda", "");
  box.Write(dir + "sdb1", "");
  box.Write(dir + "other", "");
  // printf repeats its format for each operand, giving one line per match, and the shell sorts the
  // matches; "other" does not fit sd* and stays out.
  EXPECT_EQ(Sh("printf '%s\\n' " + CM_Quote_Dir_Glob(dir, "sd*")), dir + "sda\n" + dir + "sdb1\n");
}

TEST(CMQuote, RelativeOperandCannotBeAnOption) {
  EXPECT_EQ(CM_Operand("-rf"), "'./-rf'");
  EXPECT_EQ(CM_Operand("/abs/x"), "'/abs/x'");
  EXPECT_EQ(Sh("printf %s " + CM_Operand("-rf")), "./-rf");
}

TEST(CMQuote, CommandAfterCdRunsOnlyWhenTheCdSucceeds) {
  CM_Sandbox box;
  const std::string dir = box.Root() + "/a b;c/";
  box.MakeDir(dir);
  EXPECT_EQ(Sh(CM_Cd_And(dir, "pwd")), box.Root() + "/a b;c\n");
  // popen reads standard output only, so the text of echo would show up here if it ran.
  EXPECT_EQ(Sh(CM_Cd_And(box.Root() + "/missing", "echo ran") + " 2>/dev/null"), "");
}

}  // namespace
