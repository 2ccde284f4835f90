// Host end of the companion-chip link as the link tests use it: sessions on
// the companion's services, commands in both directions and shared ring
// buffers, plus the ring helpers for buffers of the caller's own.
//
// The HAL library provides it; every call returns 0 on success unless said
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define ZLNK_API __attribute__((visibility("default")))
#else
#define ZLNK_API
#endif

// One open session. The caller zeroes it before OpenSession; the library fills
// it and checks it on every later call.
struct ZLNK_HOST_SESSION {
  uint32_t class_id;     // service class the session was opened on
  uint32_t link_id;      // the link object that opened it
  uint32_t session_id;   // the companion's id, never 0 once open
  uint32_t reserved[2];
};
static_assert(sizeof(ZLNK_HOST_SESSION) == 20, "five words");
static_assert(offsetof(ZLNK_HOST_SESSION, session_id) == 8, "word 2 is the id");

// Parameter type codes; parameter i's code sits in bits 4i..4i+3 of paramTypes.
enum : uint32_t {
  ZLNK_PARAM_NONE = 0,
  ZLNK_PARAM_VALUE_IN = 1,
  ZLNK_PARAM_VALUE_OUT = 2,
  ZLNK_PARAM_VALUE_INOUT = 3,
  ZLNK_PARAM_MEMREF_IN = 5,
  ZLNK_PARAM_MEMREF_OUT = 6,
  ZLNK_PARAM_MEMREF_INOUT = 7,
};
constexpr uint32_t ZLNK_PARAM_TYPES(uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3) {
  return t0 | (t1 << 4) | (t2 << 8) | (t3 << 12);
}
constexpr uint32_t ZLNK_PARAM_TYPE_GET(uint32_t types, unsigned i) {
  return (types >> (4 * i)) & 0xFu;
}

// A value (a, b) or a memory reference (buffer, size). The buffer field is
// pointer-wide, so the record is 40 bytes on the 32-bit target and 72 on a
// 64-bit host.
union ZLNK_PARAM {
  struct {
    uint32_t a;
    uint32_t b;
  } value;
  struct {
    void* buffer;
    uint32_t size;
  } memref;
};

struct ZLNK_CMD_PARAMS {
  uint32_t cmd_id;
  uint32_t paramTypes;
  ZLNK_PARAM params[4];
};
static_assert(offsetof(ZLNK_CMD_PARAMS, params) == 8, "parameters follow the two words");
static_assert(sizeof(ZLNK_PARAM) == (sizeof(void*) == 4 ? 8 : 16), "value or pointer-wide memref");
static_assert(sizeof(void*) != 4 || sizeof(ZLNK_CMD_PARAMS) == 40, "40 bytes on the target");
// A command the companion invokes on the host carries its memref data inline
// right behind the record, in parameter order.
constexpr size_t ZLNK_INVOKE_DATA_OFFSET = sizeof(ZLNK_CMD_PARAMS);

// A shared ring buffer: the companion's handle, a made-up physical address and
// the host mapping of the data area.
struct ZLNK_BUFFER {
  uint32_t handle;
  uint32_t physical;
  uint64_t virt;
};
static_assert(sizeof(ZLNK_BUFFER) == 16 && offsetof(ZLNK_BUFFER, virt) == 8, "buffer record");

enum ZLNK_BUFFER_DIR {
  ZLNK_BUFFER_DIR_SEND = 0,          // to the companion, copied in by SendBuffer
  ZLNK_BUFFER_DIR_RECV = 1,          // from the companion
  ZLNK_BUFFER_DIR_SEND_INPLACE = 2,  // to the companion, written in place
};

// Readable (or writable) bytes as at most two pieces; start_2 is null and
// size_2 0 when the bytes do not wrap round the end of the area.
struct ZLNK_BUFFER_RANGE {
  unsigned char* start_1;
  uint32_t size_1;
  unsigned char* start_2;
  uint32_t size_2;
};

// The same as offsets from the buffer's virtual address.
struct ZLNK_BUFFER_RANGE_OFFSET {
  uint32_t offset_1;
  uint32_t size_1;
  uint32_t offset_2;
  uint32_t size_2;
};
static_assert(sizeof(ZLNK_BUFFER_RANGE_OFFSET) == 16, "four words");

// The largest shared buffer the link makes, in bytes.
constexpr int ZLNK_MAX_BUFFER_SIZE = 64 << 20;

class ZLNK_API Zlink {
 public:
  typedef void (*InvokeHandler)(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params);

  // Never null unless memory ran out; an object that cannot reach the
  // companion refuses every call.
  static Zlink* Create();
  virtual ~Zlink();

  virtual int OpenSession(unsigned class_id, ZLNK_HOST_SESSION* session) = 0;
  virtual int CloseSession(ZLNK_HOST_SESSION* session) = 0;
  // The handler runs on the library's own thread, once per command the
  // companion invokes on that class; it may write OUT and INOUT parameters.
  virtual int RegisterInvokeCommand(unsigned class_id, InvokeHandler handler) = 0;

  // Returns with the answer's OUT and INOUT parts written back.
  virtual int Send(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params) = 0;
  // Returns once the companion has queued the command.
  virtual int SendAsync(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params) = 0;
  // Like Send, served before asynchronous commands queued earlier.
  virtual int SendHighPriority(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params) = 0;

  // Sizes from 1 to ZLNK_MAX_BUFFER_SIZE bytes; others are refused.
  virtual ZLNK_BUFFER* AllocateBuffer(ZLNK_HOST_SESSION* session, int size, ZLNK_BUFFER_DIR dir) = 0;
  virtual int ReleaseBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) = 0;
  // Appends size bytes from data, or bytes already written into the buffer's
  // free range when data is null.
  virtual int SendBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, const void* data, int size,
                         int flags) = 0;
  virtual int SendBufferAsync(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, const void* data,
                              int size, int flags) = 0;
  // The free size (send) or data size (receive) returns to its value after
  // allocation.
  virtual int FlushBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) = 0;
  // Copies size bytes out and consumes them; refused when fewer are held.
  virtual int GetBuffer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, void* dst, int size) = 0;
  virtual int GetBufferDataRange(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer,
                                 ZLNK_BUFFER_RANGE* range) = 0;
  virtual int UpdateReadPointer(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer, int size) = 0;
  virtual int GetBufferFreeRangeForWrite(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer,
                                         ZLNK_BUFFER_RANGE_OFFSET* range) = 0;
  // Bytes held / bytes free; -1 for a session or buffer that is not this
  // object's.
  virtual int QueryBufferDataSize(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) = 0;
  virtual int QueryBufferFreeSize(ZLNK_HOST_SESSION* session, ZLNK_BUFFER* buffer) = 0;

 protected:
  Zlink() = default;
  Zlink(const Zlink&) = delete;
  Zlink& operator=(const Zlink&) = delete;
};

// Ring helpers over a caller's own memory: the data area lies anywhere (the
// put and get records name its start), the control area of
// CIRCULAR_CTRL_BYTES after it. One producer and one consumer thread may work
// on a ring at once.
extern "C" {

enum { CIRCULAR_CTRL_BYTES = 128 };

// Copies length bytes and returns the number copied.
typedef int (*circular_copy_fn)(void* dst, const void* src, int length);

// Word 0 the data start, word 2 the copy callback (null: plain copy), the
// other words 0.
struct circular_rec {
  unsigned char* start;
  uintptr_t reserved1;
  circular_copy_fn copy;
  uintptr_t reserved3;
};

ZLNK_API int circular_init(void* ctrl, unsigned size);
ZLNK_API int circular_putbuf_init(void* ctrl, const circular_rec* rec);
ZLNK_API int circular_getbuf_init(void* ctrl, const circular_rec* rec);
// Both return the number of bytes moved: at most n, at most what fits / is held.
ZLNK_API int circular_buf_puts(void* ctrl, const void* src, int n);
ZLNK_API int circular_buf_gets(void* ctrl, void* dst, int n);
ZLNK_API int circular_buf_capacity(void* ctrl);
ZLNK_API int circular_buf_size(void* ctrl);
ZLNK_API int circular_buf_range_for_get(void* ctrl, ZLNK_BUFFER_RANGE* range);

}  // extern "C"
