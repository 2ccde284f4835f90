#include "RingBuf.h"

#include <cmath>
#include <cstring>
#include <new>

#include "QvdIppRules.h"

namespace {
constexpr uint32_t kHeaderBytes = sizeof(RBUF_HEADER);
unsigned Low32(uintptr_t v) { return static_cast<unsigned>(v); }
}  // namespace

uint32_t RingBuf::Word(size_t off) const {
  return ShmLoad(reinterpret_cast<const volatile void*>(_vir_header_addr), off);
}

RingBuf::RingBuf(FirmwareLink* link, uint32_t phy_header_addr, const char* name) : link_(link) {
  PRTLOG* log = link_->log();
  log->LOG("[%s]ring ptr addr phy %x\n", name, phy_header_addr);
  _phy_header_addr = phy_header_addr;
  std::strncpy(ring_name, name, sizeof ring_name - 1);
  // The packet's address word: not 0, word-aligned, and the whole header
  // inside the physical space.
  if (phy_header_addr == 0 || (phy_header_addr & 3u) != 0 ||
      uint64_t{phy_header_addr} + kHeaderBytes > kPhysSpaceBytes) {
    log->Refusal("[%s]ring header address 0x%x refused\n", name, phy_header_addr);
    return;
  }
  if (link_->convert_phy_to_vir(phy_header_addr, kHeaderBytes, &_vir_header_addr) != 0) return;
  header_mapped_ = true;
  log->LOG("[%s]ring ptr addr vir %x\n", name, Low32(_vir_header_addr));

  const uint32_t base = AddrFromRing(Word(offsetof(RBUF_HEADER, begin_addr)));
  const uint32_t size = endian_transfer(Word(offsetof(RBUF_HEADER, size)));
  ring_phy.base = base;
  ring_phy.limit = uint64_t{base} + size;
  ring_phy.wp = AddrFromRing(Word(offsetof(RBUF_HEADER, wr_ptr)));
  ring_phy.rp = AddrFromRing(Word(offsetof(RBUF_HEADER, rd_ptr)));
  log->LOG("ring addr phy in murend:%x\n", Low32(ring_phy.base));
  // The size word sizes the data mapping: not 0, not beyond the cap, and the
  // area inside the physical space.
  if (size == 0 || size > kRingSizeCap || uint64_t{base} + size > kPhysSpaceBytes) {
    log->Refusal("[%s]ring of %u bytes at 0x%x refused\n", name, size, base);
    return;
  }
  uintptr_t data = 0;
  if (link_->convert_phy_to_vir(base, size, &data) != 0) return;
  data_mapped_ = true;
  data_bytes_ = size;
  ring_vir.base = data;
  log->LOG("ring addr vir in murend:%x\n", Low32(ring_vir.base));
  ring_vir.rp = ring_vir.wp = ring_vir.base;
  ring_vir.limit = ring_vir.base + size;
  log->LOG("[%s]create class end\n\n", name);
}

RingBuf::~RingBuf() {
  // Unmapped with the length that was mapped, whatever the header says now.
  if (data_mapped_) link_->memory_unmap(static_cast<uint32_t>(ring_phy.base), ring_vir.base, data_bytes_);
  if (header_mapped_) link_->memory_unmap(static_cast<uint32_t>(_phy_header_addr), _vir_header_addr, kHeaderBytes);
  link_->log()->LOG("[%s]release class end\n", ring_name);
}

bool RingBuf::GeometryHolds() {
  const uint32_t base = AddrFromRing(Word(offsetof(RBUF_HEADER, begin_addr)));
  const uint32_t size = endian_transfer(Word(offsetof(RBUF_HEADER, size)));
  if (base != ring_phy.base || size != data_bytes_) {
    if (geometry_latch_.First()) {
      link_->log()->Refusal("[%s]ring moved to 0x%x, %u bytes, refused (mapped 0x%x, %u bytes)\n", ring_name, base, size,
                        Low32(ring_phy.base), data_bytes_);
    }
    return false;
  }
  geometry_latch_.Accept();
  return true;
}

bool RingBuf::MakePendingAdvances() {
  if (pending_rd_ != 0) {
    if (!Advance(offsetof(RBUF_HEADER, rd_ptr), &ring_phy.rp, pending_rd_, &rd_latch_, "read")) return false;
    pending_rd_ = 0;
  }
  if (pending_wr_ != 0) {
    if (!Advance(offsetof(RBUF_HEADER, wr_ptr), &ring_phy.wp, pending_wr_, &wr_latch_, "write")) return false;
    pending_wr_ = 0;
  }
  return true;
}

void RingBuf::RefreshReadWritePtr() {
  snapshot_ok_ = false;
  if (!Usable() || !GeometryHolds() || !MakePendingAdvances()) return;
  const uint32_t w = AddrFromRing(Word(offsetof(RBUF_HEADER, wr_ptr)));
  const uint32_t r = AddrFromRing(Word(offsetof(RBUF_HEADER, rd_ptr)));
  // A pointer outside [base, limit), the limit itself included, would place a
  // copy outside the data mapping.
  bool ok = true;
  if (w < ring_phy.base || w >= ring_phy.limit) {
    if (wr_latch_.First()) link_->log()->Refusal("[%s]ring write pointer 0x%x refused\n", ring_name, w);
    ok = false;
  } else {
    wr_latch_.Accept();
  }
  if (r < ring_phy.base || r >= ring_phy.limit) {
    if (rd_latch_.First()) link_->log()->Refusal("[%s]ring read pointer 0x%x refused\n", ring_name, r);
    ok = false;
  } else {
    rd_latch_.Accept();
  }
  if (!ok) return;
  ring_phy.wp = w;
  ring_phy.rp = r;
  ring_vir.wp = w - ring_phy.base + ring_vir.base;
  ring_vir.rp = r - ring_phy.base + ring_vir.base;
  snapshot_ok_ = true;
}

int RingBuf::ValidBytesToRead() {
  if (!snapshot_ok_) return 0;
  uintptr_t n = ring_vir.wp - ring_vir.rp;
  if (ring_vir.wp < ring_vir.rp) n += ring_vir.limit - ring_vir.base;
  return static_cast<int>(n);
}

int RingBuf::FreeBytesForWrite() {
  if (!snapshot_ok_) return 0;
  if (ring_vir.wp < ring_vir.rp) return static_cast<int>(ring_vir.rp - 1 - ring_vir.wp);
  return static_cast<int>(ring_vir.rp + (ring_vir.limit - ring_vir.base) - 1 - ring_vir.wp);
}

int RingBuf::ReadToBuffer(unsigned char* pDes, int bytes) {
  if (!snapshot_ok_ || bytes < 0 || static_cast<uint32_t>(bytes) > data_bytes_) {
    if (bytes_latch_.First()) link_->log()->Refusal("[%s]ring read of %d bytes refused\n", ring_name, bytes);
    return -1;
  }
  bytes_latch_.Accept();
  if (bytes == 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(ring_vir.rp);
  const uintptr_t to_limit = ring_vir.limit - ring_vir.rp;
  if (static_cast<uintptr_t>(bytes) <= to_limit) {
    std::memcpy(pDes, p, static_cast<size_t>(bytes));
  } else {
    std::memcpy(pDes, p, to_limit);
    std::memcpy(pDes + to_limit, reinterpret_cast<const unsigned char*>(ring_vir.base), bytes - to_limit);
  }
  return 0;
}

int RingBuf::WriteFromBuffer(const unsigned char* pSrc, int bytes) {
  if (!snapshot_ok_ || bytes < 0 || static_cast<uint32_t>(bytes) > data_bytes_) {
    if (bytes_latch_.First()) link_->log()->Refusal("[%s]ring write of %d bytes refused\n", ring_name, bytes);
    return -1;
  }
  bytes_latch_.Accept();
  if (bytes == 0) return 0;
  unsigned char* p = reinterpret_cast<unsigned char*>(ring_vir.wp);
  const uintptr_t to_limit = ring_vir.limit - ring_vir.wp;
  if (static_cast<uintptr_t>(bytes) <= to_limit) {
    std::memcpy(p, pSrc, static_cast<size_t>(bytes));
  } else {
    std::memcpy(p, pSrc, to_limit);
    std::memcpy(reinterpret_cast<unsigned char*>(ring_vir.base), pSrc + to_limit, bytes - to_limit);
  }
  return 0;
}

bool RingBuf::Advance(size_t off, uintptr_t* phy_snapshot, int bytes, RefusalLatch* latch, const char* what) {
  if (!Usable() || !GeometryHolds()) return false;
  if (bytes < 0 || static_cast<uint32_t>(bytes) > data_bytes_) {
    if (bytes_latch_.First()) link_->log()->Refusal("[%s]ring advance of %d bytes refused\n", ring_name, bytes);
    return true;  // a size no block has: dropped, not kept
  }
  // The block was moved at the snapshot's pointer. A firmware that restarts
  // meanwhile puts both pointers back: adding the block to what the word
  // holds now would run past the firmware's own pointer and shift every
  // later block. The advance is made only while the word still holds the
  // snapshot and the block still lies between the two pointers; otherwise
  // the service takes the firmware's pointers as they are.
  const bool reading = off == offsetof(RBUF_HEADER, rd_ptr);
  const uint32_t cur = AddrFromRing(Word(off));
  const uint32_t other = AddrFromRing(Word(reading ? offsetof(RBUF_HEADER, wr_ptr) : offsetof(RBUF_HEADER, rd_ptr)));
  if (other < ring_phy.base || other >= ring_phy.limit) {
    if ((reading ? wr_latch_ : rd_latch_).First()) {
      link_->log()->Refusal("[%s]ring %s pointer 0x%x refused\n", ring_name, reading ? "write" : "read", other);
    }
    return false;
  }
  const uint64_t ring = ring_phy.limit - ring_phy.base;
  const uint64_t room = reading ? (uint64_t{other} + ring - *phy_snapshot) % ring
                                : (uint64_t{other} + 2 * ring - 1 - *phy_snapshot) % ring;
  if (cur != *phy_snapshot || static_cast<uint64_t>(bytes) > room) {
    link_->log()->Refusal("[%s]ring pointers moved back by the firmware while a block was moved (%s pointer 0x%x, "
                          "block at 0x%x, %s pointer 0x%x): resynchronised\n",
                          ring_name, what, cur, Low32(*phy_snapshot), reading ? "write" : "read", other);
    *phy_snapshot = cur;
    return true;  // nothing added: the next refresh starts from the firmware's pointers
  }
  latch->Accept();
  uintptr_t next = uintptr_t{cur} + static_cast<uint32_t>(bytes);
  if (next >= ring_phy.limit) next = next + ring_phy.base - ring_phy.limit;
  *phy_snapshot = next;
  ShmStore(reinterpret_cast<volatile void*>(_vir_header_addr), off, AddrToRing(static_cast<uint32_t>(next)));
  return true;
}

void RingBuf::AddRingReadBytes(int bytes) {
  if (!Advance(offsetof(RBUF_HEADER, rd_ptr), &ring_phy.rp, bytes, &rd_latch_, "read")) pending_rd_ = bytes;
}

void RingBuf::AddRingWriteBytes(int bytes) {
  if (!Advance(offsetof(RBUF_HEADER, wr_ptr), &ring_phy.wp, bytes, &wr_latch_, "write")) pending_wr_ = bytes;
}

namespace {
bool RingArgsHold(const char* base, const char* limit, const char* ptr, int size) {
  return base && limit > base && ptr >= base && ptr < limit && size >= 0 && size <= limit - base;
}
}  // namespace

char* buf_to_ring(char* base, char* limit, char* ptr, const short* buf, int size) {
  if (!RingArgsHold(base, limit, ptr, size)) return ptr;
  const char* src = reinterpret_cast<const char*>(buf);
  const ptrdiff_t to_limit = limit - ptr;
  if (size < to_limit) {
    std::memcpy(ptr, src, static_cast<size_t>(size));
    return ptr + size;
  }
  std::memcpy(ptr, src, static_cast<size_t>(to_limit));
  std::memcpy(base, src + to_limit, static_cast<size_t>(size - to_limit));
  return base + (size - to_limit);
}

char* ring_to_buf(short* buf, char* base, char* limit, char* ptr, int size) {
  if (!RingArgsHold(base, limit, ptr, size)) return ptr;
  char* dst = reinterpret_cast<char*>(buf);
  const ptrdiff_t to_limit = limit - ptr;
  if (size < to_limit) {
    std::memcpy(dst, ptr, static_cast<size_t>(size));
    return ptr + size;
  }
  std::memcpy(dst, ptr, static_cast<size_t>(to_limit));
  std::memcpy(dst + to_limit, base, static_cast<size_t>(size - to_limit));
  return base + (size - to_limit);
}

short float2fix(float x) { return qvd::ClampTrunc16s(std::floor(x * 32768.0f)); }
float fix2float(short x) { return static_cast<float>(x) / 32768.0f; }

namespace {
struct Extent {
  uint64_t begin, end;
};
bool Meet(Extent a, Extent b) { return a.begin < b.end && b.begin < a.end; }

// What the service writes into: a new ring must not lie over the other ring
// or the command queue (writing its own input ring or the queue's index would
// lose blocks or commands).
const char* OverlapOf(FirmwareLink* link, const RingBuf& ring, const RingBuf* other) {
  const Extent mine[] = {{ring._phy_header_addr, ring._phy_header_addr + uint64_t{sizeof(RBUF_HEADER)}},
                         {ring.ring_phy.base, ring.ring_phy.base + uint64_t{ring.DataBytes()}}};
  const uint32_t queue_bytes = link->QueueBytes();
  for (const Extent& e : mine) {
    if (other && (Meet(e, {other->_phy_header_addr, other->_phy_header_addr + uint64_t{sizeof(RBUF_HEADER)}}) ||
                  Meet(e, {other->ring_phy.base, other->ring_phy.base + uint64_t{other->DataBytes()}}))) {
      return other->ring_name;
    }
    if (queue_bytes && Meet(e, {link->QueuePhy(), link->QueuePhy() + uint64_t{queue_bytes}})) return "command queue";
  }
  return nullptr;
}

// A ring the link can use, that holds one block (one byte stays free) and
// lies clear of the other ring and the queue; null, with what was made
// released, otherwise.
std::unique_ptr<RingBuf> MakeRing(FirmwareLink* link, uint32_t header, const char* name, int block_bytes,
                                  const RingBuf* other) {
  std::unique_ptr<RingBuf> ring(new (std::nothrow) RingBuf(link, header, name));
  if (!ring || !ring->Usable()) return nullptr;
  if (ring->DataBytes() <= static_cast<uint32_t>(block_bytes)) {
    link->log()->Refusal("[%s]ring of %u bytes refused: it cannot hold a block of %d bytes\n", name, ring->DataBytes(),
                         block_bytes);
    return nullptr;
  }
  if (const char* over = OverlapOf(link, *ring, other)) {
    link->log()->Refusal("[%s]ring at 0x%x (%u bytes at 0x%x) refused: it overlaps the %s\n", name, header,
                         ring->DataBytes(), static_cast<unsigned>(ring->ring_phy.base), over);
    return nullptr;
  }
  return ring;
}

// Replaces *slot by a ring made from the command; the new ring is made and
// checked before the one in use goes, so a refused command keeps the ring
// that works.
bool ReplaceRing(FirmwareLink* link, uint32_t header, const char* name, const char* what, int block_bytes,
                 const RingBuf* other, std::unique_ptr<RingBuf>* slot) {
  std::unique_ptr<RingBuf> ring = MakeRing(link, header, name, block_bytes, other);
  if (!ring) {
    if (*slot) link->log()->Refusal("%s at 0x%x refused, the ring in use kept\n", what, header);
    return false;
  }
  *slot = std::move(ring);
  return true;
}
}  // namespace

void TakeCommand(FirmwareLink* link, std::unique_ptr<RingBuf>* up_ring, std::unique_ptr<RingBuf>* down_ring) {
  if (link->cmd_queue_empty()) return;
  cmd_packet pkt;
  if (link->cmd_queue_read(&pkt) != 0) return;
  PRTLOG* log = link->log();
  const uint32_t header = static_cast<uint32_t>(pkt.cmd[0]);
  switch (pkt.cmd_type) {
    case CMD_INIT_DOWNRING:
      log->LOG("init down ring\n");
      if (ReplaceRing(link, header, "down_ring", "down ring", kDownBlockBytes, up_ring->get(), down_ring)) {
        log->LOG("down ring ready\n\n");
      }
      break;
    case CMD_SUSPEND:
      down_ring->reset();
      log->LOG("down ring suspend\n\n");
      break;
    case CMD_CLOSE:
      log->LOG("close murend\n");
      break;
    case CMD_INIT_UPRING:
      // A firmware that comes back asks for its up ring again, perhaps with
      // another geometry: the ring is made anew, as the down ring is, since
      // keeping the old one would leave the service deaf for good.
      ReplaceRing(link, header, "up_ring", "up ring", kUpBlockBytes, down_ring->get(), up_ring);
      break;
    default:
      log->LOG("type %d\n\n", pkt.cmd_type);
      break;
  }
}
