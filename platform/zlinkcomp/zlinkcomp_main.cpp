// zlinkcomp: the companion test service as a daemon.
//   zlinkcomp [socket-path]
// The path defaults to $ZLINKCOMP_SOCKET, else /tmp/zlinkcomp.sock; fault
// switches start from $ZLINKCOMP_FAULTS. Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zlinkcomp/Companion.h"
#include "toolargs/ToolArgs.h"
#include "zlinkcomp/Wire.h"

namespace {
const char kUsage[] =
    "usage: zlinkcomp [socket-path]\n"
    "  socket-path defaults to $ZLINKCOMP_SOCKET, else /tmp/zlinkcomp.sock;\n"
    "  fault switches from $ZLINKCOMP_FAULTS; ends on SIGINT or SIGTERM\n";
}  // namespace

int main(int argc, char** argv) {
  if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 0, 1); status >= 0) return status;
  const char* env = std::getenv(zlinkwire::kSocketEnv);
  std::string path = argc == 2 ? argv[1] : (env && *env ? env : zlinkwire::kDefaultSocket);
  zlinkcomp::Faults faults;
  const char* spec = std::getenv(zlinkwire::kFaultsEnv);
  std::string error;
  if (spec && !zlinkcomp::ParseFaults(spec, &faults, &error)) {
    std::fprintf(stderr, "zlinkcomp: %s %s\n", zlinkwire::kFaultsEnv, error.c_str());
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts
  zlinkcomp::Companion companion;
  if (!companion.Start(path, faults, &error)) {
    std::fprintf(stderr, "zlinkcomp: cannot listen on %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("zlinkcomp: listening on %s\n", path.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  companion.Stop();
  return 0;
}
