// Paths of zlink_host_test. main fills them with the board's paths; tests
// point them into a temporary root. An empty path is never opened.
#pragma once

#include <string>

struct ZlinkToolSettings {
  std::string kmsg_path;       // kernel log, "/dev/kmsg" on the board
  std::string debug_device;    // companion debug device, "/dev/jx4-debug"
  std::string debug_cmd_file;  // its command file, "/sys/class/jx4-debug/jx4-debug/cmd"
  // Bound of each wait of the profile and stress tests for ring room, free
  // buffer space or data, so a companion that never consumes ends the test.
  int wait_limit_ms = 10000;
};

ZlinkToolSettings& zlink_tool_settings();

// Closes the kernel-log stream so that the next line opens kmsg_path anew.
void q5m_log_kmsg_reopen();
