// Shell-word helpers: every file name or path the suite places into a shell
// command goes through one of these, so that it stays one word whatever it
// holds ("[R101]x.ts", blanks, quotes, "$(...)", a leading "-").
#pragma once

#include <string>

// 'text' with every ' written as '\'' (the empty text gives '').
std::string CM_Quote(const std::string& text);

// The text escaped for use inside a double-quoted shell word: \ " $ ` are
// preceded by a backslash. The Tervix player's pipeline description is one
// double-quoted word, so paths inside it take this form.
std::string CM_Escape_DQ(const std::string& text);

// A quoted directory followed by an unquoted wildcard: 'dir'glob (glob is a
// constant of the suite, such as "*" or "sd*").
std::string CM_Quote_Dir_Glob(const std::string& dir, const char* glob);

// An operand: a relative name gets "./" so that a leading "-" is no option,
// then the whole is quoted.
std::string CM_Operand(const std::string& path);

// "cd 'dir' && cmd": the command runs only where it was meant to.
std::string CM_Cd_And(const std::string& dir, const std::string& cmd);
