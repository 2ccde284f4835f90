// zlink_host_test: runs one numbered link test. The board's paths are filled
// in here; the test dispatcher comes with the tests.
#include "ZlinkToolSettings.h"

int main() {
  ZlinkToolSettings& s = zlink_tool_settings();
  s.kmsg_path = "/dev/kmsg";
  s.debug_device = "/dev/jx4-debug";
  s.debug_cmd_file = "/sys/class/jx4-debug/jx4-debug/cmd";
  return 0;
}
