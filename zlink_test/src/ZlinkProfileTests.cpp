// Throughput profiles, in-place writing, the kill test and the two-thread
// stress test of the companion-chip link.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "ZlinkFuncTests.h"
#include "ZlinkProfileTests.h"
#include "ZlinkTestFrame.h"
#include "ZlinkTestProtocol.h"
#include "ZlinkToolSettings.h"

using namespace zlink_frame;

namespace {

constexpr int TOTAL_SEND_SIZE = 104857600;  // link profiles: 100 MiB
constexpr int kFileTotal = 62914560;        // file profiles: 60 MiB
constexpr unsigned kRingBytes = 32u << 20;
constexpr size_t kRingBlock = kRingBytes + 512;

// Elapsed milliseconds for the bounds of the waits, unmoved by clock steps.
long long MonoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int WaitLimitMs() { return std::max(1, zlink_tool_settings().wait_limit_ms); }

// count x 1024 bytes per chunk when count is within [min_count, max_count];
// else the refusal line, before anything is allocated.
bool ChunkBytes(int count, int min_count, int max_count, int* chunk) {
  if (count < min_count || count > max_count) {
    printf("Invalid count: %d (the test takes %d to %d).\n", count, min_count, max_count);
    return false;
  }
  *chunk = count * 1024;
  return true;
}

// Rate of `bytes` over `ms`; a zero time gives rate 0 rather than a division
// by zero.
void PrintRate(long long bytes, double ms) {
  double per_ms = ms > 0 ? (double)bytes / ms : 0.0;
  printf("Send %d bytes in %lf ms. Rate = %lf K/s = %lf MB/s.\n", (int)bytes, ms, per_ms, per_ms / 1024);
}

// Waits in steps of step_ms while the buffer has fewer than `need` bytes
// free; false (after its line) when the bound passes first.
bool WaitFreeSpace(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, int need, int step_ms) {
  const long long until = MonoMs() + WaitLimitMs();
  while (z->QueryBufferFreeSize(s, b) < need) {
    if (MonoMs() > until) {
      printf("Buffer free size stays below %d bytes.\n", need);
      return false;
    }
    if (step_ms > 0) usleep(step_ms * 1000);
  }
  return true;
}

// One chunk of scratch memory; null after the test's line when it cannot be
// had (the count sets its size).
unsigned char* ScratchChunk(int chunk, const char* who) {
  unsigned char* p = static_cast<unsigned char*>(calloc(std::max(chunk, 1), 1));
  if (!p) printf("%s: alloc memory error.\n", who);
  return p;
}

// ---------------------------------------------------------------------------
// Link throughput profiles (31, 33, 1040) and 1043

struct LinkProfile {
  const char* name;
  int chunk = 0;
  int loops = 0;
  double send_ms = 0, api_ms = 0, peak_ms = 0;
  long long bytes = 0;
};

// Times one link call into the API total; returns its milliseconds.
template <typename Call>
double Timed(LinkProfile* p, Call call, int* rc) {
  long long t0 = NowMs();
  *rc = call();
  double ms = (double)(NowMs() - t0);
  p->api_ms += ms;
  return ms;
}

// Sends N chunks of (i + 1) & 0xFF through a buffer of `copies` chunks + 16.
// Synchronous: SendBuffer or SendBufferAsync, each followed by a flush. Burst
// (1040): asynchronous sends, a flush after every fifth.
bool RunLinkProfile(LinkProfile* p, int copies, bool async, bool burst) {
  Zlink* z = CreateLink();
  if (!z) return false;
  bool ok = false;
  ZLNK_HOST_SESSION s;
  int rc = 0;
  long long t0 = NowMs();
  bool opened = Open(z, ZLNK_TEST_CLASS, &s, kSessionStyle);
  p->api_ms += (double)(NowMs() - t0);
  if (opened) {
    printf("SEND_SIZE = %d, TOTAL_SEND_SIZE = %d\n", p->chunk, TOTAL_SEND_SIZE);
    ZLNK_BUFFER* b = nullptr;
    Timed(p, [&] { return (b = Allocate(z, &s, copies * p->chunk + 16, ZLNK_BUFFER_DIR_SEND)) ? 0 : -1; }, &rc);
    unsigned char* scratch = b ? ScratchChunk(p->chunk, p->name) : nullptr;
    if (scratch) {
      p->loops = p->chunk ? TOTAL_SEND_SIZE / p->chunk : 0;
      printf("loop count = %d\n", p->loops);
      ok = true;
      for (int i = 0; i < p->loops && ok; i++) {
        if (!WaitFreeSpace(z, &s, b, p->chunk, 10)) {
          ok = false;
          break;
        }
        memset(scratch, (i + 1) & 0xFF, p->chunk);
        double ms = Timed(p, [&] {
          return async ? z->SendBufferAsync(&s, b, scratch, p->chunk, 0) : z->SendBuffer(&s, b, scratch, p->chunk, 0);
        }, &rc);
        p->send_ms += ms;
        p->peak_ms = std::max(p->peak_ms, ms);
        if (rc != 0) {
          PrintLine("SendBuffer failed.");
          ok = false;
          break;
        }
        if (burst) printf("SendAsync time(%lf)\n", ms);
        p->bytes += p->chunk;
        if (!burst || (i + 1) % 5 == 0) {
          Timed(p, [&] { return z->FlushBuffer(&s, b); }, &rc);
          if (rc != 0) {
            PrintLine("FlushBuffer failed.");
            ok = false;
          }
        }
      }
      free(scratch);
    }
    if (b) {
      bool released = true;
      Timed(p, [&] { return (released = ReleaseBuf(z, &s, b)) ? 0 : -1; }, &rc);
      ok = released && ok;
    }
    t0 = NowMs();
    ok = Close(z, &s, kSessionStyle) && ok;
    p->api_ms += (double)(NowMs() - t0);
  }
  delete z;
  return ok;
}

// ---------------------------------------------------------------------------
// In-place writing (1034, 1035)

// Writes 1024 bytes of `fill` into the buffer's free range, announces them
// and has the companion check their sum. `area` is the buffer's size; the
// range from the library must lie within it.
bool SendInPlace(Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, int area, unsigned char fill) {
  unsigned char local[kBufferChunk];
  memset(local, fill, sizeof(local));
  uint32_t sum = ByteSum(local, kBufferChunk);
  printf("checksum = %08x.\n", sum);
  ZLNK_BUFFER_RANGE_OFFSET r;
  memset(&r, 0, sizeof(r));
  if (z->GetBufferFreeRangeForWrite(s, b, &r) != 0) {
    PrintLine("GetBufferFreeRangeForWrite failed.");
    return false;
  }
  printf("range.offset_1 = %d.\n", (int)r.offset_1);
  printf("range.size_1 = %d.\n", (int)r.size_1);
  printf("range.offset_2 = %d.\n", (int)r.offset_2);
  printf("range.size_2 = %d.\n", (int)r.size_2);
  const uint32_t n1 = std::min<uint32_t>(r.size_1, kBufferChunk);
  const uint32_t n2 = kBufferChunk - n1;
  // Never a byte outside the buffer, whatever the range says.
  if ((uint64_t)r.offset_1 + n1 > (uint64_t)area || (n2 && (r.size_2 < n2 || (uint64_t)r.offset_2 + n2 > (uint64_t)area))) {
    PrintLine("GetBufferFreeRangeForWrite failed.");
    return false;
  }
  unsigned char* virt = reinterpret_cast<unsigned char*>((uintptr_t)b->virt);
  memcpy(virt + r.offset_1, local, n1);
  if (n2) memcpy(virt + r.offset_2, local + n1, n2);
  if (z->SendBuffer(s, b, nullptr, kBufferChunk, 0) != 0) {
    PrintLine("SendBuffer failed.");
    return false;
  }
  return CheckSentSum(z, s, b, sum);
}

// The in-place frame: a buffer of `size` bytes, direction 2, with its
// addresses printed; body(z, s, b, area) with area its free size at start.
template <typename Body>
bool InPlaceFrame(const char* name, int size, Body body) {
  return SessionTest(name, [&](Zlink* z, ZLNK_HOST_SESSION* s) {
    ZLNK_BUFFER* b = Allocate(z, s, size, ZLNK_BUFFER_DIR_SEND_INPLACE);
    if (!b) return false;
    printf("phys = %08x.\n", b->physical);
    printf("virt = %08llx.\n", (unsigned long long)b->virt);
    int area = std::min(FreeSize(z, s, b), size);
    bool ok = body(z, s, b, area);
    return ReleaseBuf(z, s, b) && ok;
  });
}

// ---------------------------------------------------------------------------
// File profiles (1036 to 1039)

int my_data_to_circular(void* dst, const void* src, int length) {
  memcpy(dst, src, length);
  return length;
}

int my_data_from_circular(void*, const void*, int length) { return length; }

struct FileProfile {
  int which = 0;  // 1 to 4
  const char* name = nullptr;
  int chunk = 0;
  int file_fd = -1;
  int dev_fd = -1;
  Zlink* z = nullptr;
  ZLNK_HOST_SESSION s{};
  bool opened = false;
  ZLNK_BUFFER* b = nullptr;
  unsigned char* block = nullptr;
  void* ctrl = nullptr;
  // Set by a thread that ends early, so the other never waits for it.
  std::atomic<bool> stop{false};
  // Set by the reader once it has put its last bytes into the ring.
  std::atomic<bool> reader_done{false};
  long long bytes_read = 0;   // from the input file
  long long bytes_moved = 0;  // to the device or the link
  long long t_start = 0, t_end = 0;
};

// Reads a whole chunk (less only at the end of the file or on an error).
ssize_t ReadChunk(int fd, unsigned char* dst, int n) {
  ssize_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, dst + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  return got;
}

bool WriteAll(int fd, const unsigned char* src, size_t n) {
  while (n) {
    ssize_t w = write(fd, src, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    src += w;
    n -= (size_t)w;
  }
  return true;
}

// The chunk count of the total: whole chunks, the last one possibly short.
long long ChunksOf(int chunk) { return (kFileTotal + (long long)chunk - 1) / chunk; }

// Bytes of chunk i: a whole chunk, or what is left of the total.
int ChunkAt(int chunk, long long i) { return (int)std::min<long long>(chunk, kFileTotal - i * chunk); }

// The next chunk from the input: `want` bytes asked, the count read back;
// a short read prints the case's line.
int ReadInput(FileProfile* f, unsigned char* dst, int want, const char* short_line) {
  const int got = (int)ReadChunk(f->file_fd, dst, want);
  if (got < want) printf("%s", short_line);
  f->bytes_read += got;
  return got;
}

// One 1 ms wait of a thread for the other; false (after its line, with the
// stop flag set) once the waits since the last progress pass the bound.
bool WaitForOther(FileProfile* f, long long* since, const char* what) {
  long long now = MonoMs();
  if (!*since) *since = now;
  if (now - *since > WaitLimitMs()) {
    printf("%s for %d ms.\n", what, WaitLimitMs());
    f->stop = true;
    return false;
  }
  usleep(1000);
  return true;
}

void* ThreadFunc_Read(void* arg) {
  FileProfile* f = static_cast<FileProfile*>(arg);
  unsigned char* chunk = ScratchChunk(f->chunk, "ThreadFunc_Read");
  if (!chunk) {
    f->stop = true;
    return nullptr;
  }
  PrintLine("ThreadFunc_Read start.");
  f->t_start = NowMs();
  const long long chunks = ChunksOf(f->chunk);
  int have = -1;  // bytes read and not yet stored; only those go on
  long long waited_since = 0;
  for (long long stored = 0; stored < chunks && !f->stop;) {
    if (have < 0) have = ReadInput(f, chunk, ChunkAt(f->chunk, stored), "read error.\n");
    if (circular_buf_capacity(f->ctrl) - circular_buf_size(f->ctrl) < have) {
      if (!WaitForOther(f, &waited_since, "ThreadFunc_Read: no ring room")) break;
      continue;
    }
    waited_since = 0;
    if (have > 0) circular_buf_puts(f->ctrl, chunk, have);
    stored++;
    have = -1;
  }
  f->reader_done.store(true, std::memory_order_release);
  PrintLine("ThreadFunc_Read stop.");
  free(chunk);
  return nullptr;
}

// Passes n bytes on: case 1 into the device, case 2 through the link.
void PassChunk(FileProfile* f, const ZLNK_BUFFER_RANGE& r, uint32_t n) {
  const uint32_t n1 = std::min<uint32_t>(r.size_1, n);
  const uint32_t n2 = n - n1;
  if (f->which == 1) {
    if (!WriteAll(f->dev_fd, r.start_1, n1) || (n2 && !WriteAll(f->dev_fd, r.start_2, n2)))
      printf("ThreadFunc_Write: write error(%s).\n", strerror(errno));
    return;
  }
  if (n2) {
    if (f->z->SendBuffer(&f->s, f->b, r.start_1, (int)n1, 0) != 0) PrintLine("SendBuffer1 failed.");
    if (f->z->SendBuffer(&f->s, f->b, r.start_2, (int)n2, 0) != 0) PrintLine("SendBuffer2 failed.");
  } else if (f->z->SendBuffer(&f->s, f->b, r.start_1, (int)n1, 0) != 0) {
    PrintLine("SendBuffer failed.");
  }
  if (f->z->FlushBuffer(&f->s, f->b) != 0) PrintLine("FlushBuffer failed.");
}

void* ThreadFunc_Write(void* arg) {
  FileProfile* f = static_cast<FileProfile*>(arg);
  unsigned char* scratch = ScratchChunk(f->chunk, "ThreadFunc_Write");
  if (!scratch) {
    f->stop = true;
    return nullptr;
  }
  PrintLine("ThreadFunc_Write start.");
  long long waited_since = 0;
  for (;;) {
    // Whole chunks while the reader reads; what is left once it is done.
    const bool done = f->reader_done.load(std::memory_order_acquire);
    ZLNK_BUFFER_RANGE r;
    memset(&r, 0, sizeof(r));
    circular_buf_range_for_get(f->ctrl, &r);
    const uint64_t readable = (uint64_t)r.size_1 + (r.start_2 ? r.size_2 : 0);
    if (done && readable == 0) break;
    if (!done && readable < (uint64_t)f->chunk) {
      if (f->stop) break;  // the reader ended early: nothing more will come
      if (!WaitForOther(f, &waited_since, "ThreadFunc_Write: no ring data")) break;
      continue;
    }
    waited_since = 0;
    const uint32_t n = (uint32_t)std::min<uint64_t>(readable, f->chunk);
    PassChunk(f, r, n);
    circular_buf_gets(f->ctrl, scratch, n);
    f->bytes_moved += n;
  }
  f->t_end = NowMs();
  PrintLine("ThreadFunc_Write stop.");
  free(scratch);
  return nullptr;
}

// One word of a shell command: single quotes, an embedded quote as '\''.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Cases 1 and 2: a reader and a writer thread around the 32 MiB ring.
bool RunThreads(FileProfile* f) {
  f->block = static_cast<unsigned char*>(malloc(kRingBlock));
  if (!f->block) {
    printf("%s: malloc ring buffer error(%s).\n", f->name, strerror(errno));
    return false;
  }
  f->ctrl = f->block + kRingBytes;
  circular_init(f->ctrl, kRingBytes);
  circular_rec put{f->block, 0, my_data_to_circular, 0};
  circular_rec get{f->block, 0, my_data_from_circular, 0};
  circular_putbuf_init(f->ctrl, &put);
  circular_getbuf_init(f->ctrl, &get);
  pthread_t writer, reader;
  int rc = pthread_create(&writer, nullptr, ThreadFunc_Write, f);
  if (rc != 0) {
    printf(f->which == 1 ? "Create ThreadFunc_Case1_Write failed. error = %s\n"
                         : "Create ThreadFunc_Case2_Write failed. error = %s\n",
           strerror(rc));
    return false;
  }
  rc = pthread_create(&reader, nullptr, ThreadFunc_Read, f);
  if (rc != 0) {
    printf("Create ThreadFunc_Read failed. error = %s\n", strerror(rc));
    f->stop = true;
    pthread_join(writer, nullptr);
    return false;
  }
  pthread_join(reader, nullptr);
  pthread_join(writer, nullptr);
  return !f->stop;
}

// Cases 3 and 4: the test itself reads a chunk (when there is a file) and
// writes it into the device or sends and flushes it.
bool RunLoop(FileProfile* f) {
  unsigned char* chunk = ScratchChunk(f->chunk, f->name);
  if (!chunk) return false;
  f->t_start = NowMs();
  const long long chunks = ChunksOf(f->chunk);
  for (long long i = 0; i < chunks; i++) {
    int n = ChunkAt(f->chunk, i);  // without a file: zero bytes
    if (f->file_fd >= 0) n = ReadInput(f, chunk, n, f->which == 3 ? "read error." : "read error.\n");
    if (n == 0) continue;
    if (f->which == 3) {
      if (!WriteAll(f->dev_fd, chunk, n)) printf("%s: write error(%s).\n", f->name, strerror(errno));
    } else {
      if (f->z->SendBuffer(&f->s, f->b, chunk, n, 0) != 0) PrintLine("SendBuffer failed.");
      if (f->z->FlushBuffer(&f->s, f->b) != 0) PrintLine("FlushBuffer failed.");
    }
    f->bytes_moved += n;
  }
  f->t_end = NowMs();
  free(chunk);
  return true;
}

bool FileProfileCase(int which, int count, const char* path) {
  static const char* const kNames[] = {"TestFunc_Buffer_Send_Profile_Case1", "TestFunc_Buffer_Send_Profile_Case2",
                                       "TestFunc_Buffer_Send_Profile_Case3", "TestFunc_Buffer_Send_Profile_Case4"};
  FileProfile f;
  f.which = which;
  f.name = kNames[which - 1];
  const ZlinkToolSettings& cfg = zlink_tool_settings();
  const bool to_link = which == 2 || which == 4;
  const bool file_required = which <= 2;
  bool ok = ChunkBytes(count, 1, kZlinkProfileMaxCount, &f.chunk);
  // The input file first: a run without one ends before anything else.
  if (ok && !path) {
    printf("%s: input file name error.\n", f.name);
    ok = !file_required;
  } else if (ok) {
    // Never blocking (a FIFO without a writer), and only what can be read
    // as a stream of bytes: a regular file or a device.
    f.file_fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (f.file_fd < 0) {
      printf("%s: open usb file error(%s).\n", f.name, strerror(errno));
      ok = false;
    } else if (fstat(f.file_fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
      printf("%s: open usb file error(%s).\n", f.name,
             S_ISDIR(st.st_mode) ? strerror(EISDIR) : "Not a regular file or device");
      ok = false;
    } else {
      fcntl(f.file_fd, F_SETFL, fcntl(f.file_fd, F_GETFL) & ~O_NONBLOCK);
    }
  }
  if (ok && !to_link && !cfg.debug_cmd_file.empty()) {
    std::string cmd = "echo start_trans > " + ShellQuote(cfg.debug_cmd_file);
    if (system(cmd.c_str())) {
    }
  }
  if (ok) {
    int flags = O_WRONLY | O_CLOEXEC | (which == 4 ? O_SYNC : 0);
    f.dev_fd = open(cfg.debug_device.c_str(), flags);
    if (f.dev_fd < 0) {
      printf("%s: open /dev/jx4-debug error(%s).\n", f.name, strerror(errno));
      ok = false;
    }
  }
  if (ok && to_link) {
    f.z = CreateLink();
    ok = f.z && (f.opened = Open(f.z, ZLNK_TEST_CLASS, &f.s, kSessionStyle)) &&
         (f.b = Allocate(f.z, &f.s, 2 * f.chunk, ZLNK_BUFFER_DIR_SEND)) != nullptr;
  }
  if (ok) ok = which <= 2 ? RunThreads(&f) : RunLoop(&f);
  // A run that read nothing from its input measured nothing.
  if (ok && f.file_fd >= 0 && f.bytes_read == 0) ok = false;

  if (f.file_fd >= 0) close(f.file_fd);
  if (f.dev_fd >= 0) close(f.dev_fd);
  free(f.block);
  if (f.b) ok = ReleaseBuf(f.z, &f.s, f.b) && ok;
  if (f.opened) ok = Close(f.z, &f.s, kSessionStyle) && ok;
  delete f.z;
  if (ok) PrintRate(f.bytes_moved, (double)(f.t_end - f.t_start));
  return Finish(ok, f.name);
}

// ---------------------------------------------------------------------------
// Stress test (1041)

struct MutexThreadArgs {
  Zlink* z;
  ZLNK_HOST_SESSION* s;
  ZLNK_BUFFER* send;
  ZLNK_BUFFER* recv;
};

void* ThreadFunc_Buffer_Mutex_Send(void* arg) {
  MutexThreadArgs* a = static_cast<MutexThreadArgs*>(arg);
  PrintLine("ThreadFunc_Buffer_Mutex_Send start.");
  unsigned char zeros[kBufferChunk] = {0};
  for (int i = 0; i < 200; i++) {
    if (!WaitFreeSpace(a->z, a->s, a->send, kBufferChunk, 0)) break;
    if (a->z->SendBuffer(a->s, a->send, zeros, kBufferChunk, 0) != 0) {
      printf("%s: SendBuffer failed.\n", "ThreadFunc_Buffer_Mutex_Send");
      break;
    }
    if (a->z->FlushBuffer(a->s, a->send) != 0) PrintLine("FlushBuffer failed.");
  }
  PrintLine("ThreadFunc_Buffer_Mutex_Send stop.");
  return nullptr;
}

void* ThreadFunc_Buffer_Mutex_Recv(void* arg) {
  MutexThreadArgs* a = static_cast<MutexThreadArgs*>(arg);
  PrintLine("ThreadFunc_Buffer_Mutex_Recv start.");
  for (int i = 0; i < 100; i++) {
    ZLNK_CMD_PARAMS p;
    SetBufferCmd(&p, ZLNK_TEST_CMD_FillRecvBuffer, a->recv->handle, 0);
    if (a->z->Send(a->s, &p) != 0) {
      PrintLine("Send Command error.");
      break;
    }
    int polls = 0;
    while (a->z->QueryBufferDataSize(a->s, a->recv) < kBufferChunk && ++polls <= 100) usleep(100 * 1000);
    if (polls > 100) {
      PrintLine("Expect data from slave, but got nothing.");
      break;
    }
    ZLNK_BUFFER_RANGE r;
    if (a->z->GetBufferDataRange(a->s, a->recv, &r) != 0) {
      PrintLine("GetAvailBufferRange failed.");
      break;
    }
    if (a->z->UpdateReadPointer(a->s, a->recv, kBufferChunk) != 0) {
      PrintLine("UpdateReadPointer failed.");
      break;
    }
  }
  PrintLine("ThreadFunc_Buffer_Mutex_Recv stop.");
  return nullptr;
}

}  // namespace

bool TestFunc_Buffer_Send_Multiple_Profile(int count, bool async) {
  LinkProfile p;
  p.name = async ? "TestFunc_Buffer_Send_Async" : "TestFunc_Buffer_Send_Sync";
  if (!ChunkBytes(count, 0, ZlinkLinkProfileMaxCount(1), &p.chunk)) return Finish(false, p.name);
  bool ok = RunLinkProfile(&p, 1, async, false);
  CheckResult(ok, p.name);
  PrintRate(p.bytes, p.send_ms);
  printf("Total API time = %lf ms.\n", p.api_ms);
  return ok;
}

bool TestFunc_Buffer_SendAsync_Multiple_Profile(int count) {
  LinkProfile p;
  p.name = "TestFunc_Buffer_Send_Multiple";
  if (!ChunkBytes(count, 0, ZlinkLinkProfileMaxCount(5), &p.chunk)) return Finish(false, p.name);
  bool ok = RunLinkProfile(&p, 5, true, true);
  CheckResult(ok, p.name);
  if (ok) {
    PrintRate(p.bytes, p.send_ms);
    printf("Total API time = %lf ms.\n", p.api_ms);
    printf("SendAsync avg(%lf ms), peak(%lf ms)\n", p.loops ? p.send_ms / p.loops : 0.0, p.peak_ms);
  }
  return ok;
}

bool TestFunc_Buffer_SendAsync_Then_Send(int count) {
  const char* name = "TestFunc_Buffer_SendAsync_Then_Send";
  int chunk;
  if (!ChunkBytes(count, 0, ZlinkLinkProfileMaxCount(6), &chunk)) return Finish(false, name);
  return SessionTest(name, [&](Zlink* z, ZLNK_HOST_SESSION* s) {
    printf("SEND_SIZE = %d\n", chunk);
    ZLNK_BUFFER* b = Allocate(z, s, 6 * chunk + 16, ZLNK_BUFFER_DIR_SEND);
    if (!b) return false;
    unsigned char* data = ScratchChunk(chunk, name);
    bool ok = data != nullptr;
    // Chunks of 1 to 5 asynchronously, then the fifth again synchronously.
    for (int i = 1; i <= 6 && ok; i++) {
      memset(data, std::min(i, 5), chunk);
      int rc = i <= 5 ? z->SendBufferAsync(s, b, data, chunk, 0) : z->SendBuffer(s, b, data, chunk, 0);
      if (rc != 0) {
        PrintLine("SendBuffer failed.");
        ok = false;
      }
    }
    free(data);
    return ReleaseBuf(z, s, b) && ok;
  });
}

bool TestFunc_Buffer_Send_NoCopy() {
  return InPlaceFrame("TestFunc_Buffer_Send", 4096, [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, int area) {
    if (area < kBufferChunk) {
      printf("Invalid BufferFreeSize. %d\n", area);
      return false;
    }
    return SendInPlace(z, s, b, area, 1);
  });
}

bool TestFunc_Buffer_Send_Multiple_NoCopy() {
  return InPlaceFrame("TestFunc_Buffer_Send_Multiple", 65536,
                      [](Zlink* z, ZLNK_HOST_SESSION* s, ZLNK_BUFFER* b, int area) {
                        for (int round = 1; round <= 100; round++) {
                          const long long until = MonoMs() + WaitLimitMs();
                          for (;;) {
                            int free_size = FreeSize(z, s, b);
                            if (free_size <= 0) {
                              printf("Invalid BufferFreeSize. %d\n", free_size);
                              return false;
                            }
                            if (free_size >= kBufferChunk) break;
                            if (MonoMs() > until) {
                              printf("Buffer free size stays below %d bytes.\n", kBufferChunk);
                              return false;
                            }
                            usleep(10 * 1000);
                          }
                          if (!SendInPlace(z, s, b, area, (unsigned char)(round & 0xFF))) return false;
                          printf("Send OK. round = %d.\n", round);
                        }
                        return true;
                      });
}

bool TestFunc_Kill_Proc_Before_CloseSession() {
  return SessionTest("TestFunc_HandleKill", [](Zlink*, ZLNK_HOST_SESSION*) {
    printf("Wait %02ds. Kill me (pid: %lld)!!\n", 40, (long long)getpid());
    fflush(stdout);
    for (int left = 40; left > 0;) {
      printf("%02d", left);
      fflush(stdout);
      unsigned rest = sleep(1);
      printf("\b\b");
      fflush(stdout);
      if (rest == 0) left--;  // a sleep cut short by a signal does not count
    }
    return true;
  });
}

bool TestFunc_Buffer_Send_Profile_Case1(int count, const char* path) { return FileProfileCase(1, count, path); }
bool TestFunc_Buffer_Send_Profile_Case2(int count, const char* path) { return FileProfileCase(2, count, path); }
bool TestFunc_Buffer_Send_Profile_Case3(int count, const char* path) { return FileProfileCase(3, count, path); }
bool TestFunc_Buffer_Send_Profile_Case4(int count, const char* path) { return FileProfileCase(4, count, path); }

bool TestFunc_Buffer_Mutex() {
  return SessionTest("TestFunc_Buffer_Mutex", [](Zlink* z, ZLNK_HOST_SESSION* s) {
    ZLNK_BUFFER* tx = z->AllocateBuffer(s, 32768, ZLNK_BUFFER_DIR_SEND);
    ZLNK_BUFFER* rx = nullptr;
    bool ok = false;
    if (!tx) {
      PrintLine("AllocateBuffer send failed.");
    } else if (!(rx = z->AllocateBuffer(s, 32768, ZLNK_BUFFER_DIR_RECV))) {
      PrintLine("AllocateBuffer recv failed.");
    } else {
      MutexThreadArgs args{z, s, tx, rx};
      pthread_t ts, tr;
      int rc = pthread_create(&ts, nullptr, ThreadFunc_Buffer_Mutex_Send, &args);
      if (rc != 0) {
        printf("Create ThreadFunc_Buffer_Mutex_Send failed. error = %s\n", strerror(rc));
      } else {
        rc = pthread_create(&tr, nullptr, ThreadFunc_Buffer_Mutex_Recv, &args);
        if (rc != 0)
          printf("Create ThreadFunc_Buffer_Mutex_Recv failed. error = %s\n", strerror(rc));
        else
          pthread_join(tr, nullptr);
        pthread_join(ts, nullptr);
        ok = rc == 0;  // the threads' own failures are only printed
      }
    }
    if (rx && z->ReleaseBuffer(s, rx) != 0) {
      PrintLine("ReleaseBuffer recv failed.");
      ok = false;
    }
    if (tx && z->ReleaseBuffer(s, tx) != 0) {
      PrintLine("ReleaseBuffer send failed.");
      ok = false;
    }
    return ok;
  });
}
