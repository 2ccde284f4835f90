// Stand-in of the HAL library's link client: each Zlink object holds one
// connection to the companion test service, a reader thread for answers and
// invokes, and a dispatcher thread that runs invoke handlers (high priority
// first, one at a time, never pre-empting a running handler).
#include "Zlink.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "q5mhal/q5m_standin_zlink.h"
#include "zlinkcomp/Packet.h"
#include "zlinkcomp/Wire.h"

using namespace zlinkwire;

// Carries commands over a Unix packet socket and bulk data through shared-memory rings. A call
// files a Reply under a sequence number, sends its packet and waits; the reader thread fills the
// Reply and wakes it, and queues invokes for the dispatcher thread, which runs the handler and
// sends the answer. LinkState holds what the threads share, and its mutex mu also guards the
// client's buffer table. A session must be open before commands or buffers can be used, and a link
// once marked dead stays dead for that object.
static_assert(kMaxBufferBytes == static_cast<uint32_t>(ZLNK_MAX_BUFFER_SIZE), "the link's largest buffer");

namespace {

constexpr int kDefaultReplyTimeoutMs = 30000;
constexpr int kDefaultDeleteWaitMs = 2000;
// Limits both queues together; the reader drops an invoke that arrives when they are full.
constexpr size_t kMaxQueuedInvokes = 1024;

std::mutex g_config_mu;
std::string g_socket_path;  // empty: environment or default
std::atomic<int> g_reply_timeout_ms{kDefaultReplyTimeoutMs};
std::atomic<int> g_delete_wait_ms{kDefaultDeleteWaitMs};
std::atomic<uint32_t> g_next_link_id{1};

// A path set by the program wins over the environment, and an empty environment value counts as
// unset.
std::string SocketPath() {
  {
    std::lock_guard<std::mutex> lk(g_config_mu);
    if (!g_socket_path.empty()) return g_socket_path;
  }
  const char* env = std::getenv(kSocketEnv);
  return env && *env ? env : kDefaultSocket;
}

// Connects to the service; refuses a peer that is neither root nor our user.
int Connect(const std::string& path) {
  sockaddr_un addr{};
  // sun_path must also hold the terminating zero, hence >= and not >.
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one packet.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || (cred.uid != 0 && cred.uid != geteuid())) {
    close(fd);
    return -1;
  }
  // A companion that stops reading holds a send no longer than an answer.
  const int ms = std::min(g_reply_timeout_ms.load(), 5000);
  // Fixed at connect time: a reply timeout of 1500 ms gives 1 s and 500000 us, while the default
  // of 30000 is cut to 5 s.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  return fd;
}

// The slot in which one call waits for its answer. It owns a descriptor that came with the answer
// and closes it when it goes out of scope.
struct Reply {
  bool done = false;
  MsgHeader hdr{};
  std::vector<unsigned char> body;
  int fd = -1;
  ~Reply() {
    if (fd >= 0) close(fd);
  }
};

struct Invoke {
  MsgHeader hdr;
  std::vector<unsigned char> body;
};

// One ring in shared memory. The counters keep growing instead of restarting at the capacity, so w
// - r is the amount stored: with capacity 64, w at 70 and r at 50 mean 20 bytes.
struct BufferInfo {
  ZLNK_BUFFER pub{};
  uint32_t session_id = 0;
  ZLNK_BUFFER_DIR dir = ZLNK_BUFFER_DIR_SEND;
  uint32_t capacity = 0;
  unsigned char* data = nullptr;
  size_t map_bytes = 0;
  RingCtrl* ctrl = nullptr;
  std::mutex write_mu;  // one append (copy, counter, notice) at a time
  // Calls in progress hold a shared_ptr, so the mapping outlasts a release made by another thread.
  ~BufferInfo() {
    if (data) munmap(data, map_bytes);
  }
  // Counters as one consistent pair; false when the peer broke them.
  bool Snapshot(uint32_t* w, uint32_t* r) const {
    // The two loads are separate, so the peer can move a counter between them; an impossible pair
    // is tried again, up to four times. The subtraction is unsigned, so r ahead of w gives a huge
    // number and fails as well.
    for (int i = 0; i < 4; ++i) {
      *r = ctrl->read.load(std::memory_order_acquire);
      *w = ctrl->write.load(std::memory_order_acquire);
      if (*w - *r <= capacity) return true;
    }
    return false;
  }
};

// What the object shares with its two threads. The dispatcher keeps it alive
// when it outlives the object (a handler still running at delete).
struct LinkState {
  // Closed only with the last reference, so a dispatcher that outlives the client never sends on a
  // reused descriptor number.
  int fd = -1;
  uint32_t link_id = 0;
  std::mutex mu;
  std::condition_variable reply_cv;
  // Sequence number to Reply. The pointers are borrowed from the waiting callers' stacks, so an
  // entry must be erased under mu before its call returns.
  std::map<uint32_t, Reply*> pending;
  bool dead = false;
  std::condition_variable invoke_cv;
  std::deque<Invoke> high, normal;
  bool stopping = false;
  // Allows the destructor a bounded wait, which std::thread::join does not offer.
  bool dispatcher_exited = false;
  std::condition_variable exit_cv;
  std::map<uint32_t, Zlink::InvokeHandler> handlers;  // class -> handler
  std::map<uint32_t, uint32_t> sessions;              // session id -> class
  ~LinkState() {
    if (fd >= 0) close(fd);
  }
};

// Receives all packets of the connection. When the connection closes it marks the link dead, so no
// caller goes on waiting for an answer that cannot come.
void ReaderLoop(std::shared_ptr<LinkState> st) {
  Packet pk;
  for (;;) {
    RecvResult rr = RecvPacket(st->fd, &pk);
    if (rr == RecvResult::kClosed) break;
    if (rr == RecvResult::kMalformed) continue;
    if (pk.hdr.type == kReply) {
      std::lock_guard<std::mutex> lk(st->mu);
      auto it = st->pending.find(pk.hdr.seq);
      // An answer that comes after its caller gave up finds no entry, because Finish has erased
      // it, and is ignored.
      if (it != st->pending.end() && !it->second->done) {
        Reply* r = it->second;
        r->hdr = pk.hdr;
        r->body.assign(pk.body, pk.body + pk.body_size);
        r->fd = pk.fd;
        // The Reply owns the descriptor now; without this the close below would close it a second
        // time.
        pk.fd = -1;
        r->done = true;
        // All callers wait on the same condition variable, so waking just one could pick a caller
        // whose answer this is not.
        st->reply_cv.notify_all();
      }
    } else if (pk.hdr.type == kInvoke) {
      std::lock_guard<std::mutex> lk(st->mu);
      if (st->high.size() + st->normal.size() < kMaxQueuedInvokes) {
        Invoke inv{pk.hdr, std::vector<unsigned char>(pk.body, pk.body + pk.body_size)};
        (pk.hdr.arg[1] == 1 ? st->high : st->normal).push_back(std::move(inv));
        st->invoke_cv.notify_one();
      }
    }
    if (pk.fd >= 0) close(pk.fd);  // descriptors come only with allocations
    pk.fd = -1;
  }
  std::lock_guard<std::mutex> lk(st->mu);
  st->dead = true;
  st->reply_cv.notify_all();
}

// Runs one invoke: builds the host record with the memref data inline behind
// it, calls the handler, and answers from its own copy (never through
// pointers the handler may have changed).
void RunInvoke(const std::shared_ptr<LinkState>& st, const Invoke& inv) {
  WireCmd cmd{};
  uint32_t offs[4] = {0, 0, 0, 0};
  int32_t status = 0;
  Zlink::InvokeHandler handler = nullptr;
  const uint32_t class_id = inv.hdr.arg[0];
  const uint32_t sid = inv.hdr.session_id;
  // The sizes in the body are checked before any offset is used. If the check fails, no handler
  // runs and the answer has a status but no body.
  if (!CheckWireCmd(inv.body.data(), static_cast<uint32_t>(inv.body.size()), &cmd, offs)) {
    status = kErrBadRequest;
  } else {
    std::lock_guard<std::mutex> lk(st->mu);
    auto s = st->sessions.find(sid);
    auto h = st->handlers.find(class_id);
    // The session must be open here and belong to the class that the invoke names.
    if (s == st->sessions.end() || s->second != class_id)
      status = kErrNoSession;
    else if (h == st->handlers.end())
      status = kErrRefused;
    else
      handler = h->second;
  }
  std::vector<unsigned char> answer;
  if (handler) {
    const size_t data_bytes = inv.body.size() - sizeof(WireCmd);
    // 64-bit words give the record its alignment, and the + 1 makes up for the division rounding
    // down: 41 bytes need 6 words, and 41 / 8 + 1 is 6.
    std::vector<uint64_t> store((sizeof(ZLNK_CMD_PARAMS) + data_bytes) / sizeof(uint64_t) + 1);
    unsigned char* base = reinterpret_cast<unsigned char*>(store.data());
    ZLNK_CMD_PARAMS* p = new (base) ZLNK_CMD_PARAMS{};
    unsigned char* data = base + ZLNK_INVOKE_DATA_OFFSET;
    if (data_bytes) std::memcpy(data, inv.body.data() + sizeof(WireCmd), data_bytes);
    p->cmd_id = cmd.cmd_id;
    p->paramTypes = cmd.paramTypes;
    for (unsigned i = 0; i < 4; ++i) {
      uint32_t t = ZLNK_PARAM_TYPE_GET(cmd.paramTypes, i);
      if (IsMemref(t)) {
        // On the wire a memref has only its length, in b, so its address is rebuilt from the
        // checked offset.
        p->params[i].memref.buffer = data + offs[i];
        p->params[i].memref.size = cmd.p[i].b;
      } else if (t != ZLNK_PARAM_NONE) {
        p->params[i].value.a = cmd.p[i].a;
        p->params[i].value.b = cmd.p[i].b;
      }
    }
    ZLNK_HOST_SESSION session{class_id, st->link_id, sid, {0, 0}};
    // mu is not held here, so a handler may call client methods that lock it.
    handler(&session, p);
    // Only value parameters are taken back from the handler; memref sizes stay as received, so
    // they still match the data in the answer.
    for (unsigned i = 0; i < 4; ++i) {
      uint32_t t = ZLNK_PARAM_TYPE_GET(cmd.paramTypes, i);
      if (t != ZLNK_PARAM_NONE && !IsMemref(t)) {
        cmd.p[i].a = p->params[i].value.a;
        cmd.p[i].b = p->params[i].value.b;
      }
    }
    answer.resize(sizeof(WireCmd) + data_bytes);
    std::memcpy(answer.data(), &cmd, sizeof(WireCmd));
    if (data_bytes) std::memcpy(answer.data() + sizeof(WireCmd), data, data_bytes);
  }
  // An answer goes out even when no handler ran, with the reason in status and the invoke's arg[2]
  // returned unchanged.
  MsgHeader h{};
  h.type = kInvokeDone;
  h.session_id = sid;
  h.arg[0] = class_id;
  h.arg[2] = inv.hdr.arg[2];
  h.status = status;
  SendPacket(st->fd, h, answer.data(), static_cast<uint32_t>(answer.size()));
}

// Chooses afresh for each invoke and releases mu while it runs, so the reader can keep queueing.
// With normal A and B queued and high C arriving during A, the order is A, C, B.
void DispatchLoop(std::shared_ptr<LinkState> st) {
  std::unique_lock<std::mutex> lk(st->mu);
  for (;;) {
    st->invoke_cv.wait(lk, [&] { return st->stopping || !st->high.empty() || !st->normal.empty(); });
    // Stopping comes before queued work, so invokes still waiting at delete are not run.
    if (st->stopping) break;
    std::deque<Invoke>& q = st->high.empty() ? st->normal : st->high;
    Invoke inv = std::move(q.front());
    q.pop_front();
    lk.unlock();
    RunInvoke(st, inv);
    lk.lock();
  }
  st->dispatcher_exited = true;
  st->exit_cv.notify_all();
}

// Methods that take a session first check that it, and any buffer passed with it, belongs to this
// object. Requests that need an answer from the companion then go through Call, or through Begin
// and Finish in PushBuffer.
class ZlinkClient final : public Zlink {
 public:
  ZlinkClient() : st_(std::make_shared<LinkState>()) {
    st_->link_id = g_next_link_id.fetch_add(1);
    st_->fd = Connect(SocketPath());
    if (st_->fd < 0) {
      st_->dead = true;
      // No threads are started without a connection, so the destructor must find the dispatcher
      // already counted as gone.
      st_->dispatcher_exited = true;
      return;
    }
    reader_ = std::thread(ReaderLoop, st_);
    dispatcher_ = std::thread(DispatchLoop, st_);
  }

  // The order matters: stopping is set first, then the shutdown ends the reader's blocking receive
  // so that its join returns, and only then is the dispatcher given its bounded wait. The socket
  // is shut down and not closed, because the threads may still be using the descriptor.
  ~ZlinkClient() override {
    {
      std::lock_guard<std::mutex> lk(st_->mu);
      st_->stopping = true;
      st_->invoke_cv.notify_all();
    }
    // Closing the connection ends the sessions on the companion's side.
    if (st_->fd >= 0) shutdown(st_->fd, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    bool exited;
    {
      std::unique_lock<std::mutex> lk(st_->mu);
      exited = st_->exit_cv.wait_for(lk, std::chrono::milliseconds(g_delete_wait_ms.load()),
                                     [&] { return st_->dispatcher_exited; });
      buffers_.clear();
    }
    if (dispatcher_.joinable()) {
      if (exited)
        dispatcher_.join();
      else
        dispatcher_.detach();  // it holds its own reference to the state
    }
  }

  int OpenSession(unsigned class_id, ZLNK_HOST_SESSION* session) override {
    if (!session) return kErrBadRequest;
    MsgHeader h{};
    h.type = kOpen;
    h.arg[0] = class_id;
    Reply r;
    int status = Call(h, nullptr, 0, &r);
    if (status != 0) return status;
    const uint32_t sid = r.hdr.session_id;
    std::lock_guard<std::mutex> lk(st_->mu);
    // Zero or an id already in the table cannot be a new session; the caller's record is then left
    // unwritten.
    if (sid == 0 || st_->sessions.count(sid)) return kErrLink;
    st_->sessions[sid] = class_id;
    *session = ZLNK_HOST_SESSION{class_id, st_->link_id, sid, {0, 0}};
    return 0;
  }

  // The session is forgotten only once the companion has agreed, so after a failure it and its
  // buffers remain. Success also drops every buffer of the session, and their pointers must not be
  // used again.
  int CloseSession(ZLNK_HOST_SESSION* session) override {
    uint32_t sid;
    if (!OwnSession(session, &sid)) return kErrNoSession;
    MsgHeader h{};
    h.type = kClose;
    h.session_id = sid;
    int status = Call(h, nullptr, 0, nullptr);
    if (status != 0) return status;
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->sessions.erase(sid);
    for (auto it = buffers_.begin(); it != buffers_.end();)
      it = it->second->session_id == sid ? buffers_.erase(it) : std::next(it);
    return 0;
  }

  int RegisterInvokeCommand(unsigned class_id, InvokeHandler handler) override {
    if (!handler) return kErrBadRequest;
    std::lock_guard<std::mutex> lk(st_->mu);
    // A later handler for the same class replaces the earlier one.
    st_->handlers[class_id] = handler;
    return 0;
  }

  int Send(ZLNK_HOST_SESSION* s, ZLNK_CMD_PARAMS* p) override { return Command(s, p, kModeSync); }
  int SendAsync(ZLNK_HOST_SESSION* s, ZLNK_CMD_PARAMS* p) override { return Command(s, p, kModeAsync); }
  int SendHighPriority(ZLNK_HOST_SESSION* s, ZLNK_CMD_PARAMS* p) override { return Command(s, p, kModeHigh); }

  // Has the companion create the ring, then maps the memory object that comes with the answer. The
  // client keeps ownership of the returned buffer, which lasts until ReleaseBuffer, CloseSession
  // or the destructor drops it.
  ZLNK_BUFFER* AllocateBuffer(ZLNK_HOST_SESSION* session, int size, ZLNK_BUFFER_DIR dir) override {
    uint32_t sid;
    if (!OwnSession(session, &sid) || size <= 0 || static_cast<uint32_t>(size) > kMaxBufferBytes ||
        (dir != ZLNK_BUFFER_DIR_SEND && dir != ZLNK_BUFFER_DIR_RECV && dir != ZLNK_BUFFER_DIR_SEND_INPLACE))
      return nullptr;
    MsgHeader h{};
    h.type = kAlloc;
    h.session_id = sid;
    h.arg[0] = static_cast<uint32_t>(size);
    h.arg[1] = static_cast<uint32_t>(dir);
    Reply r;
    if (Call(h, nullptr, 0, &r) != 0) return nullptr;
    auto info = std::make_shared<BufferInfo>();
    info->pub.handle = r.hdr.arg[0];
    info->pub.physical = r.hdr.arg[1];
    // The companion may grant less than was asked: for a request of 4096, 1000 is accepted, but 0
    // and 4097 are refused below.
    info->capacity = r.hdr.arg[2];
    info->session_id = sid;
    info->dir = dir;
    // The answer is outside input: a capacity above the request or a memory
    // object too small for it would make every later access overrun. A file
    // the companion could still shrink would turn a later access into SIGBUS,
    // so it must carry the shrink seal before its size means anything.
    struct stat sb {};
    const int seals = r.fd >= 0 ? fcntl(r.fd, F_GET_SEALS) : -1;
    bool ok = r.fd >= 0 && info->capacity >= 1 && info->capacity <= static_cast<uint32_t>(size) && seals >= 0 &&
              (seals & F_SEAL_SHRINK) != 0 && fstat(r.fd, &sb) == 0 &&
              static_cast<uint64_t>(sb.st_size) >= RingMapBytes(info->capacity);
    if (ok) {
      info->map_bytes = RingMapBytes(info->capacity);
      // The mapping stays valid after Reply closes the descriptor.
      void* m = mmap(nullptr, info->map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, r.fd, 0);
      ok = m != MAP_FAILED;
      if (ok) {
        info->data = static_cast<unsigned char*>(m);
        info->ctrl = reinterpret_cast<RingCtrl*>(info->data + RingCtrlOffset(info->capacity));
        uint32_t w, rd;
        ok = info->ctrl->magic == kMagic && info->ctrl->capacity == info->capacity && info->Snapshot(&w, &rd);
      }
    }
    // The companion may already hold an allocation at this point, so it is told to release it;
    // info unmaps whatever was mapped.
    if (!ok) {
      MsgHeader rel{};
      rel.type = kRelease;
      rel.session_id = sid;
      rel.arg[0] = info->pub.handle;
      Call(rel, nullptr, 0, nullptr);
      return nullptr;
    }
    info->pub.virt = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info->data));
    std::lock_guard<std::mutex> lk(st_->mu);
    // The key is the address of the public part. Lookups only compare it, so an unknown pointer is
    // refused without being read.
    buffers_[&info->pub] = info;
    return &info->pub;
  }

  int ReleaseBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) override {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    MsgHeader h{};
    h.type = kRelease;
    h.session_id = info->session_id;
    h.arg[0] = info->pub.handle;
    int status = Call(h, nullptr, 0, nullptr);
    if (status != 0) return status;
    std::lock_guard<std::mutex> lk(st_->mu);
    buffers_.erase(buffer);
    return 0;
  }

  int SendBuffer(ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, const void* data, int size, int) override {
    return PushBuffer(s, b, data, size, false);
  }
  int SendBufferAsync(ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, const void* data, int size, int) override {
    return PushBuffer(s, b, data, size, true);
  }

  // Moves no counter on this side; the companion does the flushing.
  int FlushBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) override {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    MsgHeader h{};
    h.type = kFlush;
    h.session_id = info->session_id;
    h.arg[0] = info->pub.handle;
    return Call(h, nullptr, 0, nullptr);
  }

  // All or nothing: if fewer than size bytes are stored, none are taken. The copy comes before
  // Consume, because the writer may reuse the space as soon as the read counter moves.
  int GetBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, void* dst, int size) override {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    if (info->dir != ZLNK_BUFFER_DIR_RECV) return kErrRefused;
    if (size < 0 || (size > 0 && !dst)) return kErrBadRequest;
    uint32_t w, r;
    if (!info->Snapshot(&w, &r)) return kErrLink;
    if (static_cast<uint32_t>(size) > w - r) return kErrNoData;
    // Data that runs past the end of the ring comes in two pieces: with capacity 100, r at 90 and
    // size 30, that is 10 bytes up to the end and 20 from the start.
    Pieces p = Split(r, static_cast<uint32_t>(size), info->capacity);
    std::memcpy(dst, info->data + p.off1, p.len1);
    std::memcpy(static_cast<unsigned char*>(dst) + p.len1, info->data + p.off2, p.len2);
    return Consume(*info, r, static_cast<uint32_t>(size));
  }

  // Exposes the stored bytes in place and consumes nothing; the reader reports what it used
  // through UpdateReadPointer. The pointers lead into the mapping and are good only while the
  // buffer exists.
  int GetBufferDataRange(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, ZLNK_BUFFER_RANGE* range) override {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    if (!range) return kErrBadRequest;
    uint32_t w, r;
    if (!info->Snapshot(&w, &r)) return kErrLink;
    Pieces p = Split(r, w - r, info->capacity);
    range->start_1 = info->data + p.off1;
    range->size_1 = p.len1;
    range->start_2 = p.len2 ? info->data + p.off2 : nullptr;
    range->size_2 = p.len2;
    return 0;
  }

  int UpdateReadPointer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, int size) override {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    if (info->dir != ZLNK_BUFFER_DIR_RECV) return kErrRefused;
    if (size < 0) return kErrBadRequest;
    uint32_t w, r;
    if (!info->Snapshot(&w, &r)) return kErrLink;
    if (static_cast<uint32_t>(size) > w - r) return kErrNoData;
    return Consume(*info, r, static_cast<uint32_t>(size));
  }

  // Reports the free space as offsets into the data area. After filling it in place, the caller
  // sends with null data, which moves the write counter without copying.
  int GetBufferFreeRangeForWrite(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer,
                                 ZLNK_BUFFER_RANGE_OFFSET* range) override {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    if (info->dir == ZLNK_BUFFER_DIR_RECV) return kErrRefused;
    if (!range) return kErrBadRequest;
    uint32_t w, r;
    if (!info->Snapshot(&w, &r)) return kErrLink;
    // With capacity 100, w at 130 and r at 70, 60 bytes are stored and 40 are free, starting at w.
    Pieces p = Split(w, info->capacity - (w - r), info->capacity);
    *range = ZLNK_BUFFER_RANGE_OFFSET{p.off1, p.len1, p.off2, p.len2};
    return 0;
  }

  // -1 covers an unknown session or buffer as well as broken counters, so callers must test for it
  // before using the result as a size.
  int QueryBufferDataSize(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) override {
    auto info = OwnBuffer(session, buffer);
    uint32_t w, r;
    if (!info || !info->Snapshot(&w, &r)) return -1;
    return static_cast<int>(w - r);
  }

  int QueryBufferFreeSize(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) override {
    auto info = OwnBuffer(session, buffer);
    uint32_t w, r;
    if (!info || !info->Snapshot(&w, &r)) return -1;
    return static_cast<int>(info->capacity - (w - r));
  }

 private:
  // Registers the wait for an answer; Finish sends nothing, it only waits.
  uint32_t Begin(Reply* reply) {
    uint32_t seq = next_seq_.fetch_add(1);
    // The entry has to exist before the packet is sent, or a quick answer would find no one
    // waiting and be dropped.
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->pending[seq] = reply;
    return seq;
  }
  // A companion that did not take a request, or did not answer it within the
  // bound, is gone for this object: the connection is ended, so every later
  // call (and every other one waiting now) fails at once instead of waiting
  // out the bound again.
  int Finish(uint32_t seq, Reply* reply, bool sent) {
    std::unique_lock<std::mutex> lk(st_->mu);
    if (sent)
      st_->reply_cv.wait_for(lk, std::chrono::milliseconds(g_reply_timeout_ms.load()),
                             [&] { return reply->done || st_->dead; });
    // Erasing under mu ensures that the reader cannot write to reply once the caller's frame is
    // gone.
    st_->pending.erase(seq);
    // An answer that arrived counts even if the link died or the time ran out just afterwards.
    if (reply->done) return reply->hdr.status;
    // EndLink locks mu itself.
    lk.unlock();
    EndLink();
    return kErrLink;
  }
  void EndLink() {
    {
      std::lock_guard<std::mutex> lk(st_->mu);
      st_->dead = true;
      st_->reply_cv.notify_all();
    }
    if (st_->fd >= 0) shutdown(st_->fd, SHUT_RDWR);
  }
  bool Dead() {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->dead;
  }
  // Sends one request and waits for its status. Callers that need only the status pass a null
  // reply, and a local one takes its place. The companion's own status is returned as it is;
  // kErrLink from here means a dead link, a failed send or no answer in time.
  int Call(MsgHeader h, const void* body, uint32_t size, Reply* reply) {
    Reply local;
    if (!reply) reply = &local;
    if (Dead()) return kErrLink;
    h.seq = Begin(reply);
    bool sent = SendPacket(st_->fd, h, body, size);
    return Finish(h.seq, reply, sent);
  }

  // Compares all three ids of the caller's record with the table, so a closed session or one from
  // another Zlink object is refused.
  bool OwnSession(const ZLNK_HOST_SESSION* s, uint32_t* sid) {
    if (!s) return false;
    std::lock_guard<std::mutex> lk(st_->mu);
    auto it = st_->sessions.find(s->session_id);
    if (s->link_id != st_->link_id || it == st_->sessions.end() || it->second != s->class_id) return false;
    *sid = s->session_id;
    return true;
  }

  // Returns a shared reference, so the ring stays mapped while the caller works on it, even if
  // another thread releases the buffer.
  std::shared_ptr<BufferInfo> OwnBuffer(const ZLNK_HOST_SESSION* s, const ZLNK_BUFFER* b) {
    uint32_t sid;
    if (!OwnSession(s, &sid)) return nullptr;
    std::lock_guard<std::mutex> lk(st_->mu);
    auto it = buffers_.find(b);
    if (it == buffers_.end() || it->second->session_id != sid) return nullptr;
    return it->second;
  }

  // Moves the read counter on, unless the companion flushed meanwhile.
  static int Consume(BufferInfo& info, uint32_t r, uint32_t n) {
    // Succeeds only while the read counter still equals the r the caller worked from, so two
    // readers of the same bytes cannot both consume them.
    return info.ctrl->read.compare_exchange_strong(r, r + n, std::memory_order_acq_rel) ? 0 : kErrNoData;
  }

  // Packs the command and its memref data, back to back, into one packet. Output-only memrefs take
  // up zero-filled space too, so the lengths agree in both directions. Async mode also waits for
  // the companion's status, but copies no results back.
  int Command(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params, CommandMode mode) {
    uint32_t sid;
    if (!OwnSession(session, &sid)) return kErrNoSession;
    if (!params || (params->paramTypes >> 16) != 0) return kErrBadRequest;
    WireCmd cmd{};
    cmd.cmd_id = params->cmd_id;
    cmd.paramTypes = params->paramTypes;
    uint32_t offs[4] = {0, 0, 0, 0};
    uint32_t total = 0;
    for (unsigned i = 0; i < 4; ++i) {
      uint32_t t = ZLNK_PARAM_TYPE_GET(params->paramTypes, i);
      if (!IsValidType(t)) return kErrBadRequest;
      offs[i] = total;
      if (IsMemref(t)) {
        uint32_t n = params->params[i].memref.size;
        // Subtracting avoids an overflow: with total at 10, adding an n of 0xFFFFFFFF would wrap
        // to 9 and pass. A null buffer is allowed when n is 0.
        if (n > kMaxInline - total || (n && !params->params[i].memref.buffer)) return kErrBadRequest;
        cmd.p[i].b = n;
        total += n;
      } else if (t != ZLNK_PARAM_NONE) {
        cmd.p[i].a = params->params[i].value.a;
        cmd.p[i].b = params->params[i].value.b;
      }
    }
    std::vector<unsigned char> body(sizeof(WireCmd) + total);
    std::memcpy(body.data(), &cmd, sizeof(WireCmd));
    for (unsigned i = 0; i < 4; ++i) {
      uint32_t t = ZLNK_PARAM_TYPE_GET(params->paramTypes, i);
      if (IsMemref(t) && IsIn(t) && cmd.p[i].b)
        std::memcpy(body.data() + sizeof(WireCmd) + offs[i], params->params[i].memref.buffer, cmd.p[i].b);
    }
    MsgHeader h{};
    h.type = kCommand;
    h.session_id = sid;
    h.arg[0] = mode;
    Reply r;
    int status = Call(h, body.data(), static_cast<uint32_t>(body.size()), &r);
    if (status != 0 || mode == kModeAsync) return status;
    // The answer must be the same command with the same memref sizes.
    WireCmd ans{};
    uint32_t aoffs[4];
    if (!CheckWireCmd(r.body.data(), static_cast<uint32_t>(r.body.size()), &ans, aoffs) ||
        ans.cmd_id != cmd.cmd_id || ans.paramTypes != cmd.paramTypes)
      return kErrLink;
    // All sizes are checked before anything is copied, so a bad answer changes none of the
    // caller's parameters, and equal sizes keep the copies within the caller's buffers.
    for (unsigned i = 0; i < 4; ++i)
      if (IsMemref(ZLNK_PARAM_TYPE_GET(cmd.paramTypes, i)) && ans.p[i].b != cmd.p[i].b) return kErrLink;
    for (unsigned i = 0; i < 4; ++i) {
      uint32_t t = ZLNK_PARAM_TYPE_GET(cmd.paramTypes, i);
      if (!IsOut(t)) continue;
      if (IsMemref(t)) {
        if (ans.p[i].b)
          std::memcpy(params->params[i].memref.buffer, r.body.data() + sizeof(WireCmd) + aoffs[i], ans.p[i].b);
      } else {
        params->params[i].value.a = ans.p[i].a;
        params->params[i].value.b = ans.p[i].b;
      }
    }
    return 0;
  }

  // Appends to the ring and notifies the companion of the place and length. Null data means that
  // the bytes are already in the ring, and only the counter moves.
  int PushBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, const void* data, int size, bool async) {
    auto info = OwnBuffer(session, buffer);
    if (!info) return kErrNoBuffer;
    if (info->dir == ZLNK_BUFFER_DIR_RECV) return kErrRefused;
    if (size < 0 || static_cast<uint32_t>(size) > info->capacity) return kErrBadRequest;
    if (size == 0) return 0;
    if (Dead()) return kErrLink;  // the ring is left as it is
    Reply reply;
    uint32_t seq = 0;
    bool sent;
    {
      std::lock_guard<std::mutex> wl(info->write_mu);
      uint32_t w, r;
      if (!info->Snapshot(&w, &r)) return kErrLink;
      // Nothing is written in part: with capacity 100 and 70 bytes stored, 30 fit and 31 are
      // refused.
      if (static_cast<uint32_t>(size) > info->capacity - (w - r)) return kErrNoRoom;
      if (data) {
        Pieces p = Split(w, static_cast<uint32_t>(size), info->capacity);
        std::memcpy(info->data + p.off1, data, p.len1);
        std::memcpy(info->data + p.off2, static_cast<const unsigned char*>(data) + p.len1, p.len2);
      }
      // Release order makes the copied bytes visible before the new counter.
      info->ctrl->write.store(w + static_cast<uint32_t>(size), std::memory_order_release);
      MsgHeader h{};
      h.type = kSendBuf;
      h.session_id = info->session_id;
      h.arg[0] = info->pub.handle;
      h.arg[1] = w;
      h.arg[2] = static_cast<uint32_t>(size);
      h.arg[3] = async ? 1 : 0;
      // Begin locks mu while write_mu is held, so write_mu must never be taken by code that holds
      // mu.
      if (!async) h.seq = seq = Begin(&reply);
      sent = SendPacket(st_->fd, h, nullptr, 0);
    }
    // write_mu is free again here, so others can append while this call waits.
    if (!async) return Finish(seq, &reply, sent);
    if (sent) return 0;
    // The counter has moved but the companion was not told, so the two sides no longer agree and
    // the link is ended.
    EndLink();
    return kErrLink;
  }

  std::shared_ptr<LinkState> st_;
  std::thread reader_, dispatcher_;
  std::atomic<uint32_t> next_seq_{1};
  std::map<const ZLNK_BUFFER*, std::shared_ptr<BufferInfo>> buffers_;  // under st_->mu
};

}  // namespace

Zlink::~Zlink() = default;

// The caller owns the result. A failed connection still yields an object, one whose link is dead
// from the start.
Zlink* Zlink::Create() { return new (std::nothrow) ZlinkClient(); }

// Null or an empty path goes back to the environment or the default. Existing objects keep their
// connection, as the path is read at construction.
extern "C" void q5m_standin_zlink_set_socket_path(const char* path) {
  std::lock_guard<std::mutex> lk(g_config_mu);
  g_socket_path = path ? path : "";
}

// Values below 1 restore the default. Waits that start later use the new value, also on existing
// objects, but their send timeout stays as set at connect.
extern "C" void q5m_standin_zlink_set_reply_timeout_ms(int ms) {
  g_reply_timeout_ms.store(ms >= 1 ? ms : kDefaultReplyTimeoutMs);
}

extern "C" void q5m_standin_zlink_set_delete_wait_ms(int ms) {
  g_delete_wait_ms.store(ms >= 1 ? ms : kDefaultDeleteWaitMs);
}
