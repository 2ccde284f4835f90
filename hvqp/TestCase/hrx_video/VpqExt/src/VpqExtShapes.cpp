/*
 * Runs the common test flows, each engine taking one table row and returning 0 for a pass or 1 for
 * a failure it detects itself. The key-driven engines keep the current value in a local variable,
 * wrap sending, prompting and key handling in lambdas, and return what vpq::RunKeyLoop gives.
 * Those lambdas capture by reference, so the locals must outlive the loop. Key handlers only
 * change the value and answer Apply or Ignore; the library's setter is called from the apply
 * lambda.
 */
#include "VpqExtShapes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConsoleInput.h"
#include "HvqpOs.h"
#include "VpqKeyLoop.h"

using vpq::KeyAction;
using vpq::KeyLoop;

namespace vpqext {

namespace {

bool IsMinKey(int k) { return k == ',' || k == '<'; }
bool IsMaxKey(int k) { return k == '.' || k == '>'; }
bool IsRandomKey(int k) { return k == '/' || k == '?'; }

// Stops at the first null or after three lines. A first line containing %d is used as a format
// with one argument and must bring its own newline; other lines are printed as plain text.
void Lines(const char* const* lines, int32_t value) {
    for (int i = 0; i < 3 && lines[i]; ++i) {
        if (i == 0) {
            // The first prompt line may carry the current value.
            std::string f(lines[0]);
            if (f.find("%d") != std::string::npos) {
                printf(lines[0], value);
                continue;
            }
        }
        printf("%s\n", lines[i]);
    }
}

}  // namespace

void NameLine(const char* name) { printf("%s\n", name); }

std::string HalName(const char* test) {
    static const char kPrefix[] = "VPQ_FunctionTest_HAL_";
    // Leaves out the terminating zero, which would otherwise be compared too and keep every longer
    // test name from matching.
    const size_t n = sizeof kPrefix - 1;
    return std::string("Q5M_NHAL_") + (strncmp(test, kPrefix, n) == 0 ? test + n : test);
}

int Refused(const char* test, int rc) {
    if (rc == 0) return 0;
    vpq::FailLine(HalName(test).c_str(), rc);
    return 1;
}

int32_t RandomIn(int32_t lo, int32_t hi) {
    // Unsigned arithmetic avoids signed overflow on wide ranges. For -5..5 the span is 11, so the
    // remainder is 0..10; a remainder of 7 added to -5 wraps round to 2.
    uint32_t span = uint32_t(hi) - uint32_t(lo) + 1u;
    return int32_t(uint32_t(lo) + uint32_t(rand()) % span);
}

int RunShow(const ShowRow& row) {
    NameLine(row.name);
    int32_t value = row.start;
    // A value the library did not give is shown as the test's start, and fails the test.
    const int result = Refused(row.name, row.get(&value));
    if (row.legend) printf("%s\n", row.legend);
    printf(row.line, value);
    hvqp::os::Sleep(4);
    return result;
}

int32_t StepValue(const StepRow& row, int32_t value, bool up) {
    const uint32_t v = uint32_t(value);
    switch (row.clamp) {
        case Clamp::Unsigned:
            if (up) return v + 1u >= uint32_t(row.hi) ? row.hi : int32_t(v + 1u);
            // Stepping 0 down wraps to 4294967295, which is above hi, so it becomes 0. A probed
            // value far above hi also lands on 0: with hi 100, 65535 steps to 65534 and then to 0.
            return v - 1u > uint32_t(row.hi) ? 0 : int32_t(v - 1u);
        case Clamp::Signed:
            // Compared before adding, so 2147483647 cannot overflow. Only the bound in the
            // direction of the step is checked.
            if (up) return value >= row.hi ? row.hi : value + 1;
            return value <= row.lo ? row.lo : value - 1;
        case Clamp::None:
            // Unsigned, because signed overflow is undefined: 2147483647 stepped up becomes
            // -2147483648.
            return int32_t(up ? v + 1u : v - 1u);
        case Clamp::Wrap8:
            // 255 up gives 0, and 0 down gives 255.
            return int32_t(uint8_t(up ? v + 1u : v - 1u));
    }
    return value;
}

int RunStep(const StepRow& row) {
    NameLine(row.name);
    int32_t value = row.start;
    if (row.getWithNull) {
        // The value stays at row.start here. The flag is tested before the pointer, so a row that
        // sets it must also supply get.
        row.get(nullptr);
    } else if (row.get) {
        row.get(&value);
    }
    hvqp::os::SeedRandom();
    const std::string hal = HalName(row.name);
    KeyLoop loop;
    loop.silentFail = true;
    // Only a pointer is stored, so hal has to stay alive and unchanged until the loop returns.
    loop.function = hal.c_str();
    loop.apply = [&] { return row.set(value); };
    loop.help = [&] {
        printf("%s\n", row.help);
        printf("Use 'q' to exit\n");
        vpq::ProbeHelp();
    };
    loop.key = [&](int k) {
        if (IsMinKey(k)) {
            // Probe values bypass the clamp; StepValue applies it at the next step.
            value = row.minValue;
            printf(row.minLine, value);
        } else if (IsMaxKey(k)) {
            value = row.maxValue;
            printf(row.maxLine, value);
        } else if (IsRandomKey(k)) {
            value = RandomIn(row.randomLo, row.randomHi);
            printf(row.randomLine, value);
        } else if (k == '0' || k == '1') {
            value = StepValue(row, value, k == '0');
            printf(row.stepLine, value);
        } else {
            return KeyAction::Ignore;
        }
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

int RunChoose(const ChooseRow& row) {
    int32_t value = row.start;
    // With lineOnTop the test's name serves as the line for the first send, so NameLine is not
    // called, and the start value is used without a read.
    const char* line = row.name;
    if (row.lineOnTop) {
        value = row.start;
    } else {
        NameLine(row.name);
        if (row.get) {
            int rc = row.get(&value);
            if (rc != 0 && row.getFailEnds) return 1;
        }
    }
    const std::string hal = HalName(row.name);
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = hal.c_str();
    loop.apply = [&] {
        if (row.lineOnTop) printf("%s\n", line);
        return row.set(value);
    };
    loop.help = [&] { Lines(row.prompt, value); };
    loop.key = [&](int k) {
        int d = k - '0';
        // keys may be at most 6, the size of values and lines. With keys = 3, '0' to '2' are
        // taken.
        if (d < 0 || d >= row.keys) return KeyAction::Ignore;
        value = row.values[d];
        if (row.lineOnTop) {
            line = row.lines[d];
        } else {
            printf("%s\n", row.lines[d]);
        }
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

int RunSwitch(const SwitchRow& row) {
    int32_t value = 0;
    std::string line = row.name;
    if (!row.digitKeys) NameLine(row.name);
    const std::string hal = HalName(row.name);
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = hal.c_str();
    loop.apply = [&] {
        // The first send prints the test's name, later ones the line of the last key.
        if (row.digitKeys) printf("%s\n", line.c_str());
        return row.set(value);
    };
    loop.help = [&] {
        printf("Current %s is %s\n", row.what, value ? "On" : "Off");
        printf("%s\n", row.digitKeys ? "Use '0' to switch Off,'1' to switch On " : "Use 's' to switch On/Off ");
        printf("Use 'q' to quit\n");
    };
    loop.key = [&](int k) {
        if (row.digitKeys) {
            if (k != '0' && k != '1') return KeyAction::Ignore;
            value = k - '0';
            line = std::string("Set ") + row.what + (value ? " is On" : " is Off");
        } else {
            if (k != 's' && k != 'S') return KeyAction::Ignore;
            value = !value;
        }
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

bool AskInt(const char* prompt, int32_t* value) {
    std::string line = prompt ? std::string(prompt) + "\n" : std::string();
    int v = 0;
    // On end of input the caller's value is left untouched.
    if (!hvqp::AskInt(prompt ? line.c_str() : nullptr, &v)) return false;
    *value = v;
    return true;
}

int RunTypedStep(const TypedStepRow& row) {
    NameLine(row.name);
    int32_t value = 0;
    if (row.get) row.get(&value);
    const std::string hal = HalName(row.name);
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = hal.c_str();
    loop.apply = [&] { return row.set(value); };
    loop.help = [&] {
        printf("%s\n", row.help);
        printf("Use 'q' to exit\n");
        printf("Use '?' to test the Value of what you input\n");
    };
    loop.key = [&](int k) {
        if (k == '0' || k == '1') {
            // Adding 4294967295 is subtracting 1 modulo 2^32, so 0 becomes -1 without signed
            // overflow.
            value = int32_t(uint32_t(value) + (k == '0' ? 1u : uint32_t(-1)));
        } else if (IsRandomKey(k)) {
            // At the end of input nothing is sent; the next key read ends the test.
            if (!AskInt(row.question, &value)) return KeyAction::Ignore;
        } else {
            return KeyAction::Ignore;
        }
        printf(row.line, value);
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

int RunTyped(const TypedRow& row) {
    NameLine(row.name);
    for (;;) {
        int32_t value = 0;
        if (!AskInt(row.prompt, &value)) return 0;
        // A negative answer converts to a large unsigned number, -1 to 4294967295, so it ends the
        // test with 0 like any value at the limit.
        if (uint32_t(value) >= row.limit) return 0;
        if (Refused(row.name, row.set(value))) return 1;
    }
}

int RunCallOnce(const char* name, int (*call)()) {
    NameLine(name);
    int rc = call();
    printf(rc == 0 ? "%s ok\n" : "%s fail\n", name);
    return rc == 0 ? 0 : 1;
}

int RunReset(const char* name, int (*call)()) {
    NameLine(name);
    int rc = call();
    printf("%s = %s\n", name, rc == 0 ? "OK" : "NG");
    hvqp::os::Sleep(4);
    return rc == 0 ? 0 : 1;
}

}  // namespace vpqext
