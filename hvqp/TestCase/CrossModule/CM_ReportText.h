// Layout steps the report's blocks share (console and report file alike).
#pragma once

#include <iosfwd>
#include <string>

namespace cmsgr {
constexpr const char* kMagenta = "\x1b[0;35m";
constexpr const char* kBoldMagenta = "\x1b[1;35m";
}  // namespace cmsgr

// The stream is the console (not a report file).
bool CM_Is_Console(const std::ostream& s);
// Adjustment, fill and the other format settings back to the console's.
void CM_Format_Reset(std::ostream& s);
// n fill characters (an empty text in a field of n).
void CM_Rule(std::ostream& s, int n);
// Magenta frame line: `before` '=', the title in bold, `after` '=', a line
// end; then the format reset.
void CM_Frame_Title(std::ostream& s, int before, const std::string& title, int after);
// A magenta rule of 130 '=', an empty line, the format reset.
void CM_Closing_Rule(std::ostream& s);
// "[Test-" + the current case number + "-" + what + "]".
std::string CM_Case_Title(const char* what);
