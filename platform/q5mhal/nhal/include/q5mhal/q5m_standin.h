// Control interface of the stand-in HAL library (test infrastructure only:
// the real library has none of these). Tests use it to set a scenario, read
// the journal of calls and fire the library's callbacks.
//
// Scenario lines are "key = value". A key that names a HAL function takes a
// sequence of outcomes, one per call: "ok" (normal behaviour), a number (the
// call returns it at once), "null" (a pointer-returning call returns null);
// an item may repeat with "*N"; every item counts once except the last, which
// holds for ever unless it carries "*N" (then normal behaviour resumes).
// Other keys set the models (see platform/q5mhal/README.md), and "null =
// strict|permissive", "root = /abs/dir", "journal = /abs/file".
#ifndef Q5MHAL_Q5M_STANDIN_H
#define Q5MHAL_Q5M_STANDIN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Back to the defaults: no scenario, strict null policy, empty journal,
// fresh models. The sandbox root and the journal file stay.
void q5m_standin_reset(void);
// One setting; 0, or -1 for an unknown key or a malformed value.
int q5m_standin_set(const char* key, const char* value);
// Several "key = value" lines ('#' starts a comment); -1 if any line is refused.
int q5m_standin_load(const char* text);
int q5m_standin_load_file(const char* path);
// Calls that take time (the table updates, "vpq.update_ms") wait through this
// function, so a process on a virtual clock can pass the time on it; null:
// real sleeps. The library's lock is not held while it runs.
void q5m_standin_set_sleeper(void (*sleeper)(uint32_t microseconds));
// Every path the library receives is taken under this root.
int q5m_standin_set_root(const char* root);
// Calls are also appended to this file, one line each; empty: none.
int q5m_standin_set_journal_file(const char* path);
// The in-memory journal: "<pid> <function>(<name>=<value>, ...) = <result>[, note]".
size_t q5m_standin_journal_size(void);
int q5m_standin_journal_line(size_t index, char* buf, size_t size);
void q5m_standin_journal_clear(void);
size_t q5m_standin_call_count(const char* function);
// Where the library would put `path` (-1: refused, it leaves its directory).
int q5m_standin_map_path(const char* path, char* buf, size_t size);
// Calls the registered HDMI output connection callback from a library thread
// and waits for it; -1 when none is registered.
int q5m_standin_fire_hdmitx(int connected, unsigned int port);
// Thermal notifications delivered in this process so far.
size_t q5m_standin_thermal_fired(void);
}

// Convenience for C++ tests.
inline std::vector<std::string> q5m_standin_journal() {
  std::vector<std::string> out;
  size_t n = q5m_standin_journal_size();
  for (size_t i = 0; i < n; ++i) {
    std::string line(512, '\0');
    int len = q5m_standin_journal_line(i, &line[0], line.size());
    if (len < 0) break;
    if (static_cast<size_t>(len) >= line.size()) {
      line.assign(static_cast<size_t>(len) + 1, '\0');
      q5m_standin_journal_line(i, &line[0], line.size());
    }
    line.resize(static_cast<size_t>(len));
    out.push_back(line);
  }
  return out;
}

// The journal lines of one function, without the process id.
inline std::vector<std::string> q5m_standin_calls(const std::string& function) {
  std::vector<std::string> out;
  for (const std::string& l : q5m_standin_journal()) {
    size_t sp = l.find(' ');
    if (sp != std::string::npos && l.compare(sp + 1, function.size() + 1, function + "(") == 0)
      out.push_back(l.substr(sp + 1));
  }
  return out;
}

#endif
