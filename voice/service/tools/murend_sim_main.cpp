// The service on a simulated board: every path below ROOT, the audio control
// request answered by the stand-in that the simulated firmware publishes to,
// and the processing object chosen at build time (MUREND_FACTORY). It runs
// until it is killed, as the service does.
#include <sys/stat.h>

#include <cstdio>

#include "HostSettings.h"
#include "MurendService.h"
#include "SimAudioControl.h"
#include "toolargs/ToolArgs.h"
#ifdef MUREND_FAKE_OBJECT
#include "FakeMicArray.h"
#endif

int main(int argc, char** argv) {
  const char* self = argc > 0 ? argv[0] : "murend_sim";
  char usage[256];
  std::snprintf(usage, sizeof(usage),
                "usage: %s ROOT\n"
                "  runs the service with every board path below ROOT until it is killed\n",
                self);
  if (const int status = toolargs::PositionalOnly(argc, argv, usage, 1, 1); status >= 0) return status;
  struct stat st;
  if (stat(argv[1], &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s: %s is not a directory\n", self, argv[1]);
    return 1;
  }
  static SimAudioControl audio;
  static HostSettings settings = RootedHostSettings(argv[1]);
  settings.audio_control = &audio;
  settings.factory = MUREND_FACTORY;
  const int status = MurendMain(settings);
  // Without a stop hook the service returns only when it could not start;
  // the status stays the service's own.
  std::fprintf(stderr, "%s: the service did not start under %s (see %s/tmp/var/log/voice.log)\n", self, argv[1],
               argv[1]);
  return status;
}
