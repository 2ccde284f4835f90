// Stand-in of the Android log library: lines are kept in memory for tests and
// echoed to standard error as "prio/tag: text" when $ANDROIDLOG_STDERR is 1.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "androidlog/log.h"
#include "androidlog/sink.h"

namespace {

constexpr size_t kKept = 1000;
constexpr size_t kLineMax = 4096;  // the real log also cuts long lines

std::mutex g_mu;
std::deque<androidlog::Record>& Lines() {
  static std::deque<androidlog::Record> lines;
  return lines;
}

}  // namespace

namespace androidlog {

std::vector<Record> Records() {
  std::lock_guard<std::mutex> lk(g_mu);
  return std::vector<Record>(Lines().begin(), Lines().end());
}

void Clear() {
  std::lock_guard<std::mutex> lk(g_mu);
  Lines().clear();
}

}  // namespace androidlog

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  std::string t = text ? std::string(text, strnlen(text, kLineMax)) : "";
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (Lines().size() == kKept) Lines().pop_front();
    Lines().push_back(androidlog::Record{prio, tag ? tag : "", t});
  }
  const char* echo = std::getenv("ANDROIDLOG_STDERR");
  if (echo && std::strcmp(echo, "1") == 0) std::fprintf(stderr, "%d/%s: %s\n", prio, tag ? tag : "", t.c_str());
  return 1;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  char line[kLineMax];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof(line), fmt ? fmt : "", ap);
  va_end(ap);
  return __android_log_write(prio, tag, line);
}
