/*
 * Plays the firmware's side of a command queue and two byte rings, all held in the simulated
 * physical memory. Start must come first: it opens the memory, lays out the queue and both ring
 * headers, and publishes the queue address. After that Issue adds command packets, WriteUp
 * produces into the up ring and ReadDown consumes from the down ring. Queue words are in host
 * order, while ring headers are big-endian and hold pointers as physical addresses combined with
 * the layout's top bits.
 */
#include "SimFirmware.h"

#include <cstring>

#include "SimAudioControl.h"

namespace {
constexpr uint32_t kOffNum = 8, kOffR = 0, kOffW = 4, kPktArray = 768, kPktBytes = 32;
constexpr uint32_t kBegin = 4, kSize = 8, kWr = 16, kRd = 32;
constexpr uint32_t kMask = 0x1FFFFFFF;
}  // namespace

SimFirmware::SimFirmware(const std::string& mem_path, const std::string& audio_path, const SimLayout& layout)
    : mem_path_(mem_path), audio_path_(audio_path), layout_(layout) {}

bool SimFirmware::Start() {
  if (!mem_.Open(mem_path_)) return false;
  const uint32_t q = layout_.queue;
  uint8_t zero[24] = {};
  mem_.Write(q, zero, sizeof zero);
  mem_.Write32(q + kOffNum, static_cast<uint32_t>(layout_.packets));
  mem_.Write32(q + 16, 0xC0000000u + q + kPktArray);  // the driver's own view of the packets
  WriteRingHeader(SimRingId::kUp);
  WriteRingHeader(SimRingId::kDown);
  // Published last, so whoever finds the address finds the headers already in place.
  return PublishQueueAddress(audio_path_, q);
}

void SimFirmware::WriteRingHeader(SimRingId id, bool keep_pointers) const {
  const SimRing& r = Ring(id);
  // Read before the header is zeroed below, or the kept pointers would be lost.
  const uint32_t wp = keep_pointers ? Ptr(r, kWr) : r.base;
  const uint32_t rp = keep_pointers ? Ptr(r, kRd) : r.base;
  uint8_t zero[64] = {};
  mem_.Write(r.header, zero, sizeof zero);
  mem_.Write32BE(r.header + 0, 0x52494E47u);  // magic
  mem_.Write32BE(r.header + kBegin, r.base | layout_.top_bits);
  mem_.Write32BE(r.header + kSize, r.size);
  mem_.Write32BE(r.header + 20, 1);  // one reader
  SetPtr(r, kWr, wp);
  SetPtr(r, kRd, rp);
}

bool SimFirmware::Restart(const SimRing* up, const SimRing* down) {
  if (up) layout_.up = *up;
  if (down) layout_.down = *down;
  WriteRingHeader(SimRingId::kUp);
  WriteRingHeader(SimRingId::kDown);
  ++restarts;
  // Held in a variable so the down command is issued even when the up one fails.
  const bool up_issued = IssueInitUp();
  return IssueInitDown() && up_issued;
}

bool SimFirmware::Issue(int32_t type, uint32_t arg0) {
  const uint32_t q = layout_.queue;
  if (layout_.packets < 1) return false;
  // The firmware's own index may have been poked: keep it in the array.
  const uint32_t num = static_cast<uint32_t>(layout_.packets);
  const uint32_t w = mem_.Read32(q + kOffW) % num;
  const uint32_t r = mem_.Read32(q + kOffR);
  // W names the last filled slot, so the packet goes into the one after it. With 4 packets and W
  // at 3, next is 0, and R at 0 then means full: at most 3 can wait.
  const uint32_t next = (w + 1) % num;
  if (next == r) return false;
  uint32_t pkt[8] = {static_cast<uint32_t>(type), arg0, 0, 0, 0, 0, 0, 0};
  mem_.Write(q + kPktArray + next * kPktBytes, pkt, sizeof pkt);
  // The index moves only after the packet is written, so a reader that follows W does not meet a
  // half-written one.
  mem_.Write32(q + kOffW, next);
  return true;
}

bool SimFirmware::QueueDrained() const {
  return mem_.Read32(layout_.queue + kOffR) == mem_.Read32(layout_.queue + kOffW);
}

void SimFirmware::PokeQueue(uint32_t off, uint32_t value) const { mem_.Write32(layout_.queue + off, value); }
void SimFirmware::PokeRing(SimRingId id, uint32_t off, uint32_t value) const {
  mem_.Write32BE(Ring(id).header + off, value);
}
uint32_t SimFirmware::PeekRing(SimRingId id, uint32_t off) const { return mem_.Read32BE(Ring(id).header + off); }

uint32_t SimFirmware::Ptr(const SimRing& r, uint32_t off) const { return mem_.Read32BE(r.header + off) & kMask; }
void SimFirmware::SetPtr(const SimRing& r, uint32_t off, uint32_t phys) const {
  mem_.Write32BE(r.header + off, phys | layout_.top_bits);
}

// A pointer outside the ring (a poked header) stops the firmware's own side.
bool SimFirmware::PointersInRing(const SimRing& r) const {
  const uint32_t wp = Ptr(r, kWr), rp = Ptr(r, kRd);
  return r.size > 0 && wp >= r.base && wp - r.base < r.size && rp >= r.base && rp - r.base < r.size;
}

uint32_t SimFirmware::UpFree() const {
  const SimRing& r = layout_.up;
  if (!PointersInRing(r)) return 0;
  const uint32_t wp = Ptr(r, kWr) - r.base, rp = Ptr(r, kRd) - r.base;
  // One byte stays unused so that equal pointers can only mean empty. With size 16, write at 10
  // and read at 4, 6 bytes are held and (4 + 16 - 10 - 1) % 16 = 9 are free.
  return (rp + r.size - wp - 1) % r.size;
}

uint32_t SimFirmware::WriteUp(const uint8_t* data, uint32_t n) const {
  const SimRing& r = layout_.up;
  const uint32_t free_bytes = UpFree();
  if (n > free_bytes) n = free_bytes;
  uint32_t wp = Ptr(r, kWr) - r.base;
  // With size 16, wp at 12 and n at 8, 4 bytes go up to the end and 4 to the base, leaving wp at
  // 4.
  const uint32_t first = n < r.size - wp ? n : r.size - wp;
  mem_.Write(r.base + wp, data, first);
  mem_.Write(r.base, data + first, n - first);
  wp = (wp + n) % r.size;
  SetPtr(r, kWr, r.base + wp);
  return n;
}

uint32_t SimFirmware::DownValid() const {
  const SimRing& r = layout_.down;
  if (!PointersInRing(r)) return 0;
  const uint32_t wp = Ptr(r, kWr) - r.base, rp = Ptr(r, kRd) - r.base;
  return (wp + r.size - rp) % r.size;
}

uint32_t SimFirmware::ReadDown(uint8_t* out, uint32_t n) const {
  // The read pointer stays where it is, so the down ring fills up as it would behind a hung
  // reader.
  if (stall_reader) return 0;
  const SimRing& r = layout_.down;
  const uint32_t valid = DownValid();
  if (n > valid) n = valid;
  uint32_t rp = Ptr(r, kRd) - r.base;
  const uint32_t first = n < r.size - rp ? n : r.size - rp;
  mem_.Read(r.base + rp, out, first);
  mem_.Read(r.base, out + first, n - first);
  rp = (rp + n) % r.size;
  SetPtr(r, kRd, r.base + rp);
  return n;
}
