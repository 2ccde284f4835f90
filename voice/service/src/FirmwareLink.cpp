#include "FirmwareLink.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {
constexpr uint32_t kPageBytes = 4096;

uint32_t MapLength(uint32_t phy, uint32_t size) {
  uint32_t len = size + (phy & 0xFFFu);
  return len < kPageBytes ? kPageBytes : len;
}
unsigned Low32(uintptr_t v) { return static_cast<unsigned>(v); }
}  // namespace

FirmwareLink::FirmwareLink(const HostSettings& settings, PRTLOG* log) : settings_(settings), log_(log) {}

FirmwareLink::~FirmwareLink() {
  if (cq) memory_unmap(queue_phy_, reinterpret_cast<uintptr_t>(cq), queue_map_bytes_);
  if (mem_fd > 0) close(mem_fd);
  for (int fd : probe_pipe_) {
    if (fd >= 0) close(fd);
  }
}

bool FirmwareLink::ExtentBacked(uint32_t file_off, uint32_t len) {
  struct stat st;
  if (fstat(mem_fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;  // probed once mapped
  // Pages of a shared file mapping past the file's end fault on access.
  if (uint64_t{file_off} + len > static_cast<uint64_t>(st.st_size)) {
    log_->Refusal("mapping of 0x%x bytes at 0x%x refused: the memory device ends at 0x%llx\n", len, file_off,
                  static_cast<unsigned long long>(st.st_size));
    return false;
  }
  return true;
}

bool FirmwareLink::PagesReadable(uintptr_t start, uint32_t len) {
  struct stat st;
  if (fstat(mem_fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;  // checked before mapping
  // A device says nothing of its extent: each page is handed to the kernel,
  // which reports a page it cannot back as a bad address instead of faulting.
  if (probe_pipe_[0] < 0 && pipe2(probe_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  for (uint32_t at = 0; at < len; at += kPageBytes) {
    if (write(probe_pipe_[1], reinterpret_cast<const void*>(start + at), 1) != 1) {
      log_->Refusal("mapping of 0x%x bytes refused: the memory device does not back offset 0x%x of it\n", len, at);
      return false;
    }
    char sink;
    (void)!read(probe_pipe_[0], &sink, 1);
  }
  return true;
}

int FirmwareLink::convert_phy_to_vir(uint32_t phyAddress, uint32_t bufferSize, uintptr_t* virtualAddress) {
  if (mem_fd == 0) {
    const int fd = open(settings_.memory_device.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) {
      // Tried again on the next mapping: a device that comes up later is used.
      if (open_latch_.First()) log_->LOG("open qvdmem fail.\n");
      return -1;
    }
    open_latch_.Accept();
    mem_fd = fd;
  }
  // Callers check their ranges first; this is the last guard, so that no
  // mapping reaches past the physical space (or wraps the 32-bit sum).
  if (uint64_t{phyAddress} + bufferSize > kPhysSpaceBytes) {
    log_->Refusal("mapping of 0x%x bytes at 0x%x refused\n", bufferSize, phyAddress);
    return -1;
  }
  const uint32_t off = phyAddress & 0xFFFu;
  const uint32_t len = MapLength(phyAddress, bufferSize);
  if (!ExtentBacked(phyAddress - off, len)) return -1;
  void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, mem_fd, static_cast<off_t>(phyAddress - off));
  if (p == MAP_FAILED) {
    // A device that opens but cannot be mapped fails alike on every retry of
    // the queue: its lines are throttled as refusals are.
    log_->Refusal("mmap() addr =  0x%08x\n", Low32(reinterpret_cast<uintptr_t>(p)));
    log_->Refusal("mmap() failed 0x%x\n", Low32(reinterpret_cast<uintptr_t>(p)));
    return -1;
  }
  // A mapping the device cannot back is refused (throttled) before its
  // address is logged: a retry maps at a new address each time.
  if (!PagesReadable(reinterpret_cast<uintptr_t>(p), len)) {
    munmap(p, len);
    return -1;
  }
  log_->LOG("mmap() addr =  0x%08x\n", Low32(reinterpret_cast<uintptr_t>(p)));
  ++live_mappings_;
  *virtualAddress = reinterpret_cast<uintptr_t>(p) + off;
  return 0;
}

void FirmwareLink::memory_unmap(uint32_t phyAddress, uintptr_t virtualAddress, uint32_t bufferSize) {
  const uint32_t off = phyAddress & 0xFFFu;
  const uint32_t len = MapLength(phyAddress, bufferSize);
  const uintptr_t start = virtualAddress - off;
  log_->LOG("munmap() addr = 0x%08x, size = 0x%08x\n", Low32(start), len);
  int ret = munmap(reinterpret_cast<void*>(start), len);
  if (ret == -1) {
    log_->LOG("munmap() fail addr = 0x%08x, size = 0x%08x, ret 0x%x\n", Low32(start), len,
              static_cast<unsigned>(ret));
  } else {
    --live_mappings_;
  }
}

int FirmwareLink::cmd_queue_init(uint32_t queue_phy) {
  if (cq) return 0;
  wanted_phy_ = queue_phy;
  queue_wanted_ = true;
  return MapQueue(queue_phy);
}

int FirmwareLink::MapQueue(uint32_t queue_phy) {
  // The driver's answer is outside input too: the queue must be word-aligned
  // and lie in the physical space.
  if ((queue_phy & 3u) != 0 || uint64_t{queue_phy} + kQueueMapBytes > kPhysSpaceBytes) {
    if (queue_latch_.First()) log_->LOG("command queue address 0x%x refused\n", queue_phy);
    return -1;
  }
  uintptr_t v = 0;
  if (convert_phy_to_vir(queue_phy, kQueueMapBytes, &v) != 0) return -1;
  queue_wanted_ = false;
  volatile unsigned char* q = reinterpret_cast<volatile unsigned char*>(v);
  log_->LOG("info phy_addr %x, user %x, kernel %x\n", queue_phy, ShmLoad(q, offsetof(cmd_queue, pkt_array_user)),
            ShmLoad(q, offsetof(cmd_queue, pkt_array_kernel)));
  cq = q;
  queue_phy_ = queue_phy;
  queue_map_bytes_ = kQueueMapBytes;
  // The firmware may overwrite this word: the link keeps its own pointer and
  // never reads it back.
  ShmStore(cq, offsetof(cmd_queue, pkt_array_user), Low32(v + kPacketArrayOffset));
  log_->LOG("cq header %x, cq pkt %x\n", Low32(v), Low32(v + kPacketArrayOffset));
  log_->LOG("cq ri %d, wi %d\n", static_cast<int32_t>(ShmLoad(cq, 0)), static_cast<int32_t>(ShmLoad(cq, 4)));
  return 0;
}

uint32_t FirmwareLink::MappedPackets() const {
  if (!cq) return 0;
  const uint32_t reach = MapLength(queue_phy_, queue_map_bytes_) - (queue_phy_ & 0xFFFu);
  return reach < kPacketArrayOffset ? 0 : (reach - kPacketArrayOffset) / sizeof(cmd_packet);
}

uint32_t FirmwareLink::QueueBytes() const {
  if (!cq) return 0;
  const uint32_t mapped = MappedPackets();
  const int32_t num = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, num)));
  const uint32_t packets = num >= 1 && static_cast<uint32_t>(num) <= mapped ? static_cast<uint32_t>(num) : mapped;
  return kPacketArrayOffset + packets * static_cast<uint32_t>(sizeof(cmd_packet));
}

bool FirmwareLink::EnsurePackets(int32_t num) {
  if (static_cast<uint32_t>(num) <= MappedPackets()) return true;
  // Map what num needs, up to the cap; a larger num is refused by the caller.
  const uint32_t need = kPacketArrayOffset + static_cast<uint32_t>(num) * sizeof(cmd_packet);
  if (uint64_t{queue_phy_} + need > kPhysSpaceBytes) {
    if (range_latch_.First()) log_->Refusal("command queue packet count %d refused: past physical memory\n", num);
    return false;
  }
  uintptr_t v = 0;
  if (convert_phy_to_vir(queue_phy_, need, &v) != 0) {
    if (map_latch_.First()) log_->Refusal("command queue packet count %d refused: mapping failed\n", num);
    return false;
  }
  memory_unmap(queue_phy_, reinterpret_cast<uintptr_t>(cq), queue_map_bytes_);
  cq = reinterpret_cast<volatile unsigned char*>(v);
  queue_map_bytes_ = need;
  ShmStore(cq, offsetof(cmd_queue, pkt_array_user), Low32(v + kPacketArrayOffset));
  range_latch_.Accept();
  map_latch_.Accept();
  return true;
}

bool FirmwareLink::QueueUsable(int32_t r, int32_t w, int32_t* num_out) {
  const int32_t num = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, num)));
  constexpr int32_t kMaxPackets = (kQueueMapCap - kPacketArrayOffset) / sizeof(cmd_packet);
  if (num < 1 || num > kMaxPackets) {
    if (num_latch_.First()) log_->Refusal("command queue packet count %d refused\n", num);
    return false;
  }
  num_latch_.Accept();
  if (!EnsurePackets(num)) return false;
  if (r < 0 || r >= num) {
    if (r_latch_.First()) log_->Refusal("command queue read index %d refused (packets %d)\n", r, num);
    return false;
  }
  r_latch_.Accept();
  if (w < 0 || w >= num) {
    if (w_latch_.First()) log_->Refusal("command queue write index %d refused (packets %d)\n", w, num);
    return false;
  }
  w_latch_.Accept();
  *num_out = num;
  return true;
}

int FirmwareLink::cmd_queue_empty() {
  if (!cq && queue_wanted_) MapQueue(wanted_phy_);
  if (!cq) return 1;
  int32_t r = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, r_index)));
  int32_t w = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, w_index)));
  if (r == w) return 1;
  int32_t num = 0;
  if (!QueueUsable(r, w, &num)) return 1;
  log_->LOG("[%s] cq ri %d, wi %d\n", "cmd_queue_empty", r, w);
  r = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, r_index)));
  w = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, w_index)));
  return r == w ? 1 : 0;
}

int FirmwareLink::cmd_queue_read(cmd_packet* cmd) {
  if (!cq) return -1;
  int32_t r = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, r_index)));
  const int32_t w = static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, w_index)));
  int32_t num = 0;
  if (!QueueUsable(r, w, &num)) return -1;
  r = (r + 1) % num;
  ShmStore(cq, offsetof(queue_header, r_index), static_cast<uint32_t>(r));
  const size_t at = kPacketArrayOffset + static_cast<size_t>(r) * sizeof(cmd_packet);
  uint32_t words[sizeof(cmd_packet) / 4];
  for (size_t i = 0; i < sizeof(cmd_packet) / 4; ++i) words[i] = ShmLoad(cq, at + 4 * i);
  std::memcpy(cmd, words, sizeof words);
  log_->LOG("queue_read ri %d, wi %d\n", r, static_cast<int32_t>(ShmLoad(cq, offsetof(queue_header, w_index))));
  return 0;
}
