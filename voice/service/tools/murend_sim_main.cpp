// The service on a simulated board: every path below ROOT, the audio control
// request answered by the stand-in that the simulated firmware publishes to,
// and the processing object chosen at build time (MUREND_FACTORY). It runs
// until it is killed, as the service does.
#include <cstdio>

#include "HostSettings.h"
#include "MurendService.h"
#include "SimAudioControl.h"
#ifdef MUREND_FAKE_OBJECT
#include "FakeMicArray.h"
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argc > 0 ? argv[0] : "murend_sim");
    return 2;
  }
  static SimAudioControl audio;
  static HostSettings settings = RootedHostSettings(argv[1]);
  settings.audio_control = &audio;
  settings.factory = MUREND_FACTORY;
  return MurendMain(settings);
}
