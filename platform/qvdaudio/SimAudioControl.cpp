/*
 * Keeps the queue address as one word at offset 0 of the device file: PublishQueueAddress writes
 * it and Request reads it back through a descriptor the caller has opened, unless a fault switch
 * decides the answer first.
 */
#include "SimAudioControl.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int SimAudioControl::Request(int fd, uint32_t request, cntl_info_t* info, uint32_t* word) {
  ++requests;
  if (request != kQueueAddressRequest || !info || info->resource_type != INIT_MUREND_CMD_Q || info->size != 4) {
    errno = EINVAL;
    return -1;
  }
  // Checked after the arguments, so a malformed request still gets EINVAL.
  if (fail) return fail_result;
  uint32_t v = 0;
  if (override_answer) {
    v = answer;
  } else if (pread(fd, &v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
    errno = EIO;
    return -1;
  }
  *word = v;
  return 0;
}

bool PublishQueueAddress(const std::string& path, uint32_t queue_phy) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = pwrite(fd, &queue_phy, sizeof queue_phy, 0) == static_cast<ssize_t>(sizeof queue_phy);
  const int err = errno;
  ok = close(fd) == 0 && ok;  // a full disk may show only at the close
  if (!ok && errno == 0) errno = err;
  return ok;
}
