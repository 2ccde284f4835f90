// The call frame, the scenario, the journal and the sandbox of the stand-in.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "state.h"

namespace q5m {

namespace {

// Guards everything in State as well as the variables below. It is not recursive: a thread that
// already holds it, for example inside a Call, must not enter a control function or fork, since
// the handlers below take it again.
std::mutex g_lock;
State* g_state = nullptr;
bool g_initialised = false;
int g_initPid = 0;

// Taking the lock before the fork means no other thread is halfway through changing the state when
// memory is copied. The fork is counted under the same lock, so after two earlier forks the next
// child copies a count of 3 and note_fork_child makes that its ordinal.
void atfork_prepare() {
  g_lock.lock();
  note_fork_prepare();
}
void atfork_parent() { g_lock.unlock(); }
// The child's copy of the mutex is held by the thread that forked, which is the one running here,
// so it can unlock it. The fork ordinal is settled first, while the lock is still held.
void atfork_child() {
  note_fork_child();
  g_lock.unlock();
  // The notifier thread did not come along; the next call starts one here.
}

// Registers the handlers from a constructor during static initialisation, so they are in place
// without any call into the library.
struct AtFork {
  AtFork() { pthread_atfork(atfork_prepare, atfork_parent, atfork_child); }
} g_atfork;

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string default_root() {
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  return base + "/q5mhal-sandbox";
}

// The index found is also the FnId value, because kFunctionNames is indexed by it; -1 means the
// key names no function.
int function_id(const std::string& name) {
  for (int i = 0; i < FN_COUNT; ++i)
    if (name == kFunctionNames[i]) return i;
  return -1;
}

// State keys a scenario may set (with <p> a port 0 to 3, or no port for all).
const char* const kPortKeys[] = {"cable", "clock", "timing", "depth", "avi", "spd", "vsi",
                                 "mvsi", "hdcp_version", "hdcp22", "ksv", "scdc"};
const char* const kPlainKeys[] = {
    "hdmi.ports",       "hdmi.avmute",       "hdmi.arc",       "hdmi.hdmi20",
    "hdmi.logical_port", "hdmi.receiver_id", "vby1.timing",    "vsc.color_standard",
    "vsc.pixel_format", "vpq.histogram",     "vpq.motion",     "vpq.noise",
    "vpq.apl",          "vpq.engmenu.items", "vpq.engmenu.ids", "vpq.panel_pq_path",
    "vpq.panel_pq_name", "vpq.version",      "vpq.version.icm", "vpq.version.ld",
    "vpq.version.blpf", "vpq.engmenu.name",  "vpq.update_ms",  "vbe.frame_rate", "device.ready",
    "device.healthy",   "device.clock.0",    "device.clock.1", "device.slave",
    "thermal.events",   "thermal.interval_ms", "thermal.refuse_child", "panel.name"};

// Plain keys must match exactly. For the rest, an optional port is cut out after "hdmi.":
// "hdmi.2.avi" and "hdmi.avi" both reduce to "avi" and pass, while "hdmi.4.avi" keeps its "4." and
// is refused.
bool known_key(const std::string& key) {
  for (const char* k : kPlainKeys)
    if (key == k) return true;
  if (key.compare(0, 5, "hdmi.") != 0) return false;
  std::string rest = key.substr(5);
  if (rest.size() > 2 && rest[0] >= '0' && rest[0] <= '3' && rest[1] == '.') rest = rest.substr(2);
  for (const char* k : kPortKeys)
    if (rest == k) return true;
  return false;
}

// Applies one setting, with key and value already trimmed. A refused setting leaves the state as
// it was, because the value is parsed into a local Sequence and stored only after the checks pass.
int apply_setting(State& s, const std::string& key, const std::string& value) {
  if (key == "null") {
    if (value == "strict") s.strictNull = true;
    else if (value == "permissive") s.strictNull = false;
    else return -1;
    return 0;
  }
  if (key == "root") {
    if (value.empty() || value[0] != '/') return -1;
    s.root = value;
    return 0;
  }
  if (key == "journal") {
    s.journalFile = value;
    return 0;
  }
  // A repeated key replaces the earlier sequence and starts again at its first item. An empty
  // value parses to a sequence with no items, which puts the key back on its fallback.
  Sequence seq;
  if (!seq.parse(value)) return -1;
  // Function names take outcomes only, so a word such as "maybe" is refused here and never reaches
  // Call::refused().
  if (function_id(key) >= 0) {
    if (!seq.outcomes()) return -1;
    s.actions[key] = seq;
    return 0;
  }
  if (!known_key(key)) return -1;
  s.keys[key] = seq;
  // The text is kept beside the parsed form because the thermal model reads its whole event list
  // each time, whatever the sequence has used up.
  s.rawKeys[key] = value;
  return 0;
}

// A refused line is reported and counted but does not stop the load: the good lines before and
// after it stay applied even though the result is -1.
int load_text(State& s, const std::string& text) {
  size_t pos = 0;
  int bad = 0;
  // The last line needs no newline: end becomes text.size(), pos moves one past it and the loop
  // ends.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits the line, so a value may contain further ones.
    size_t eq = line.find('=');
    if (eq == std::string::npos || apply_setting(s, trim(line.substr(0, eq)), trim(line.substr(eq + 1))) != 0) {
      fprintf(stderr, "q5mhal stand-in: scenario line refused: %s\n", line.c_str());
      ++bad;
    }
  }
  return bad ? -1 : 0;
}

int load_file(State& s, const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "q5mhal stand-in: cannot read scenario %s\n", path);
    return -1;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < kMaxLength) text.append(buf, n);
  fclose(f);
  return load_text(s, text);
}

// Best effort: if the file cannot be opened the line is dropped silently and the call's result is
// unaffected. The in-memory journal still has it.
void write_journal_file(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per line: with O_APPEND the line lands whole even when forked
  // children write to the same file.
  ssize_t w = write(fd, line.data(), line.size());
  (void)w;
  close(fd);
}

}  // namespace

std::mutex& lock() { return g_lock; }

// Creates the state on first use. The caller must hold the lock, since the null test and the
// creation are not protected otherwise.
State& state() {
  if (!g_state) {
    g_state = new State;
    g_state->root = default_root();
    reset_models(*g_state);
  }
  return *g_state;
}

// Runs at the start of each Call and of the control functions that need settings, with the lock
// held. The environment is read once; the pid test below is repeated every time.
void ensure_init() {
  State& s = state();
  if (!g_initialised) {
    // The scenario is loaded after the root and the journal file, so its own "root" and "journal"
    // lines win over the environment.
    g_initialised = true;
    // Stand-in settings only: the console itself reads no environment.
    if (const char* r = getenv("Q5M_STANDIN_ROOT"); r && *r) s.root = r;
    if (const char* j = getenv("Q5M_STANDIN_JOURNAL"); j && *j) s.journalFile = j;
    if (const char* f = getenv("Q5M_STANDIN_SCENARIO"); f && *f) load_file(s, f);
  }
  int pid = getpid();
  // Differs on the first call of the process and again on the first call in a forked child, which
  // inherits the parent's value. The child then gets its own notifier thread if a callback is
  // registered.
  if (g_initPid != pid) {
    g_initPid = pid;
    thermal_ensure_thread(s);
  }
}

// ------------------------------------------------------------------ sequences

bool parse_long(const std::string& s, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

// Fills the item list, where a count is the number of uses left and -1 means for ever. "ok*2, -5"
// becomes {ok, 2} and {-5, for ever}; "ok, null*2" becomes {ok, 1} and {null, 2}, after which the
// fallback applies.
bool Sequence::parse(const std::string& text) {
  items_.clear();
  pos_ = 0;
  size_t pos = 0;
  std::string t = trim(text);
  if (t.empty()) return true;
  while (pos <= t.size()) {
    size_t end = t.find(',', pos);
    if (end == std::string::npos) end = t.size();
    std::string item = trim(t.substr(pos, end - pos));
    pos = end + 1;
    // Refuses doubled and trailing commas: for "ok," the loop runs once more with pos equal to the
    // size and finds an empty item.
    if (item.empty()) return false;
    long count = -2;  // not given
    size_t star = item.rfind('*');
    if (star != std::string::npos) {
      if (!parse_long(trim(item.substr(star + 1)), &count) || count < 1 || count > 1000000) return false;
      item = trim(item.substr(0, star));
      if (item.empty()) return false;
    }
    items_.push_back({item, count});
  }
  // Settled only after the whole list is read, because an item without "*N" holds for ever just
  // when it is the last one.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].count == -2) items_[i].count = (i + 1 == items_.size()) ? -1 : 1;
  return true;
}

// Takes one use from the sequence. An item that holds for ever never moves pos_ on, and once all
// items are used up each further call gets the fallback.
std::string Sequence::next(const std::string& fallback) {
  while (pos_ < items_.size()) {
    Item& it = items_[pos_];
    if (it.count == -1) return it.token;
    if (it.count > 0) {
      --it.count;
      std::string tok = it.token;
      if (it.count == 0) ++pos_;
      return tok;
    }
    ++pos_;
  }
  return fallback;
}

// Lets Call::refused() treat any token other than "ok", "null" and "fail" as a number without
// checking again.
bool Sequence::outcomes() const {
  long v;
  for (const Item& it : items_)
    if (it.token != "ok" && it.token != "fail" && it.token != "null" && !parse_long(it.token, &v)) return false;
  return true;
}

// Gives what next() would return without using it up, for values that must not change merely
// because they are read.
std::string Sequence::peek(const std::string& fallback) const {
  for (size_t i = pos_; i < items_.size(); ++i)
    if (items_[i].count != 0) return items_[i].token;
  return fallback;
}

Sequence* state_sequence(const std::string& key) {
  State& s = state();
  auto it = s.keys.find(key);
  return it == s.keys.end() ? nullptr : &it->second;
}

std::string state_next(const std::string& key, const std::string& fallback) {
  Sequence* seq = state_sequence(key);
  return seq ? seq->next(fallback) : fallback;
}

// An unset key, a used-up sequence and a token that is not a number all end in the fallback, since
// the empty string does not parse. With "device.ready = 0*3" three calls read 0 and later ones the
// fallback of 1.
long state_next_long(const std::string& key, long fallback) {
  long v;
  std::string t = state_next(key, "");
  return parse_long(t, &v) ? v : fallback;
}

std::string state_raw(const std::string& key, const std::string& fallback) {
  auto it = state().rawKeys.find(key);
  return it == state().rawKeys.end() ? fallback : it->second;
}

std::string state_value(const std::string& key, const std::string& fallback) {
  Sequence* seq = state_sequence(key);
  return seq ? seq->peek(fallback) : fallback;
}

// ------------------------------------------------------------------ sandbox

bool map_path(const char* path, std::string* out) {
  if (!path || !*path) return false;
  std::string p(path);
  if (p.size() > 4096) return false;
  // Refuse any ".." component: the path must stay under the root.
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    // Compares whole components, so "a/../b" is refused but a name such as "a..b" is accepted.
    if (p.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
    pos = end + 1;
  }
  const std::string& root = state().root;
  *out = root + (p[0] == '/' ? "" : "/") + p;
  return true;
}

// Creates each prefix that ends before a slash, so "/a/b/c" makes "/a" and "/a/b" but not the last
// component. EEXIST is fine: the directory may be there already or come from another process at
// the same moment.
bool make_parents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>* data, size_t size) {
  // Without blocking: a FIFO planted there must not hold the call for good.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A file shorter than the requested size fails the read, while a longer one is accepted and only
  // its first size bytes are taken.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(size);
  data->assign(size, 0);
  size_t done = 0;
  while (ok && done < size) {
    ssize_t n = read(fd, data->data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 here means the file became shorter after fstat, which fails the read rather
    // than passing the zero padding off as data.
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  close(fd);
  return ok;
}

namespace {
// Opens path for writing, creating its directories, without following a
// symbolic link anywhere below the sandbox root.
int open_below_root(const std::string& path) {
  const std::string& root = state().root;
  // The path must be built on the current root, as map_path does. The check for a slash keeps
  // "/tmp/qx/a" from matching the root "/tmp/q".
  if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() || path[root.size()] != '/')
    return -1;
  int dir = open(root.empty() ? "/" : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t pos = root.size() + 1;
  // Each round opens one component relative to the directory before it and closes that one, so a
  // single descriptor is held at a time. For "<root>/a/b", "a" is created and entered, then "b" is
  // opened as the file and handed to the caller, who must close it.
  while (dir >= 0) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    int next;
    if (slash == std::string::npos) {
      next = part.empty() ? -1 : openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                        0600);
      close(dir);
      return next;
    }
    if (part.empty()) {
      pos = slash + 1;
      continue;
    }
    // EEXIST is not proof of a directory; the openat that follows decides, as it fails on a
    // symbolic link or a plain file.
    if (mkdirat(dir, part.c_str(), 0755) != 0 && errno != EEXIST) next = -1;
    else next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    dir = next;
    pos = slash + 1;
  }
  return -1;
}
}  // namespace

bool write_file(const std::string& path, const uint8_t* data, size_t n) {
  // Key material: owner-only, never through a symbolic link, into a FIFO or
  // device, or into a file that has a second name elsewhere.
  int fd = open_below_root(path);
  if (fd < 0) return false;
  struct stat st;
  // The order matters. The open does not truncate, so a file that fails the type or link check
  // keeps its content, and the mode is narrowed before any byte is written.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && fchmod(fd, 0600) == 0 &&
            ftruncate(fd, 0) == 0;
  for (size_t done = 0; ok && done < n;) {
    ssize_t w = write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<size_t>(w);
  }
  // close comes first in the expression so that the descriptor is released after a failed write
  // too, and an error it reports also fails the call.
  ok = (close(fd) == 0) && ok;
  return ok;
}

// ------------------------------------------------------------------ rendering

std::string hex(const void* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  const uint8_t* b = static_cast<const uint8_t*>(p);
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// Keeps journal lines short. Up to 32 bytes appear in full; a block of 256 bytes appears as the
// first 8 digest bytes in 16 hex digits followed by "/256", enough to compare two tables.
std::string render_block(const void* p, size_t n) {
  if (n <= 32) return "hex:" + hex(p, n);
  uint8_t dg[32];
  sha256(static_cast<const uint8_t*>(p), n, dg);
  return "sha256:" + hex(dg, 8) + "/" + std::to_string(n);
}

// ------------------------------------------------------------------ call frame

Call::Call(FnId id) : id_(id), guard_(g_lock) { ensure_init(); }

Call::~Call() = default;

namespace {
// Atomic because the control function stores it without taking the lock.
std::atomic<void (*)(uint32_t)> g_sleeper{nullptr};
}

// Waits with the lock released, in steps of at most one second so that each fits the sleeper's
// 32-bit argument: 2500000 becomes 1000000, 1000000 and 500000. Other threads may change or reset
// the state meanwhile, so a body must look up what it needs again afterwards.
void Call::pause_us(uint64_t us) {
  void (*sleeper)(uint32_t) = g_sleeper.load();
  guard_.unlock();
  while (us > 0) {
    uint32_t step = us > 1000000 ? 1000000u : static_cast<uint32_t>(us);
    if (sleeper) {
      sleeper(step);
    } else {
      struct timespec ts = {static_cast<time_t>(step / 1000000), static_cast<long>(step % 1000000) * 1000L};
      nanosleep(&ts, nullptr);
    }
    us -= step;
  }
  guard_.lock();
}

// Stores the caller's pointer, not a copy of the data, so the buffer must stay valid until the
// body has run.
void Call::add(const char* n, Kind k, std::string text, int64_t v, const void* p, size_t s) {
  args_.push_back(Arg{n, k, v, p, s, std::move(text)});
}

void Call::ptr(const char* n, Kind k, const void* p, size_t s) {
  if (!p) {
    add(n, k, "NULL", 0, nullptr, s);
    return;
  }
  // Such a block is not rendered or read; the flag makes refused() fail the call later.
  if (s > kMaxLength) {
    bad_length_ = true;
    add(n, k, "len?" + std::to_string(s), 0, p, 0);
    return;
  }
  std::string text;
  // An output buffer holds nothing meaningful before the body runs, so its content is not shown.
  if (k == Kind::OUT || s == 0) text = "ptr";
  else text = render_block(p, s);
  add(n, k, std::move(text), 0, p, s);
}

void Call::STR(const char* n, const char* s, size_t max) {
  if (!s) {
    add(n, Kind::STR, "NULL", 0, nullptr, 0);
    return;
  }
  // Reads at most max bytes, so a string without a terminator does not run on.
  size_t len = strnlen(s, max);
  std::string t = "\"";
  for (size_t i = 0; i < len; ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '"' || ch == '\\') t += '\\';
    // Escaping control and non-ASCII bytes keeps each call on one journal line: a newline is
    // written as \x0a.
    if (ch < 32 || ch > 126) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02x", ch);
      t += esc;
    } else {
      t += static_cast<char>(ch);
    }
  }
  t += "\"";
  add(n, Kind::STR, std::move(t), static_cast<int64_t>(len), s, len);
}

void Call::PAY(const char* n, const Q5M_HAL_VPQ_PAYLOAD_T* p, size_t cap) {
  if (!p) {
    add(n, Kind::PAY, "NULL", 0, nullptr, 0);
    return;
  }
  // The record's own length is outside input: read at most the payload size
  // known for this call, whatever the header claims.
  size_t len = p->u32Length < cap ? p->u32Length : cap;
  std::string t = "{header=" + std::to_string(p->u32Header) + ", length=" + std::to_string(p->u32Length) +
                  ", flag=" + std::to_string(p->u8Flag) + ", payload=";
  if (!p->pPayload) t += "NULL";
  else t += render_block(p->pPayload, cap);
  t += "}";
  add(n, Kind::PAY, std::move(t), static_cast<int64_t>(len), p, cap);
}

// Runs after all arguments are added and before the body; true means result_ is set and the body
// must be skipped. The scenario comes first, so a forced number is returned even if a pointer is
// null, while "ok" still goes through the null and length checks.
bool Call::refused() {
  State& s = state();
  auto it = s.actions.find(kFunctionNames[id_]);
  if (it != s.actions.end()) {
    std::string tok = it->second.next("ok");
    if (tok != "ok") {
      long v = kFail;
      if (tok == "null" || tok == "fail") v = (tok == "null") ? 0 : kFail;
      else parse_long(tok, &v);  // a number: the scenario took nothing else
      result_ = v;
      note("scenario");
      return true;
    }
  }
  bool null_seen = false;
  for (const Arg& a : args_) {
    bool pointer = a.kind == Kind::IN || a.kind == Kind::OUT || a.kind == Kind::IO ||
                   a.kind == Kind::STR || a.kind == Kind::CB || a.kind == Kind::PAY || a.kind == Kind::RIN;
    if (pointer && !a.ptr) null_seen = true;
    if (a.kind == Kind::PAY && a.ptr &&
        !static_cast<const Q5M_HAL_VPQ_PAYLOAD_T*>(a.ptr)->pPayload)
      null_seen = true;
  }
  if (null_seen) {
    // Strict: a null pointer fails the call. Permissive: it succeeds and the
    // body does not run, so nothing is read or written through it.
    result_ = s.strictNull ? kFail : 0;
    note(s.strictNull ? "null refused" : "null accepted");
    return true;
  }
  // Applies under both null policies, unlike the check above.
  if (bad_length_) {
    result_ = kFail;
    note("length refused");
    return true;
  }
  return false;
}

// Records the call in memory and in the file. The "<pid> <function>(" start is relied on by the
// functions that search the journal.
void Call::done(const std::string& result_text) {
  State& s = state();
  std::string line = std::to_string(getpid()) + " " + kFunctionNames[id_] + "(";
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) line += ", ";
    line += args_[i].name;
    line += "=";
    line += args_[i].text;
  }
  line += ") = " + result_text + notes_;
  s.journal.push_back(line);
  write_journal_file(s.journalFile, line + "\n");
}

// ------------------------------------------------------------------ table-driven bodies

namespace {

struct ValueEntry {
  int getter;
  int setter;
  int64_t lo, hi, init;
  size_t bytes;  // 0 for a value, else a record of this size
};

// Lets a table row give NONE where a value has no getter or no setter, since the macros paste ID_
// in front of the name.
constexpr int ID_NONE = -1;
const ValueEntry kValues[] = {
#define Q5M_VALUE(g, s, lo, hi, init) {ID_##g, ID_##s, lo, hi, init, 0},
#define Q5M_RECORD(g, s, n) {ID_##g, ID_##s, 0, 0, 0, n},
#include "values.def"
#undef Q5M_VALUE
#undef Q5M_RECORD
};

const ValueEntry* find_value(int id) {
  for (const ValueEntry& v : kValues)
    if (v.getter == id || v.setter == id) return &v;
  return nullptr;
}

// Copies bytes so that the target needs no alignment. A target wider than four bytes gets four;
// the rest keeps the zeros generic_body wrote first.
void write_int(const Call::Arg& a, int64_t v) {
  if (a.size == 1) {
    uint8_t b = static_cast<uint8_t>(v);
    memcpy(const_cast<void*>(a.ptr), &b, 1);
  } else if (a.size == 2) {
    uint16_t h = static_cast<uint16_t>(v);
    memcpy(const_cast<void*>(a.ptr), &h, 2);
  } else if (a.size >= 4) {
    int32_t w = static_cast<int32_t>(v);
    memcpy(const_cast<void*>(a.ptr), &w, 4);
  }
}

}  // namespace

// Getter and setter share one slot, named by the setter's id if there is one. The table's initial
// value is returned until something is stored.
int64_t value_of(int setter_or_getter) {
  const ValueEntry* v = find_value(setter_or_getter);
  if (!v) return 0;
  int slot = v->setter != ID_NONE ? v->setter : v->getter;
  auto it = state().values.find(slot);
  return it == state().values.end() ? v->init : it->second;
}

// Shared body for calls described by the table: a setter stores, a getter fills its output, and a
// function with no row has all its output buffers zeroed and returns 0. It relies on refused()
// having turned null pointers away.
int64_t generic_body(Call& c) {
  State& s = state();
  const ValueEntry* v = find_value(c.id());
  const Call::Arg* firstV = nullptr;
  const Call::Arg* firstIn = nullptr;
  for (const Call::Arg& a : c.args()) {
    if (a.kind == Kind::V && !firstV) firstV = &a;
    if ((a.kind == Kind::IN || a.kind == Kind::IO || a.kind == Kind::RIN) && !firstIn) firstIn = &a;
  }
  int slot = v ? (v->setter != ID_NONE ? v->setter : v->getter) : -1;
  if (v && v->bytes == 0 && c.id() == v->setter && firstV) {
    // Both bounds are allowed values. An argument outside them fails the call and leaves the
    // stored value unchanged.
    if (firstV->value < v->lo || firstV->value > v->hi) {
      c.note("out of range");
      return kFail;
    }
    s.values[slot] = firstV->value;
    return 0;
  }
  if (v && v->bytes && c.id() == v->setter && firstIn) {
    const uint8_t* b = static_cast<const uint8_t*>(firstIn->ptr);
    // Stores the smaller of the two sizes, so the record may be shorter than its table size and
    // readers must use r.size().
    s.records[slot].assign(b, b + (firstIn->size < v->bytes ? firstIn->size : v->bytes));
    return 0;
  }
  for (const Call::Arg& a : c.args()) {
    // An in-out buffer is not zeroed: if the record was never set, the caller's content stays as
    // it is.
    if (v && v->bytes && c.id() == v->getter && a.kind == Kind::IO && a.ptr && !s.records[slot].empty()) {
      const std::vector<uint8_t>& r = s.records[slot];
      memcpy(const_cast<void*>(a.ptr), r.data(), r.size() < a.size ? r.size() : a.size);
      break;
    }
    if (a.kind != Kind::OUT || !a.ptr || a.size == 0) continue;
    memset(const_cast<void*>(a.ptr), 0, a.size);
    if (v && v->bytes == 0 && c.id() == v->getter) {
      write_int(a, value_of(c.id()));
      c.note("value=" + std::to_string(value_of(c.id())));
      break;
    }
    if (v && v->bytes && c.id() == v->getter) {
      // A record never set reads as zeros.
      const std::vector<uint8_t>& r = s.records[slot];
      if (!r.empty()) memcpy(const_cast<void*>(a.ptr), r.data(), r.size() < a.size ? r.size() : a.size);
      break;
    }
  }
  return 0;
}

}  // namespace q5m

// ------------------------------------------------------------------ control API

#include "q5mhal/q5m_standin.h"

using namespace q5m;

extern "C" {

// Initialising first matters: otherwise the next call would read the environment and load its
// scenario on top of the fresh state. Assigning a new State also drops the registered callbacks,
// and reset_models moves the thermal generation on so that a running notifier stops.
void q5m_standin_reset(void) {
  std::lock_guard<std::mutex> g(g_lock);
  ensure_init();
  State& s = state();
  std::string root = s.root, journal = s.journalFile;
  s = State();
  s.root = root;
  s.journalFile = journal;
  reset_models(s);
  reset_forks();
}

int q5m_standin_set(const char* key, const char* value) {
  if (!key || !value) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  ensure_init();
  return apply_setting(state(), trim(key), trim(value));
}

int q5m_standin_load(const char* text) {
  if (!text) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  ensure_init();
  return load_text(state(), text);
}

int q5m_standin_load_file(const char* path) {
  if (!path) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  ensure_init();
  return load_file(state(), path);
}

int q5m_standin_set_root(const char* root) { return q5m_standin_set("root", root); }

// Takes no lock; a pause already under way keeps the sleeper it loaded at its start.
void q5m_standin_set_sleeper(void (*sleeper)(uint32_t microseconds)) { g_sleeper.store(sleeper); }

int q5m_standin_set_journal_file(const char* path) {
  return q5m_standin_set("journal", path ? path : "");
}

size_t q5m_standin_journal_size(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return state().journal.size();
}

// Returns the full length even when the copy is cut, so a caller can retry: a 600-character line
// in a 512-byte buffer gives 511 characters, a terminator and the result 600.
int q5m_standin_journal_line(size_t index, char* buf, size_t size) {
  std::lock_guard<std::mutex> g(g_lock);
  const State& s = state();
  if (index >= s.journal.size() || !buf || size == 0) return -1;
  const std::string& l = s.journal[index];
  size_t n = l.size() < size - 1 ? l.size() : size - 1;
  memcpy(buf, l.data(), n);
  buf[n] = '\0';
  return static_cast<int>(l.size());
}

void q5m_standin_journal_clear(void) {
  std::lock_guard<std::mutex> g(g_lock);
  state().journal.clear();
}

size_t q5m_standin_call_count(const char* name) {
  if (!name) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  // The bracket makes the name match whole, so a function whose name merely begins the same is not
  // counted. Calls made in forked children are in their own memory and do not count here.
  std::string head = std::string(name) + "(";
  size_t n = 0;
  for (const std::string& l : state().journal) {
    size_t sp = l.find(' ');
    if (sp != std::string::npos && l.compare(sp + 1, head.size(), head) == 0) ++n;
  }
  return n;
}

int q5m_standin_map_path(const char* path, char* buf, size_t size) {
  std::lock_guard<std::mutex> g(g_lock);
  ensure_init();
  std::string out;
  // A buffer too small for the path and its terminator also gives -1, with nothing written.
  if (!map_path(path, &out) || !buf || out.size() + 1 > size) return -1;
  memcpy(buf, out.c_str(), out.size() + 1);
  return 0;
}

}  // extern "C"
