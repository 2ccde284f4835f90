/*
 * Builds shell words by string concatenation; the glob, operand and cd helpers all rely on
 * CM_Quote for their quoting.
 */
#include "CM_Quote.h"

std::string CM_Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote, reopens them: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string CM_Escape_DQ(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

std::string CM_Quote_Dir_Glob(const std::string& dir, const char* glob) {
  return CM_Quote(dir) + glob;
}

std::string CM_Operand(const std::string& path) {
  // An empty path stays '', since "./" would name the current directory.
  if (path.empty() || path[0] == '/') return CM_Quote(path);
  return CM_Quote("./" + path);
}

std::string CM_Cd_And(const std::string& dir, const std::string& cmd) {
  // cmd is inserted as shell text, so its words must already be quoted.
  return "cd " + CM_Operand(dir) + " && " + cmd;
}
