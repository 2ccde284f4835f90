// Messages between the HAL library's link client and the companion test
// service over a Unix SOCK_SEQPACKET socket (one message per packet), and the
// control area of a shared ring buffer. Both sides check every field they read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zlinkwire {

constexpr const char* kSocketEnv = "ZLINKCOMP_SOCKET";
constexpr const char* kDefaultSocket = "/tmp/zlinkcomp.sock";
constexpr const char* kFaultsEnv = "ZLINKCOMP_FAULTS";

constexpr uint32_t kMagic = 0x5A4C4E4B;  // "ZLNK"

enum MsgType : uint32_t {
  kOpen = 1,        // arg0 class -> reply session_id
  kClose = 2,       // session_id
  kCommand = 3,     // session_id, arg0 mode; body WireCmd + inline data
  kAlloc = 4,       // session_id, arg0 size, arg1 dir -> reply arg0 handle, arg1 physical, arg2 capacity + fd
  kRelease = 5,     // session_id, arg0 handle
  kSendBuf = 6,     // session_id, arg0 handle, arg1 write counter before, arg2 size, arg3 1 = no reply
  kFlush = 7,       // session_id, arg0 handle
  kInvoke = 8,      // companion -> host: session_id, arg0 class, arg1 1 = high priority, arg2 invoke number
  kInvokeDone = 9,  // host -> companion: arg2 invoke number, status; body WireCmd + data after the handler
  kControl = 10,    // body text: "status", "trace", "buffers", "faults <spec>" -> reply body text
  kReply = 11,      // seq of the request, status
};

enum CommandMode : uint32_t { kModeSync = 0, kModeAsync = 1, kModeHigh = 2 };

// Statuses a reply carries (0 success).
enum : int32_t {
  kErrRefused = -1,     // a fault switch or a rule of the service refused it
  kErrBadRequest = -2,  // malformed or out-of-bounds fields
  kErrNoSession = -3,
  kErrNoBuffer = -4,
  kErrUnknownCommand = -5,
  kErrNoData = -6,
  kErrNoRoom = -7,
  kErrLink = -8,        // host side: no link, no answer in time, or a bad answer
};

struct MsgHeader {
  uint32_t magic;
  uint32_t type;
  uint32_t seq;
  int32_t status;
  uint32_t session_id;
  uint32_t arg[4];
  uint32_t body_size;
};
static_assert(sizeof(MsgHeader) == 40 && offsetof(MsgHeader, arg) == 20 &&
                  offsetof(MsgHeader, body_size) == 36,
              "wire header");

struct WireParam {
  uint32_t a;  // value a; 0 for a memref
  uint32_t b;  // value b; a memref's size
};
struct WireCmd {
  uint32_t cmd_id;
  uint32_t paramTypes;
  WireParam p[4];
};
static_assert(sizeof(WireCmd) == 40 && offsetof(WireCmd, p) == 8, "wire command");

constexpr uint32_t kMaxInline = 60 * 1024;  // memref bytes one command may carry
constexpr uint32_t kMaxBody = sizeof(WireCmd) + kMaxInline;
constexpr uint32_t kMaxMsg = sizeof(MsgHeader) + kMaxBody;
constexpr uint32_t kMaxBufferBytes = 64u << 20;  // largest shared buffer

constexpr bool IsMemref(uint32_t type) { return type >= 5 && type <= 7; }
constexpr bool IsValidType(uint32_t type) { return type <= 3 || IsMemref(type); }
constexpr bool IsOut(uint32_t type) { return (type & 3u) == 2 || (type & 3u) == 3; }
constexpr bool IsIn(uint32_t type) { return (type & 3u) == 1 || (type & 3u) == 3; }

// Control area of a shared buffer, behind its data area in the shared memory.
// The counters only grow (mod 2^32); bytes held = write - read, never above
// capacity. The producer writes `write`, the consumer `read`.
struct RingCtrl {
  uint32_t magic;
  uint32_t capacity;
  std::atomic<uint32_t> write;
  std::atomic<uint32_t> read;
  uint32_t reserved[4];
};
static_assert(sizeof(RingCtrl) == 32 && offsetof(RingCtrl, write) == 8 && offsetof(RingCtrl, read) == 12,
              "ring control");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "counters shared between processes");

constexpr size_t RingCtrlOffset(uint32_t capacity) { return (static_cast<size_t>(capacity) + 63) & ~size_t(63); }
constexpr size_t RingMapBytes(uint32_t capacity) { return RingCtrlOffset(capacity) + sizeof(RingCtrl); }

// A run of len bytes from counter position pos in a ring of cap bytes, as at
// most two pieces (the second starts at offset 0).
struct Pieces {
  uint32_t off1, len1, off2, len2;
};
inline Pieces Split(uint32_t pos, uint32_t len, uint32_t cap) {
  Pieces p{};
  p.off1 = pos % cap;
  p.len1 = len < cap - p.off1 ? len : cap - p.off1;
  p.off2 = 0;
  p.len2 = len - p.len1;
  return p;
}

// Checks a WireCmd followed by its memref data: every type code known, every
// memref size within kMaxInline and the data exactly as long as the sizes add
// up to. Offsets of each memref's data (from the end of the WireCmd) go to
// offsets when given.
inline bool CheckWireCmd(const unsigned char* body, uint32_t size, WireCmd* cmd, uint32_t offsets[4] = nullptr) {
  if (size < sizeof(WireCmd)) return false;
  std::memcpy(cmd, body, sizeof(WireCmd));
  uint32_t total = 0;
  for (unsigned i = 0; i < 4; ++i) {
    uint32_t t = (cmd->paramTypes >> (4 * i)) & 0xFu;
    if (!IsValidType(t)) return false;
    if (offsets) offsets[i] = total;
    if (IsMemref(t)) {
      if (cmd->p[i].b > kMaxInline - total) return false;
      total += cmd->p[i].b;
    }
  }
  return (cmd->paramTypes >> 16) == 0 && size == sizeof(WireCmd) + total;
}

}  // namespace zlinkwire
