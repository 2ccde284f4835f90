// The shapes most picture-quality extension tests follow, each an engine
// driven by one row of a table: show a value, step it, choose a level from a
// list, switch it on and off, type numbers, or call once. Keys are single
// key presses ('q' or 'Q', or the end of input, leaves with 0); numbers are
// typed decimal answers (the end of input leaves too).
#pragma once

#include <cstdint>
#include <string>

namespace vpqext {

typedef int (*GetFn)(int32_t* value);
typedef int (*SetFn)(int32_t value);

// Prints the test's name as a line.
void NameLine(const char* name);

// The HAL function a test calls: its name with Q5M_NHAL_ for the test prefix
// ("VPQ_FunctionTest_HAL_VPQ_SetHue" calls "Q5M_NHAL_VPQ_SetHue").
std::string HalName(const char* test);
// 0 for a call that succeeded; else prints the failure line with the test's
// HAL function and the result, and gives 1 (the test fails).
int Refused(const char* test, int rc);

// Show: get, legend, value line, 4 s; a failed get fails the test.
struct ShowRow {
    const char* name;
    GetFn get;
    int32_t start;
    const char* legend;  // a line, or null
    const char* line;    // "... = %d\n"
};
int RunShow(const ShowRow& row);

// Step: '0' adds 1, '1' subtracts 1 within the clamp; the probe keys set the
// minimum, maximum or a random value; each change is sent at once.
enum class Clamp {
    Unsigned,  // 0..hi, compared as unsigned (below 0 is above hi)
    Signed,    // lo..hi
    None,      // 32-bit wrap
    Wrap8,     // 8-bit wrap
};
struct StepRow {
    const char* name;
    GetFn get;         // null: no read at the start
    bool getWithNull;  // the read is made with a null pointer (its answer unused)
    SetFn set;
    int32_t start;
    const char* help;  // first help line, whole
    const char* minLine, *maxLine;  // formats of the minimum and maximum (with \n)
    int32_t minValue, maxValue;
    int32_t randomLo, randomHi;
    const char* randomLine, *stepLine;
    Clamp clamp;
    int32_t lo, hi;
};
int RunStep(const StepRow& row);
// The step rule on its own (for the tables' tests): key '0' up, '1' down.
int32_t StepValue(const StepRow& row, int32_t value, bool up);

// Choose: digit keys pick a level; its line is printed and it is sent.
struct ChooseRow {
    const char* name;
    GetFn get;          // read at the start; null: none
    bool getFailEnds;   // a failed read ends the test with 1
    SetFn set;
    int32_t start;
    const char* prompt[3];  // the first is a format with the current value; null ends
    int keys;               // '0' .. '0' + keys - 1
    int32_t values[6];
    const char* lines[6];
    bool lineOnTop;         // the key's line is printed before the next send
};
int RunChoose(const ChooseRow& row);

// Switch: 's' flips (or '0'/'1' set) the value, sent at once.
struct SwitchRow {
    const char* name;
    SetFn set;
    const char* what;  // "Current <what> is On/Off"
    bool digitKeys;    // '0' off, '1' on, with a "Set <what> is ..." line
};
int RunSwitch(const SwitchRow& row);

// Typed, stepped: '0' adds 1, '1' subtracts 1, '/' or '?' asks for the value;
// ends when the set function refuses.
struct TypedStepRow {
    const char* name;
    GetFn get;  // null: start at 0
    SetFn set;
    const char* help;
    const char* question;
    const char* line;  // "... = %d\n"
};
int RunTypedStep(const TypedStepRow& row);

// Typed: asks, ends on a value at or above `limit` (unsigned) and on a
// refused call.
struct TypedRow {
    const char* name;
    const char* prompt;
    SetFn set;
    uint32_t limit;
};
int RunTyped(const TypedRow& row);

// Asks for a decimal number until one comes (a word that is not one asks
// again); false at end of input.
bool AskInt(const char* prompt, int32_t* value);

// Call once: "<name> ok" / "<name> fail", 1 on failure.
int RunCallOnce(const char* name, int (*call)());
// Reset: "<name> = OK" / "<name> = NG", 4 s, 1 on failure.
int RunReset(const char* name, int (*call)());

// Uniform in lo..hi.
int32_t RandomIn(int32_t lo, int32_t hi);

}  // namespace vpqext
