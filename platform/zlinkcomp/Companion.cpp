// The companion test service: an accept thread, one reader thread per
// connection (sessions, buffers, control, invoke answers) and one executor
// thread per session (commands, high priority first).
#include "zlinkcomp/Companion.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "Zlink.h"
#include "ZlinkTestProtocol.h"
#include "sha256.h"
#include "zlinkcomp/Packet.h"
#include "zlinkcomp/Wire.h"

namespace zlinkcomp {

using namespace zlinkwire;

namespace {

// The trace and the archive of released buffers drop their oldest entry when full, while a session
// whose two queues together hold kMaxQueued commands refuses the next one.
constexpr size_t kTraceMax = 4096;
constexpr size_t kReleasedKept = 256;
constexpr uint32_t kMaxDelayMs = 10000;  // one 0x100B never stalls a session longer
constexpr size_t kMaxQueued = 4096;

// Two lowercase digits a byte, high half first: 0x2F gives "2f".
std::string Hex(const unsigned char* d, size_t n) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

// Shared by the connection list, its reader and its sessions. The descriptor closes with the last
// holder, so an executor still sending cannot hit a number the system has given to another file.
// The reader thread must be joined before the last holder lets go.
struct Conn {
  int fd = -1;
  std::thread reader;
  // Set as the reader's last act, after its sessions have ended and with no lock left to take, so
  // AcceptLoop can join such a reader while it holds Impl::mu.
  std::atomic<bool> done{false};
  // Under Impl::mu: answers sent, and whether the silent_after switch has
  // made the connection fall silent.
  uint32_t answered = 0;
  bool silent = false;
  ~Conn() {
    if (fd >= 0) close(fd);
  }
};

// One ring in shared memory. The counters are not reduced to the capacity; a byte's place is its
// counter modulo the capacity. In a send buffer rpos trails checked and checked trails seen, and
// OnSendBuf keeps seen - rpos within the capacity. `mu` guards the counters, the hash and the
// totals, since the reader and the executor both use them.
struct Buf {
  uint32_t handle = 0, session_id = 0, dir = 0, capacity = 0, physical = 0;
  unsigned char* data = nullptr;
  // The whole mapping, control record included; munmap needs this size, not the capacity.
  size_t map_bytes = 0;
  RingCtrl* ctrl = nullptr;
  int memfd = -1;
  std::mutex mu;
  uint32_t seen = 0;     // send: bytes the host has announced
  uint32_t checked = 0;  // send: bytes a byte-sum check has taken
  // The counter this side writes, kept here too: the host can write into the
  // shared one, so it is never read back.
  uint32_t rpos = 0;     // send: our read counter
  uint32_t wpos = 0;     // receive: our write counter
  bool hostile = false;  // made unsealed, to be cut (truncate_buffer)
  uint32_t cut_to = 0;
  bool cut = false;      // its memory file is cut: its memory is never touched again
  bool counters_logged = false;
  // The same start in each buffer, so the bytes of a first fill can be foretold; later fills carry
  // the sequence on.
  uint32_t rng = 0x2545F491;
  // Runs over the announced bytes that were accepted, in order, from the buffer's creation on.
  sha256_context sha{};
  uint64_t received = 0, delivered = 0;
  uint32_t sends = 0;  // send announcements taken in
  ~Buf() {
    if (data) munmap(data, map_bytes);
    if (memfd >= 0) close(memfd);
  }
  // Finishes a copy of the hash, so the running one can take more data afterwards. Archive calls
  // this under Impl::mu, which sets the lock order: Impl::mu may be held when Buf::mu is taken, so
  // code holding Buf::mu must not take Impl::mu.
  BufferStats Stats(bool open) {
    std::lock_guard<std::mutex> lk(mu);
    BufferStats s;
    s.handle = handle;
    s.session_id = session_id;
    s.dir = dir;
    s.capacity = capacity;
    s.open = open;
    s.received = received;
    s.sends = sends;
    s.delivered = delivered;
    sha256_context copy = sha;
    unsigned char digest[32];
    sha256_finish(&copy, digest);
    s.sha256_hex = Hex(digest, 32);
    return s;
  }
};

// A queued command with its own copy of the body, because the reader reuses its packet for the
// next message. The header is kept so that the answer can carry the request's sequence number.
struct Item {
  MsgHeader hdr;
  std::vector<unsigned char> body;
  uint64_t order;  // arrival number within the session
};

// Its reader fills the queues, its executor empties them. Holders of the pointer may outlast the
// entry in Impl::sessions; EndSession joins the executor. Impl::mu may be taken while `mu` here is
// held, but not the other way round.
struct Session {
  uint32_t id = 0, class_id = 0;
  std::shared_ptr<Conn> conn;
  std::thread executor;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Item> high, normal;
  // Under mu, set once by EndSession and not cleared again; it ends both the executor's wait and a
  // Sleep.
  bool closing = false;
  uint32_t delays_done = 0;  // executor only
  uint64_t arrivals = 0;     // under mu
  // Under mu: the first refusal of an asynchronous call (a send without
  // answer, an asynchronous command) that no answer has reported yet.
  int32_t deferred = 0;
  // Sleeps unless the session closes first; false when it did.
  bool Sleep(uint32_t ms) {
    // wait_for returns the predicate's value, true when the session is closing, hence the
    // negation.
    std::unique_lock<std::mutex> lk(mu);
    return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return closing; });
  }
};

// Copied by memcpy because the words of a body need not be aligned; host byte order, as in Put32.
uint32_t Get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The running pattern of 0x1006: the next byte from the generator state.
unsigned char NextPatternByte(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  // The state advances modulo 2^32 and bits 16 to 23 are the byte: state 1 becomes 0x41C67EA6 and
  // yields 0xC6.
  return static_cast<unsigned char>(*state >> 16);
}

// Room left in a receive buffer for our next write; false when the host's
// read counter is not within the capacity behind ours. Under b.mu.
bool RecvRoom(const Buf& b, uint32_t* room) {
  // Unsigned difference, so one test covers both errors. With capacity 100 and wpos 150, a read
  // counter of 120 means 30 held and room for 70; a counter of 151 gives 2^32 - 1, which is over
  // the capacity and is refused. The shared counter is loaded just once, so the value tested is
  // the value used.
  const uint32_t held = b.wpos - b.ctrl->read.load(std::memory_order_acquire);
  if (held > b.capacity) return false;
  *room = b.capacity - held;
  return true;
}

// The hostile switch's cut, at the first use of a buffer made for it; true
// when the buffer's memory must not be touched. Under b.mu.
bool CutHostile(Buf& b) {
  if (!b.hostile) return false;
  // Cut at most once. If ftruncate fails the cut is tried again at the next use, and the caller is
  // told to keep off the memory all the same: touching a mapped page past the end of its file
  // raises SIGBUS.
  if (!b.cut && ftruncate(b.memfd, static_cast<off_t>(b.cut_to)) == 0) b.cut = true;
  return true;
}

}  // namespace

// The state shared by the acceptor, the readers, the executors and the callers of Companion. `mu`
// guards the maps, the lists, the trace, the switches and the counters. `running`, `path`,
// `listen_fd` and `wake` are set by Start and Stop without it, so those two must not run at the
// same time. No wait for a host or a thread's work belongs under `mu`, except the join of a reader
// that is done.
struct Companion::Impl {
  mutable std::mutex mu;
  std::string path;
  int listen_fd = -1;
  // A pipe: one byte written by Stop ends the acceptor's poll, which has no timeout.
  int wake[2] = {-1, -1};
  std::thread acceptor;
  bool running = false;
  std::list<std::shared_ptr<Conn>> conns;
  std::map<uint32_t, std::shared_ptr<Session>> sessions;
  // By handle. Erasing an entry does not unmap the memory at once: a command or a late write that
  // still holds the pointer keeps it until it is through.
  std::map<uint32_t, std::shared_ptr<Buf>> buffers;
  std::deque<BufferStats> released;
  std::deque<TraceEntry> trace;
  Faults faults;
  // Atomic because executors read it under their session's lock, not under mu.
  std::atomic<bool> hold{false};
  bool stopping = false;               // under mu: every silent wait ends
  std::condition_variable silent_cv;   // with mu: a connection speaks again, or the service stops
  // Counted over all sessions since the switches were last set, so that a switch can pick the Nth
  // answer, send or asynchronous command.
  uint32_t answers_1001 = 0, answers_1002 = 0, sends = 0, async_cmds = 0;
  uint32_t next_session = 0x10, next_handle = 0x100, next_invoke = 1;

  // Takes mu itself; a caller that already holds it must use TraceLocked, as the mutex is not
  // recursive.
  void Trace(const char* event, uint32_t sid, uint32_t cmd, uint32_t a = 0, uint32_t b = 0) {
    std::lock_guard<std::mutex> lk(mu);
    TraceLocked(event, sid, cmd, a, b);
  }
  void TraceLocked(const char* event, uint32_t sid, uint32_t cmd, uint32_t a, uint32_t b) {
    if (trace.size() == kTraceMax) trace.pop_front();
    trace.push_back(TraceEntry{event, sid, cmd, a, b});
  }
  // A copy, so a command works with one consistent set of switches even if SetFaults replaces them
  // halfway through.
  Faults CurrentFaults() const {
    std::lock_guard<std::mutex> lk(mu);
    return faults;
  }

  // Waits while the connection is silent; false once the service stops.
  bool Pass(Conn& c) {
    // SetFaults may lift the silence and Stop ends the wait. On false the caller must give up
    // without sending.
    std::unique_lock<std::mutex> lk(mu);
    silent_cv.wait(lk, [&] { return !c.silent || stopping; });
    return !stopping;
  }
  // Pass for an answer, which is counted: the one that reaches the silent_after
  // limit still goes out, the connection is silent from then on.
  bool PassAnswer(Conn& c) {
    std::unique_lock<std::mutex> lk(mu);
    silent_cv.wait(lk, [&] { return !c.silent || stopping; });
    if (stopping) return false;
    // With silent_after 3, answers 1 and 2 pass, the third passes too and sets `silent`, and the
    // fourth waits above. A limit of 0 is handled by SetFaults and AcceptLoop, which start the
    // connection silent; a negative one switches the counting off.
    if (faults.silent_after >= 0 && ++c.answered >= faults.silent_after) {
      c.silent = true;
      TraceLocked("silent", 0, 0, c.answered, 0);
    }
    return true;
  }

  // Answers a host's request (held while its connection is silent).
  void Reply(Conn& c, const MsgHeader& req, int32_t status, const void* body = nullptr, uint32_t n = 0,
             int fd = -1, const uint32_t* args = nullptr) {
    // May wait for as long as the silence lasts and takes mu, so no caller may hold a lock here.
    if (PassAnswer(c)) SendReply(c, req, status, body, n, fd, args);
  }
  static void SendReply(Conn& c, const MsgHeader& req, int32_t status, const void* body = nullptr, uint32_t n = 0,
                        int fd = -1, const uint32_t* args = nullptr) {
    // The sequence number and session id come from the request, so the host can match the answer.
    // Without `args` the argument words stay 0.
    MsgHeader h{};
    h.type = kReply;
    h.seq = req.seq;
    h.status = status;
    h.session_id = req.session_id;
    if (args) std::memcpy(h.arg, args, sizeof(h.arg));
    SendPacket(c.fd, h, body, n, fd);
  }

  // An asynchronous call's refusal, kept for the session's next answered call.
  static void Defer(Session& s, int32_t status) {
    std::lock_guard<std::mutex> lk(s.mu);
    // The first refusal wins; later ones are dropped until an answer has reported it.
    if (s.deferred == 0) s.deferred = status;
  }
  // What an answered call of the session returns: its own refusal, else the
  // kept refusal of an earlier asynchronous call (reported once), else 0.
  static int32_t WithDeferred(Session& s, int32_t status) {
    // A call with a refusal of its own reports that one and leaves the kept one for the next
    // answer.
    if (status != 0) return status;
    std::lock_guard<std::mutex> lk(s.mu);
    // status is 0 here, so the swap hands out the kept refusal and clears it in one step.
    std::swap(status, s.deferred);
    return status;
  }

  std::shared_ptr<Session> SessionOf(const Conn* c, uint32_t sid) {
    std::lock_guard<std::mutex> lk(mu);
    auto it = sessions.find(sid);
    // An id that belongs to another connection is treated like one that does not exist, so a host
    // cannot reach the sessions of another.
    if (it == sessions.end() || it->second->conn.get() != c) return nullptr;
    return it->second;
  }
  std::shared_ptr<Buf> BufOf(uint32_t sid, uint32_t handle) {
    std::lock_guard<std::mutex> lk(mu);
    auto it = buffers.find(handle);
    // The same rule for buffers: a handle works only within the session that made it.
    if (it == buffers.end() || it->second->session_id != sid) return nullptr;
    return it->second;
  }
  void Archive(const std::shared_ptr<Buf>& b) {  // under mu
    if (released.size() == kReleasedKept) released.pop_front();
    // Keeps the figures of this moment, not the memory. Takes the buffer's lock while mu is held.
    released.push_back(b->Stats(false));
  }

  // Ends a session: drops its queue, stops its executor, frees its buffers.
  void EndSession(const std::shared_ptr<Session>& s, const char* why) {
    {
      std::lock_guard<std::mutex> lk(mu);
      // Ending a session that has already left the map does nothing. Once erased, it is no longer
      // found by SessionOf.
      if (!sessions.erase(s->id)) return;
      for (auto it = buffers.begin(); it != buffers.end();) {
        if (it->second->session_id == s->id) {
          Archive(it->second);
          it = buffers.erase(it);
        } else {
          ++it;
        }
      }
      TraceLocked(why, s->id, 0, 0, 0);
    }
    std::deque<Item> dropped;
    {
      std::lock_guard<std::mutex> lk(s->mu);
      // Set under the session's lock, so an executor between its test and its wait cannot miss the
      // wake-up.
      s->closing = true;
      // The queues are emptied under the lock but answered after it, because Reply may block.
      dropped.swap(s->high);
      for (auto& it : s->normal) dropped.push_back(std::move(it));
      s->normal.clear();
      s->cv.notify_all();
    }
    // Whoever still waits for one of them hears at once.
    for (const Item& it : dropped)
      if (it.hdr.arg[0] != kModeAsync) Reply(*s->conn, it.hdr, kErrNoSession);
    // An asynchronous command had its answer on arrival, so it is counted here but not answered
    // again.
    if (!dropped.empty()) Trace("drop", s->id, 0, static_cast<uint32_t>(dropped.size()), 0);
    // A running command is waited for, though a Sleep in it ends at once. This must therefore run
    // on another thread than the executor; both callers are on the connection's reader.
    if (s->executor.joinable()) s->executor.join();
  }

  void EndConnSessions(const Conn* c) {
    // Collected first and ended after mu is released, since EndSession takes mu itself and joins a
    // thread.
    std::vector<std::shared_ptr<Session>> mine;
    {
      std::lock_guard<std::mutex> lk(mu);
      for (auto& kv : sessions)
        if (kv.second->conn.get() == c) mine.push_back(kv.second);
    }
    for (auto& s : mine) EndSession(s, "close");
  }

  // ---- invokes on the host ----
  void SendInvoke(Session& s, uint32_t cmd_id, uint32_t types, const uint32_t (&values)[8],
                  const std::vector<unsigned char>& data, const uint32_t sizes[4], bool high) {
    // Sends one command to the host from the session's executor, so the session's next command
    // waits until it has gone out, delays included. `values` holds an a/b pair for each parameter,
    // `data` the bytes of all memrefs in a row and `sizes` their lengths.
    Faults f = CurrentFaults();
    if (f.no_invoke) {
      Trace("invoke-skipped", s.id, cmd_id, high, values[1]);
      return;
    }
    if (f.invoke_delay_ms && !s.Sleep(f.invoke_delay_ms)) return;
    WireCmd cmd{};
    cmd.cmd_id = cmd_id;
    cmd.paramTypes = types;
    for (unsigned i = 0; i < 4; ++i) {
      // Four bits a parameter, the lowest first: 0x231 makes p0 type 1, p1 type 3, p2 type 2 and
      // leaves p3 unused, so its words stay 0.
      uint32_t t = (types >> (4 * i)) & 0xF;
      if (IsMemref(t)) {
        cmd.p[i].b = sizes[i];
      } else if (t) {
        cmd.p[i].a = values[2 * i];
        cmd.p[i].b = values[2 * i + 1];
      }
    }
    std::vector<unsigned char> body(sizeof(WireCmd) + data.size());
    if (!data.empty()) std::memcpy(body.data() + sizeof(WireCmd), data.data(), data.size());
    // The word counts within the memref data when there is any, else within the value words, a
    // before b: word 3 is p[1].b. A word past the end changes nothing.
    if (f.invoke_word >= 0) {
      if (!data.empty()) {
        if (static_cast<size_t>(f.invoke_word) * 4 + 4 <= data.size()) {
          unsigned char* w = body.data() + sizeof(WireCmd) + 4 * f.invoke_word;
          Put32(w, Get32(w) + 1);
        }
      } else if (f.invoke_word < 8) {
        uint32_t& w = f.invoke_word % 2 ? cmd.p[f.invoke_word / 2].b : cmd.p[f.invoke_word / 2].a;
        w += 1;
      }
    }
    // Copied in only now, so that a value word changed just above goes out too.
    std::memcpy(body.data(), &cmd, sizeof(WireCmd));
    if (f.no_priority) high = false;
    uint32_t number;
    {
      std::lock_guard<std::mutex> lk(mu);
      // Number and trace entry are made under one lock, so the trace lists invokes in the order of
      // their numbers, across sessions too.
      number = next_invoke++;
      TraceLocked("invoke", s.id, cmd_id, high ? 1 : 0, cmd.p[0].b);
    }
    // The trace already shows the invoke while a silent connection holds it back here.
    if (!Pass(*s.conn)) return;
    MsgHeader h{};
    h.type = kInvoke;
    h.session_id = s.id;
    h.arg[0] = s.class_id;
    h.arg[1] = high ? 1 : 0;
    h.arg[2] = number;
    SendPacket(s.conn->fd, h, body.data(), static_cast<uint32_t>(body.size()));
  }

  void InvokeValues(Session& s, uint32_t cmd_id) {
    const uint32_t v[8] = {ZLNK_TEST_VALUE_P0[0], ZLNK_TEST_VALUE_P0[1], ZLNK_TEST_VALUE_P1[0],
                           ZLNK_TEST_VALUE_P1[1], 0, 0, 0, 0};
    const uint32_t sizes[4] = {0, 0, 0, 0};
    SendInvoke(s, cmd_id, 0x231, v, {}, sizes, false);
  }

  void InvokeMemrefs(Session& s, uint32_t cmd_id) {
    std::vector<unsigned char> data(64);
    // Sixteen consecutive words, 64 bytes, so the host can tell from a value which place it came
    // from.
    for (uint32_t i = 0; i < 16; ++i) Put32(data.data() + 4 * i, ZLNK_TEST_MEMREF_FIRST + i);
    uint32_t sizes[4] = {ZLNK_TEST_MEMREF_SIZES[0], ZLNK_TEST_MEMREF_SIZES[1], ZLNK_TEST_MEMREF_SIZES[2],
                         ZLNK_TEST_MEMREF_SIZES[3]};
    // Moves the border between p1 and p2: their sizes become 12 and 20 bytes, 32 together, while
    // the 64 data bytes stay as they are.
    if (CurrentFaults().invoke_layout) {
      sizes[1] = 12;
      sizes[2] = 20;
    }
    const uint32_t v[8] = {};
    SendInvoke(s, cmd_id, 0x7675, v, data, sizes, false);
  }

  // ---- command execution ----
  void Exec(Session& s, Item& it) {
    WireCmd cmd{};
    uint32_t offs[4];
    const uint32_t mode = it.hdr.arg[0];
    const bool answer = mode != kModeAsync;
    // OnCommand has checked this body already; here the walk also yields the offset of each memref
    // within the data.
    if (!CheckWireCmd(it.body.data(), static_cast<uint32_t>(it.body.size()), &cmd, offs)) {
      if (answer) Reply(*s.conn, it.hdr, kErrBadRequest);
      return;
    }
    Trace("exec", s.id, cmd.cmd_id, cmd.p[0].a, cmd.p[0].b);
    // Memref answers are written straight into the queued body, while value answers go into `cmd`
    // and are copied back in front of the data before the reply.
    unsigned char* data = it.body.data() + sizeof(WireCmd);
    int32_t status = 0;
    std::function<void()> after;  // runs once the answer is out
    const Faults f = CurrentFaults();
    auto type = [&](unsigned i) { return (cmd.paramTypes >> (4 * i)) & 0xFu; };
    switch (cmd.cmd_id) {
      case ZLNK_TEST_CMD_Values: {
        if (cmd.paramTypes != 0x231 || cmd.p[0].a != ZLNK_TEST_VALUE_P0[0] || cmd.p[0].b != ZLNK_TEST_VALUE_P0[1] ||
            cmd.p[1].a != ZLNK_TEST_VALUE_P1[0] || cmd.p[1].b != ZLNK_TEST_VALUE_P1[1]) {
          status = kErrBadRequest;
          break;
        }
        // corrupt_word picks from these in order: 0 is p1.a, 1 p1.b, 2 p2.a and 3 p2.b.
        uint32_t* words[4] = {&cmd.p[1].a, &cmd.p[1].b, &cmd.p[2].a, &cmd.p[2].b};
        const uint32_t ans[4] = {ZLNK_TEST_ANSWER_P1[0], ZLNK_TEST_ANSWER_P1[1], ZLNK_TEST_ANSWER_P2[0],
                                 ZLNK_TEST_ANSWER_P2[1]};
        for (int i = 0; i < 4; ++i) *words[i] = ans[i];
        uint32_t round;
        {
          std::lock_guard<std::mutex> lk(mu);
          // Only correct commands count as rounds, so a refused one does not shift the round that
          // corrupt_round names.
          round = answers_1001++;
        }
        // A negative corrupt_round spoils each round. Flipping the lowest bit makes the smallest
        // change a host has to notice.
        if (f.corrupt_cmd == cmd.cmd_id && (f.corrupt_round < 0 || static_cast<uint32_t>(f.corrupt_round) == round))
          *words[f.corrupt_word] ^= 1;
        break;
      }
      case ZLNK_TEST_CMD_Memrefs: {
        bool ok = cmd.paramTypes == 0x7675;
        // `ok` guards each step: the data words are read only after the types and all four sizes
        // have matched.
        for (unsigned i = 0; ok && i < 4; ++i) ok = cmd.p[i].b == ZLNK_TEST_MEMREF_SIZES[i];
        // p2 is OUT only: its words are not the host's to check
        for (uint32_t w = 0; ok && w < 16; ++w)
          if (w < 6 || w >= 10) ok = Get32(data + 4 * w) == ZLNK_TEST_MEMREF_FIRST + w;
        if (!ok) {
          status = kErrBadRequest;
          break;
        }
        // Words 0 and 1 are left as they came. Word 2 gets the first answer value and word 15 that
        // value plus 13.
        for (uint32_t w = 2; w < 16; ++w) Put32(data + 4 * w, ZLNK_TEST_MEMREF_ANSWER_FIRST + (w - 2));
        uint32_t round;
        {
          std::lock_guard<std::mutex> lk(mu);
          round = answers_1002++;
        }
        if (f.corrupt_cmd == cmd.cmd_id && (f.corrupt_round < 0 || static_cast<uint32_t>(f.corrupt_round) == round)) {
          // Counted from the first answered word: corrupt_word 0 is data word 2.
          unsigned char* w = data + 4 * (2 + f.corrupt_word);
          Put32(w, Get32(w) ^ 1);
        }
        break;
      }
      case ZLNK_TEST_CMD_InvokeValues:
        // Only stored here: the host has the answer to its command before the invoke is sent. The
        // reference captures hold because `after` runs before Exec returns.
        after = [&] { InvokeValues(s, ZLNK_TEST_CMD_InvokeValues); };
        break;
      case ZLNK_TEST_CMD_InvokeMemrefs:
        after = [&] { InvokeMemrefs(s, ZLNK_TEST_CMD_InvokeMemrefs); };
        break;
      case ZLNK_TEST_CMD_CheckSendBuffer:
        status = CheckSend(s, cmd, f);
        break;
      case ZLNK_TEST_CMD_FillRecvBuffer:
        status = FillRecv(s, cmd, f, &after);
        break;
      case ZLNK_TEST_CMD_HighPrepare:
        // Starts a new count, so a later HighFeedback reports the delays finished since this
        // command.
        s.delays_done = 0;
        if (IsOut(type(1)) && !IsMemref(type(1))) cmd.p[1] = WireParam{0, 0};
        break;
      case ZLNK_TEST_CMD_HighFeedback: {
        // Served before the queued delays: the feedback says so with 2.
        const uint32_t done = s.delays_done;
        if (IsOut(type(1)) && !IsMemref(type(1))) cmd.p[1] = WireParam{done, 0};
        after = [&s, this, done] {
          // p0 is {1, 5}; p1 is the verdict and the count. With 3 delays done p1 is {2, 3}, with 5
          // it is {1, 5}.
          const uint32_t v[8] = {1, 5, done < 5 ? 2u : 1u, done, 0, 0, 0, 0};
          const uint32_t sizes[4] = {0, 0, 0, 0};
          SendInvoke(s, ZLNK_TEST_CMD_HighFeedback, 0x11, v, {}, sizes, true);
        };
        break;
      }
      case ZLNK_TEST_CMD_DelayAsync:
        if (type(0) != ZLNK_PARAM_VALUE_IN) {
          status = kErrBadRequest;
          break;
        }
        // A request for 60000 ms sleeps 10000. When the session closes meanwhile the delay is not
        // counted, and a waiting host gets kErrNoSession.
        if (!s.Sleep(std::min(cmd.p[0].a, kMaxDelayMs))) {
          if (answer) Reply(*s.conn, it.hdr, kErrNoSession);
          return;
        }
        s.delays_done++;
        Trace("delayed", s.id, cmd.cmd_id, cmd.p[0].a, cmd.p[0].b);
        break;
      case ZLNK_TEST_CMD_HighRoundTrip:
        if (IsOut(type(0)) && !IsMemref(type(0))) cmd.p[0] = WireParam{1, 5};
        break;
      case ZLNK_TEST_CMD_Sha256: {
        if (!IsMemref(type(0)) || !IsMemref(type(1)) || !IsOut(type(1))) {
          status = kErrBadRequest;
          break;
        }
        unsigned char digest[32];
        sha256sum(data + offs[0], static_cast<int>(cmd.p[0].b), digest);
        // A shorter output gets the front of the digest: 20 bytes of room take its first 20 bytes.
        std::memcpy(data + offs[1], digest, std::min<uint32_t>(32, cmd.p[1].b));
        break;
      }
      case ZLNK_TEST_CMD_InvokeHighPriority:
        after = [&s, this, f] {
          const uint32_t delay = f.hostile_delay ? f.hostile_delay_ms : 1000;
          const uint32_t sizes[4] = {0, 0, 0, 0};
          // Three normal invokes numbered 1 to 3, each with a delay for the host, then a high one.
          // One thread sends all four, so they leave in this order, and a host that honours
          // priority can run the last ahead of those still waiting.
          for (uint32_t seq = 1; seq <= 3; ++seq) {
            const uint32_t v[8] = {delay, seq, 0, 0, 0, 0, 0, 0};
            SendInvoke(s, ZLNK_TEST_CMD_Delay, 0x1, v, {}, sizes, false);
          }
          const uint32_t v[8] = {1, 2, 0, 0, 0, 0, 0, 0};
          SendInvoke(s, ZLNK_TEST_CMD_HighPriority, 0x21, v, {}, sizes, true);
        };
        break;
      // Succeeds without doing anything; the parameters go back as they came.
      case ZLNK_TEST_CMD_Accept:
        break;
      default:
        status = kErrUnknownCommand;
    }
    if (answer) {
      std::memcpy(it.body.data(), &cmd, sizeof(WireCmd));
      // An earlier asynchronous refusal takes the place of this command's success, and the answer
      // then carries no body.
      const int32_t reported = WithDeferred(s, status);
      if (reported == 0)
        Reply(*s.conn, it.hdr, 0, it.body.data(), static_cast<uint32_t>(it.body.size()));
      else
        Reply(*s.conn, it.hdr, reported);
    } else if (status != 0) {
      Defer(s, status);  // refused as it ran: the next answered call says so
    }
    // Depends on the command's own status: an invoke or a late write still follows when the answer
    // had to report an older refusal.
    if (status == 0 && after) after();
  }

  // 0x1005: the byte sum of the next n bytes the host sent that no check has
  // taken yet. Checked bytes stay in the ring until a flush, or until the
  // ring is half full, when their room goes back to the host.
  int32_t CheckSend(Session& s, WireCmd& cmd, const Faults& f) {
    // p0 must be a value holding the handle and n, p2 an output value for the sum; p1 is not
    // looked at.
    if ((cmd.paramTypes & 0xF) != ZLNK_PARAM_VALUE_IN || !IsOut((cmd.paramTypes >> 8) & 0xF) ||
        IsMemref((cmd.paramTypes >> 8) & 0xF))
      return kErrBadRequest;
    auto b = BufOf(s.id, cmd.p[0].a);
    if (!b || b->dir == ZLNK_BUFFER_DIR_RECV) return kErrNoBuffer;
    const uint32_t n = cmd.p[0].b;
    std::lock_guard<std::mutex> lk(b->mu);
    // Succeeds without a sum: p2 goes back as the host sent it.
    if (CutHostile(*b)) return 0;
    // With 100 bytes announced and 60 checked, n may be at most 40.
    if (f.no_data || n > b->capacity || b->seen - b->checked < n) return kErrNoData;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += b->data[(b->checked + i) % b->capacity];
    b->checked += n;
    // The test counts announced bytes but only checked ones are given back: capacity 100, rpos 0,
    // seen 60, checked 50 moves rpos to 50. The store must come after the sum, as the host may
    // overwrite those bytes once it sees the new counter.
    if (b->seen - b->rpos >= b->capacity / 2) {
      b->rpos = b->checked;
      b->ctrl->read.store(b->rpos, std::memory_order_release);
    }
    cmd.p[2] = WireParam{f.wrong_sum ? sum + 1 : sum, 0};
    return 0;
  }

  // 0x1006: n bytes of a running pattern into the receive buffer. The size
  // is checked against the room before anything is made; the bytes are
  // generated straight into the ring (again from the same state when late).
  int32_t FillRecv(Session& s, WireCmd& cmd, const Faults& f, std::function<void()>* after) {
    // The same parameters as for CheckSend, but only a receive buffer will do.
    if ((cmd.paramTypes & 0xF) != ZLNK_PARAM_VALUE_IN || !IsOut((cmd.paramTypes >> 8) & 0xF) ||
        IsMemref((cmd.paramTypes >> 8) & 0xF))
      return kErrBadRequest;
    auto b = BufOf(s.id, cmd.p[0].a);
    if (!b || b->dir != ZLNK_BUFFER_DIR_RECV) return kErrNoBuffer;
    const uint32_t n = cmd.p[0].b;
    uint32_t sum = 0, start;
    {
      std::lock_guard<std::mutex> lk(b->mu);
      if (CutHostile(*b)) return 0;
      uint32_t room;
      if (!RecvRoom(*b, &room)) {
        if (!b->counters_logged)  // once per buffer
          std::fprintf(stderr, "zlinkcomp: buffer %08x: read counter %u not within %u bytes behind %u\n", b->handle,
                       b->ctrl->read.load(), b->capacity, b->wpos);
        b->counters_logged = true;
        return kErrBadRequest;
      }
      if (n > room) return kErrNoRoom;
      start = b->rng;
      // The sum is needed before the data is written, as the answer may go out first. rng moves
      // past these n bytes even when they are late or left out, so the next fill continues behind
      // them.
      for (uint32_t i = 0; i < n; ++i) sum += NextPatternByte(&b->rng);
    }
    cmd.p[2] = WireParam{f.wrong_sum ? sum + 1 : sum, 0};
    // The host is told a sum for bytes that do not come.
    if (f.no_data) return 0;
    const bool past = f.bad_counters == Faults::BadCounters::kPast;
    // Holds the buffer by value, so its memory stays mapped for a late write even if it is
    // released meanwhile. It locks b->mu again, which is why the block above has let go of it.
    auto write = [b, n, start, past] {
      std::lock_guard<std::mutex> lk(b->mu);
      uint32_t room;
      // Tested anew, since the host's counter may have moved during the delay; without room
      // nothing is written.
      if (!RecvRoom(*b, &room) || n > room) return;
      // Two pieces when the run passes the end of the ring: capacity 100, wpos 90 and n 20 give 10
      // bytes at 90 and 10 at 0. `state` runs on from the first into the second.
      Pieces p = Split(b->wpos, n, b->capacity);
      uint32_t state = start;
      for (uint32_t i = 0; i < p.len1; ++i) b->data[p.off1 + i] = NextPatternByte(&state);
      for (uint32_t i = 0; i < p.len2; ++i) b->data[p.off2 + i] = NextPatternByte(&state);
      b->wpos += n;
      b->delivered += n;
      // Published after the bytes, with release order, so a host that sees the counter also sees
      // the data. The switch shows a value too large by capacity + 1, while our own wpos stays
      // right.
      b->ctrl->write.store(past ? b->wpos + b->capacity + 1 : b->wpos, std::memory_order_release);
    };
    if (f.late_data_ms) {
      const uint32_t late = f.late_data_ms;
      *after = [&s, write, late] {
        // Runs on the executor after the answer, so the session's next command waits for it; a
        // session that closes first gets no data.
        if (s.Sleep(late)) write();
      };
    } else {
      write();
    }
    return 0;
  }

  void ExecutorLoop(std::shared_ptr<Session> s) {
    for (;;) {
      Item it;
      {
        std::unique_lock<std::mutex> lk(s->mu);
        // Holding keeps commands in their queues, but a closing session gets through regardless.
        s->cv.wait(lk, [&] { return s->closing || (!hold && (!s->high.empty() || !s->normal.empty())); });
        if (s->closing) return;
        // High priority first; with the switch, plain order of arrival.
        std::deque<Item>* q = s->high.empty() ? &s->normal : &s->high;
        // Takes Impl::mu under the session's lock, the permitted order. With the high front at
        // arrival 7 and the normal front at 4, the normal one runs first.
        if (CurrentFaultsNoPriority() && !s->high.empty() && !s->normal.empty())
          q = s->high.front().order < s->normal.front().order ? &s->high : &s->normal;
        it = std::move(q->front());
        q->pop_front();
      }
      // The command has left the queue but waits here while the connection is silent; when the
      // service stops it is dropped unanswered.
      if (!Pass(*s->conn)) return;
      Exec(*s, it);
    }
  }
  bool CurrentFaultsNoPriority() const {
    std::lock_guard<std::mutex> lk(mu);
    return faults.no_priority;
  }

  // ---- connection messages ----
  void OnOpen(const std::shared_ptr<Conn>& c, const Packet& pk) {
    const uint32_t cls = pk.hdr.arg[0];
    std::shared_ptr<Session> s;
    {
      std::lock_guard<std::mutex> lk(mu);
      // In the trace a=0 marks a class the service does not have, a=1 a refusal by switch.
      if (cls != ZLNK_TEST_CLASS && cls != ZLNK_TEST_CLASS_2) {
        TraceLocked("open-refused", 0, cls, 0, 0);
      } else if (faults.refuse_open_all || faults.refuse_open.count(cls)) {
        TraceLocked("open-refused", 0, cls, 1, 0);
      } else {
        s = std::make_shared<Session>();
        do {
          // Skips 0 and ids still in use, should the counter ever wrap.
          s->id = next_session++;
        } while (s->id == 0 || sessions.count(s->id));
        s->class_id = cls;
        s->conn = c;
        sessions[s->id] = s;
        TraceLocked("open", s->id, cls, 0, 0);
      }
    }
    if (!s) {
      Reply(*c, pk.hdr, kErrRefused);
      return;
    }
    // Started after mu is released and before the reply, so the executor is there when the first
    // command arrives.
    s->executor = std::thread(&Impl::ExecutorLoop, this, s);
    MsgHeader req = pk.hdr;
    // The reply echoes the request's session id; this is how the host learns the new one.
    req.session_id = s->id;
    Reply(*c, req, 0);
  }

  void OnClose(const std::shared_ptr<Conn>& c, const Packet& pk) {
    auto s = SessionOf(c.get(), pk.hdr.session_id);
    if (!s) return Reply(*c, pk.hdr, kErrNoSession);
    if (CurrentFaults().refuse_close) return Reply(*c, pk.hdr, kErrRefused);
    // Must come before the reply: it joins the executor, so a refusal deferred by the last command
    // is in when WithDeferred looks.
    EndSession(s, "close");
    Reply(*c, pk.hdr, WithDeferred(*s, 0));
  }

  void OnCommand(const std::shared_ptr<Conn>& c, const Packet& pk) {
    auto s = SessionOf(c.get(), pk.hdr.session_id);
    if (!s) return Reply(*c, pk.hdr, kErrNoSession);
    const uint32_t mode = pk.hdr.arg[0];
    WireCmd cmd{};
    // The body is checked before anything is queued, so a malformed command is refused at once, in
    // asynchronous mode too.
    if (mode > kModeHigh || !CheckWireCmd(pk.body, pk.body_size, &cmd)) return Reply(*c, pk.hdr, kErrBadRequest);
    const Faults f = CurrentFaults();
    if ((mode == kModeAsync && f.refuse_async) || (mode == kModeHigh && f.refuse_high) ||
        f.refuse_cmd.count(cmd.cmd_id)) {
      Trace("refused", s->id, cmd.cmd_id, mode, 0);
      return Reply(*c, pk.hdr, kErrRefused);
    }
    if (mode == kModeAsync) {
      bool fail;
      {
        std::lock_guard<std::mutex> lk(mu);
        // Asynchronous commands are counted only while the switch is on. With fail_async 3 the
        // third is answered with 0, never run, and its refusal is kept for the next answered call.
        fail = f.fail_async && ++async_cmds == f.fail_async;
      }
      if (fail) {  // taken now, refused later
        Trace("async-failed", s->id, cmd.cmd_id, 0, 0);
        Defer(*s, kErrRefused);
        return Reply(*c, pk.hdr, 0);
      }
    }
    bool full;
    {
      std::lock_guard<std::mutex> lk(s->mu);
      // Both queues count together, so high priority does not get past the limit.
      full = s->high.size() + s->normal.size() >= kMaxQueued;
      if (!full) {
        Item it{pk.hdr, std::vector<unsigned char>(pk.body, pk.body + pk.body_size), s->arrivals++};
        (mode == kModeHigh ? s->high : s->normal).push_back(std::move(it));
        s->cv.notify_all();
      }
    }
    // An asynchronous command is answered as soon as it is queued; for the other modes Exec
    // answers when it has run, or EndSession when it is dropped.
    if (full)
      Reply(*c, pk.hdr, kErrRefused);
    else if (mode == kModeAsync)
      Reply(*c, pk.hdr, 0);
  }

  void OnAlloc(const std::shared_ptr<Conn>& c, const Packet& pk) {
    auto s = SessionOf(c.get(), pk.hdr.session_id);
    if (!s) return Reply(*c, pk.hdr, kErrNoSession);
    const uint32_t size = pk.hdr.arg[0], dir = pk.hdr.arg[1];
    const Faults f = CurrentFaults();
    if (size == 0 || size > kMaxBufferBytes || dir > ZLNK_BUFFER_DIR_SEND_INPLACE) return Reply(*c, pk.hdr, kErrBadRequest);
    if (f.fail_alloc) return Reply(*c, pk.hdr, kErrRefused);
    auto b = std::make_shared<Buf>();
    // Size 4096 less 96 gives 4000. A cut as large as the size gives 1, never 0, because ring
    // positions are taken modulo the capacity.
    b->capacity = f.capacity_less < size ? size - f.capacity_less : 1;
    b->dir = dir;
    b->session_id = s->id;
    b->map_bytes = RingMapBytes(b->capacity);
    // Sealed against shrinking, so the host can rely on the size it checks.
    b->hostile = f.truncate_buffer;
    b->cut_to = f.truncate_to;
    b->memfd = memfd_create("zlink-buffer", MFD_CLOEXEC | (b->hostile ? 0 : MFD_ALLOW_SEALING));
    // The size is set first, then sealed; F_SEAL_SEAL also bars further seals. On each failure
    // below, ~Buf closes and unmaps whatever had been made.
    if (b->memfd < 0 || ftruncate(b->memfd, static_cast<off_t>(b->map_bytes)) != 0 ||
        (!b->hostile && fcntl(b->memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0))
      return Reply(*c, pk.hdr, kErrNoRoom);
    void* m = mmap(nullptr, b->map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, b->memfd, 0);
    if (m == MAP_FAILED) return Reply(*c, pk.hdr, kErrNoRoom);
    b->data = static_cast<unsigned char*>(m);
    // Builds the control record in place behind the data. It is complete before the reply hands
    // over the descriptor, so the host does not see it half made.
    b->ctrl = new (b->data + RingCtrlOffset(b->capacity)) RingCtrl{};
    // Starts the counters shortly before the ring's end, so that a wrap comes early: capacity 4096
    // and start_back 16 begin at 4080. A multiple of the capacity begins at 0.
    const uint32_t back = f.start_back % b->capacity;
    const uint32_t start = back ? b->capacity - back : 0;
    b->ctrl->capacity = b->capacity;
    b->ctrl->write.store(start);
    b->ctrl->read.store(start);
    b->ctrl->magic = kMagic;
    b->seen = b->checked = b->rpos = b->wpos = start;
    sha256_starts(&b->sha);
    {
      std::lock_guard<std::mutex> lk(mu);
      b->handle = next_handle++;
      // A number to report, not used here to reach memory: handle 0x100 gives 0x21000000.
      b->physical = 0x20000000u + (b->handle << 16);
      buffers[b->handle] = b;
      TraceLocked("alloc", s->id, b->handle, b->capacity, dir);
    }
    const uint32_t args[4] = {b->handle, b->physical, b->capacity, 0};
    Reply(*c, pk.hdr, 0, nullptr, 0, b->memfd, args);
  }

  void OnRelease(const std::shared_ptr<Conn>& c, const Packet& pk) {
    auto s = SessionOf(c.get(), pk.hdr.session_id);
    if (!s) return Reply(*c, pk.hdr, kErrNoSession);
    if (CurrentFaults().fail_release) return Reply(*c, pk.hdr, kErrRefused);
    std::shared_ptr<Buf> b;
    {
      std::lock_guard<std::mutex> lk(mu);
      auto it = buffers.find(pk.hdr.arg[0]);
      if (it != buffers.end() && it->second->session_id == s->id) {
        b = it->second;
        // Archived and erased under one lock, so a listing shows the buffer as open or as
        // released, not as both.
        Archive(b);
        buffers.erase(it);
        TraceLocked("release", s->id, b->handle, 0, 0);
      }
    }
    Reply(*c, pk.hdr, b ? WithDeferred(*s, 0) : kErrNoBuffer);
  }

  void OnSendBuf(const std::shared_ptr<Conn>& c, const Packet& pk) {
    // A quiet send gets no answer at all, not even for an unknown session.
    const bool quiet = pk.hdr.arg[3] == 1;
    auto s = SessionOf(c.get(), pk.hdr.session_id);
    if (!s) {
      if (!quiet) Reply(*c, pk.hdr, kErrNoSession);
      return;
    }
    // A send without answer that is refused is not lost: the session's next
    // answered call reports it.
    auto answer = [&](int32_t st) {
      if (!quiet)
        Reply(*c, pk.hdr, WithDeferred(*s, st));
      else if (st != 0)
        Defer(*s, st);
    };
    auto b = BufOf(s->id, pk.hdr.arg[0]);
    if (!b || b->dir == ZLNK_BUFFER_DIR_RECV) return answer(kErrNoBuffer);
    const uint32_t from = pk.hdr.arg[1], n = pk.hdr.arg[2];
    bool fail;
    {
      std::lock_guard<std::mutex> lk(mu);
      fail = faults.fail_send && ++sends == faults.fail_send;
    }
    int32_t status = fail ? kErrRefused : 0;
    bool taken = false;
    {
      std::lock_guard<std::mutex> lk(b->mu);
      const uint32_t write = b->ctrl->write.load(std::memory_order_acquire);
      // The announcement must continue where the last one ended and stay
      // within what the host has written and the ring holds.
      if (CutHostile(*b)) {
        status = 0;
      } else if (from != b->seen || n > b->capacity || (from + n) - b->rpos > b->capacity || write - from < n) {
        status = kErrBadRequest;
      } else {
        // Only an announcement that fits is traced and moves the counters; a refused one leaves
        // them, so the host can announce the same bytes again.
        taken = true;
        if (!fail) {
          Pieces p = Split(from, n, b->capacity);
          sha256_update(&b->sha, b->data + p.off1, p.len1);
          sha256_update(&b->sha, b->data + p.off2, p.len2);
          b->received += n;
          b->sends++;
        } else if (b->checked == b->seen) {
          b->checked += n;  // dropped bytes are never checked
        }
        // Moves on for a send failed by the switch too, since the host's next announcement starts
        // behind it.
        b->seen += n;
      }
    }
    if (taken) Trace(fail ? "send-failed" : "send", s->id, b->handle, n, quiet);
    answer(status);
  }

  void OnFlush(const std::shared_ptr<Conn>& c, const Packet& pk) {
    auto s = SessionOf(c.get(), pk.hdr.session_id);
    if (!s) return Reply(*c, pk.hdr, kErrNoSession);
    auto b = BufOf(s->id, pk.hdr.arg[0]);
    if (!b) return Reply(*c, pk.hdr, kErrNoBuffer);
    const Faults f = CurrentFaults();
    bool cut;
    {
      std::lock_guard<std::mutex> lk(b->mu);
      cut = CutHostile(*b);
      // flush_noop answers like a real flush but leaves the counters where they were.
      if (cut || f.flush_noop) {
      } else if (b->dir == ZLNK_BUFFER_DIR_RECV) {
        // Discards what the host has not read, by moving its own read counter up to our write
        // counter.
        b->ctrl->read.store(b->wpos, std::memory_order_release);
      } else {
        // Gives back the room of all announced bytes, checked or not; bytes written but not yet
        // announced stay.
        b->checked = b->rpos = b->seen;
        const bool ahead = f.bad_counters == Faults::BadCounters::kAhead;
        // The switch shows the host a read counter 65536 beyond what it has written; rpos keeps
        // the true value.
        b->ctrl->read.store(ahead ? b->ctrl->write.load() + 65536 : b->rpos, std::memory_order_release);
      }
    }
    if (cut) return Reply(*c, pk.hdr, 0);
    Trace("flush", s->id, b->handle, 0, 0);
    Reply(*c, pk.hdr, WithDeferred(*s, 0));
  }

  // Only traced, as the host expects no reply. A body that fails the check shows as command 0 with
  // p1.a 0, but its status is still recorded.
  void OnInvokeDone(const Packet& pk) {
    WireCmd cmd{};
    uint32_t p1a = 0, id = 0;
    if (CheckWireCmd(pk.body, pk.body_size, &cmd)) {
      p1a = cmd.p[1].a;
      id = cmd.cmd_id;
    }
    Trace("invoked", pk.hdr.session_id, id, static_cast<uint32_t>(pk.hdr.status), p1a);
  }

  void OnControl(const std::shared_ptr<Conn>& c, const Packet& pk) {
    std::string text(reinterpret_cast<const char*>(pk.body), pk.body_size);
    std::ostringstream out;
    int32_t status = 0;
    if (text == "status") {
      Status st = GetStatus();
      out << "connections " << st.connections << " sessions " << st.sessions << " buffers " << st.buffers << "\n";
    } else if (text == "trace") {
      out << TraceText(TraceCopy(), kMaxBody);
    } else if (text == "buffers") {
      char line[256];
      for (auto& b : BuffersCopy()) {
        std::snprintf(line, sizeof(line),
                      "handle %08x session %08x dir %u capacity %u %s received %llu sends %u delivered %llu sha256 %s\n",
                      b.handle, b.session_id, b.dir, b.capacity, b.open ? "open" : "released",
                      static_cast<unsigned long long>(b.received), b.sends,
                      static_cast<unsigned long long>(b.delivered),
                      b.sha256_hex.c_str());
        out << line;
      }
    } else if (text.rfind("faults", 0) == 0) {
      // Skips "faults" and the blank after it; the bare word gives an empty specification.
      std::string spec = text.size() > 7 ? text.substr(7) : "";
      Faults f;
      std::string err;
      // Applied only when the whole specification parses; otherwise the switches in force stay.
      if (ParseFaults(spec, &f, &err)) {
        SetFaults(f);
        out << "ok\n";
      } else {
        out << "error: " << err << "\n";
        status = kErrBadRequest;
      }
    } else {
      out << "unknown request (status, trace, buffers, faults <spec>)\n";
      status = kErrBadRequest;
    }
    std::string s = out.str();
    if (s.size() > kMaxBody) s.resize(kMaxBody);
    SendReply(*c, pk.hdr, status, s.data(), static_cast<uint32_t>(s.size()));  // never held
  }

  // One message at a time, so the requests of a connection are handled in order, and a handler
  // that waits holds up those behind it.
  void ReaderLoop(std::shared_ptr<Conn> c) {
    Packet pk;
    for (;;) {
      RecvResult rr = RecvPacket(c->fd, &pk);
      if (rr == RecvResult::kClosed) break;
      // Closed before the malformed check, so a descriptor in a bad packet does not leak either.
      if (pk.fd >= 0) close(pk.fd);  // the host passes no descriptors
      pk.fd = -1;
      if (rr == RecvResult::kMalformed) continue;
      // Control requests pass, so a silent connection can still ask for the trace or lift its own
      // silence.
      if (pk.hdr.type != kControl && !Pass(*c)) break;  // silent: not taken in
      switch (pk.hdr.type) {
        case kOpen: OnOpen(c, pk); break;
        case kClose: OnClose(c, pk); break;
        case kCommand: OnCommand(c, pk); break;
        case kAlloc: OnAlloc(c, pk); break;
        case kRelease: OnRelease(c, pk); break;
        case kSendBuf: OnSendBuf(c, pk); break;
        case kFlush: OnFlush(c, pk); break;
        case kInvokeDone: OnInvokeDone(pk); break;
        case kControl: OnControl(c, pk); break;
        default: Reply(*c, pk.hdr, kErrBadRequest);
      }
    }
    // A host that is gone (closed, killed) leaves nothing open behind it.
    EndConnSessions(c.get());
    c->done = true;
  }

  void AcceptLoop() {
    for (;;) {
      pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ucred cred{};
      socklen_t len = sizeof(cred);
      // Only root and the user the service runs as may connect; a failed query counts as a
      // refusal.
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || (cred.uid != 0 && cred.uid != geteuid())) {
        close(fd);
        continue;
      }
      timeval tv{5, 0};  // a host that stops reading cannot stall a session for ever
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
      auto c = std::make_shared<Conn>();
      c->fd = fd;
      std::lock_guard<std::mutex> lk(mu);
      // With a limit of 0 the connection is silent from its first message.
      c->silent = faults.silent_after == 0;
      for (auto it = conns.begin(); it != conns.end();) {
        // Finished readers are collected when the next host connects or at Stop; until then
        // GetStatus leaves them out by `done`.
        if ((*it)->done) {
          (*it)->reader.join();
          it = conns.erase(it);
        } else {
          ++it;
        }
      }
      // Started under mu, so the reader cannot get at shared state before the connection is in the
      // list, where SetFaults and Stop find it.
      c->reader = std::thread(&Impl::ReaderLoop, this, c);
      conns.push_back(c);
    }
  }

  Status GetStatus() const {
    Status st;
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard<std::mutex> lk(mu);
      for (auto& c : conns) st.connections += c->done ? 0 : 1;
      st.sessions = static_cast<int>(sessions.size());
      st.buffers = static_cast<int>(buffers.size());
      for (auto& kv : sessions) open.push_back(kv.second);
    }
    for (auto& s : open) {  // a session's lock is never taken under mu
      std::lock_guard<std::mutex> lk(s->mu);
      st.queued += static_cast<int>(s->high.size() + s->normal.size());
    }
    return st;
  }
  void HoldCommands(bool on) {
    hold = on;
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard<std::mutex> lk(mu);
      for (auto& kv : sessions) open.push_back(kv.second);
    }
    // Each session's lock is taken before the notify: an executor that has just read the old
    // `hold` is then surely waiting and wakes up.
    for (auto& s : open) {
      std::lock_guard<std::mutex> lk(s->mu);
      s->cv.notify_all();
    }
  }
  std::vector<TraceEntry> TraceCopy() const {
    std::lock_guard<std::mutex> lk(mu);
    return std::vector<TraceEntry>(trace.begin(), trace.end());
  }
  std::vector<BufferStats> BuffersCopy() const {
    std::vector<std::shared_ptr<Buf>> open;
    std::vector<BufferStats> out;
    {
      std::lock_guard<std::mutex> lk(mu);
      out.assign(released.begin(), released.end());
      for (auto& kv : buffers) open.push_back(kv.second);
    }
    // Read after mu is released, from the pointers collected above. A buffer released in between
    // is still listed once, as open.
    for (auto& b : open) out.push_back(b->Stats(true));
    return out;
  }
  void SetFaults(const Faults& f) {
    std::lock_guard<std::mutex> lk(mu);
    faults = f;
    // New switches start all counts again, so round and send numbers are relative to this call.
    answers_1001 = answers_1002 = sends = async_cmds = 0;
    for (auto& c : conns) {
      c->answered = 0;
      c->silent = f.silent_after == 0;
    }
    // Connections that are no longer silent go on with the message, command or answer they held.
    silent_cv.notify_all();
  }
};

std::string ToString(const TraceEntry& e) {
  char line[160];
  std::snprintf(line, sizeof(line), "%s session=%08x cmd=%08x a=%u b=%u", e.event.c_str(), e.session_id, e.cmd_id,
                e.a, e.b);
  return line;
}

std::string TraceText(const std::vector<TraceEntry>& trace, size_t limit) {
  constexpr size_t kHeadRoom = 64;  // for the line that counts the entries left out
  std::vector<std::string> newest;
  size_t bytes = 0;
  // Goes from the newest entry back until the limit is near, then puts the lines in order. With
  // limit 200, five entries and 50-byte lines, two fit (100 + 64), a third does not (150 + 64),
  // and the text opens with "(3 older entries left out)".
  for (size_t i = trace.size(); i-- > 0;) {
    std::string line = ToString(trace[i]) + "\n";
    if (bytes + line.size() + kHeadRoom > limit) break;
    bytes += line.size();
    newest.push_back(std::move(line));
  }
  std::string text;
  if (newest.size() < trace.size())
    text = "(" + std::to_string(trace.size() - newest.size()) + " older entries left out)\n";
  for (auto it = newest.rbegin(); it != newest.rend(); ++it) text += *it;
  return text;
}

Companion::Companion() : impl_(std::make_shared<Impl>()) {}
Companion::~Companion() { Stop(); }

bool Companion::Start(const std::string& socket_path, const Faults& faults, std::string* why) {
  Impl& m = *impl_;
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (m.running) return refuse("already running");
  sockaddr_un addr{};
  // One byte of sun_path must stay free for the closing zero, which the copy below includes.
  if (socket_path.empty() || socket_path.size() >= sizeof(addr.sun_path)) return refuse("path empty or too long");
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  struct stat sb {};
  // lstat does not follow links, so a symbolic link, even one to a socket, is refused.
  if (lstat(socket_path.c_str(), &sb) == 0) {
    // Never remove anything but an old socket, and never one a live service
    // still answers on (it would run on, unreachable).
    if (!S_ISSOCK(sb.st_mode)) return refuse("not a socket");
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (probe >= 0) close(probe);
    if (live) return refuse("a service already answers there");
    unlink(socket_path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return refuse(std::strerror(errno));
  // The mode is set before listen, so nobody can connect while the socket still has its default
  // permissions.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || chmod(socket_path.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0 || pipe2(m.wake, O_CLOEXEC) != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    close(fd);
    return refuse(std::strerror(err));
  }
  m.listen_fd = fd;
  m.path = socket_path;
  {
    std::lock_guard<std::mutex> lk(m.mu);
    // Lets a service that was stopped start again; the trace and the released buffers of the
    // earlier run are still there.
    m.stopping = false;
  }
  // Before the acceptor starts, so the first connection already meets the switches.
  m.SetFaults(faults);
  m.running = true;
  m.acceptor = std::thread(&Impl::AcceptLoop, &m);
  return true;
}

void Companion::Stop() {
  Impl& m = *impl_;
  // Makes a second Stop harmless, such as the destructor's after an explicit one.
  if (!m.running) return;
  m.running = false;
  {
    std::lock_guard<std::mutex> lk(m.mu);
    // Must come before the joins: threads held by a silent connection wake up only through this.
    m.stopping = true;
    m.silent_cv.notify_all();
  }
  char x = 1;
  if (write(m.wake[1], &x, 1) != 1) {
  }
  // With the acceptor gone no connection can be added after the list is taken below.
  m.acceptor.join();
  std::list<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> lk(m.mu);
    conns.swap(m.conns);
  }
  // Shuts all of them down before joining any. The reader's receive then ends, and the reader ends
  // its sessions and joins their executors. The descriptors themselves close with the last holder
  // of each connection.
  for (auto& c : conns) shutdown(c->fd, SHUT_RDWR);
  for (auto& c : conns) c->reader.join();
  close(m.listen_fd);
  close(m.wake[0]);
  close(m.wake[1]);
  m.listen_fd = m.wake[0] = m.wake[1] = -1;
  unlink(m.path.c_str());
}

void Companion::SetFaults(const Faults& faults) { impl_->SetFaults(faults); }

bool Companion::SetFaults(const std::string& spec, std::string* error) {
  Faults f;
  // On an error the switches in force stay as they are.
  if (!ParseFaults(spec, &f, error)) return false;
  impl_->SetFaults(f);
  return true;
}

Status Companion::GetStatus() const { return impl_->GetStatus(); }
std::vector<TraceEntry> Companion::Trace() const { return impl_->TraceCopy(); }
void Companion::ClearTrace() {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->trace.clear();
}
std::vector<BufferStats> Companion::Buffers() const { return impl_->BuffersCopy(); }
void Companion::HoldCommands(bool hold) { impl_->HoldCommands(hold); }

}  // namespace zlinkcomp
