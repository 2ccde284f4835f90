// halprobe_fast: the console on a virtual clock (sleeps and polls take no
// real time) for tests; "--root DIR" puts every path of the console under DIR.
// The stand-in library's own waits go through the same clock.
#include <cstdio>
#include <cstring>

#include "HvqpOs.h"
#include "TestFrame.h"
#ifdef HVQP_STANDIN_SLEEPER
#include "q5mhal/q5m_standin.h"
#endif

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            hvqp::os::SetRoot(argv[++i]);
        } else {
            fprintf(stderr, "usage: %s [--root DIR]\n", argv[0]);
            return 2;
        }
    }
    hvqp::os::UseVirtualClock(true);
#ifdef HVQP_STANDIN_SLEEPER
    q5m_standin_set_sleeper(hvqp::os::Usleep);
#endif
    return HvqpRunConsole();
}
