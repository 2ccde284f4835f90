// What the HDMI and V-by-One display tests share: the polling loop with its
// connection state machine, the switch test's retry loop, timing prints and
// the operator's answers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "Api_vsc_Misc.h"
#include "HvqpBanner.h"

#define VFE_BANNER() HVQP_SUITE_BANNER()

namespace vfe {

typedef Q5M_HAL_VFE_HDMI_TIMING_INFO_T Timing;

inline bool Valid(const Timing& t) { return t.active_w != 0 && t.active_h != 0; }

// What an answer asks of the loop.
enum class Act {
    Go,        // poll on
    Teardown,  // take the receiver and the scaler down, PASS
    Leave,     // return PASS at once, everything stays up
    Ended,     // end of input: take it down, FAIL
};

// Prints prompt (as given; none when null) and reads one number, asking
// again, prompt included, while the answer is not a number; the port keeps
// the low 8 bits. False at end of input.
bool Ask(int* value, const char* prompt = nullptr);
bool AskPort(uint8_t* port, const char* prompt = nullptr);

Q5M_HAL_VSC_SOURCE_INFO_T Source(int32_t type);

// Reads of a receiver's timing into a zeroed record (V-by-One: its fields up
// to scanType, the rest 0).
void ReadHdmi(uint8_t port, Timing* t);
void ReadVby1(Timing* t);
// "GetPortTimingInfo" or "GetTimingInfo" and the fields; HDMI adds the 3D lines.
void PrintTiming(const char* title, const Timing& t, bool hdmi);

struct DisplaySpec {
    const char* function;  // for the debug line
    int line;
    int32_t type;             // scaler input type
    const char* counterLine;  // null: no pass counter and no exit question
    uint32_t passUs;
    bool debugLine;
    bool checkAndRegion;  // timing poll and region prompts in state 2
    bool secondUnblank;
    bool lastTypeAtAnswer;
    std::function<void(Timing*)> read;
    std::function<void(const Timing&)> print;
    std::function<Act()> exitQuestion;  // at pass 101
    std::function<Act()> again;         // after each timing print (may be empty)
    std::function<int()> teardown;      // returns 0
};

// A spec with the display tests' usual settings: 100 ms passes with the pass
// counter, debug line, timing poll and region prompts.
DisplaySpec MakeSpec(const char* function, int line, int32_t type, const char* counterLine);

// Prints the question and reads the answer's low 8 bits; -1 at end of input.
int AskExit(const char* question);

// The display loop; state is the receiver's connection state.
int RunDisplay(const DisplaySpec& spec, uint8_t& state);

struct SwitchSpec {
    const char* againLine;     // "HDMI GetInfo Again"
    const char* redetectLine;  // "ReDetect HDMI Again, 0(No), 1(YES)"
    int32_t type;
    std::function<void(Timing*)> read;
    std::function<void(const Timing&)> print;
};

// Waits for a valid timing (500 ms a try, 39 tries a round, one more round
// when the operator asks), then shows it on the main window.
int RunSwitch(const SwitchSpec& spec);

}  // namespace vfe
