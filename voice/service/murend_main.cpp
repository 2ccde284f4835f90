// murend: the far-field voice capture service. No arguments, no environment:
// the system's paths, the driver's request and the real processing object.
#include "HostSettings.h"
#include "MurendService.h"

int main(int, char**) {
  HostSettings settings = SystemHostSettings();
  settings.factory = CreateMicArrayLtMerge;
  return MurendMain(settings);
}
