// A level, switch or table test as data: its state (one or two values), the
// keys that change it, the call it makes, the fixed table it sends and its
// probes. RunRow turns a row into the one key loop.
#pragma once

#include <cstdint>

namespace vpq {

// What one call of the row's function gets: the window, the two state
// values, the table entry (null after 'n'), which probe makes the call (0 the
// apply, 1 minimum, 2 maximum, 3 random), and whether 'n' has been pressed.
struct RowCall {
    int32_t window;
    int32_t a;
    int32_t b;
    const uint8_t* table;
    int probe;
    bool nulled;
};
using RowFn = int (*)(const RowCall&);

enum class Op : uint8_t {
    Set,      // var = arg
    Step,     // var = (var + 1) mod arg
    Add,      // var += arg, wrapping as a 32-bit word
    Flip,     // var = !var
    Digits,   // keys '0' .. '0' + arg - 1 set var to the digit
    Null,     // the table pointer is null for every later call
    Reapply,  // nothing changes
};

// A key: '+' stands for '+' and '=', '-' for '-' and '_', a letter for both
// cases; the line (if any) is printed with the new value.
struct RowKey {
    char key;
    Op op;
    uint8_t var;  // 0: a, 1: b
    int32_t arg;
    const char* line;
};

// Probe: its line (printed with the values of a and b; null: no such probe),
// the window it drives, its value for a, and its value for b (kKeep: the
// state's, kDraw: drawn as the random probe draws a).
constexpr int32_t kKeep = INT32_MIN + 1;
constexpr int32_t kDraw = INT32_MIN + 2;
struct RowProbe {
    const char* line;
    int32_t window;
    int32_t value;
    int32_t b;
};

enum class Rand : uint8_t { None, Int, U16, U8 };

// Entries of `stride` bytes, picked by the state value a (the first entry
// when a lies outside them, as after a probe); stride 0: one table.
struct RowTable {
    const uint8_t* base;
    uint32_t stride;
    uint32_t count;
};

enum RowFlag : uint8_t {
    kPrintStat = 1,      // "stat=%d" after every apply
    kProbeKeeps = 2,     // the probe's value becomes a
    kProbeZeroWord = 4,  // probes pass a zeroed word instead of the table
    kAnyKeyApplies = 8,  // keys outside the row's set re-apply
    kLed = 16,           // probes bring the library up with the LED configuration
    kOwnQuitLine = 32,   // the test's own help already says how to leave
    kNullRecord = 64,    // 'n' is for the function's record: the table stays
};

struct LoopRow {
    const char* name;     // printed between two spaces as the test's first line
    RowFn call;
    int32_t a, b;         // state at start
    RowTable table;
    RowKey keys[4];       // unused ones have key 0
    const char* help[3];  // the test's own help lines, before the probe help
    RowProbe min, max, random;
    Rand rand;            // what the random probe draws
    uint8_t flags;
};

int RunRow(const LoopRow& row);

}  // namespace vpq
