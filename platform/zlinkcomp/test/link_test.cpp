// The link client of the HAL stand-in against the companion test service,
// both for real: separate threads (and, for the kill test, a separate
// process), a Unix socket and shared memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zlink.h"
#include "ZlinkTestProtocol.h"
#include "q5mhal/q5m_standin_zlink.h"
#include "sha256.h"
#include "zlinkcomp/Companion.h"
#include "zlinkcomp/Packet.h"
#include "zlinkcomp/ScopedCompanion.h"

extern char** environ;

namespace {

using zlinkcomp::Companion;
using Clock = std::chrono::steady_clock;

std::string MakeTempDir() {
  char tmpl[] = "/tmp/zlinkcomp_test.XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

// Polls cond every 10 ms for at most ms milliseconds.
template <class F>
bool WaitFor(F cond, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

uint32_t ByteSum(const unsigned char* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

ZLNK_CMD_PARAMS ValueCommand() {
  ZLNK_CMD_PARAMS p{};
  p.cmd_id = ZLNK_TEST_CMD_Values;
  p.paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_VALUE_INOUT, ZLNK_PARAM_VALUE_OUT, 0);
  p.params[0].value = {0x54455355, 0x54455356};
  p.params[1].value = {0x54455357, 0x54455358};
  return p;
}

ZLNK_CMD_PARAMS BufferCommand(uint32_t cmd, const ZLNK_BUFFER* b, uint32_t n, uint32_t sum = 0) {
  ZLNK_CMD_PARAMS p{};
  p.cmd_id = cmd;
  p.paramTypes = 0x211;
  p.params[0].value = {b->handle, n};
  p.params[1].value = {sum, 0};
  return p;
}

// ---- runs first: forks while this process has no other thread ----

TEST(LinkProcess, KilledClientLeavesNoOpenSession) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/link.sock";
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    q5m_standin_zlink_set_socket_path(path.c_str());
    Zlink* z = nullptr;
    ZLNK_HOST_SESSION a{}, b{};
    for (int i = 0; i < 500; ++i) {  // until the parent's service listens
      z = Zlink::Create();
      if (z && z->OpenSession(ZLNK_TEST_CLASS, &a) == 0) break;
      delete z;
      z = nullptr;
      usleep(10000);
    }
    if (!z || z->OpenSession(ZLNK_TEST_CLASS_2, &b) != 0 || !z->AllocateBuffer(&a, 4096, ZLNK_BUFFER_DIR_SEND))
      _exit(1);
    if (write(ready[1], "k", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  Companion comp;
  ASSERT_TRUE(comp.Start(path));
  pollfd pfd{ready[0], POLLIN, 0};
  char c = 0;
  bool got = poll(&pfd, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c == 'k';
  EXPECT_TRUE(got);
  if (got) {
    EXPECT_EQ(2, comp.GetStatus().sessions);
    EXPECT_EQ(1, comp.GetStatus().buffers);
  }
  kill(child, SIGKILL);
  int status;
  waitpid(child, &status, 0);
  close(ready[0]);
  EXPECT_TRUE(WaitFor([&] { return comp.GetStatus().sessions == 0 && comp.GetStatus().buffers == 0; }));
  comp.Stop();
  rmdir(dir.c_str());
}

// ---- the service on this process's threads ----

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok());
    z_.reset(Zlink::Create());
    ASSERT_TRUE(z_);
  }
  void TearDown() override { z_.reset(); }
  ZLNK_HOST_SESSION Open(uint32_t cls = ZLNK_TEST_CLASS) {
    ZLNK_HOST_SESSION s{};
    EXPECT_EQ(0, z_->OpenSession(cls, &s));
    return s;
  }
  void Faults(const char* spec) { ASSERT_TRUE(comp_.SetFaults(spec)) << spec; }
  // Index in the trace of the first entry of this event and command (and p0.b), -1 if none.
  int TraceIndex(const char* event, uint32_t cmd, int b = -1) {
    auto t = comp_.Trace();
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i].event == event && t[i].cmd_id == cmd && (b < 0 || t[i].b == static_cast<uint32_t>(b)))
        return static_cast<int>(i);
    return -1;
  }

  zlinkcomp::ScopedCompanion service_;
  Companion& comp_ = service_.companion();
  std::unique_ptr<Zlink> z_;
};

TEST_F(Link, BothClassesOpenWithUniqueIdsOthersRefused) {
  std::unique_ptr<Zlink> z2(Zlink::Create());
  std::vector<uint32_t> ids;
  std::vector<std::pair<Zlink*, ZLNK_HOST_SESSION>> open;
  for (Zlink* z : {z_.get(), z2.get()})
    for (uint32_t cls : {ZLNK_TEST_CLASS, ZLNK_TEST_CLASS_2, ZLNK_TEST_CLASS}) {
      ZLNK_HOST_SESSION s{};
      ASSERT_EQ(0, z->OpenSession(cls, &s));
      EXPECT_NE(0u, s.session_id);
      ids.push_back(s.session_id);
      open.push_back({z, s});
    }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.end(), std::unique(ids.begin(), ids.end()));
  EXPECT_EQ(6, comp_.GetStatus().sessions);
  for (uint32_t cls : {0u, 0x54455355u, 0x74657374u, 0xFFFFFFFFu}) {
    ZLNK_HOST_SESSION s{};
    EXPECT_NE(0, z_->OpenSession(cls, &s)) << std::hex << cls;
  }
  for (auto& o : open) EXPECT_EQ(0, o.first->CloseSession(&o.second));
  EXPECT_NE(0, z_->CloseSession(&open[0].second));  // already closed
  EXPECT_EQ(0, comp_.GetStatus().sessions);

  Faults("refuse_open=TESS");
  ZLNK_HOST_SESSION s{};
  EXPECT_NE(0, z_->OpenSession(ZLNK_TEST_CLASS_2, &s));
  EXPECT_EQ(0, z_->OpenSession(ZLNK_TEST_CLASS, &s));
  Faults("refuse_close");
  EXPECT_NE(0, z_->CloseSession(&s));
}

TEST_F(Link, ValueCommandAnswersExactly) {
  ZLNK_HOST_SESSION s = Open();
  const uint32_t answer[4] = {0x54455359, 0x5445535A, 0x5445535B, 0x5445535C};
  // Rounds 0..3 with word 1 off in round 2 only, then every round with word 3 off.
  Faults("corrupt_word=0x1001:1:2");
  for (int round = 0; round < 5; ++round) {
    if (round == 4) Faults("corrupt_word=0x1001:3");
    ZLNK_CMD_PARAMS p = ValueCommand();
    ASSERT_EQ(0, z_->Send(&s, &p));
    const uint32_t got[4] = {p.params[1].value.a, p.params[1].value.b, p.params[2].value.a, p.params[2].value.b};
    for (int w = 0; w < 4; ++w) {
      bool off = (round == 2 && w == 1) || (round == 4 && w == 3);
      EXPECT_EQ(off, got[w] != answer[w]) << "round " << round << " word " << w;
    }
    EXPECT_EQ(0x54455355u, p.params[0].value.a);  // IN stays as sent
  }
  Faults("refuse_cmd=0x1001");
  ZLNK_CMD_PARAMS p = ValueCommand();
  EXPECT_NE(0, z_->Send(&s, &p));
}

TEST_F(Link, MemrefCommandAnswersExactly) {
  ZLNK_HOST_SESSION s = Open();
  for (int corrupt : {-1, 13}) {
    if (corrupt >= 0) Faults("corrupt_word=0x1002:13");
    uint32_t area[16];
    for (uint32_t i = 0; i < 16; ++i) area[i] = 0x1004 + i;
    ZLNK_CMD_PARAMS p{};
    p.cmd_id = ZLNK_TEST_CMD_Memrefs;
    p.paramTypes = 0x7675;
    const unsigned at[4] = {0, 2, 6, 10};
    for (int i = 0; i < 4; ++i) p.params[i].memref = {area + at[i], ZLNK_TEST_MEMREF_SIZES[i]};
    ASSERT_EQ(0, z_->Send(&s, &p));
    EXPECT_EQ(0x1004u, area[0]);
    EXPECT_EQ(0x1005u, area[1]);
    for (uint32_t w = 2; w < 16; ++w)
      EXPECT_EQ(corrupt == static_cast<int>(w - 2), area[w] != 0x1035 + (w - 2)) << "word " << w;
  }
}

// What the invoke handler saw, shared with the test thread.
struct Seen {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  uint32_t cmd = 0, types = 0, sid = 0;
  ptrdiff_t offset[4] = {};
  uint32_t size[4] = {};
  std::vector<uint32_t> words;
  bool Wait(int n) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(5), [&] { return calls >= n; });
  }
} g_seen;

void Recorder(ZLNK_HOST_SESSION* s, ZLNK_CMD_PARAMS* p) {
  std::lock_guard<std::mutex> lk(g_seen.mu);
  g_seen.cmd = p->cmd_id;
  g_seen.types = p->paramTypes;
  g_seen.sid = s ? s->session_id : 0;
  g_seen.words.clear();
  for (unsigned i = 0; i < 4; ++i) {
    uint32_t t = ZLNK_PARAM_TYPE_GET(p->paramTypes, i);
    if (t >= ZLNK_PARAM_MEMREF_IN) {
      g_seen.offset[i] = static_cast<unsigned char*>(p->params[i].memref.buffer) - reinterpret_cast<unsigned char*>(p);
      g_seen.size[i] = p->params[i].memref.size;
      for (uint32_t k = 0; k < p->params[i].memref.size / 4; ++k) {
        uint32_t w;
        std::memcpy(&w, static_cast<unsigned char*>(p->params[i].memref.buffer) + 4 * k, 4);
        g_seen.words.push_back(w);
      }
    } else if (t != 0) {
      g_seen.words.push_back(p->params[i].value.a);
      g_seen.words.push_back(p->params[i].value.b);
    }
  }
  if (p->cmd_id == ZLNK_TEST_CMD_InvokeValues) p->params[2].value = {0xAB, 0xCD};  // an OUT answer
  g_seen.calls++;
  g_seen.cv.notify_all();
}

TEST_F(Link, InvokedCommandsCarryTheirLayout) {
  ZLNK_HOST_SESSION s = Open();
  ASSERT_EQ(0, z_->RegisterInvokeCommand(ZLNK_TEST_CLASS, Recorder));
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    g_seen.calls = 0;
  }
  ZLNK_CMD_PARAMS p{};
  p.cmd_id = ZLNK_TEST_CMD_InvokeMemrefs;
  ASSERT_EQ(0, z_->SendAsync(&s, &p));
  ASSERT_TRUE(g_seen.Wait(1));
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    EXPECT_EQ(0x1004u, g_seen.cmd);
    EXPECT_EQ(0x7675u, g_seen.types);
    EXPECT_EQ(s.session_id, g_seen.sid);
    const ptrdiff_t base = sizeof(ZLNK_CMD_PARAMS);  // 40 on the target
    const ptrdiff_t off[4] = {base, base + 8, base + 24, base + 40};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(off[i], g_seen.offset[i]) << "param " << i;
      EXPECT_EQ(ZLNK_TEST_MEMREF_SIZES[i], g_seen.size[i]);
    }
    ASSERT_EQ(16u, g_seen.words.size());
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(0x1004 + i, g_seen.words[i]);
  }
  p.cmd_id = ZLNK_TEST_CMD_InvokeValues;
  ASSERT_EQ(0, z_->SendAsync(&s, &p));
  ASSERT_TRUE(g_seen.Wait(2));
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    EXPECT_EQ(0x231u, g_seen.types);
    EXPECT_EQ((std::vector<uint32_t>{0x54455355, 0x54455356, 0x54455357, 0x54455358, 0, 0}), g_seen.words);
  }
  // The handler's OUT words reach the companion.
  EXPECT_TRUE(WaitFor([&] {
    for (auto& e : comp_.Trace())
      if (e.event == "invoked" && e.cmd_id == ZLNK_TEST_CMD_InvokeValues && e.a == 0) return true;
    return false;
  }));
  // Broken layout and data word: the handler sees them.
  Faults("invoke_layout,invoke_word=5");
  p.cmd_id = ZLNK_TEST_CMD_InvokeMemrefs;
  ASSERT_EQ(0, z_->SendAsync(&s, &p));
  ASSERT_TRUE(g_seen.Wait(3));
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    EXPECT_EQ(12u, g_seen.size[1]);
    EXPECT_NE(static_cast<ptrdiff_t>(sizeof(ZLNK_CMD_PARAMS) + 24), g_seen.offset[2]);
    EXPECT_EQ(0x1004u + 5 + 1, g_seen.words[5]);
  }
  // No invoke at all.
  Faults("no_invoke");
  ASSERT_EQ(0, z_->SendAsync(&s, &p));
  EXPECT_TRUE(WaitFor([&] { return TraceIndex("invoke-skipped", 0x1004) >= 0; }));
  std::lock_guard<std::mutex> lk(g_seen.mu);
  EXPECT_EQ(3, g_seen.calls);
}

TEST_F(Link, HighPriorityOvertakesQueuedAsyncCommands) {
  // Three delays and then one high-priority round trip, all queued while the
  // companion holds its commands: the round trip runs first, or after all
  // three delays with the switch.
  for (bool fifo : {false, true}) {
    if (fifo) Faults("no_priority");
    comp_.ClearTrace();
    ZLNK_HOST_SESSION s = Open();
    comp_.HoldCommands(true);
    for (uint32_t seq = 1; seq <= 3; ++seq) {
      ZLNK_CMD_PARAMS d{};
      d.cmd_id = ZLNK_TEST_CMD_DelayAsync;
      d.paramTypes = ZLNK_PARAM_VALUE_IN;
      d.params[0].value = {10, seq};
      ASSERT_EQ(0, z_->SendAsync(&s, &d));
    }
    ZLNK_CMD_PARAMS h{};
    h.cmd_id = ZLNK_TEST_CMD_HighRoundTrip;
    h.paramTypes = ZLNK_PARAM_VALUE_OUT;
    std::atomic<int> sent{-1};
    std::thread high_sender([&] { sent = z_->SendHighPriority(&s, &h); });
    EXPECT_TRUE(WaitFor([&] { return comp_.GetStatus().queued == 4; }));
    comp_.HoldCommands(false);
    high_sender.join();
    ASSERT_EQ(0, sent.load());
    EXPECT_EQ(1u, h.params[0].value.a);
    int high = TraceIndex("exec", ZLNK_TEST_CMD_HighRoundTrip);
    ASSERT_TRUE(WaitFor([&] { return TraceIndex("exec", ZLNK_TEST_CMD_DelayAsync, 3) >= 0; }));
    int first = TraceIndex("exec", ZLNK_TEST_CMD_DelayAsync, 1);
    int last = TraceIndex("exec", ZLNK_TEST_CMD_DelayAsync, 3);
    ASSERT_GE(high, 0);
    if (fifo) {
      EXPECT_GT(high, last) << "first in, first out";
    } else {
      EXPECT_LT(high, first) << "priority";
    }
    EXPECT_EQ(0, z_->CloseSession(&s));
  }
  Faults("refuse_high,refuse_async");
  ZLNK_HOST_SESSION s = Open();
  ZLNK_CMD_PARAMS h{};
  h.cmd_id = ZLNK_TEST_CMD_HighRoundTrip;
  h.paramTypes = ZLNK_PARAM_VALUE_OUT;
  EXPECT_NE(0, z_->SendHighPriority(&s, &h));
  EXPECT_NE(0, z_->SendAsync(&s, &h));
  EXPECT_EQ(0, z_->Send(&s, &h));
}

// A plain model of one ring: counters as the two sides keep them.
struct RingModel {
  RingModel(uint32_t cap, uint32_t start) : cap(cap), start(start) {}
  uint32_t cap, start;
  uint64_t seen = 0, checked = 0, read = 0, written = 0;
  std::vector<unsigned char> bytes;  // every byte ever put, in order
  uint32_t Held() const { return static_cast<uint32_t>((seen > written ? seen : written) - read); }
};

class LinkBuffer : public Link {
 protected:
  ZLNK_HOST_SESSION s_{};
  void SetUp() override {
    Link::SetUp();
    s_ = Open();
  }
  // Appends n bytes (by copy or in place) and checks what the companion got.
  void Put(ZLNK_BUFFER* b, RingModel& m, uint32_t n, bool in_place) {
    std::vector<unsigned char> src(n);
    for (uint32_t i = 0; i < n; ++i) src[i] = static_cast<unsigned char>(m.bytes.size() * 7 + i * 13 + 1);
    if (in_place) {
      ZLNK_BUFFER_RANGE_OFFSET r{};
      ASSERT_EQ(0, z_->GetBufferFreeRangeForWrite(&s_, b, &r));
      const uint32_t pos = static_cast<uint32_t>((m.start + m.seen) % m.cap);
      EXPECT_EQ(pos, r.offset_1);
      EXPECT_EQ(std::min(m.cap - m.Held(), m.cap - pos), r.size_1);
      EXPECT_EQ(m.cap - m.Held() - r.size_1, r.size_2);
      unsigned char* virt = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(b->virt));
      const uint32_t first = std::min(n, r.size_1);
      std::memcpy(virt + r.offset_1, src.data(), first);
      std::memcpy(virt + r.offset_2, src.data() + first, n - first);
      ASSERT_EQ(0, z_->SendBuffer(&s_, b, nullptr, static_cast<int>(n), 0));
    } else {
      ASSERT_EQ(0, z_->SendBuffer(&s_, b, src.data(), static_cast<int>(n), 0));
    }
    m.bytes.insert(m.bytes.end(), src.begin(), src.end());
    m.seen += n;
  }
  void Check(ZLNK_BUFFER* b, RingModel& m, uint32_t n) {
    ZLNK_CMD_PARAMS p = BufferCommand(ZLNK_TEST_CMD_CheckSendBuffer, b, n);
    ASSERT_EQ(0, z_->Send(&s_, &p));
    EXPECT_EQ(ByteSum(m.bytes.data() + m.checked, n), p.params[2].value.a);
    m.checked += n;
    if (m.seen - m.read >= m.cap / 2) m.read = m.checked;  // the companion hands room back
  }
  void ExpectSizes(ZLNK_BUFFER* b, const RingModel& m, const char* what) {
    EXPECT_EQ(static_cast<int>(m.Held()), z_->QueryBufferDataSize(&s_, b)) << what;
    EXPECT_EQ(static_cast<int>(m.cap - m.Held()), z_->QueryBufferFreeSize(&s_, b)) << what;
  }
};

TEST_F(LinkBuffer, SizesAfterAllocation) {
  struct Case {
    int size;
    ZLNK_BUFFER_DIR dir;
    const char* faults;
    int free;
  } cases[] = {{4096, ZLNK_BUFFER_DIR_SEND, "", 4096},          {65536, ZLNK_BUFFER_DIR_RECV, "", 65536},
               {1, ZLNK_BUFFER_DIR_SEND_INPLACE, "", 1},         {4096, ZLNK_BUFFER_DIR_SEND, "capacity_less=96", 4000},
               {4096, ZLNK_BUFFER_DIR_RECV, "start_back=100", 4096}};
  for (const Case& c : cases) {
    Faults(c.faults);
    ZLNK_BUFFER* b = z_->AllocateBuffer(&s_, c.size, c.dir);
    ASSERT_NE(nullptr, b) << c.size;
    EXPECT_NE(0u, b->virt);
    EXPECT_EQ(0, z_->QueryBufferDataSize(&s_, b));
    EXPECT_EQ(c.free, z_->QueryBufferFreeSize(&s_, b));
    EXPECT_EQ(0, z_->ReleaseBuffer(&s_, b));
  }
  Faults("");
  EXPECT_EQ(nullptr, z_->AllocateBuffer(&s_, 0, ZLNK_BUFFER_DIR_SEND));
  EXPECT_EQ(nullptr, z_->AllocateBuffer(&s_, -4096, ZLNK_BUFFER_DIR_SEND));
  EXPECT_EQ(nullptr, z_->AllocateBuffer(&s_, (64 << 20) + 1, ZLNK_BUFFER_DIR_SEND));
  EXPECT_EQ(nullptr, z_->AllocateBuffer(&s_, 4096, static_cast<ZLNK_BUFFER_DIR>(3)));
  Faults("fail_alloc");
  EXPECT_EQ(nullptr, z_->AllocateBuffer(&s_, 4096, ZLNK_BUFFER_DIR_SEND));
  Faults("fail_release");
  Faults("");
  ZLNK_BUFFER* b = z_->AllocateBuffer(&s_, 4096, ZLNK_BUFFER_DIR_SEND);
  Faults("fail_release");
  EXPECT_NE(0, z_->ReleaseBuffer(&s_, b));
  EXPECT_EQ(1, comp_.GetStatus().buffers);
  EXPECT_EQ(0, z_->CloseSession(&s_));  // the session takes its buffers along
  EXPECT_EQ(0, comp_.GetStatus().buffers);
}

TEST_F(LinkBuffer, SendByCopyAndInPlaceAcrossTheEnd) {
  // The ring starts 700 bytes before its end, so sends and free ranges split.
  for (ZLNK_BUFFER_DIR dir : {ZLNK_BUFFER_DIR_SEND, ZLNK_BUFFER_DIR_SEND_INPLACE}) {
    Faults("start_back=700");
    ZLNK_BUFFER* b = z_->AllocateBuffer(&s_, 4096, dir);
    ASSERT_NE(nullptr, b);
    RingModel m{4096, 4096 - 700};
    const bool in_place = dir == ZLNK_BUFFER_DIR_SEND_INPLACE;
    for (int round = 0; round < 6; ++round) {
      Put(b, m, 1024, in_place);
      ExpectSizes(b, m, "after send");
      Check(b, m, 1024);
      ExpectSizes(b, m, "after check");
    }
    // The companion hashed exactly what was sent.
    unsigned char d[32];
    sha256sum(m.bytes.data(), static_cast<int>(m.bytes.size()), d);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    bool found = false;
    for (auto& st : comp_.Buffers())
      if (st.handle == b->handle && st.open) {
        found = true;
        EXPECT_EQ(m.bytes.size(), st.received);
        EXPECT_EQ(hex, st.sha256_hex);
      }
    EXPECT_TRUE(found);
    // Sizes beyond the room, negative sizes and the wrong direction's calls are refused.
    EXPECT_NE(0, z_->SendBuffer(&s_, b, m.bytes.data(), -1, 0));
    EXPECT_NE(0, z_->SendBuffer(&s_, b, m.bytes.data(), 4097, 0));
    EXPECT_NE(0, z_->UpdateReadPointer(&s_, b, 1));
    unsigned char x;
    EXPECT_NE(0, z_->GetBuffer(&s_, b, &x, 1));
    ExpectSizes(b, m, "after refusals");
    EXPECT_EQ(0, z_->ReleaseBuffer(&s_, b));
  }
  // A failing k-th send is reported.
  Faults("fail_send=2");
  ZLNK_BUFFER* b = z_->AllocateBuffer(&s_, 4096, ZLNK_BUFFER_DIR_SEND);
  unsigned char data[16] = {};
  EXPECT_EQ(0, z_->SendBuffer(&s_, b, data, 16, 0));
  EXPECT_NE(0, z_->SendBuffer(&s_, b, data, 16, 0));
  EXPECT_EQ(0, z_->SendBuffer(&s_, b, data, 16, 0));
}

TEST_F(LinkBuffer, SendFlushAgainstTheModel) {
  // op: 's' send n, 'c' check n, 'f' flush, 'a' async send n. The model says
  // the sizes after each step.
  struct Op {
    char op;
    uint32_t n;
  } ops[] = {{'s', 1024}, {'c', 1024}, {'f', 0}, {'s', 1000}, {'a', 1000}, {'c', 1000}, {'f', 0},
             {'s', 2048}, {'c', 1024}, {'c', 1024}, {'s', 512}, {'f', 0},  {'f', 0}};
  for (const char* faults : {"", "flush_noop"}) {
    Faults(faults);
    ZLNK_BUFFER* b = z_->AllocateBuffer(&s_, 4096, ZLNK_BUFFER_DIR_SEND);
    ASSERT_NE(nullptr, b);
    RingModel m{4096, 0};
    bool noop = *faults != 0;
    int free_back = 0;
    for (const Op& op : ops) {
      if (op.op == 's' || op.op == 'a') {
        if (op.op == 'a') {
          std::vector<unsigned char> src(op.n, 3);
          ASSERT_EQ(0, z_->SendBufferAsync(&s_, b, src.data(), static_cast<int>(op.n), 0));
          m.bytes.insert(m.bytes.end(), src.begin(), src.end());
          m.seen += op.n;
        } else {
          Put(b, m, op.n, false);
        }
      } else if (op.op == 'c') {
        Check(b, m, op.n);
      } else {
        ASSERT_EQ(0, z_->FlushBuffer(&s_, b));
        if (!noop) m.read = m.checked = m.seen;
        free_back += z_->QueryBufferFreeSize(&s_, b) == 4096;
      }
      if (m.Held() > m.cap) break;
      ExpectSizes(b, m, faults);
    }
    EXPECT_EQ(noop ? 0 : 4, free_back) << "flushes that gave the room back";
    EXPECT_EQ(0, z_->ReleaseBuffer(&s_, b));
  }
}

TEST_F(LinkBuffer, ReceiveRangesReadPointerAndFlush) {
  Faults("start_back=300");
  ZLNK_BUFFER* b = z_->AllocateBuffer(&s_, 4096, ZLNK_BUFFER_DIR_RECV);
  ASSERT_NE(nullptr, b);
  unsigned char* virt = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(b->virt));
  ZLNK_CMD_PARAMS p = BufferCommand(ZLNK_TEST_CMD_FillRecvBuffer, b, 1024);
  ASSERT_EQ(0, z_->Send(&s_, &p));
  EXPECT_EQ(1024, z_->QueryBufferDataSize(&s_, b));  // there at once
  ZLNK_BUFFER_RANGE r{};
  ASSERT_EQ(0, z_->GetBufferDataRange(&s_, b, &r));
  EXPECT_EQ(virt + 4096 - 300, r.start_1);
  EXPECT_EQ(300u, r.size_1);
  EXPECT_EQ(virt, r.start_2);
  EXPECT_EQ(724u, r.size_2);
  std::vector<unsigned char> data(r.start_1, r.start_1 + r.size_1);
  data.insert(data.end(), r.start_2, r.start_2 + r.size_2);
  EXPECT_EQ(p.params[2].value.a, ByteSum(data.data(), data.size()));
  // Read pointer and GetBuffer stay within what is held.
  EXPECT_NE(0, z_->UpdateReadPointer(&s_, b, 1025));
  EXPECT_NE(0, z_->UpdateReadPointer(&s_, b, -1));
  EXPECT_EQ(0, z_->UpdateReadPointer(&s_, b, 100));
  EXPECT_EQ(924, z_->QueryBufferDataSize(&s_, b));
  std::vector<unsigned char> got(1024);
  EXPECT_NE(0, z_->GetBuffer(&s_, b, got.data(), 925));
  EXPECT_NE(0, z_->GetBuffer(&s_, b, got.data(), -1));
  EXPECT_EQ(0, z_->GetBuffer(&s_, b, got.data(), 924));
  EXPECT_TRUE(std::equal(data.begin() + 100, data.end(), got.begin()));
  EXPECT_EQ(0, z_->QueryBufferDataSize(&s_, b));
  EXPECT_NE(0, z_->SendBuffer(&s_, b, got.data(), 1, 0));  // a receive buffer takes no sends
  // Flush gives the data size back, unless the switch makes it do nothing.
  for (const char* faults : {"", "flush_noop"}) {
    Faults(faults);
    ASSERT_EQ(0, z_->Send(&s_, &p));
    ASSERT_EQ(0, z_->FlushBuffer(&s_, b));
    EXPECT_EQ(*faults ? 1024 : 0, z_->QueryBufferDataSize(&s_, b)) << faults;
    z_->UpdateReadPointer(&s_, b, z_->QueryBufferDataSize(&s_, b));
  }
  // Wrong sum, no data, late data.
  Faults("wrong_sum");
  ASSERT_EQ(0, z_->Send(&s_, &p));
  ASSERT_EQ(0, z_->GetBuffer(&s_, b, got.data(), 1024));
  EXPECT_EQ(p.params[2].value.a, ByteSum(got.data(), 1024) + 1);
  Faults("no_data");
  ASSERT_EQ(0, z_->Send(&s_, &p));
  EXPECT_EQ(0, z_->QueryBufferDataSize(&s_, b));
  // Late data: none before 200 ms have passed since the request (checked
  // only while that holds), all of it after.
  Faults("late_data=200");
  const auto asked = Clock::now();
  ASSERT_EQ(0, z_->Send(&s_, &p));
  const int held = z_->QueryBufferDataSize(&s_, b);
  if (Clock::now() - asked < std::chrono::milliseconds(200)) {
    EXPECT_EQ(0, held);
  }
  EXPECT_TRUE(WaitFor([&] { return z_->QueryBufferDataSize(&s_, b) == 1024; }));
}

TEST_F(LinkBuffer, CallsCheckTheirSessionAndBuffer) {
  std::unique_ptr<Zlink> other(Zlink::Create());
  ZLNK_HOST_SESSION s2{};
  ASSERT_EQ(0, other->OpenSession(ZLNK_TEST_CLASS, &s2));
  ZLNK_BUFFER* mine = z_->AllocateBuffer(&s_, 4096, ZLNK_BUFFER_DIR_SEND);
  ZLNK_BUFFER* theirs = other->AllocateBuffer(&s2, 4096, ZLNK_BUFFER_DIR_SEND);
  ASSERT_TRUE(mine && theirs);
  ZLNK_CMD_PARAMS p = ValueCommand();
  EXPECT_NE(0, z_->Send(&s2, &p));               // another object's session
  EXPECT_NE(0, z_->SendBuffer(&s_, theirs, nullptr, 1, 0));  // another object's buffer
  ZLNK_BUFFER copy = *mine;                      // a look-alike record is not the buffer
  EXPECT_EQ(-1, z_->QueryBufferFreeSize(&s_, &copy));
  ZLNK_HOST_SESSION forged = s_;
  forged.session_id = s2.session_id;
  EXPECT_NE(0, z_->Send(&forged, &p));
  EXPECT_NE(0, z_->Send(nullptr, &p));
  EXPECT_NE(0, z_->Send(&s_, nullptr));
  p.paramTypes = 0x4;  // unknown type code
  EXPECT_NE(0, z_->Send(&s_, &p));
  ZLNK_CMD_PARAMS big{};
  std::vector<unsigned char> huge(1 << 20);
  big.cmd_id = ZLNK_TEST_CMD_Accept;
  big.paramTypes = ZLNK_PARAM_MEMREF_IN;
  big.params[0].memref = {huge.data(), static_cast<uint32_t>(huge.size())};
  EXPECT_NE(0, z_->Send(&s_, &big));  // beyond what one command may carry
  ZLNK_CMD_PARAMS unknown{};
  unknown.cmd_id = 0x7777;
  EXPECT_NE(0, z_->Send(&s_, &unknown));
}

TEST_F(LinkBuffer, TwoThreadsOnOneSession) {
  ZLNK_BUFFER* send = z_->AllocateBuffer(&s_, 32768, ZLNK_BUFFER_DIR_SEND);
  ZLNK_BUFFER* recv = z_->AllocateBuffer(&s_, 32768, ZLNK_BUFFER_DIR_RECV);
  ASSERT_TRUE(send && recv);
  std::atomic<int> send_errors{0}, recv_errors{0};
  std::thread sender([&] {
    std::vector<unsigned char> zeros(1024);
    for (int i = 0; i < 200; ++i) {
      if (!WaitFor([&] { return z_->QueryBufferFreeSize(&s_, send) >= 1024; })) return void(send_errors++);
      if (z_->SendBuffer(&s_, send, zeros.data(), 1024, 0) != 0 || z_->FlushBuffer(&s_, send) != 0) send_errors++;
    }
  });
  std::thread receiver([&] {
    for (int i = 0; i < 100; ++i) {
      ZLNK_CMD_PARAMS p = BufferCommand(ZLNK_TEST_CMD_FillRecvBuffer, recv, 1024);
      ZLNK_BUFFER_RANGE r{};
      ZLNK_CMD_PARAMS v = ValueCommand();
      if (z_->Send(&s_, &p) != 0 || !WaitFor([&] { return z_->QueryBufferDataSize(&s_, recv) >= 1024; }) ||
          z_->GetBufferDataRange(&s_, recv, &r) != 0 || ByteSum(r.start_1, r.size_1) +
          ByteSum(r.start_2, r.size_2) != p.params[2].value.a || z_->UpdateReadPointer(&s_, recv, 1024) != 0 ||
          z_->Send(&s_, &v) != 0 || v.params[2].value.a != 0x5445535B)
        recv_errors++;
    }
  });
  sender.join();
  receiver.join();
  EXPECT_EQ(0, send_errors.load());
  EXPECT_EQ(0, recv_errors.load());
  for (auto& st : comp_.Buffers()) {
    if (st.handle == send->handle) {
      EXPECT_EQ(200u * 1024, st.received);
    }
    if (st.handle == recv->handle) {
      EXPECT_EQ(100u * 1024, st.delivered);
    }
  }
}

// A handler that hangs until the test lets it go.
std::mutex g_hang_mu;
std::condition_variable g_hang_cv;
bool g_hang_release = false, g_hang_entered = false, g_hang_left = false;

void Hanging(ZLNK_HOST_SESSION*, ZLNK_CMD_PARAMS* p) {
  if (p->cmd_id != ZLNK_TEST_CMD_Delay) return;
  std::unique_lock<std::mutex> lk(g_hang_mu);
  g_hang_entered = true;
  g_hang_cv.notify_all();
  g_hang_cv.wait_for(lk, std::chrono::seconds(20), [] { return g_hang_release; });
  g_hang_left = true;
  g_hang_cv.notify_all();
}

TEST_F(Link, DeleteReturnsWhileAHandlerSleeps) {
  q5m_standin_zlink_set_delete_wait_ms(200);
  Faults("hostile_delay");
  ZLNK_HOST_SESSION s = Open();
  ASSERT_EQ(0, z_->RegisterInvokeCommand(ZLNK_TEST_CLASS, Hanging));
  ZLNK_CMD_PARAMS p{};
  p.cmd_id = ZLNK_TEST_CMD_InvokeHighPriority;
  ASSERT_EQ(0, z_->SendAsync(&s, &p));
  {
    std::unique_lock<std::mutex> lk(g_hang_mu);
    ASSERT_TRUE(g_hang_cv.wait_for(lk, std::chrono::seconds(5), [] { return g_hang_entered; }));
  }
  EXPECT_GE(TraceIndex("invoke", ZLNK_TEST_CMD_Delay), 0);
  auto t0 = Clock::now();
  z_.reset();
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));  // not the handler's 20 s
  EXPECT_TRUE(WaitFor([&] { return comp_.GetStatus().sessions == 0; }));
  std::unique_lock<std::mutex> lk(g_hang_mu);
  g_hang_release = true;
  g_hang_cv.notify_all();
  EXPECT_TRUE(g_hang_cv.wait_for(lk, std::chrono::seconds(5), [] { return g_hang_left; }));
}

TEST_F(Link, DeadCompanionFailsFast) {
  // The service goes away while a call waits for a 10 s delay; the answer
  // bound is a minute here, so a quick failure is neither.
  q5m_standin_zlink_set_reply_timeout_ms(60000);
  ZLNK_HOST_SESSION s = Open();
  std::thread stopper([&] {
    WaitFor([&] { return TraceIndex("exec", ZLNK_TEST_CMD_DelayAsync) >= 0; }, 30000);
    comp_.Stop();
  });
  ZLNK_CMD_PARAMS d{};
  d.cmd_id = ZLNK_TEST_CMD_DelayAsync;
  d.paramTypes = ZLNK_PARAM_VALUE_IN;
  d.params[0].value = {10000, 1};
  auto t0 = Clock::now();
  EXPECT_NE(0, z_->Send(&s, &d));
  stopper.join();
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(9));
  ZLNK_CMD_PARAMS v = ValueCommand();
  EXPECT_NE(0, z_->Send(&s, &v));
  std::unique_ptr<Zlink> late(Zlink::Create());
  ZLNK_HOST_SESSION s2{};
  EXPECT_NE(0, late->OpenSession(ZLNK_TEST_CLASS, &s2));
}

TEST_F(Link, ClosingASessionEndsItsWaitingCalls) {
  // One call queued behind a 10 s delay, one running a 10 s delay of its
  // own: closing their sessions answers both, neither with success.
  ZLNK_HOST_SESSION s = Open(), s2 = Open();
  ZLNK_CMD_PARAMS d{};
  d.cmd_id = ZLNK_TEST_CMD_DelayAsync;
  d.paramTypes = ZLNK_PARAM_VALUE_IN;
  d.params[0].value = {10000, 1};
  ASSERT_EQ(0, z_->SendAsync(&s, &d));
  std::atomic<int> queued{0}, running{0};
  auto t0 = Clock::now();
  std::thread waiter([&] {
    ZLNK_CMD_PARAMS v = ValueCommand();
    queued = z_->Send(&s, &v);
  });
  std::thread sleeper([&] {
    ZLNK_CMD_PARAMS d2 = d;
    running = z_->Send(&s2, &d2);
  });
  ASSERT_TRUE(WaitFor([&] {
    auto t = comp_.Trace();
    return std::count_if(t.begin(), t.end(), [](const zlinkcomp::TraceEntry& e) {
             return e.event == "exec" && e.cmd_id == ZLNK_TEST_CMD_DelayAsync;
           }) == 2;
  }));
  EXPECT_EQ(0, z_->CloseSession(&s));
  EXPECT_EQ(0, z_->CloseSession(&s2));
  waiter.join();
  sleeper.join();
  EXPECT_NE(0, queued.load());
  EXPECT_NE(0, running.load());
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(9));  // neither waited out its delay
}

// ---- a control request against a peer that does not answer it ----

enum class PeerAct { kOtherReplies, kMalformed, kNeverAccepts, kOthersThenTheAnswer, kOtherUser };

struct Peer {
  PeerAct act;
  // How often it sends what is not the answer, and for how long at most.
  std::chrono::milliseconds period{10};
  std::chrono::milliseconds span{3000};
  std::atomic<bool> done{false}, got_request{false}, ran_out{false};
  std::atomic<int> sent{0};
};

// The peer on the listening socket: takes the connection and the request,
// then does what its act says for up to its span or until done.
void ActAsPeer(int listener, Peer* peer) {
  using namespace zlinkwire;
  const PeerAct act = peer->act;
  const auto end = Clock::now() + peer->span;
  auto more = [&] {
    if (peer->done.load()) return false;
    if (Clock::now() < end) return true;
    peer->ran_out = true;
    return false;
  };
  pollfd p{listener, POLLIN, 0};
  while (act != PeerAct::kNeverAccepts && more() && poll(&p, 1, 10) == 0) {
  }
  if (act == PeerAct::kNeverAccepts || !(p.revents & POLLIN)) {
    while (more()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Then the waiting connections are taken (and closed), so that a
    // connect still blocked goes on.
    for (int fd; poll(&p, 1, 0) == 1 && (fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(fd);
    return;
  }
  const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  timeval tv{3, 0};
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  Packet req;
  if (RecvPacket(c, &req) != RecvResult::kOk) {
    close(c);
    return;
  }
  peer->got_request = true;
  MsgHeader other{};
  other.type = kReply;
  other.seq = req.hdr.seq + 1;
  MsgHeader answer = other;
  answer.seq = req.hdr.seq;
  switch (act) {
    case PeerAct::kOthersThenTheAnswer:
      for (int i = 0; i < 3; ++i) SendPacket(c, other, "no", 2);
      send(c, "junk", 4, MSG_NOSIGNAL);
      SendPacket(c, answer, "fine", 4);
      break;
    case PeerAct::kOtherUser: SendPacket(c, answer, "fine", 4); break;
    default:
      // Every period (by default faster than any deadline of the requests
      // below), for longer than each of them.
      while (more() && (act == PeerAct::kOtherReplies ? SendPacket(c, other, "no", 2)
                                                      : send(c, "junk", 4, MSG_NOSIGNAL) == 4)) {
        ++peer->sent;
        // Sleeps in short steps, so that it ends soon after done.
        for (const auto next = Clock::now() + peer->period; Clock::now() < next && !peer->done.load();) {
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(10, peer->period.count())));
        }
      }
  }
  close(c);
}

// A listening socket at path; other_user: listened as uid 65534 (needs root),
// which a connection reports as its peer.
int ListenAt(const std::string& path, bool other_user, int backlog) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  // This thread alone (the raw call) takes the other user for the listen.
  if (other_user && syscall(SYS_setresuid, -1, 65534, -1) != 0) {
    close(listener);
    return -1;
  }
  const int listened = listen(listener, backlog);
  if (other_user && syscall(SYS_setresuid, -1, 0, -1) != 0) std::abort();  // the rest must not run as nobody
  if (listened != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// One deadline for the whole request, whatever the peer sends meanwhile;
// a service of another user is not asked.
TEST(ControlRequest, OneDeadlineWhateverThePeerSends) {
  using zlinkwire::ControlOutcome;
  const struct {
    const char* name;
    PeerAct act;
    int deadline_ms;
    ControlOutcome want;
  } cases[] = {
      {"replies to another request", PeerAct::kOtherReplies, 100, ControlOutcome::kNoAnswer},
      {"malformed packets", PeerAct::kMalformed, 100, ControlOutcome::kNoAnswer},
      {"a connection never taken", PeerAct::kNeverAccepts, 100, ControlOutcome::kNoAnswer},
      {"other packets, then the answer", PeerAct::kOthersThenTheAnswer, 5000, ControlOutcome::kOk},
      {"a service of another user", PeerAct::kOtherUser, 5000, ControlOutcome::kUntrustedPeer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.act == PeerAct::kOtherUser && geteuid() != 0) {
      std::printf("skipped \"%s\": needs root to listen as another user\n", c.name);
      continue;
    }
    const std::string dir = MakeTempDir(), path = dir + "/ctl.sock";
    const int listener = ListenAt(path, c.act == PeerAct::kOtherUser, c.act == PeerAct::kNeverAccepts ? 0 : 4);
    ASSERT_GE(listener, 0);
    // With a backlog of 0, one connection waiting fills the queue.
    int filler = -1;
    if (c.act == PeerAct::kNeverAccepts) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      filler = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      ASSERT_EQ(0, connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    }
    Peer peer{c.act};
    std::thread peer_thread(ActAsPeer, listener, &peer);
    const auto t0 = Clock::now();
    const zlinkwire::ControlReply reply = zlinkwire::SendControl(path, "status", c.deadline_ms);
    const auto took = Clock::now() - t0;
    peer.done = true;
    peer_thread.join();
    EXPECT_EQ(static_cast<int>(c.want), static_cast<int>(reply.outcome));
    // The peer keeps on for 3 s: a wait that starts again passes this.
    EXPECT_LT(took, std::chrono::milliseconds(c.deadline_ms + 1500));
    if (c.want == ControlOutcome::kOk) {
      EXPECT_EQ(0, reply.status);
      EXPECT_EQ("fine", reply.text);
    }
    if (c.act == PeerAct::kOtherUser) {
      EXPECT_FALSE(peer.got_request.load());
    }
    if (filler >= 0) close(filler);
    close(listener);
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
}

// ---- the control tool itself, as a process, against such a peer ----

struct ToolRun {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string output;  // stdout and stderr
  Clock::duration took{};
};

long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Runs the real zlinkcomp_ctl (through the emulator on a cross build) with
// args and waits for its end.
ToolRun RunControlTool(const std::vector<std::string>& args) {
  std::vector<std::string> words;
#ifdef ZLINKCOMP_TEST_EMULATOR
  {
    const std::string emu = ZLINKCOMP_TEST_EMULATOR;  // words split by '|'
    for (size_t from = 0, to; from <= emu.size(); from = to + 1) {
      to = std::min(emu.find('|', from), emu.size());
      if (to > from) words.push_back(emu.substr(from, to - from));
    }
  }
#endif
  words.push_back(ZLINKCOMP_CTL_BIN);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  ToolRun run;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 2);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipe_fds[1]);
  if (spawned == 0) {
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR);) {
      if (n > 0) run.output.append(buf, static_cast<size_t>(n));
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    run.took = Clock::now() - t0;
    if (WIFEXITED(st)) run.status = WEXITSTATUS(st);
  }
  close(pipe_fds[0]);
  return run;
}

// The tool against a fake service at a fresh path: the service does what
// peer says while the tool runs, and is stopped when it ends.
ToolRun RunControlToolAgainst(Peer* peer) {
  const std::string dir = MakeTempDir(), path = dir + "/ctl.sock";
  ToolRun run;
  const int listener = ListenAt(path, peer->act == PeerAct::kOtherUser, 4);
  EXPECT_GE(listener, 0);
  if (listener >= 0) {
    std::thread peer_thread(ActAsPeer, listener, peer);
    run = RunControlTool({"-s", path, "status"});
    peer->done = true;
    peer_thread.join();
    close(listener);
  }
  unlink(path.c_str());
  rmdir(dir.c_str());
  return run;
}

// A service of another user is refused before it is asked anything.
TEST(ControlTool, RefusesAServiceOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  Peer peer{PeerAct::kOtherUser};
  const ToolRun run = RunControlToolAgainst(&peer);
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("runs as neither root nor this user: not asked")) << run.output;
  EXPECT_FALSE(peer.got_request.load());
  EXPECT_LT(run.took, std::chrono::seconds(5)) << Ms(run.took) << " ms";  // at once, not at the deadline
}

// A service that keeps sending replies to another request, every 2 s for
// far longer than the tool's 10 s, does not keep the tool waiting.
TEST(ControlToolSlow, OneDeadlineWhileTheServiceKeepsSending) {
  Peer peer{PeerAct::kOtherReplies};
  peer.period = std::chrono::seconds(2);
  peer.span = std::chrono::seconds(40);
  const ToolRun run = RunControlToolAgainst(&peer);
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("zlinkcomp_ctl: no answer")) << run.output;
  EXPECT_TRUE(peer.got_request.load());
  EXPECT_GE(peer.sent.load(), 2);  // it did pass over other replies
  // A wait that starts again at each packet ends only when the service
  // stops sending.
  EXPECT_FALSE(peer.ran_out.load());
  EXPECT_LT(run.took, std::chrono::seconds(30)) << Ms(run.took) << " ms";
}

TEST(LinkFaults, TextForm) {
  zlinkcomp::Faults f;
  std::string err;
  ASSERT_TRUE(zlinkcomp::ParseFaults("refuse_open=TESS,corrupt_word=0x1002:13:4,late_data=300,no_priority", &f, &err));
  EXPECT_EQ(1u, f.refuse_open.count(ZLNK_TEST_CLASS_2));
  EXPECT_EQ(0x1002u, f.corrupt_cmd);
  EXPECT_EQ(13, f.corrupt_word);
  EXPECT_EQ(4, f.corrupt_round);
  EXPECT_EQ(300u, f.late_data_ms);
  EXPECT_TRUE(f.no_priority);
  for (const char* bad : {"bogus", "corrupt_word=0x1001:4", "corrupt_word=0x1005:0", "late_data=x", "no_data=1",
                          "fail_send=-1"})
    EXPECT_FALSE(zlinkcomp::ParseFaults(bad, &f, &err)) << bad;
  EXPECT_TRUE(zlinkcomp::ParseFaults("none", &f, &err));
  EXPECT_FALSE(f.no_priority);
}

}  // namespace
