// Stand-in of the physical-memory device: a sparse regular file as large as
// the 29-bit physical space, whose file offset is the physical address. The
// service maps it exactly as it maps the device; the simulated firmware reads
// and writes it with pread/pwrite, which the kernel keeps coherent with the
// service's shared mappings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint64_t kSimPhysBytes = 0x20000000u;

class PhysMemFile {
 public:
  PhysMemFile() = default;
  ~PhysMemFile();
  PhysMemFile(const PhysMemFile&) = delete;
  PhysMemFile& operator=(const PhysMemFile&) = delete;

  // Opens `path`, creating it (sparse, full size) when absent. `bytes` other
  // than the full space plays a board with less memory than the address space.
  bool Open(const std::string& path, uint64_t bytes = kSimPhysBytes);
  bool IsOpen() const { return fd_ >= 0; }

  bool Read(uint32_t phys, void* dst, size_t n) const;
  bool Write(uint32_t phys, const void* src, size_t n) const;
  uint32_t Read32(uint32_t phys) const;            // host order
  void Write32(uint32_t phys, uint32_t v) const;   // host order
  uint32_t Read32BE(uint32_t phys) const;
  void Write32BE(uint32_t phys, uint32_t v) const;

 private:
  int fd_ = -1;
};
