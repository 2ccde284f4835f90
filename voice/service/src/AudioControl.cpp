/*
 * Asks the audio driver where the command queue lies, through the given control or, when that is
 * null, through ioctl.
 */
#include "AudioControl.h"

#include <errno.h>
#include <sys/ioctl.h>

int IoctlAudioControl::Request(int fd, uint32_t request, cntl_info_t* info, uint32_t* word) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(word);
  // The request carries this address in 32 bits, so a higher one fails instead of being truncated.
  if (a > UINT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  info->addr = static_cast<uint32_t>(a);
  return ioctl(fd, request, info);
}

int RequestQueueAddress(AudioControl* control, int fd, uint32_t* queue_phy) {
  IoctlAudioControl driver;
  AudioControl* c = control ? control : &driver;
  cntl_info_t info = {};
  info.resource_type = INIT_MUREND_CMD_Q;
  info.size = 4;
  return c->Request(fd, kQueueAddressRequest, &info, queue_phy);
}
