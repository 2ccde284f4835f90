// What the stand-in log library keeps of the lines written to it, for tests
// to read.
#pragma once

#include <string>
#include <vector>

namespace androidlog {

struct Record {
  int prio;
  std::string tag;
  std::string text;
};

std::vector<Record> Records();  // the last 1000 lines, oldest first
void Clear();

}  // namespace androidlog
