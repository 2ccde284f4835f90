// The key loop every level, switch and table test runs: apply the state,
// print the help, read single keys; probe keys fire at the function without
// redrawing, state keys re-apply, 'q' (or the end of input) leaves with 0.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// One key without Enter; -1 when input has ended.
int mygetch();
// 1 when a key is waiting (or input has ended, so the next read returns at once).
int kbhit();

namespace vpq {

// Ignore: read the next key; Apply: apply and redraw; Redraw: only redraw.
enum class KeyAction { Ignore, Apply, Redraw };

struct KeyLoop {
    // Calls the set function with the state; its result decides whether the
    // loop goes on. Null for a test that only calls from its keys.
    std::function<int()> apply;
    // Prints the state line and help after a successful apply.
    std::function<void()> help;
    // A state key: changes the state and says whether to re-apply.
    std::function<KeyAction(int key)> key;
    // The probes (each prints its own line and calls the function); null when
    // the test has none, and the key then goes to `key`.
    std::function<void()> probeMin, probeMax, probeRandom;
    // Runs when the tester leaves (or input ends); may be null.
    std::function<void()> quit;
    // Prints "stat=%d\n" after every apply instead of only on failure.
    bool printStat = false;
    // The test's own texts have no line for a failed apply: the failure line
    // names `function` (the HAL function the apply calls) and its result;
    // null when the apply makes several calls and prints the line itself.
    bool silentFail = false;
    const char* function = nullptr;
    // A failed apply ends the test (otherwise only printed).
    bool failEnds = true;
    // The LED tests bring the library up with the LED configuration before a probe.
    bool ledProbes = false;
    // Probes bring the library up first.
    bool bringUp = true;
};

// Runs the loop; returns the test's result: 1 when an apply failed, else 0.
int RunKeyLoop(const KeyLoop& loop);

// Key classes shared by every loop.
inline bool IsUp(int k) { return k == '+' || k == '='; }
inline bool IsDown(int k) { return k == '-' || k == '_'; }
inline bool IsKey(int k, char lower) { return k == lower || k == lower - 'a' + 'A'; }

// Random values for the probes.
int RandomInt();
uint16_t Random16();
uint8_t Random8();

// The probe help line every looping test shows.
void ProbeHelp();

// "<function> fail :: stat = <rc>": a failed library call where the test's
// own texts have no line for it.
void FailLine(const char* function, int rc);

}  // namespace vpq
