// Scaler test helpers: bring a picture onto the screen for the video test
// modules (HDMI and V-by-One input tests, scaler tests, HDMI unit tests).
//
// They bring up the HDMI front end with built-in EDIDs, read the input timing
// into a cache and detect a timing change, initialise, open, connect and
// disconnect the two scaler windows while remembering how far each window has
// come, blank a window, and set a window's input and output regions from the
// cached timing. Results: 0 success, a HAL error code, or -1.
//
// Prompts read a decimal number through the console's input layer (0 when no
// number is typed). At end of input a helper that asks stops before the HAL
// call the answer was for and returns -1; Api_vsc_InputEnded() then holds.
//
// The state lives for the whole run of the console, across tests; only the
// console's main thread calls here.
#pragma once

#include <array>
#include <cstdint>

#include <q5mhal/q5m_hal.h>

// The step a helper is about to take on a window.
typedef enum {
    API_VSC_STATE_INIT = 1,        // needs state 0
    API_VSC_STATE_OPEN = 2,        // needs 1
    API_VSC_STATE_CONNECT = 3,     // needs 2
    API_VSC_STATE_DISCONNECT = 4,  // needs 3
    API_VSC_STATE_SET_REGION = 5,  // needs 2
    API_VSC_STATE_CLOSE = 6,       // needs 1
    API_VSC_STATE_UNINIT = 7,      // needs 3
    API_VSC_STATE_RUN = 8,         // needs more than 1
} API_VSC_STATE_T;

// Window states: 0 nothing done, 1 initialised, 2 opened (3 is never reached).
enum { VSC_WIN_STATE_NONE = 0, VSC_WIN_STATE_INIT = 1, VSC_WIN_STATE_OPEN = 2, VSC_WIN_STATE_CONNECTED = 3 };

// The helpers' state, all zero at start.
struct ApiVscConnection {
    Q5M_HAL_VSC_SOURCE_INFO_T source;  // type, attr and resourceIndex (both 0)
    int32_t outputMode;
};
struct ApiVscState {
    int mainState;  // main window (0)
    int subState;   // sub window (1)
    int lastState;  // the state last looked at, for the messages
    int currentWindow;  // chosen by the last connect helper
    uint8_t hdmiPort;   // the port the HDMI picture comes from
    ApiVscConnection main;
    ApiVscConnection sub;
    Q5M_HAL_VFE_HDMI_TIMING_INFO_T timingCache;
    Q5M_HAL_VIDEO_RECT_T timingRegion;  // active area of the last good plain read
};
ApiVscState& Api_vsc_State();
// Back to the start-of-run state (tests).
void Api_vsc_ResetState();

// Four built-in 256-byte EDIDs (base block and one CTA-861 extension), one per
// HDMI port 0 to 3, written to the receiver at every bring-up.
extern const std::array<std::array<uint8_t, 256>, 4> hdmi_default_edid_2;

// One decimal answer through the console's input layer; 0 when no number was
// typed. False at end of input.
bool Api_vsc_ReadNumber(int* value);
// True once standard input has ended. Never waits, and takes no byte but the
// white space before the next answer: the polling loops call it where they
// otherwise read nothing.
bool Api_vsc_InputEnded();

int Api_vsc_Check_State(API_VSC_STATE_T step, int window);
int Api_vsc_get_input_winid();

// HDMI bring-up with the port prompt; tear-down of that port.
int Api_vsc_Misc_SetInput_HDMI_Init();
int Api_vsc_Misc_SetInput_HDMI_DeInit();
// HDMI on port 0 and the main window without prompts; dm 1 adds the DM flow.
int Api_vsc_Misc_SetInput_HDMI_Directly(unsigned dm);
// Makes port the one the HDMI timing reads ask: a test that brings the
// receiver up itself says which port its picture comes from.
void Api_vsc_Misc_SetHDMIPort(uint8_t port);

// Timing reads: mode 1 compares with the cache (a move of 10 or more in the
// active width or height is a change), any other mode reads into the cache and
// the timing region. Api_vsc_Misc_GetTimingInfo serves HDMI (2) and V-by-One
// (6); other types give -1.
int Api_vsc_Misc_HDMI_GetTimingInfo(uint8_t mode);
int Api_vsc_Misc_VBY1_GetTimingInfo(uint8_t mode);
int Api_vsc_Misc_GetTimingInfo(int type, uint8_t mode);
// A V-by-One timing in the HDMI record: the fields up to scanType, the rest 0.
void Api_vsc_Vby1Timing(const Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T& v, Q5M_HAL_VFE_HDMI_TIMING_INFO_T* t);
// Up to 21 plain reads one second apart; the result of the last one.
int Api_vsc_Misc_CheckTimingInfo(int type);

int Api_vsc_Misc_SetInput_Source(int type);
int Api_vsc_Misc_SetInput_Source_simple(int type);
int Api_vsc_Misc_ExitInput_Source(int type);

// Connect asking window and output mode; connect a given window without
// prompts; connect the main window without prompts. A successful connect of a
// type above 4 gives -1 (the first two).
int Api_vsc_Misc_SetVSC_Connect(int type);
int Api_vsc_Misc_Set2VSC_Connect(int type, int window);
int Api_vsc_Misc_SetVSC_Connect_simple(int type);
int Api_vsc_Misc_SetVSC_Disconnect(int window);

// on 1 blanks (blue, or the colour asked when askColour is 1), other values
// unblank. The first asks the window.
int Api_vsc_Misc_SetWinBlank(int on, int askColour);
int Api_vsc_Misc2_SetWinBlank(int on, int askColour, int window);

// Input region from the timing region, output region of the display size
// asked (the first) or 3840 x 2160 on window 0 (the second).
int Api_vsc_Misc_SetInOutregion();
int Api_vsc_Misc_SetInOutregion_simple();

int Api_vsc_Misc_SetAudio_init(int type);
