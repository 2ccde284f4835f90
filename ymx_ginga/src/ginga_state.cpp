// The bridge's state with its start values.
#include "ymx_ginga/ginga_state.h"

ginga_callback_s s_ginga_fn = {nullptr, nullptr};

void* ginga_dll_handle = nullptr;
ginga_entry_points_s g_ginga = {};
int gload = 0;

Ginga_TV_S g_gingaTv = {};

int32_t pause_level = 0;
int32_t gTsSlected = 0;
int32_t gSvcSlected = 1;
int32_t gIsNeedSelected = 0;
int32_t gIsSameTs = 0;
int32_t gIsSameProgram = 0;
int32_t gIsChannelUpdate = 0;
int32_t gLastProgramNO = 0;
int32_t gLastChannelid = -1;
int32_t last_lock_status = 1;

// No dialog is pending before the stack is first bound (binding resets the
// record the same way).
ymx_ginga_app_dialog_t s_dialog_infos = {EN_YMX_GINGA_DIALOG_MAX, {}, {}, 0, 0, {}, 0};
char* s_ginga_qrcode = nullptr;
Ginga_WSC_S g_gingaWscs = {};
uint8_t s_bWsc_test = 0;

std::mutex& ginga_state_mutex() {
    // Never destroyed: the platform's and the stack's threads may still
    // take it while the process exits.
    static std::mutex* m = new std::mutex;
    return *m;
}
