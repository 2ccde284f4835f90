// Logging functions exported for other programs; the tool itself never calls
// them.
#include "q5m_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ZlinkToolSettings.h"
#include "androidlog/log.h"

namespace {

constexpr size_t kLine = 1024;

std::mutex g_kmsg_mu;
FILE* g_KmsgFile = nullptr;  // opened on first use, kept open

const char* KmsgPrefix(unsigned level) {
  switch (level) {
    case 0: return " E ";
    case 1: return " W ";
    case 2: return " I ";
    case 3: return " D ";
    default: return " V ";
  }
}

// The message into a zeroed buffer, cut at 1023 characters.
void Format(char (&msg)[kLine], const char* fmt, va_list ap) {
  std::memset(msg, 0, sizeof(msg));
  if (fmt) std::vsnprintf(msg, sizeof(msg), fmt, ap);
}

}  // namespace

ZlinkToolSettings& zlink_tool_settings() {
  static ZlinkToolSettings settings;
  return settings;
}

void q5m_log_kmsg_reopen() {
  std::lock_guard<std::mutex> lk(g_kmsg_mu);
  if (g_KmsgFile) std::fclose(g_KmsgFile);
  g_KmsgFile = nullptr;
}

extern "C" void q5m_log(unsigned level, const char* tag, const char* fmt, ...) {
  char msg[kLine];
  va_list ap;
  va_start(ap, fmt);
  Format(msg, fmt, ap);
  va_end(ap);
  const int prio = level <= 4 ? 6 - static_cast<int>(level) : ANDROID_LOG_VERBOSE;
  __android_log_print(prio, tag ? tag : "", "%s", msg);
}

extern "C" void q5m_log_kmsg(unsigned level, const char* tag, const char* fmt, ...) {
  std::lock_guard<std::mutex> lk(g_kmsg_mu);
  if (!g_KmsgFile) {
    const std::string& path = zlink_tool_settings().kmsg_path;
    if (path.empty()) return;
    g_KmsgFile = std::fopen(path.c_str(), "a");
    if (!g_KmsgFile) return;  // the next call tries again
  }
  char msg[kLine];
  va_list ap;
  va_start(ap, fmt);
  Format(msg, fmt, ap);
  va_end(ap);
  char line[kLine];
  std::memset(line, 0, sizeof(line));
  // Composed as text (a '%' in the tag or message is written as it is) and
  // cut where the buffer ends.
  size_t used = 0;
  for (const char* part : {KmsgPrefix(level), tag ? tag : "", "::", static_cast<const char*>(msg)}) {
    size_t n = strnlen(part, sizeof(line) - 1 - used);
    std::memcpy(line + used, part, n);
    used += n;
  }
  std::fputs(line, g_KmsgFile);
  std::fflush(g_KmsgFile);
}
