// Ring helpers over the caller's own memory: one producer and one consumer
// thread, kept apart by two growing counters (bytes held = write - read).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "Zlink.h"
#include "zlinkcomp/Wire.h"

namespace {

constexpr uint32_t kCircMagic = 0x43495243;  // "CIRC"

// Lives in the caller's control area, so nothing is allocated or freed here. Once set up, write is
// stored only by puts and read only by gets, so the two threads need no lock.
struct CircCtrl {
  uint32_t magic;
  uint32_t size;
  std::atomic<uint32_t> write;
  std::atomic<uint32_t> read;
  circular_rec put;
  circular_rec get;
};
static_assert(sizeof(CircCtrl) <= CIRCULAR_CTRL_BYTES, "control area fits its room");

CircCtrl* Ctrl(void* ctrl) {
  if (!ctrl || reinterpret_cast<uintptr_t>(ctrl) % alignof(CircCtrl) != 0) return nullptr;
  CircCtrl* c = static_cast<CircCtrl*>(ctrl);
  return c->magic == kCircMagic ? c : nullptr;
}

// The callback's result is ignored by puts and gets, which move their counters by the full length
// either way.
int Copy(const circular_rec& rec, void* dst, const void* src, uint32_t n) {
  if (n == 0) return 0;
  if (rec.copy) return rec.copy(dst, src, static_cast<int>(n));
  std::memcpy(dst, src, n);
  return static_cast<int>(n);
}

// write - read as one consistent pair (read first: the write counter never
// falls behind it); a pair torn by both sides moving between the two loads is
// read again.
uint32_t Held(const CircCtrl* c, uint32_t* w, uint32_t* r) {
  for (int i = 0;; ++i) {
    *r = c->read.load(std::memory_order_acquire);
    *w = c->write.load(std::memory_order_acquire);
    // With size 16, a read of 10 loaded early and a write of 30 loaded late give 20, more than the
    // ring can hold, so both are loaded again.
    if (*w - *r <= c->size) return *w - *r;
    if (i == 8) {  // only a caller writing into the control area gets here
      *w = *r;
      return 0;
    }
  }
}

}  // namespace

extern "C" {

int circular_init(void* ctrl, unsigned size) {
  // The cap of 1 << 30 keeps the capacity and all byte counts within the int results.
  if (!ctrl || reinterpret_cast<uintptr_t>(ctrl) % alignof(CircCtrl) != 0 || size == 0 || size > (1u << 30))
    return -1;
  // Zeroes both counters and both records, so calling this on a used area empties the ring, and
  // puts and gets answer -1 until their start pointers are set.
  CircCtrl* c = new (ctrl) CircCtrl{};
  c->size = size;
  c->magic = kCircMagic;
  return 0;
}

int circular_putbuf_init(void* ctrl, const circular_rec* rec) {
  CircCtrl* c = Ctrl(ctrl);
  if (!c || !rec || !rec->start) return -1;
  c->put = *rec;
  return 0;
}

int circular_getbuf_init(void* ctrl, const circular_rec* rec) {
  CircCtrl* c = Ctrl(ctrl);
  if (!c || !rec || !rec->start) return -1;
  c->get = *rec;
  return 0;
}

int circular_buf_puts(void* ctrl, const void* src, int n) {
  CircCtrl* c = Ctrl(ctrl);
  if (!c || !c->put.start || n < 0 || (n > 0 && !src)) return -1;
  uint32_t w, r;
  uint32_t room = c->size - Held(c, &w, &r);
  uint32_t m = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
  // With size 16, write at 12 and m at 8, the pieces are 4 bytes at offset 12 and 4 at offset 0.
  zlinkwire::Pieces p = zlinkwire::Split(w, m, c->size);
  Copy(c->put, c->put.start + p.off1, src, p.len1);
  Copy(c->put, c->put.start + p.off2, static_cast<const unsigned char*>(src) + p.len1, p.len2);
  // Stored after both copies with release order, matching the acquire load in Held, so a reader
  // that sees the new count also sees the bytes.
  c->write.store(w + m, std::memory_order_release);
  return static_cast<int>(m);
}

int circular_buf_gets(void* ctrl, void* dst, int n) {
  CircCtrl* c = Ctrl(ctrl);
  if (!c || !c->get.start || n < 0 || (n > 0 && !dst)) return -1;
  uint32_t w, r;
  uint32_t held = Held(c, &w, &r);
  uint32_t m = static_cast<uint32_t>(n) < held ? static_cast<uint32_t>(n) : held;
  zlinkwire::Pieces p = zlinkwire::Split(r, m, c->size);
  Copy(c->get, dst, c->get.start + p.off1, p.len1);
  Copy(c->get, static_cast<unsigned char*>(dst) + p.len1, c->get.start + p.off2, p.len2);
  // Room is given back only once the bytes are out; an earlier store would let the writer
  // overwrite them during the copy.
  c->read.store(r + m, std::memory_order_release);
  return static_cast<int>(m);
}

int circular_buf_capacity(void* ctrl) {
  CircCtrl* c = Ctrl(ctrl);
  return c ? static_cast<int>(c->size) : -1;
}

int circular_buf_size(void* ctrl) {
  CircCtrl* c = Ctrl(ctrl);
  uint32_t w, r;
  return c ? static_cast<int>(Held(c, &w, &r)) : -1;
}

int circular_buf_range_for_get(void* ctrl, ZLNK_BUFFER_RANGE* range) {
  CircCtrl* c = Ctrl(ctrl);
  if (!c || !range) return -1;
  // Falls back to the put side's area, so the range can be asked for before a get record is set.
  // The read counter is not moved: the bytes stay held until gets takes them.
  unsigned char* start = c->get.start ? c->get.start : c->put.start;
  if (!start) return -1;
  uint32_t w, r;
  uint32_t held = Held(c, &w, &r);
  zlinkwire::Pieces p = zlinkwire::Split(r, held, c->size);
  range->start_1 = start + p.off1;
  range->size_1 = p.len1;
  range->start_2 = p.len2 ? start + p.off2 : nullptr;
  range->size_2 = p.len2;
  return 0;
}

}  // extern "C"
