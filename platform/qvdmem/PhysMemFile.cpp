/*
 * Uses physical addresses as file offsets for pread and pwrite, so no shared file position is
 * involved. The block calls report a short transfer as failure; the word calls are built on them
 * and drop that result.
 */
#include "PhysMemFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PhysMemFile::~PhysMemFile() {
  if (fd_ >= 0) close(fd_);
}

bool PhysMemFile::Open(const std::string& path, uint64_t bytes) {
  if (fd_ >= 0) close(fd_);
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  // A file already of the right size is left as it is, contents included.
  if (static_cast<uint64_t>(st.st_size) != bytes && ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool PhysMemFile::Read(uint32_t phys, void* dst, size_t n) const {
  return fd_ >= 0 && pread(fd_, dst, n, static_cast<off_t>(phys)) == static_cast<ssize_t>(n);
}

bool PhysMemFile::Write(uint32_t phys, const void* src, size_t n) const {
  return fd_ >= 0 && pwrite(fd_, src, n, static_cast<off_t>(phys)) == static_cast<ssize_t>(n);
}

uint32_t PhysMemFile::Read32(uint32_t phys) const {
  uint32_t v = 0;
  Read(phys, &v, 4);
  return v;
}

void PhysMemFile::Write32(uint32_t phys, uint32_t v) const { Write(phys, &v, 4); }
// On a little-endian host the swap makes 0x52494E47 land as bytes 52 49 4E 47.
uint32_t PhysMemFile::Read32BE(uint32_t phys) const { return __builtin_bswap32(Read32(phys)); }
void PhysMemFile::Write32BE(uint32_t phys, uint32_t v) const { Write32(phys, __builtin_bswap32(v)); }
