// One sample ring in shared memory: its 64-byte big-endian header and its data
// area, both mapped by the object and released by its destructor. Header words
// are read at each use; a ring whose header the object refuses moves no data
// until the firmware repairs it.
#pragma once
#include <memory>
#include <cstdint>

#include "FirmwareLink.h"
#include "PrtLog.h"

// Largest data area mapped for a ring.
constexpr uint32_t kRingSizeCap = 32u * 1024u * 1024u;
// The blocks the loop moves: a ring must hold one (one byte stays free).
constexpr int kUpBlockBytes = 3072;    // 256 frames x 6 channels x 2 bytes
constexpr int kDownBlockBytes = 1024;  // 256 frames x 2 channels x 2 bytes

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

  // Reloads ring_vir.wp and ring_vir.rp from the header. An advance that was
  // refused is made first: until it is made, the snapshot holds nothing, so
  // a block is neither moved twice nor left unpublished.
  void RefreshReadWritePtr();
  // From the snapshot; 0 while the header is refused.
  int ValidBytesToRead();
  int FreeBytesForWrite();
  // Copy at the snapshot's pointers without moving them; 0, or -1 when refused.
  int ReadToBuffer(unsigned char* pDes, int bytes);
  int WriteFromBuffer(const unsigned char* pSrc, int bytes);
  // Advance the shared pointer the service owns from the snapshot the block
  // was copied at. The header is checked again (it may have changed while the
  // block was copied); a refused advance is kept and made by the next
  // RefreshReadWritePtr that finds the header good. When the firmware has
  // moved the pointer meanwhile (a restart puts both back to the start), or
  // the block no longer lies between the two pointers, nothing is added: the
  // next refresh takes the firmware's pointers as they are (logged).
  void AddRingReadBytes(int bytes);
  void AddRingWriteBytes(int bytes);
  bool AdvancePending() const { return pending_rd_ != 0 || pending_wr_ != 0; }
  uint32_t DataBytes() const { return data_bytes_; }

  uintptr_t _phy_header_addr = 0;
  uintptr_t _vir_header_addr = 0;
  RINGBUF ring_phy = {};
  RINGBUF ring_vir = {};
  char ring_name[64] = {};

 private:
  uint32_t Word(size_t off) const;
  bool Advance(size_t off, uintptr_t* phy_snapshot, int bytes, RefusalLatch* latch, const char* what);
  bool MakePendingAdvances();
  bool GeometryHolds();

  FirmwareLink* link_;
  uint32_t data_bytes_ = 0;  // size of the data mapping
  bool header_mapped_ = false;
  bool data_mapped_ = false;
  bool snapshot_ok_ = false;
  int pending_rd_ = 0, pending_wr_ = 0;  // refused advances, made later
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
// rings as it says; each INIT command makes its ring anew. A ring the link
// refuses, one too small for a block, or one over the other ring or the
// command queue is not made; a refused ring command leaves the ring in use in
// place.
void TakeCommand(FirmwareLink* link, std::unique_ptr<RingBuf>* up_ring, std::unique_ptr<RingBuf>* down_ring);
