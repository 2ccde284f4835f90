// The one request the service makes of the audio driver, behind a seam: on the
// board it is the ioctl on the audio control device; elsewhere a stand-in
// answers it.
#pragma once
#include <cstdint>

#include "ShmLayout.h"

class AudioControl {
 public:
  virtual ~AudioControl() {}
  // Sends `request` with `info` on the open control device `fd`. `word` is the
  // service variable that info->addr names; the answer lands there. Returns
  // the driver's result (0 success).
  virtual int Request(int fd, uint32_t request, cntl_info_t* info, uint32_t* word) = 0;
};

// The driver's ioctl. Refuses (-1, EOVERFLOW) where a service address does not
// fit the request's 32-bit field.
class IoctlAudioControl : public AudioControl {
 public:
  int Request(int fd, uint32_t request, cntl_info_t* info, uint32_t* word) override;
};

// Asks for the command queue's physical address (INIT_MUREND_CMD_Q). Returns
// the request's result; on 0 *queue_phy holds the address.
int RequestQueueAddress(AudioControl* control, int fd, uint32_t* queue_phy);
