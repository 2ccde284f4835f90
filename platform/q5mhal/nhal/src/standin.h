// Inside the stand-in HAL: the call frame every function goes through
// (journal, scenario, null policy), the one lock, and the shared helpers of
// the family models.
#ifndef Q5MHAL_NHAL_STANDIN_H
#define Q5MHAL_NHAL_STANDIN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "q5mhal/q5m_hal.h"

namespace q5m {

// Function identifiers, in table order.
enum FnId : int {
#define Q5M_ID(name) ID_##name,
#define Q5M_FN0(b, l, R, name) Q5M_ID(name)
#define Q5M_FN1(b, l, R, name, ...) Q5M_ID(name)
#define Q5M_FN2(b, l, R, name, ...) Q5M_ID(name)
#define Q5M_FN3(b, l, R, name, ...) Q5M_ID(name)
#define Q5M_FN4(b, l, R, name, ...) Q5M_ID(name)
#define Q5M_FN5(b, l, R, name, ...) Q5M_ID(name)
#define Q5M_FN6(b, l, R, name, ...) Q5M_ID(name)
#include "q5mhal/q5m_hal_functions.def"
#include "q5mhal/q5m_hal_functions_end.h"
#undef Q5M_ID
  FN_COUNT
};
extern const char* const kFunctionNames[FN_COUNT];

// Failure code of every refused call.
constexpr int kFail = -1;
// Longest buffer a caller-given length may describe.
constexpr size_t kMaxLength = 4u << 20;

// A scenario sequence: items taken one per use; every item counts once except
// the last, which holds for ever unless it carries *N.
class Sequence {
 public:
  bool parse(const std::string& text);  // "a, b*3, c"; false on a syntax error
  bool empty() const { return items_.empty(); }
  // The next item, or `fallback` once a finite sequence is used up.
  std::string next(const std::string& fallback);
  std::string peek(const std::string& fallback) const;
  // True when every item is one of a function's outcomes: ok, fail, null or a number.
  bool outcomes() const;

 private:
  struct Item {
    std::string token;
    long count;  // uses left; -1 for ever
  };
  std::vector<Item> items_;
  size_t pos_ = 0;
};

bool parse_long(const std::string& s, long* out);

// Everything the stand-in keeps, reset by q5m_standin_reset.
struct State;
State& state();  // caller holds lock()
std::mutex& lock();
void ensure_init();  // lazy environment read; caller holds lock()

// Scenario values of state keys ("hdmi.0.cable" ...).
Sequence* state_sequence(const std::string& key);  // null when unset
std::string state_next(const std::string& key, const std::string& fallback);
long state_next_long(const std::string& key, long fallback);
std::string state_value(const std::string& key, const std::string& fallback);
// The text a state key was set to, as written.
std::string state_raw(const std::string& key, const std::string& fallback);

// Sandbox: maps a path the library receives under the root; false when the
// path is empty or leaves its directory through "..".
bool map_path(const char* path, std::string* out);
bool make_parents(const std::string& path);
// The first `size` bytes of a file; false when it holds fewer, is missing or
// is not a regular file (a FIFO or directory fails at once).
bool read_file(const std::string& path, std::vector<uint8_t>* data, size_t size);
bool write_file(const std::string& path, const uint8_t* data, size_t n);

// Digests (FIPS 180).
void sha1(const uint8_t* data, size_t n, uint8_t out[20]);
void sha256(const uint8_t* data, size_t n, uint8_t out[32]);
// SHA-256 over several parts.
void sha256_parts(std::initializer_list<std::pair<const void*, size_t>> parts, uint8_t out[32]);

std::string hex(const void* p, size_t n);
// "hex:..." for small blocks, "sha256:<16 hex>/<n>" for tables.
std::string render_block(const void* p, size_t n);

enum class Kind { V, REC, IN, NIN, OUT, IO, STR, CB, PAY, RIN };

// One call: collects the arguments, applies the scenario and the null policy,
// journals the outcome. Holds the lock for its whole life.
class Call {
 public:
  Call(FnId id);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  template <class T>
  void V(const char* n, T v, size_t) {
    add(n, Kind::V, std::to_string(static_cast<long long>(v)), static_cast<int64_t>(v), nullptr, 0);
  }
  template <class T>
  void REC(const char* n, const T& v, size_t) {
    add(n, Kind::REC, "rec:" + hex(&v, sizeof v), 0, &v, sizeof v);
  }
  void IN(const char* n, const void* p, size_t s) { ptr(n, Kind::IN, p, s); }
  void NIN(const char* n, const void* p, size_t s) { ptr(n, Kind::NIN, p, s); }
  // A record by address: its bytes in full, like a record by value.
  void RIN(const char* n, const void* p, size_t s) {
    add(n, Kind::RIN, p ? "rec:" + hex(p, s) : "NULL", 0, p, s);
  }
  void OUT(const char* n, const void* p, size_t s) { ptr(n, Kind::OUT, p, s); }
  void IO(const char* n, const void* p, size_t s) { ptr(n, Kind::IO, p, s); }
  void STR(const char* n, const char* s, size_t max);
  template <class F>
  void CB(const char* n, F f, size_t) {
    add(n, Kind::CB, f ? "cb" : "NULL", 0, f ? reinterpret_cast<const void*>(f) : nullptr, 0);
  }
  void PAY(const char* n, const Q5M_HAL_VPQ_PAYLOAD_T* p, size_t cap);

  // True when the call ends here: a scenario value, a null pointer, or a
  // length outside the bounds. result() then holds what it returns.
  bool refused();
  int64_t result() const { return result_; }
  // Adds a line of detail to the journal entry ("read=...").
  void note(const std::string& s) { notes_ += ", " + s; }
  // The call takes this long: the lock is let go meanwhile, and the wait goes
  // through the sleeper the process set (its own clock), else a real sleep.
  void pause_us(uint64_t us);

  template <class R>
  R finish(R r) {
    done(render_result(r));
    return r;
  }
  template <class R>
  R finish_refused() {
    return finish(from_result<R>(result_));
  }

  FnId id() const { return id_; }
  // Argument access for the table-driven bodies.
  struct Arg {
    const char* name;
    Kind kind;
    int64_t value;
    const void* ptr;
    size_t size;
    std::string text;
  };
  const std::vector<Arg>& args() const { return args_; }

 private:
  void ptr(const char* n, Kind k, const void* p, size_t s);
  void add(const char* n, Kind k, std::string text, int64_t v, const void* p, size_t s);
  void done(const std::string& result_text);
  template <class R>
  static R from_result(int64_t v) {
    if constexpr (std::is_pointer_v<R>) {
      (void)v;
      return nullptr;
    } else {
      return static_cast<R>(v);
    }
  }
  template <class R>
  static std::string render_result(R r) {
    if constexpr (std::is_pointer_v<R>) {
      return r ? "ptr" : "NULL";
    } else {
      return std::to_string(static_cast<long long>(r));
    }
  }

  FnId id_;
  std::unique_lock<std::mutex> guard_;
  std::vector<Arg> args_;
  std::string notes_;
  int64_t result_ = 0;
  bool bad_length_ = false;
};

// Table-driven body for GEN entries: value and record stores, outputs zeroed.
int64_t generic_body(Call& c);

}  // namespace q5m

#endif
