// halprobe_fast: the console on a virtual clock (sleeps and polls take no
// real time) for tests; "--root DIR" puts every path of the console under DIR.
// The stand-in library's own waits go through the same clock.
#include <cstdio>
#include <cstring>

#include "HvqpOs.h"
#include "TestFrame.h"
#include "toolargs/ToolArgs.h"
#ifdef HVQP_STANDIN_SLEEPER
#include "q5mhal/q5m_standin.h"
#endif

int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: halprobe_fast [--root DIR]\n"
        "  the console on a virtual clock, every path under DIR; Q leaves a menu\n";
    for (int i = 1; i < argc; ++i) {
        if (toolargs::IsHelp(argv[i])) return toolargs::Usage(kUsage);
        if (strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            hvqp::os::SetRoot(argv[++i]);
        } else {
            return toolargs::Usage(kUsage, argv[i]);
        }
    }
    hvqp::os::UseVirtualClock(true);
#ifdef HVQP_STANDIN_SLEEPER
    q5m_standin_set_sleeper(hvqp::os::Usleep);
#endif
    return HvqpRunConsole();
}
