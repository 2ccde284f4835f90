// The thermal notifier tests. A notifier session registers for the library's
// thermal notifications and waits for three of them; the tests run sessions
// in child processes and judge their exit statuses.
#pragma once

#include <cstdint>

#include <sys/types.h>

class UTThermalTestCase {
public:
    // One session in one child: PASS when it ended with status 0.
    static int TestCase1(char* scratch);
    // Two sessions in two children at once: PASS when both ended with status 0.
    static int TestCase2(char* scratch);
};

// One notifier session: 0 after three notifications; -1 when registration
// is refused or the notifications do not come within the bound.
int TEST_Q5M_NHAL_thermal_callback();
// The registered callback: says the degree and counts the notification.
void my_thermal_cb(int degree);

// How long a session waits: rounds of up to roundMs milliseconds (each round
// ends early once the three have come), at most maxRounds of them. The
// notifications come from the library's own thread in real time, so this
// wait is real time under the console's virtual clock too.
struct UTThermalWait {
    uint32_t roundMs;
    uint32_t maxRounds;
};
void UTThermalSetWait(UTThermalWait wait);  // for tests; default {3000, 20}

// The fork the tests start their sessions with (tests make it fail); null
// puts fork() back.
void UTThermalSetFork(pid_t (*forkFn)());
