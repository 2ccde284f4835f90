// Text form of the companion's fault switches.
#include <cstdlib>
#include <sstream>

#include "ZlinkTestProtocol.h"
#include "zlinkcomp/Companion.h"

namespace zlinkcomp {
namespace {

// Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8 and "10" gives 10. *out
// is written only on success.
bool Number(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // An overflowing number comes back from strtoull as its maximum, so the range test rejects it
  // too. The sign needs its own test because strtoull negates into unsigned:
  // "-18446744073709551615" would arrive as 1.
  if (*end != '\0' || v > 0xFFFFFFFFull || text[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The two names match in upper case only; other text has to parse as a number.
bool ClassOf(const std::string& text, uint32_t* out) {
  if (text == "TEST") return *out = ZLNK_TEST_CLASS, true;
  if (text == "TESS") return *out = ZLNK_TEST_CLASS_2, true;
  return Number(text, out);
}

}  // namespace

// Builds a fresh set from the defaults and copies it out only after the last item parsed, so a
// spec replaces earlier switches instead of adding to them. Within one spec the two refuse sets
// accumulate, while for the other valued switches the last item wins.
bool ParseFaults(const std::string& spec, Faults* out, std::string* error) {
  Faults f;
  std::stringstream items(spec);
  std::string item;
  // Captures item by reference, so the reason ends with the item being parsed at the time of the
  // call.
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + item;
    return false;
  };
  while (std::getline(items, item, ',')) {
    // "none" is skipped like an empty item and does not undo switches named beside it.
    if (item.empty() || item == "none") continue;
    std::string name = item, value;
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      name = item.substr(0, eq);
      value = item.substr(eq + 1);
    }
    uint32_t n = 0;
    // "name=" counts as a bare name, since both leave value empty.
    bool flag = value.empty();
    if (name == "refuse_open") {
      if (value.empty() || value == "all") {
        f.refuse_open_all = true;
      } else {
        if (!ClassOf(value, &n)) return fail("bad class");
        f.refuse_open.insert(n);
      }
    } else if (name == "refuse_cmd") {
      if (!Number(value, &n)) return fail("bad command");
      f.refuse_cmd.insert(n);
    } else if (name == "corrupt_word") {
      // cmd:word[:round]
      std::stringstream parts(value);
      std::string cmd, word, round;
      std::getline(parts, cmd, ':');
      std::getline(parts, word, ':');
      std::getline(parts, round, ':');
      uint32_t c, w, r = 0;
      // The command is checked before the word because it sets the word's bound: 4 or 14.
      // "0x1001:2" passes, "0x1001:14" fails for either command.
      if (!Number(cmd, &c) || (c != ZLNK_TEST_CMD_Values && c != ZLNK_TEST_CMD_Memrefs) || !Number(word, &w) ||
          w >= (c == ZLNK_TEST_CMD_Values ? 4u : 14u) || (!round.empty() && !Number(round, &r)))
        return fail("bad corrupt_word (cmd:word[:round])");
      f.corrupt_cmd = c;
      f.corrupt_word = static_cast<int>(w);
      // Without a round, -1 selects every answer; "0x1001:2:0" selects only the first.
      f.corrupt_round = round.empty() ? -1 : static_cast<int>(r);
    } else if (name == "late_data" || name == "invoke_delay" || name == "fail_send" || name == "fail_async" ||
               name == "silent_after" || name == "capacity_less" ||
               name == "start_back" || name == "invoke_word" || name == "hostile_delay" ||
               name == "truncate_buffer") {
      // These two also work bare, keeping the default delay or length; Number would reject the
      // empty value.
      if ((name == "hostile_delay" || name == "truncate_buffer") && value.empty()) {
        (name == "hostile_delay" ? f.hostile_delay : f.truncate_buffer) = true;
        continue;
      }
      if (!Number(value, &n)) return fail("bad number");
      if (name == "late_data") f.late_data_ms = n;
      if (name == "invoke_delay") f.invoke_delay_ms = n;
      if (name == "fail_send") f.fail_send = n;
      if (name == "fail_async") f.fail_async = n;
      // The field is 64 bits wide, so no parsed count can collide with -1, never.
      if (name == "silent_after") f.silent_after = n;
      if (name == "capacity_less") f.capacity_less = n;
      if (name == "start_back") f.start_back = n;
      if (name == "invoke_word") f.invoke_word = static_cast<int>(n);
      if (name == "hostile_delay") f.hostile_delay = true, f.hostile_delay_ms = n;
      if (name == "truncate_buffer") f.truncate_buffer = true, f.truncate_to = n;
    } else if (name == "bad_counters") {
      if (value == "ahead")
        f.bad_counters = Faults::BadCounters::kAhead;
      else if (value == "past")
        f.bad_counters = Faults::BadCounters::kPast;
      else
        return fail("bad bad_counters (ahead or past)");
    } else if (flag && name == "refuse_close") {
      f.refuse_close = true;
    } else if (flag && name == "refuse_async") {
      f.refuse_async = true;
    } else if (flag && name == "refuse_high") {
      f.refuse_high = true;
    } else if (flag && name == "wrong_sum") {
      f.wrong_sum = true;
    } else if (flag && name == "no_data") {
      f.no_data = true;
    } else if (flag && name == "flush_noop") {
      f.flush_noop = true;
    } else if (flag && name == "no_invoke") {
      f.no_invoke = true;
    } else if (flag && name == "invoke_layout") {
      f.invoke_layout = true;
    } else if (flag && name == "no_priority") {
      f.no_priority = true;
    } else if (flag && name == "fail_alloc") {
      f.fail_alloc = true;
    } else if (flag && name == "fail_release") {
      f.fail_release = true;
    } else {
      // Also reached by a plain flag given a value, such as "no_data=1".
      return fail("unknown switch");
    }
  }
  *out = f;
  return true;
}

}  // namespace zlinkcomp
