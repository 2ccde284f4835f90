// Records shared with the audio DSP firmware and the audio driver. The command
// queue is little-endian; ring headers are big-endian and carry physical
// addresses in their low 29 bits. Every word in them is written by the other
// side and is checked before it is used.
#pragma once
#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>

// Physical addresses have 29 bits.
constexpr uint64_t kPhysSpaceBytes = 0x20000000u;
constexpr uint32_t kPhysAddrMask = 0x1FFFFFFFu;
constexpr uint32_t kAddrFormBits = 0xA0000000u;

// Audio control device request: the command queue's physical address.
typedef enum QVDAUDIO_CONTROL_TYPE { INIT_MUREND_CMD_Q = 13 } QVDAUDIO_CONTROL_TYPE;
typedef struct cntl_info {
  int32_t resource_type;
  uint32_t addr;  // the service variable the driver writes to (its 32 bits only)
  int32_t size;
} cntl_info_t;
static_assert(sizeof(cntl_info_t) == 12, "cntl_info is 12 bytes");
static_assert(offsetof(cntl_info_t, addr) == 4 && offsetof(cntl_info_t, size) == 8, "cntl_info layout");
constexpr uint32_t kQueueAddressRequest = 0x80046107u;
static_assert(_IOR('a', 7, int32_t) == kQueueAddressRequest, "request: read, type 'a', number 7, size 4");

// Command queue header.
struct queue_header {
  int32_t r_index;  // last packet the service took (the service writes it)
  int32_t w_index;  // last packet the firmware wrote
  int32_t num;      // packets in the array
  int32_t error;
};
struct cmd_queue {
  queue_header header;
  uint32_t pkt_array_kernel;  // the driver's address of the packets; logged only
  uint32_t pkt_array_user;    // overwritten with the service's own; never read back
};
static_assert(sizeof(queue_header) == 16 && sizeof(cmd_queue) == 24, "command queue header");
static_assert(offsetof(cmd_queue, header.w_index) == 4 && offsetof(cmd_queue, header.num) == 8 &&
                  offsetof(cmd_queue, pkt_array_kernel) == 16 && offsetof(cmd_queue, pkt_array_user) == 20,
              "command queue layout");
constexpr uint32_t kPacketArrayOffset = 768;  // from the queue start

typedef enum State {
  CMD_INIT_DOWNRING = 0,
  CMD_SUSPEND = 1,
  CMD_CLOSE = 2,
  CMD_INIT_UPRING = 3,
} State;

struct cmd_packet {
  int32_t cmd_type;  // a State value, or anything
  int32_t cmd[7];    // INIT commands: cmd[0] is the ring header's physical address
};
static_assert(sizeof(cmd_packet) == 32 && offsetof(cmd_packet, cmd) == 4, "cmd_packet is 32 bytes");

// Ring header, every word big-endian.
struct RBUF_HEADER {
  uint32_t magic;
  uint32_t begin_addr;  // address form
  uint32_t size;        // plain bytes
  uint32_t buf_id;
  uint32_t wr_ptr;      // address form
  uint32_t num_rd_ptr;
  uint32_t reserve2;
  uint32_t reserve3;
  uint32_t rd_ptr[4];   // address form; only rd_ptr[0] is used
  int32_t file_offset;
  int32_t req_file_offset;
  int32_t file_size;
  int32_t b_seekable;
};
static_assert(sizeof(RBUF_HEADER) == 64, "RBUF_HEADER is 64 bytes");
static_assert(offsetof(RBUF_HEADER, begin_addr) == 4 && offsetof(RBUF_HEADER, size) == 8 &&
                  offsetof(RBUF_HEADER, wr_ptr) == 16 && offsetof(RBUF_HEADER, rd_ptr) == 32 &&
                  offsetof(RBUF_HEADER, file_offset) == 48 && offsetof(RBUF_HEADER, b_seekable) == 60,
              "RBUF_HEADER layout");

inline uint32_t endian_transfer(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t endian_transfer_16bits(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Address form: read = swap then keep 29 bits; write = set bits 31 and 29 then swap.
inline uint32_t AddrFromRing(uint32_t stored) { return endian_transfer(stored) & kPhysAddrMask; }
inline uint32_t AddrToRing(uint32_t phys) { return endian_transfer(phys | kAddrFormBits); }

// Shared words are read afresh at every use.
inline uint32_t ShmLoad(const volatile void* base, size_t off) {
  return *reinterpret_cast<const volatile uint32_t*>(static_cast<const volatile unsigned char*>(base) + off);
}
inline void ShmStore(volatile void* base, size_t off, uint32_t v) {
  *reinterpret_cast<volatile uint32_t*>(static_cast<volatile unsigned char*>(base) + off) = v;
}
