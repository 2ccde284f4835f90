// Stand-in of the audio control device's one request. The device node is a
// small regular file into which the simulated firmware publishes the command
// queue's physical address (4 bytes, little-endian); the request answers with
// it, after checking the request as the driver would.
#pragma once
#include <string>

#include "AudioControl.h"

class SimAudioControl : public AudioControl {
 public:
  int Request(int fd, uint32_t request, cntl_info_t* info, uint32_t* word) override;

  // Fault switches.
  bool fail = false;           // answer with `fail_result`, write nothing
  int fail_result = -1;
  bool override_answer = false;  // answer `answer` instead of the published word
  uint32_t answer = 0;
  int requests = 0;            // requests seen
};

// Publishes a queue address into the device file at `path` (created if needed).
bool PublishQueueAddress(const std::string& path, uint32_t queue_phy);
