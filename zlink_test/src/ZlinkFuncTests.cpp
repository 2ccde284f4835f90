// Functional tests of the host end of the companion-chip link.
#include "ZlinkFuncTests.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "ZlinkTestFrame.h"
#include "ZlinkTestProtocol.h"

// Exercises the host side of the link by running sessions, commands and shared buffers through
// Zlink objects and printing a pass or fail banner for each test. Frame functions own the setup
// and teardown: they create the link, open a session, perhaps register a handler or allocate a
// buffer, run a test body, then undo it all in reverse order even when the body fails. Bodies fill
// a command, send it and compare the answer with fixed test constants. For invoke tests the
// traffic turns round: a handler answers the companion and reports to the waiting test through the
// atomic counters here, which have to be cleared before the command goes out.
std::atomic<int32_t> g_InvokeCount{0};
// Becomes 1 when a handler has accepted the companion's command, and stays 0 otherwise. Handlers
// store it before they raise g_InvokeCount, so a waiter that sees the count move can read a
// settled result.
std::atomic<int32_t> g_InvokeResult{0};
std::atomic<int32_t> g_LastDelaySeq{0};

namespace zlink_frame {

namespace {
// The free-space wait of the send-multiple test: 10 ms steps, about 10 s.
constexpr int kFreeWaitSteps = 1000;
}  // namespace

// Each line goes out in a single printf call. POSIX locks the stream for the length of a call, so
// the two-thread tests can interleave whole lines but do not break one in the middle.
void PrintLine(const char* text) { printf("%s\n", text); }

// A link object for one test; null (after its message) when none can be made.
Zlink* CreateLink() {
  // The caller owns the object and deletes it, after closing its sessions.
  Zlink* z = Zlink::Create();
  if (!z) PrintLine("Create Zlink failed.");
  return z;
}

// Style only picks the wording of the messages; the open itself is the same. On false there is no
// session to close, so callers skip Close in that case.
bool Open(Zlink* z, unsigned class_id, ZLNK_HOST_SESSION* s, Style style) {
  // Clears the caller's uninitialised stack record, so that OpenSession does not start from
  // leftover bytes.
  memset(s, 0, sizeof(*s));
  if (z->OpenSession(class_id, s) != 0) {
    if (style == kSendStyle)
      PrintLine("Open session failed.");
    else
      printf("Open session of class_id(%08x) failed.\n", class_id);
    return false;
  }
  if (style == kSendStyle)
    printf("Open session success. session_id = %08x\n", s->session_id);
  else
    printf("Open session(%08x) of class_id(%08x) success.\n", s->session_id, class_id);
  return true;
}

// Under kSendStyle a successful close prints nothing, which is why TestFunc_OpenCloseSession
// prints its own success line. The session id is read after CloseSession has run, so the messages
// rely on that call leaving the field in place.
bool Close(Zlink* z, ZLNK_HOST_SESSION* s, Style style) {
  if (z->CloseSession(s) != 0) {
    if (style == kSendStyle)
      PrintLine("Close session failed.");
    else
      printf("Close session(%08x) failed.\n", s->session_id);
    return false;
  }
  if (style == kSessionStyle) printf("Close session(%08x) success\n", s->session_id);
  return true;
}

// The handler is bound to ZLNK_TEST_CLASS whatever session is open, which fits SendFrame because
// it opens that same class.
bool Register(Zlink* z, Zlink::InvokeHandler handler) {
  if (z->RegisterInvokeCommand(ZLNK_TEST_CLASS, handler) != 0) {
    PrintLine("RegisterInvokeCommand failed.");
    return false;
  }
  return true;
}

// --- 0x1001: value parameters ---

void SetValues(ZLNK_CMD_PARAMS* p) {
  // Zeroing also clears the OUT parameter, so an answer left unwritten reads as 0 and not as stale
  // stack data.
  memset(p, 0, sizeof(*p));
  p->cmd_id = ZLNK_TEST_CMD_Values;
  p->paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_VALUE_INOUT, ZLNK_PARAM_VALUE_OUT, 0);
  p->params[0].value.a = ZLNK_TEST_VALUE_P0[0];
  p->params[0].value.b = ZLNK_TEST_VALUE_P0[1];
  p->params[1].value.a = ZLNK_TEST_VALUE_P1[0];
  p->params[1].value.b = ZLNK_TEST_VALUE_P1[1];
}

// Parameter 0 is input only and is not looked at. The INOUT parameter must have changed from the
// P1 inputs to the P1 answers, and the OUT parameter must have been filled in.
bool ValuesAnswered(const ZLNK_CMD_PARAMS& p) {
  return p.params[1].value.a == ZLNK_TEST_ANSWER_P1[0] && p.params[1].value.b == ZLNK_TEST_ANSWER_P1[1] &&
         p.params[2].value.a == ZLNK_TEST_ANSWER_P2[0] && p.params[2].value.b == ZLNK_TEST_ANSWER_P2[1];
}

// --- 0x1002: memref parameters over one 64-byte area ---

constexpr int kMemrefWords = 16;
// Index of the word at which each memref starts. In bytes the starts are 0, 8, 24 and 40, so
// parameter 1 covers words 2 to 5 and parameter 3 runs from word 10 to the end. Command_Test_2
// uses the same table to check incoming pointers, so both directions change together.
constexpr int kMemrefFirstWord[4] = {0, 2, 6, 10};

// The command stores pointers into words and does not copy them. The array therefore has to stay
// alive until the send is over and the answer has been checked.
void SetMemrefs(ZLNK_CMD_PARAMS* p, uint32_t* words) {
  memset(p, 0, sizeof(*p));
  // Every word is rewritten, answers included, so a repeated round cannot pass on the values left
  // by the round before.
  for (int i = 0; i < kMemrefWords; i++) words[i] = ZLNK_TEST_MEMREF_FIRST + i;
  p->cmd_id = ZLNK_TEST_CMD_Memrefs;
  p->paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_MEMREF_IN, ZLNK_PARAM_MEMREF_INOUT, ZLNK_PARAM_MEMREF_OUT,
                                   ZLNK_PARAM_MEMREF_INOUT);
  for (int i = 0; i < 4; i++) {
    p->params[i].memref.buffer = words + kMemrefFirstWord[i];
    p->params[i].memref.size = ZLNK_TEST_MEMREF_SIZES[i];
  }
}

// Words 2..15 must hold the answer; the pairs are printed when one is off.
bool MemrefsAnswered(const uint32_t* words) {
  bool ok = true;
  // Starts at 2 because words 0 and 1 belong to the input-only parameter and carry no answer. Word
  // 5, for example, must equal ZLNK_TEST_MEMREF_ANSWER_FIRST + 3. The loop does not stop at the
  // first mismatch; it only records it, and the printout below then shows all the pairs.
  for (int i = 2; i < kMemrefWords; i++)
    if (words[i] != ZLNK_TEST_MEMREF_ANSWER_FIRST + (i - 2)) ok = false;
  if (!ok) {
    for (int i = 2; i < kMemrefWords; i++)
      printf("data:[%d, %d] ", (int)words[i], (int)(ZLNK_TEST_MEMREF_ANSWER_FIRST + (i - 2)));
    printf("\n");
  }
  return ok;
}

// --- 0x1005 / 0x1006: byte sums over a shared buffer ---

uint32_t ByteSum(const unsigned char* data, int n) {
  // Bytes are added as unsigned values. A chunk filled with 1 sums to kBufferChunk, and one filled
  // with 3 to three times that.
  uint32_t sum = 0;
  for (int i = 0; i < n; i++) sum += data[i];
  return sum;
}

// Builds the command for both directions. A send check passes the expected sum in parameter 1,
// while a receive fill passes 0 there. In both cases the companion's own sum comes back in
// params[2].value.a, which starts at 0 here.
void SetBufferCmd(ZLNK_CMD_PARAMS* p, uint32_t cmd, uint32_t handle, uint32_t sum) {
  memset(p, 0, sizeof(*p));
  p->cmd_id = cmd;
  p->paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_VALUE_OUT, 0);
  p->params[0].value.a = handle;
  p->params[0].value.b = kBufferChunk;
  p->params[1].value.a = sum;
}

// The two texts let a test that holds several buffers say which one was released. A failed release
// is reported to the caller, which goes on to close the session anyway.
bool Release(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, const char* ok_text, const char* fail_text) {
  if (z->ReleaseBuffer(s, b) != 0) {
    PrintLine(fail_text);
    return false;
  }
  PrintLine(ok_text);
  return true;
}

bool ReleaseBuf(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
  return Release(z, s, b, "ReleaseBuffer success.", "ReleaseBuffer failed.");
}

// Returns null after printing the failure. A non-null buffer belongs to the session and has to go
// through Release before that session is closed.
ZLNK_BUFFER* Allocate(Zlink* z, ZLNK_HOST_SESSION* s, int size, ZLNK_BUFFER_DIR dir) {
  ZLNK_BUFFER* b = z->AllocateBuffer(s, size, dir);
  if (!b)
    PrintLine("AllocateBuffer failed.");
  else
    printf("AllocateBuffer success. Buffer handle = %08x.\n", b->handle);
  return b;
}

// Prints each reading as well as returning it. Some callers want only the log line and drop the
// value, while the flush tests keep it as their baseline.
int FreeSize(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
  int n = z->QueryBufferFreeSize(s, b);
  printf("QueryBufferFreeSize = %d\n", n);
  return n;
}

int DataSize(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
  int n = z->QueryBufferDataSize(s, b);
  printf("QueryBufferDataSize = %d\n", n);
  return n;
}

// The answer is read from the same record that was sent, so this needs the blocking Send, which
// returns with params[2] filled in. The sum passed in should not be 0, because the cleared answer
// field would then match without the companion having written anything.
bool CheckSentSum(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, uint32_t sum) {
  ZLNK_CMD_PARAMS p;
  SetBufferCmd(&p, ZLNK_TEST_CMD_CheckSendBuffer, b->handle, sum);
  if (z->Send(s, &p) != 0) {
    PrintLine("Send Command error.");
    return false;
  }
  if (p.params[2].value.a != sum) {
    printf("Return value (%08x) incorrect.\n", p.params[2].value.a);
    return false;
  }
  PrintLine("Return value correct.");
  return true;
}

// Sends one chunk of `fill` bytes and has the companion check its byte sum.
bool SendChunkChecked(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, unsigned char fill, const char* sent_fmt) {
  unsigned char data[kBufferChunk];
  memset(data, fill, sizeof(data));
  uint32_t sum = ByteSum(data, kBufferChunk);
  if (z->SendBuffer(s, b, data, kBufferChunk, 0) != 0) {
    PrintLine("SendBuffer failed.");
    return false;
  }
  printf(sent_fmt, kBufferChunk, sum);
  return CheckSentSum(z, s, b, sum);
}

// Has the companion write one chunk, takes it out of the ring and checks its
// byte sum against the answer. `whole` reads with GetBuffer, else through the
// readable range; `bounded` waits at most 100 polls 100 ms apart.
bool RecvChunkChecked(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, bool whole) {
  // For the log only: it shows how much the ring held before the companion was asked to write.
  DataSize(z, s, b);
  ZLNK_CMD_PARAMS p;
  SetBufferCmd(&p, ZLNK_TEST_CMD_FillRecvBuffer, b->handle, 0);
  if (z->Send(s, &p) != 0) {
    PrintLine("Send Command error.");
    return false;
  }
  int polls = 0;
  // The command's return is not taken as proof that the whole chunk can be read yet, so the fill
  // level is polled. Any reading below one chunk, a negative one included, counts as not ready.
  while (z->QueryBufferDataSize(s, b) < kBufferChunk) {
    if (++polls > 100) {
      PrintLine("Expect data from slave, but got nothing.");
      return false;
    }
    usleep(100 * 1000);
  }
  unsigned char local[kBufferChunk];
  if (whole) {
    if (z->GetBuffer(s, b, local, kBufferChunk) != 0) {
      PrintLine("GetBuffer failed.");
      return false;
    }
  } else {
    // A ring can hand out its readable bytes in two pieces when they run past the end of the
    // storage and go on at the start. Both pieces are needed to put the chunk back together in
    // order.
    ZLNK_BUFFER_RANGE r;
    memset(&r, 0, sizeof(r));
    if (z->GetBufferDataRange(s, b, &r) != 0) {
      PrintLine("GetBufferDataRange failed.");
      return false;
    }
    printf("Buffer start_1 = %p\n", (void*)r.start_1);
    printf("Buffer size_1 = %d\n", (int)r.size_1);
    printf("Buffer start_2 = %p\n", (void*)r.start_2);
    printf("Buffer size_2 = %d\n", (int)r.size_2);
    // Never more than the local area holds, whatever the range says.
    uint32_t n1 = std::min<uint32_t>(r.size_1, kBufferChunk);
    // The second piece supplies only what the first left over. With a 1024-byte chunk and a first
    // piece of 300 bytes, at most 724 are taken from the second. If the first piece already holds
    // the chunk, n2 is 0 and the second copy is skipped.
    uint32_t n2 = r.start_2 ? std::min<uint32_t>(r.size_2, kBufferChunk - n1) : 0;
    // Both caps keep n1 + n2 from exceeding the chunk, so past this test the total is exactly one
    // chunk and local is filled completely before it is summed.
    if (n1 + n2 < (uint32_t)kBufferChunk) {
      PrintLine("GetBufferDataRange failed.");
      return false;
    }
    memcpy(local, r.start_1, n1);
    if (n2) memcpy(local + n1, r.start_2, n2);
    PrintLine("Copy data done.");
    // Reading through the range does not consume anything, so the read position is moved by hand.
    // It moves only after the copy, because the space then counts as free and the writer may reuse
    // it. GetBuffer in the other branch needs no such step.
    if (z->UpdateReadPointer(s, b, kBufferChunk) != 0) {
      PrintLine("UpdateReadPointer failed.");
      return false;
    }
  }
  DataSize(z, s, b);
  uint32_t sum = ByteSum(local, kBufferChunk);
  // The expected sum is the one the companion returned with the fill command, kept in p since
  // Send. It is compared with the sum of the bytes that really arrived.
  if (sum != p.params[2].value.a) {
    printf("Return value (%08x) incorrect.\n", p.params[2].value.a);
    return false;
  }
  PrintLine("Return value correct.");
  return true;
}

// Only reports whether the flush call succeeded. Whether the ring went back to its earlier level
// is for the caller to check, by comparing sizes from before and after.
bool Flush(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
  if (z->FlushBuffer(s, b) != 0) {
    PrintLine("FlushBuffer failed.");
    return false;
  }
  PrintLine("FlushBuffer success.");
  return true;
}

// Prints the banner and passes the result through, so a test can end with a single return
// statement.
bool Finish(bool result, const char* name) {
  CheckResult(result, name);
  return result;
}

}  // namespace zlink_frame

using namespace zlink_frame;

namespace {

// --- session-only tests ---

// Open one session of a class, hold it for two seconds, close it.
bool OpenHoldClose(unsigned class_id, const char* name) {
  // The session pointer is only used while the link object exists, hence the order: open, hold,
  // close, and then delete. A failed open skips the hold and the close but still deletes the link
  // and prints the banner.
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    if (Open(z, class_id, &s, kSessionStyle)) {
      sleep(2);
      ok = Close(z, &s, kSessionStyle);
    }
    delete z;
  }
  return Finish(ok, name);
}

// Open one session of a class, send 0x1001 and check the answer, close.
bool OpenSendClose(unsigned class_id, const char* name) {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    if (Open(z, class_id, &s, kSessionStyle)) {
      ZLNK_CMD_PARAMS p;
      SetValues(&p);
      if (z->Send(&s, &p) != 0) {
        PrintLine("Send Command error.");
      } else if (ValuesAnswered(p)) {
        PrintLine("Return value correct.");
        ok = true;
      } else {
        PrintLine("Return value incorrect.");
      }
      // Close stands on the left of && so that it runs even when the send or its check has failed.
      // Swapping the operands would leave the session open after a failure.
      ok = Close(z, &s, kSessionStyle) && ok;
    }
    delete z;
  }
  return Finish(ok, name);
}

// Input and output of one thread. The result field is written by the thread and read only after
// pthread_join, so it needs no lock or atomic.
struct ThreadJob {
  unsigned class_id;
  const char* name;
  bool (*body)(unsigned, const char*);
  int result;
};

// Adapts the test body to the signature pthreads expects. The outcome goes back through the job
// record, not through the thread's return value.
void* ThreadMain(void* arg) {
  ThreadJob* job = static_cast<ThreadJob*>(arg);
  job->result = job->body(job->class_id, job->name) ? 1 : 0;
  return nullptr;
}

// Two threads, each with its own link object and class.
bool TwoThreads(bool (*body)(unsigned, const char*), const char* name_v, const char* name_a,
                const char* test_name) {
  // The jobs live on this stack frame, so the function may not return while a thread is still
  // running. That is why a thread that was started is joined even if creating the other one
  // failed.
  ThreadJob v{ZLNK_TEST_CLASS, name_v, body, 0};
  ThreadJob a{ZLNK_TEST_CLASS_2, name_a, body, 0};
  pthread_t tv, ta;
  bool started_v = false, started_a = false;
  // pthread_create returns its error code and does not set errno, so the text comes from
  // strerror(rc).
  int rc = pthread_create(&tv, nullptr, ThreadMain, &v);
  if (rc != 0) {
    printf("Create %s failed. error = %s\n", name_v, strerror(rc));
  } else {
    started_v = true;
    rc = pthread_create(&ta, nullptr, ThreadMain, &a);
    if (rc != 0)
      printf("Create %s failed. error = %s\n", name_a, strerror(rc));
    else
      started_a = true;
  }
  if (started_v) pthread_join(tv, nullptr);
  if (started_a) pthread_join(ta, nullptr);
  return Finish(started_v && started_a && v.result && a.result, test_name);
}

// Parent and child each run one half; the child ends right after its banner,
// so nothing of the calling program runs twice.
bool ForkHalves(bool (*body)(unsigned, const char*), const char* parent_name, const char* child_name) {
  // Flushes before the fork because the child inherits a copy of the stdio buffer; pending text
  // would otherwise be printed by both processes.
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    PrintLine("Fork error!");
    return false;
  }
  if (pid == 0) {
    PrintLine("Child process!");
    body(ZLNK_TEST_CLASS_2, child_name);
    // _exit skips the stdio flush and the exit handlers inherited from the parent, so the child's
    // output has to be flushed by hand first.
    fflush(stdout);
    _exit(0);
  }
  PrintLine("Parent process!");
  // The value returned is that of the parent's half. The child reports its half through its own
  // banner.
  bool ok = body(ZLNK_TEST_CLASS, parent_name);
  fflush(stdout);
  int status;
  // A signal can interrupt the wait, so it is repeated on EINTR. Any other error ends the loop.
  // Waiting also reaps the child and keeps its output ahead of the next test's.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ok;
}

// The send-style frame: open, register Command_Test, body, close, banner.
bool SendFrame(const char* name, Zlink::InvokeHandler handler, bool (*body)(Zlink*, ZLNK_HOST_SESSION*)) {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    if (Open(z, ZLNK_TEST_CLASS, &s, kSendStyle)) {
      // A null handler means that the body needs no registration. If registration fails the body
      // is skipped, but the session is still closed below.
      ok = (!handler || Register(z, handler)) && body(z, &s);
      ok = Close(z, &s, kSendStyle) && ok;
    }
    delete z;
  }
  return Finish(ok, name);
}

// The buffer frame: open, allocate, body, release, close, banner.
bool BufferFrame(const char* name, int size, ZLNK_BUFFER_DIR dir,
                 bool (*body)(Zlink*, ZLNK_HOST_SESSION*, ZLNK_BUFFER*)) {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    if (Open(z, ZLNK_TEST_CLASS, &s, kSessionStyle)) {
      ZLNK_BUFFER* b = Allocate(z, &s, size, dir);
      if (b) {
        ok = body(z, &s, b);
        // The release has to come before the close, since it needs the open session. As with
        // Close, it sits on the left of && so that a failed body does not skip it.
        ok = ReleaseBuf(z, &s, b) && ok;
      }
      ok = Close(z, &s, kSessionStyle) && ok;
    }
    delete z;
  }
  return Finish(ok, name);
}

// A line of a send round: plain outside rounds, " round = N." within them.
void RoundLine(const char* text, int round) {
  // A negative round means a single send; the single-send tests pass -1. Round 0 is a real round
  // and gets the suffix.
  if (round < 0)
    PrintLine(text);
  else
    printf("%s round = %d.\n", text, round);
}

// One send of a prepared command and the check of its answer, with the
// round's progress lines.
template <typename Answered>
bool SendAndCheckOnce(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_CMD_PARAMS* p, int round, Answered answered) {
  // The answer check is a callable because it can only run after Send has returned. The callers'
  // lambdas capture the command or the word array by reference, so they see what the companion
  // wrote.
  if (z->Send(s, p) != 0) {
    RoundLine("Send Command error.", round);
    return false;
  }
  RoundLine("Send OK.", round);
  bool ok = answered();
  RoundLine(ok ? "Return value correct." : "Return value incorrect.", round);
  return ok;
}

// Builds a fresh command for each round, which puts the inputs back and clears the answers of the
// previous round.
bool SendValuesOnce(Zlink* z, ZLNK_HOST_SESSION* s, int round) {
  ZLNK_CMD_PARAMS p;
  SetValues(&p);
  return SendAndCheckOnce(z, s, &p, round, [&] { return ValuesAnswered(p); });
}

bool SendMemrefsOnce(Zlink* z, ZLNK_HOST_SESSION* s, int round) {
  ZLNK_CMD_PARAMS p;
  uint32_t words[kMemrefWords];
  SetMemrefs(&p, words);
  return SendAndCheckOnce(z, s, &p, round, [&] { return MemrefsAnswered(words); });
}

bool InvokeBody(Zlink* z, ZLNK_HOST_SESSION* s, uint32_t cmd) {
  PrintLine("Send async command to trigger slave side to invoke command.");
  // Both are reset before the send. Resetting afterwards could wipe out the report of a handler
  // that ran quickly, and the test would fail although the command had been answered.
  g_InvokeCount.store(0);
  g_InvokeResult.store(0);
  ZLNK_CMD_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.cmd_id = cmd;
  if (z->SendAsync(s, &p) != 0) {
    PrintLine("Send Async Command error.");
    return false;
  }
  // Waits at most two seconds and looks at the count before each sleep, so a call that has already
  // arrived costs no delay. If no handler reports in time, the result is still 0 and the test
  // fails.
  for (int i = 0; i < 2 && g_InvokeCount.load() == 0; i++) sleep(1);
  return g_InvokeResult.load() != 0;
}

void PrintParam(const char* kind, uint32_t a, uint32_t b) {
  printf("%s, a = %d\n", kind, (int)a);
  printf("%s, b = %d\n", kind, (int)b);
}

void PrintMemref(const char* kind, void* buffer, uint32_t size) {
  printf("%s, buffer = %p\n", kind, buffer);
  printf("%s, size = %d\n", kind, (int)size);
}

}  // namespace

// Any non-zero result counts as passed. The flush makes the banner visible at once, even if a
// later test hangs or the output goes to a pipe.
void CheckResult(int result, const char* name) {
  static const char kStars[] = "**********************************************";
  static_assert(sizeof(kStars) == 47, "46 stars");
  printf("\n%s\n", kStars);
  printf(result ? "%s Passed.\n" : "%s Failed.\n", name);
  printf("%s\n\n", kStars);
  fflush(stdout);
}

// A logging handler: it prints the session, the command and its parameters, and does not touch the
// invoke counters, so InvokeBody cannot be paired with it. The session may be null, but params
// must not be.
void Command_Test(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params) {
  PrintLine("Command_Test ->");
  if (session) printf("session_id = %08x\n", session->session_id);
  printf("cmd_id = %08x\n", params->cmd_id);
  printf("paramTypes = %08x\n", params->paramTypes);
  for (unsigned i = 0; i < 4; i++) {
    ZLNK_PARAM& pr = params->params[i];
    switch (ZLNK_PARAM_TYPE_GET(params->paramTypes, i)) {
      case ZLNK_PARAM_VALUE_IN: PrintParam("VALUE IN", pr.value.a, pr.value.b); break;
      case ZLNK_PARAM_VALUE_OUT: PrintParam("VALUE OUT", pr.value.a, pr.value.b); break;
      case ZLNK_PARAM_VALUE_INOUT: PrintParam("VALUE INOUT", pr.value.a, pr.value.b); break;
      case ZLNK_PARAM_MEMREF_IN: PrintMemref("MEMREF IN", pr.memref.buffer, pr.memref.size); break;
      case ZLNK_PARAM_MEMREF_OUT: PrintMemref("MEMREF OUT", pr.memref.buffer, pr.memref.size); break;
      case ZLNK_PARAM_MEMREF_INOUT:
        PrintMemref("MEMREF INOUT", pr.memref.buffer, pr.memref.size);
        // Never past the end of a short buffer.
        if (pr.memref.buffer) memset(pr.memref.buffer, 0x41, std::min<uint32_t>(24, pr.memref.size));
        break;
      default: break;
    }
  }
  PrintLine("Command_Test <-");
}

// Answers the value command in place, writing the INOUT and OUT parameters of the received record.
// Commands other than the two it knows return without raising the count, so a waiting InvokeBody
// keeps waiting for the right one.
void Command_Test_1(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params) {
  if (params->cmd_id != ZLNK_TEST_CMD_InvokeValues && params->cmd_id != ZLNK_TEST_CMD_InvokeMemrefs) return;
  if (session) printf("session_id = %08x\n", session->session_id);
  ZLNK_PARAM* p = params->params;
  if (params->cmd_id == ZLNK_TEST_CMD_InvokeValues) {
    // Only the low 12 bits of the types are compared, so anything above them is ignored. Types and
    // all four input values have to match before an answer is written.
    if ((params->paramTypes & 0xFFF) == 0x231 && p[0].value.a == ZLNK_TEST_VALUE_P0[0] &&
        p[0].value.b == ZLNK_TEST_VALUE_P0[1] && p[1].value.a == ZLNK_TEST_VALUE_P1[0] &&
        p[1].value.b == ZLNK_TEST_VALUE_P1[1]) {
      p[1].value.a = ZLNK_TEST_ANSWER_P1[0];
      p[1].value.b = ZLNK_TEST_ANSWER_P1[1];
      p[2].value.a = ZLNK_TEST_ANSWER_P2[0];
      p[2].value.b = ZLNK_TEST_ANSWER_P2[1];
      printf("%s[%d]: OK\n", "Command_Test_1", 212);
      g_InvokeResult.store(1);
    } else {
      printf("%s[%d]: Failed\n", "Command_Test_1", 217);
    }
  } else if (ZLNK_PARAM_TYPE_GET(params->paramTypes, 0) == ZLNK_PARAM_VALUE_IN && p[0].value.a == 100) {
    g_InvokeResult.store(1);
  }
  // Raised last and on failure too. InvokeBody can then stop waiting as soon as the handler is
  // done, and finds the result already stored.
  g_InvokeCount.fetch_add(1);
}

// The memref counterpart of Command_Test_1. It handles the memref command by checking the layout
// first, then the data, and then writing the answer. The other command it accepts only has to
// carry the value 100.
void Command_Test_2(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params) {
  if (params->cmd_id != ZLNK_TEST_CMD_InvokeMemrefs && params->cmd_id != ZLNK_TEST_CMD_CheckSendBuffer) return;
  if (session) printf("session_id = %08x\n", session->session_id);
  ZLNK_PARAM* p = params->params;
  if (params->cmd_id == ZLNK_TEST_CMD_CheckSendBuffer) {
    if (ZLNK_PARAM_TYPE_GET(params->paramTypes, 0) == ZLNK_PARAM_VALUE_IN && p[0].value.a == 100)
      g_InvokeResult.store(1);
    g_InvokeCount.fetch_add(1);
    return;
  }
  // The layout is checked before any data word is read: only the inline area
  // right behind the record is known to hold the 64 bytes.
  static const uint32_t kTypes[4] = {ZLNK_PARAM_MEMREF_IN, ZLNK_PARAM_MEMREF_INOUT, ZLNK_PARAM_MEMREF_OUT,
                                     ZLNK_PARAM_MEMREF_INOUT};
  // The data area is found from the address of the record itself and not from the pointers inside
  // it. Those pointers are only compared with the expected addresses and are never followed.
  unsigned char* base = reinterpret_cast<unsigned char*>(params) + ZLNK_INVOKE_DATA_OFFSET;
  void* expect[4];
  bool layout = (params->paramTypes & 0xFFFF) == 0x7675;
  for (int i = 0; i < 4; i++) {
    // The table counts 32-bit words, hence the factor 4: parameter 2 starts at word 6 and so must
    // point to base + 24.
    expect[i] = base + kMemrefFirstWord[i] * 4;
    if (p[i].memref.buffer != expect[i] || p[i].memref.size != ZLNK_TEST_MEMREF_SIZES[i]) layout = false;
  }
  if (!layout) {
    for (unsigned i = 0; i < 4; i++)
      printf("type%u: [%d, %d]\n", i, (int)ZLNK_PARAM_TYPE_GET(params->paramTypes, i), (int)kTypes[i]);
    for (int i = 0; i < 4; i++) printf("param[%d] buffer: [%p, %p]\n", i, p[i].memref.buffer, expect[i]);
    for (int i = 0; i < 4; i++)
      printf("param[%d] size: [%d, %d]\n", i, (int)p[i].memref.size, (int)ZLNK_TEST_MEMREF_SIZES[i]);
    printf("%s[%d]: ZlinkSend: Failed\n", "Command_Test_2", 329);
    // A rejected layout still counts as a handled call. The waiter wakes up and reads a result of
    // 0, without sitting out the full wait.
    g_InvokeCount.fetch_add(1);
    return;
  }
  uint32_t w[kMemrefWords];
  // Works on a local copy, so the words can be read as uint32_t whatever the alignment of the
  // record's data area.
  memcpy(w, base, sizeof(w));
  bool data = true;
  for (int i = 0; i < kMemrefWords; i++)
    if (w[i] != ZLNK_TEST_MEMREF_FIRST + i) data = false;
  if (data) {
    for (int i = 2; i < kMemrefWords; i++) w[i] = ZLNK_TEST_MEMREF_ANSWER_FIRST + (i - 2);
    // Writes all 16 words back, but words 0 and 1 are unchanged in the copy, so the input-only
    // parameter keeps its contents.
    memcpy(base, w, sizeof(w));
    printf("%s[%d]: OK\n", "Command_Test_2", 304);
    g_InvokeResult.store(1);
  } else {
    printf("%s[%d]: 0x%08x 0x%08x\n", "Command_Test_2", 309, w[0], w[1]);
    printf("%s[%d]: 0x%08x 0x%08x 0x%08x 0x%08x\n", "Command_Test_2", 310, w[2], w[3], w[4], w[5]);
    printf("%s[%d]: 0x%08x 0x%08x 0x%08x 0x%08x\n", "Command_Test_2", 311, w[6], w[7], w[8], w[9]);
    printf("%s[%d]: 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x \n", "Command_Test_2", 312, w[10], w[11], w[12],
           w[13], w[14], w[15]);
  }
  g_InvokeCount.fetch_add(1);
}

bool TestFunc_OpenCloseSession() {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    // The && means that Close is tried only on a session that was opened.
    if (Open(z, ZLNK_TEST_CLASS, &s, kSendStyle) && Close(z, &s, kSendStyle)) {
      printf("Close session success. session_id = %08x\n", s.session_id);
      ok = true;
    }
    delete z;
  }
  return Finish(ok, "TestFunc_OpenCloseSession");
}

bool TestFunc_SendAsync() {
  return SendFrame("TestFunc_SendAsync", Command_Test, [](Zlink* z, ZLNK_HOST_SESSION* s) {
    unsigned char zeros[16] = {0};
    ZLNK_CMD_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.cmd_id = ZLNK_TEST_CMD_Accept;
    p.paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_MEMREF_IN, 0, 0);
    p.params[0].value.a = 11111111;
    p.params[0].value.b = 22222222;
    p.params[1].memref.buffer = zeros;
    p.params[1].memref.size = sizeof(zeros);
    // The test passes once SendAsync accepts the command. No answer is awaited or checked.
    if (z->SendAsync(s, &p) != 0) {
      PrintLine("Send Async Command error.");
      return false;
    }
    PrintLine("SendAsync OK.");
    return true;
  });
}

bool TestFunc_Multi_Zlink() {
  Zlink* z1 = CreateLink();
  // The second link is only tried when the first exists, so a failure prints one message and not
  // two. Deleting a null pointer is harmless in C++, so the cleanup needs no tests.
  Zlink* z2 = z1 ? CreateLink() : nullptr;
  bool ok = false;
  if (z1 && z2) {
    ZLNK_HOST_SESSION s1, s2;
    bool o1 = Open(z1, ZLNK_TEST_CLASS, &s1, kSessionStyle);
    bool o2 = Open(z2, ZLNK_TEST_CLASS_2, &s2, kSessionStyle);
    // With both sessions open, the pause keeps them alive side by side for two seconds; the
    // overlap is what this test is about.
    if (o1 && o2) sleep(2);
    // Each close depends only on its own open, so one failed link does not leave the other's
    // session open.
    bool c1 = o1 && Close(z1, &s1, kSessionStyle);
    bool c2 = o2 && Close(z2, &s2, kSessionStyle);
    ok = o1 && o2 && c1 && c2;
  }
  delete z2;
  delete z1;
  return Finish(ok, "TestFunc_Multi_Zlink");
}

bool TestFunc_Multi_Zlink_1() {
  return TwoThreads(OpenHoldClose, "ThreadFunc_V", "ThreadFunc_A", "TestFunc_Multi_Zlink_1");
}

bool TestFunc_Multi_Zlink_2() {
  return ForkHalves(OpenHoldClose, "TestFunc_Multi_Zlink_2(parent)", "TestFunc_Multi_Zlink_2(child)");
}

bool TestFunc_Multi_Session() {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s[2];
    const unsigned cls[2] = {ZLNK_TEST_CLASS, ZLNK_TEST_CLASS_2};
    bool opened[2] = {false, false};
    ok = true;
    // Records each open separately while stopping at the first failure. An entry that was never
    // tried stays false, and the close loop below relies on that.
    for (int i = 0; i < 2 && ok; i++) ok = opened[i] = Open(z, cls[i], &s[i], kSessionStyle);
    for (int i = 0; i < 2 && ok; i++) {
      ZLNK_CMD_PARAMS p;
      unsigned char zeros[16] = {0};
      memset(&p, 0, sizeof(p));
      p.cmd_id = ZLNK_TEST_CMD_Accept;
      p.paramTypes = ZLNK_PARAM_TYPES(ZLNK_PARAM_VALUE_IN, ZLNK_PARAM_MEMREF_IN, 0, 0);
      p.params[0].value.a = 11111111;
      p.params[0].value.b = 22222222;
      p.params[1].memref.buffer = zeros;
      p.params[1].memref.size = sizeof(zeros);
      if (z->SendAsync(&s[i], &p) != 0) {
        PrintLine("Send Async Command error.");
        ok = false;
      } else {
        printf("SendAsync of session(%08x) OK.\n", s[i].session_id);
      }
    }
    // Runs whatever ok says, so every session that was opened gets closed even after a failed
    // send.
    for (int i = 0; i < 2; i++)
      if (opened[i] && !Close(z, &s[i], kSessionStyle)) ok = false;
    delete z;
  }
  return Finish(ok, "TestFunc_Multi_Session");
}

bool TestFunc_Buffer_Send() {
  return BufferFrame("TestFunc_Buffer_Send", 4096, ZLNK_BUFFER_DIR_SEND,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       // Logs the free space before and after the chunk is sent, so the output
                       // shows how much room it took. That second reading between send and check
                       // is why the steps are written out here and not left to SendChunkChecked.
                       FreeSize(z, s, b);
                       unsigned char data[kBufferChunk];
                       memset(data, 1, sizeof(data));
                       uint32_t sum = ByteSum(data, kBufferChunk);
                       if (z->SendBuffer(s, b, data, kBufferChunk, 0) != 0) {
                         PrintLine("SendBuffer failed.");
                         return false;
                       }
                       printf("SendBuffer %d byte success. checksum = %08x\n", kBufferChunk, sum);
                       FreeSize(z, s, b);
                       return CheckSentSum(z, s, b, sum);
                     });
}

bool TestFunc_Buffer_Get_1() {
  return BufferFrame("TestFunc_Buffer_Get_1", 4096, ZLNK_BUFFER_DIR_RECV,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) { return RecvChunkChecked(z, s, b, false); });
}

bool TestFunc_Buffer_Get_2() {
  return BufferFrame("TestFunc_Buffer_Get_2", 4096, ZLNK_BUFFER_DIR_RECV,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) { return RecvChunkChecked(z, s, b, true); });
}

bool TestFunc_Multi_Zlink_Send() {
  Zlink* z[2] = {CreateLink(), nullptr};
  if (z[0]) z[1] = CreateLink();
  bool ok = false;
  if (z[0] && z[1]) {
    ZLNK_HOST_SESSION s[2];
    const unsigned cls[2] = {ZLNK_TEST_CLASS, ZLNK_TEST_CLASS_2};
    bool opened[2] = {false, false};
    ok = true;
    // Same bookkeeping as in TestFunc_Multi_Session, but here each session has a link object of
    // its own.
    for (int i = 0; i < 2 && ok; i++) ok = opened[i] = Open(z[i], cls[i], &s[i], kSessionStyle);
    for (int i = 0; i < 2 && ok; i++) {
      ZLNK_CMD_PARAMS p;
      SetValues(&p);
      if (z[i]->Send(&s[i], &p) != 0) {
        PrintLine("Send Command error.");
        ok = false;
      } else if (ValuesAnswered(p)) {
        PrintLine("Return value correct.");
      } else {
        PrintLine("Return value incorrect.");
        ok = false;
      }
    }
    for (int i = 0; i < 2; i++)
      if (opened[i] && !Close(z[i], &s[i], kSessionStyle)) ok = false;
  }
  delete z[1];
  delete z[0];
  return Finish(ok, "TestFunc_Multi_Zlink_Send");
}

bool TestFunc_Multi_Zlink_1_Send() {
  return TwoThreads(OpenSendClose, "ThreadFunc_V_Send", "ThreadFunc_A_Send", "TestFunc_Multi_Zlink_1_Send");
}

bool TestFunc_Multi_Zlink_2_Send() {
  return ForkHalves(OpenSendClose, "TestFunc_Multi_Zlink_2_Send(parent)", "TestFunc_Multi_Zlink_2_Send(child)");
}

bool TestFunc_Send_Test1() {
  return SendFrame("TestFunc_Send_Test1", Command_Test,
                   [](Zlink* z, ZLNK_HOST_SESSION* s) { return SendValuesOnce(z, s, -1); });
}

bool TestFunc_Send_Test2() {
  return SendFrame("TestFunc_Send_Test2", Command_Test,
                   [](Zlink* z, ZLNK_HOST_SESSION* s) { return SendMemrefsOnce(z, s, -1); });
}

bool TestFunc_Buffer_Send_Multiple() {
  return BufferFrame("TestFunc_Buffer_Send_Multiple", 65536, ZLNK_BUFFER_DIR_SEND,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       for (int round = 1; round <= 100; round++) {
                         int steps = 0;
                         // With the 1024-byte chunk named in the message, 100 rounds send 102400
                         // bytes through a 65536-byte ring. It cannot hold them all at once, so a
                         // round may have to wait for space to come back.
                         while (FreeSize(z, s, b) < kBufferChunk) {
                           if (++steps > kFreeWaitSteps) {
                             PrintLine("Buffer free size stays below 1024 bytes.");
                             return false;
                           }
                           usleep(10 * 1000);
                         }
                         // The fill byte follows the round, so consecutive chunks have different
                         // sums and a stale chunk would be noticed. Rounds start at 1, which
                         // avoids a chunk of zeros with sum 0.
                         if (!SendChunkChecked(z, s, b, (unsigned char)(round & 0xFF),
                                               "SendBuffer %d byte success. checksum = %08x \n"))
                           return false;
                         printf("Send OK. round = %d.\n", round);
                       }
                       return true;
                     });
}

bool TestFunc_Buffer_AllocateRelease() {
  Zlink* z = CreateLink();
  bool ok = false;
  if (z) {
    ZLNK_HOST_SESSION s;
    if (Open(z, ZLNK_TEST_CLASS, &s, kSessionStyle)) {
      // Calls AllocateBuffer directly, not through Allocate, because the messages name the
      // direction. Both buffers are held in one session at the same time.
      ZLNK_BUFFER* tx = z->AllocateBuffer(&s, 4096, ZLNK_BUFFER_DIR_SEND);
      if (!tx) {
        PrintLine("AllocateBuffer failed.");
      } else {
        printf("AllocateBuffer success. Send buffer handle = %08x.\n", tx->handle);
        FreeSize(z, &s, tx);
        sleep(1);
        ZLNK_BUFFER* rx = z->AllocateBuffer(&s, 4096, ZLNK_BUFFER_DIR_RECV);
        if (!rx) {
          PrintLine("AllocateBuffer (Recv) failed.");
        } else {
          printf("AllocateBuffer success. Recv buffer handle = %08x.\n", rx->handle);
          ok = true;
        }
        // The send buffer is released whether or not the second allocation worked. If that
        // allocation failed, ok is already false and stays so.
        ok = ReleaseBuf(z, &s, tx) && ok;
        if (rx) ok = Release(z, &s, rx, "ReleaseBuffer (Recv) success.", "ReleaseBuffer (Recv) failed.") && ok;
      }
      ok = Close(z, &s, kSessionStyle) && ok;
    }
    delete z;
  }
  return Finish(ok, "TestFunc_Buffer_AllocateRelease");
}

bool TestFunc_InvokeCommand_Test1() {
  return SendFrame("TestFunc_InvokeCommand_Test1", Command_Test_1,
                   [](Zlink* z, ZLNK_HOST_SESSION* s) { return InvokeBody(z, s, ZLNK_TEST_CMD_InvokeValues); });
}

bool TestFunc_InvokeCommand_Test2() {
  return SendFrame("TestFunc_InvokeCommand_Test2", Command_Test_2,
                   [](Zlink* z, ZLNK_HOST_SESSION* s) { return InvokeBody(z, s, ZLNK_TEST_CMD_InvokeMemrefs); });
}

bool TestFunc_Send_Test1_Multiple() {
  return SendFrame("TestFunc_Send_Test1_Multiple", Command_Test, [](Zlink* z, ZLNK_HOST_SESSION* s) {
    for (int round = 0; round < 100; round++)
      if (!SendValuesOnce(z, s, round)) return false;
    return true;
  });
}

bool TestFunc_Send_Test2_Multiple() {
  return SendFrame("TestFunc_Send_Test2_Multiple", Command_Test, [](Zlink* z, ZLNK_HOST_SESSION* s) {
    for (int round = 0; round < 100; round++)
      if (!SendMemrefsOnce(z, s, round)) return false;
    return true;
  });
}

bool TestFunc_Buffer_Get_1_Multiple() {
  return BufferFrame("TestFunc_Buffer_Get_1_Multiple", 4096, ZLNK_BUFFER_DIR_RECV,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       for (int round = 0; round < 100; round++)
                         if (!RecvChunkChecked(z, s, b, false)) return false;
                       return true;
                     });
}

bool TestFunc_Buffer_Get_2_Multiple() {
  return BufferFrame("TestFunc_Buffer_Get_2_Multiple", 4096, ZLNK_BUFFER_DIR_RECV,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       for (int round = 0; round < 100; round++)
                         if (!RecvChunkChecked(z, s, b, true)) return false;
                       return true;
                     });
}

bool TestFunc_Buffer_Flush_Send() {
  // The banner says TestFunc_Buffer_Send_Flush, which is the name to look for in the output. The
  // Recv variant below has its words swapped in the same way.
  return BufferFrame("TestFunc_Buffer_Send_Flush", 4096, ZLNK_BUFFER_DIR_SEND,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       // The baseline is taken before anything is sent. After the flush the free
                       // space must be back at exactly this value.
                       int before = FreeSize(z, s, b);
                       if (!SendChunkChecked(z, s, b, 1, "SendBuffer %d byte success. checksum = %08x\n")) return false;
                       FreeSize(z, s, b);
                       if (!Flush(z, s, b)) return false;
                       int after = z->QueryBufferFreeSize(s, b);
                       if (after != before) {
                         printf("Buffer free size(%d) incorrect after flushing buffer.\n", after);
                         return false;
                       }
                       return true;
                     });
}

bool TestFunc_Buffer_Flush_Recv() {
  return BufferFrame("TestFunc_Buffer_Recv_Flush", 4096, ZLNK_BUFFER_DIR_RECV,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       // The baseline is whatever the ring holds before the fill, and the flush
                       // has to bring it back to that level. The data itself is not read or summed
                       // in this test.
                       int before = DataSize(z, s, b);
                       ZLNK_CMD_PARAMS p;
                       SetBufferCmd(&p, ZLNK_TEST_CMD_FillRecvBuffer, b->handle, 0);
                       if (z->Send(s, &p) != 0) {
                         PrintLine("Send Command error.");
                         return false;
                       }
                       DataSize(z, s, b);
                       if (!Flush(z, s, b)) return false;
                       int after = z->QueryBufferDataSize(s, b);
                       if (after != before) {
                         printf("Buffer data size(%d) incorrect after flushing buffer.\n", after);
                         return false;
                       }
                       return true;
                     });
}

bool TestFunc_Buffer_Flush_Send_Multiple() {
  return BufferFrame("TestFunc_Buffer_Flush_Send_Multiple", 16384, ZLNK_BUFFER_DIR_SEND,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       // Taken once, before the first round. Every flush is compared with this
                       // same value, so even a small loss of space per round shows up and cannot
                       // shift the baseline.
                       int before = FreeSize(z, s, b);
                       for (int round = 0; round < 100; round++) {
                         // The + 1 turns rounds 0 to 99 into fill bytes 1 to 100, so no chunk has
                         // a sum of 0.
                         if (!SendChunkChecked(z, s, b, (unsigned char)((round + 1) & 0xFF),
                                               "SendBuffer %d byte success. checksum = %08x\n"))
                           return false;
                         if (!Flush(z, s, b)) return false;
                         int after = z->QueryBufferFreeSize(s, b);
                         if (after != before) {
                           printf("Buffer free size(%d/%d) incorrect after flushing buffer.\n", after, before);
                           return false;
                         }
                       }
                       return true;
                     });
}

bool TestFunc_Buffer_Flush_Recv_Multiple() {
  return BufferFrame("TestFunc_Buffer_Flush_Recv_Multiple", 4096, ZLNK_BUFFER_DIR_RECV,
                     [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b) {
                       int before = DataSize(z, s, b);
                       for (int round = 0; round < 100; round++) {
                         ZLNK_CMD_PARAMS p;
                         SetBufferCmd(&p, ZLNK_TEST_CMD_FillRecvBuffer, b->handle, 0);
                         if (z->Send(s, &p) != 0) {
                           PrintLine("Send Command error.");
                           return false;
                         }
                         int held = z->QueryBufferDataSize(s, b);
                         // Demands exactly one chunk as soon as Send returns, with no polling as
                         // in RecvChunkChecked. Leftovers from an earlier round would push the
                         // size above one chunk and fail here.
                         if (held != kBufferChunk) {
                           printf("Buffer data size(%d) incorrect.\n", held);
                           return false;
                         }
                         if (!Flush(z, s, b)) return false;
                         int after = z->QueryBufferDataSize(s, b);
                         if (after != before) {
                           printf("Buffer data size(%d) incorrect after flushing buffer.\n", after);
                           return false;
                         }
                       }
                       return true;
                     });
}

// Looks the number up in the table and returns the test without running it. Numbers without an
// entry, such as 3 to 5, give null, so the caller has to check before calling. 18 and 24 lead to
// the same test and print the same banner.
ZlinkFuncTest ZlinkFuncTestByNumber(int number) {
  static const struct {
    int number;
    ZlinkFuncTest test;
  } kTests[] = {
      {1, TestFunc_OpenCloseSession},        {2, TestFunc_SendAsync},
      {6, TestFunc_Multi_Zlink},             {7, TestFunc_Multi_Zlink_1},
      {8, TestFunc_Multi_Zlink_2},           {9, TestFunc_Multi_Session},
      {10, TestFunc_Buffer_Send},            {11, TestFunc_Buffer_Get_1},
      {12, TestFunc_Buffer_Get_2},           {13, TestFunc_Multi_Zlink_Send},
      {14, TestFunc_Multi_Zlink_1_Send},     {15, TestFunc_Multi_Zlink_2_Send},
      {16, TestFunc_Send_Test1},             {17, TestFunc_Send_Test2},
      {18, TestFunc_Buffer_Send_Multiple},   {19, TestFunc_Buffer_AllocateRelease},
      {20, TestFunc_InvokeCommand_Test1},    {21, TestFunc_InvokeCommand_Test2},
      {22, TestFunc_Send_Test1_Multiple},    {23, TestFunc_Send_Test2_Multiple},
      {24, TestFunc_Buffer_Send_Multiple},   {25, TestFunc_Buffer_Get_1_Multiple},
      {26, TestFunc_Buffer_Get_2_Multiple},  {27, TestFunc_Buffer_Flush_Send},
      {28, TestFunc_Buffer_Flush_Recv},      {29, TestFunc_Buffer_Flush_Send_Multiple},
      {30, TestFunc_Buffer_Flush_Recv_Multiple},
  };
  for (const auto& t : kTests)
    if (t.number == number) return t.test;
  return nullptr;
}
