// The companion chip's test service, played on threads of the calling
// process: it listens on a Unix SOCK_SEQPACKET socket, serves sessions of the
// classes TEST and TESS, answers the test protocol, makes shared buffers and
// invokes commands on the host. Fault switches make it misbehave on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zlinkcomp {

// Switches that break one rule each; counters (rounds, sends) start when
// the switches are set. Text form: comma-separated "name" or "name=value"
// items (README lists them); "none" or "" clears all.
struct Faults {
  std::set<uint32_t> refuse_open;  // classes whose open is refused
  bool refuse_open_all = false;
  bool refuse_close = false;
  bool refuse_async = false;
  bool refuse_high = false;
  std::set<uint32_t> refuse_cmd;
  uint32_t corrupt_cmd = 0;  // 0x1001 or 0x1002: one answer word off
  int corrupt_word = -1;
  int corrupt_round = -1;    // only the k-th answer of that command (from 0); -1 every one
  bool wrong_sum = false;    // 0x1005 / 0x1006 answer a byte sum off by one
  bool no_data = false;      // 0x1005 finds nothing, 0x1006 writes nothing
  uint32_t late_data_ms = 0; // 0x1006 writes its data this long after answering
  bool flush_noop = false;
  bool no_invoke = false;
  uint32_t invoke_delay_ms = 0;
  bool invoke_layout = false;  // 0x1004 invoke with memref sizes 8, 12, 20, 24
  int invoke_word = -1;        // this data word of an invoke off by one
  bool no_priority = false;    // plain first-in-first-out, invokes sent as normal
  bool fail_alloc = false;
  bool fail_release = false;
  uint32_t fail_send = 0;      // the k-th buffer send (from 1) fails
  uint32_t fail_async = 0;     // the k-th asynchronous command (from 1) is taken, then refused
  // A connection that has had this many answers goes silent, as if the
  // service had stopped: it takes no further request in, runs no queued
  // command, sends no answer or invoke until the switches are set again
  // (control requests are still answered). -1: never.
  int64_t silent_after = -1;
  uint32_t capacity_less = 0;  // buffers this many bytes short of the request
  bool hostile_delay = false;  // delay invokes of 0x100F ask for hostile_delay_ms
  uint32_t hostile_delay_ms = 0xFFFFFFFFu;
  uint32_t start_back = 0;     // rings start this many bytes before their end
  // Hostile: memory files made without seals and cut to truncate_to bytes at
  // the first send announcement or flush of the buffer, after which every
  // call on it is answered with success and its memory is left alone.
  bool truncate_buffer = false;
  uint32_t truncate_to = 0;
  // Hostile: a flush of a send buffer moves its read counter 64 KiB ahead of
  // the write counter (ahead); a fill of a receive buffer sets the write
  // counter one byte past the capacity (past).
  enum class BadCounters { kNone, kAhead, kPast } bad_counters = BadCounters::kNone;
};

// Parses the text form; false (with a reason) leaves *out untouched.
bool ParseFaults(const std::string& spec, Faults* out, std::string* error);

struct TraceEntry {
  std::string event;  // "open", "close", "exec", "drop", "invoke", "invoked", "send", "flush"
  uint32_t session_id = 0;
  uint32_t cmd_id = 0;  // command, or buffer handle for "send" / "flush"
  uint32_t a = 0, b = 0;  // exec: p0; invoke: priority, sequence; invoked: status, p1.a; send: size
};
std::string ToString(const TraceEntry& e);
// The trace as lines for a reply of at most limit bytes: the newest entries
// that fit, whole lines in order, after a line counting those left out.
std::string TraceText(const std::vector<TraceEntry>& trace, size_t limit);

struct BufferStats {
  uint32_t handle = 0;
  uint32_t session_id = 0;
  uint32_t dir = 0;
  uint32_t capacity = 0;
  bool open = false;
  uint64_t received = 0;    // bytes the companion took from a send buffer
  uint32_t sends = 0;       // send announcements those bytes came in
  uint64_t delivered = 0;   // bytes it wrote into a receive buffer
  std::string sha256_hex;   // of all bytes received so far
};

struct Status {
  int connections = 0;
  int sessions = 0;
  int buffers = 0;
  int queued = 0;  // commands waiting for their session's executor
};

class Companion {
 public:
  Companion();
  ~Companion();
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  // Listens at path (a stale socket there is replaced, never one a live
  // service answers on); false, with the reason in *why, when it cannot.
  bool Start(const std::string& socket_path, const Faults& faults = Faults(), std::string* why = nullptr);
  // Ends every connection, session and thread; bounded.
  void Stop();

  void SetFaults(const Faults& faults);
  bool SetFaults(const std::string& spec, std::string* error = nullptr);

  Status GetStatus() const;
  std::vector<TraceEntry> Trace() const;
  void ClearTrace();
  // While held, no session starts a queued command: a test queues what it
  // needs (Status::queued tells) and releases them in one go.
  void HoldCommands(bool hold);
  std::vector<BufferStats> Buffers() const;  // open ones and the last released

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zlinkcomp
