// zlinkcomp_ctl: asks a running companion test service.
//   zlinkcomp_ctl [-s socket-path] status | trace | buffers | faults SPEC
#include <sys/un.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolargs/ToolArgs.h"
#include "zlinkcomp/Packet.h"

namespace {
const char kUsage[] =
    "usage: zlinkcomp_ctl [-s socket-path] status | trace | buffers | faults SPEC\n"
    "  socket-path defaults to $ZLINKCOMP_SOCKET, else /tmp/zlinkcomp.sock\n";
}  // namespace

int main(int argc, char** argv) {
  using namespace zlinkwire;
  const char* env = std::getenv(kSocketEnv);
  // An empty environment variable counts as unset; the null test must come first because *env
  // reads through the pointer. A later -s replaces either choice.
  std::string path = env && *env ? env : kDefaultSocket;
  int i = 1;
  if (argc > 1 && toolargs::IsHelp(argv[1])) return toolargs::Usage(kUsage);
  if (argc > 1 && std::strcmp(argv[1], "-s") == 0) {
    if (argc < 3) {
      std::fprintf(stderr, "zlinkcomp_ctl: -s needs a socket path\n");
      return toolargs::kUsageStatus;
    }
    path = argv[2];
    i = 3;
  }
  // Also catches -s with a path but no request: argc is then 3 and i is 3.
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return toolargs::kUsageStatus;
  }
  // Only the service's requests go out; anything else is a mistyped word.
  const std::string verb = argv[i];
  const bool known = verb == "status" || verb == "trace" || verb == "buffers" || verb == "faults";
  // faults needs exactly one word after it: "faults x" makes argc - i equal 2, so both sides are
  // true and the check passes, while a bare "faults" gives 1 and ends in the usage text. A SPEC
  // containing spaces must therefore be quoted in the shell.
  if (!known || (verb == "faults") != (argc - i == 2)) return toolargs::Usage(kUsage, argv[i]);
  std::string request = verb;
  for (int k = i + 1; k < argc; ++k) request += std::string(" ") + argv[k];
  const ControlReply reply = SendControl(path, request, 10 * 1000);
  switch (reply.outcome) {
    case ControlOutcome::kPathTooLong:
      // The minus 1 leaves room for the terminating null in sun_path.
      std::fprintf(stderr, "zlinkcomp_ctl: socket path longer than %zu bytes: %s\n", sizeof(sockaddr_un::sun_path) - 1,
                   path.c_str());
      return toolargs::kUsageStatus;
    case ControlOutcome::kNoService:
      std::fprintf(stderr, "zlinkcomp_ctl: no service at %s\n", path.c_str());
      return 1;
    case ControlOutcome::kNoAnswer:
      std::fprintf(stderr, "zlinkcomp_ctl: no answer\n");
      return 1;
    case ControlOutcome::kUntrustedPeer:
      std::fprintf(stderr, "zlinkcomp_ctl: the service at %s runs as neither root nor this user: not asked\n",
                   path.c_str());
      return 1;
    case ControlOutcome::kOk:
      break;
  }
  // Writes by size, so a null byte in the reply would not cut it short.
  std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
  // Any non-zero service status becomes exit code 1, after its text has been printed.
  return reply.status == 0 ? 0 : 1;
}
