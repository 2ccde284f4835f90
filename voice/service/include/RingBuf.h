// One sample ring in shared memory: its 64-byte big-endian header and its data
// area, both mapped by the object and released by its destructor. Header words
// are read at each use; a ring whose header the object refuses moves no data
// until the firmware repairs it.
#pragma once
#include <cstdint>

#include "FirmwareLink.h"
#include "PrtLog.h"

// Largest data area mapped for a ring.
constexpr uint32_t kRingSizeCap = 32u * 1024u * 1024u;

struct RINGBUF {
  uintptr_t rp, wp, base, limit;
};

class RingBuf {
 public:
  RingBuf(FirmwareLink* link, uint32_t phy_header_addr, const char* name);
  ~RingBuf();
  RingBuf(const RingBuf&) = delete;
  RingBuf& operator=(const RingBuf&) = delete;

  // Header and data area are mapped. A ring that is not usable is dropped by
  // its owner.
  bool Usable() const { return header_mapped_ && data_mapped_; }

  // Reloads ring_vir.wp and ring_vir.rp from the header.
  void RefreshReadWritePtr();
  // From the snapshot; 0 while the header is refused.
  int ValidBytesToRead();
  int FreeBytesForWrite();
  // Copy at the snapshot's pointers without moving them; 0, or -1 when refused.
  int ReadToBuffer(unsigned char* pDes, int bytes);
  int WriteFromBuffer(const unsigned char* pSrc, int bytes);
  // Advance the shared pointer the service owns.
  void AddRingReadBytes(int bytes);
  void AddRingWriteBytes(int bytes);

  uintptr_t _phy_header_addr = 0;
  uintptr_t _vir_header_addr = 0;
  RINGBUF ring_phy = {};
  RINGBUF ring_vir = {};
  char ring_name[64] = {};

 private:
  uint32_t Word(size_t off) const;
  void Advance(size_t off, uintptr_t* phy_snapshot, int bytes, RefusalLatch* latch, const char* what);
  bool GeometryHolds();

  FirmwareLink* link_;
  uint32_t data_bytes_ = 0;  // size of the data mapping
  bool header_mapped_ = false;
  bool data_mapped_ = false;
  bool snapshot_ok_ = false;
  RefusalLatch geometry_latch_, wr_latch_, rd_latch_, bytes_latch_;
};

// Copy `size` bytes into or out of a ring at ptr, wrapping at limit to base;
// return the new pointer (reaching limit exactly gives base). Refused (nothing
// copied, ptr returned) when ptr is outside [base, limit) or size is negative
// or larger than the ring.
char* buf_to_ring(char* base, char* limit, char* ptr, const short* buf, int size);
char* ring_to_buf(short* buf, char* base, char* limit, char* ptr, int size);
// floor(x * 32768) as 16 bits, clamped; value / 32768.
short float2fix(float x);
float fix2float(short x);

// One turn's command step: takes at most one packet and creates or drops the
// rings as it says. Rings the link refuses stay absent.
void TakeCommand(FirmwareLink* link, RingBuf** up_ring, RingBuf** down_ring);
