// Every piece of the bridge's process-wide state, in one place, with the
// one lock that guards it.
//
// The state is reached at once from the binder threads, the stack's
// notification threads, the platform's message thread and the test
// console's thread. Rule: read or write any of it only while holding
// GingaStateLock, briefly; never hold it across a call into the Ginga stack,
// a relay to the clients (ginga_relay_message) or a blocking platform call
// — copy what is needed, release, then call. The lock is not recursive.
#pragma once
#include <cstdint>
#include <mutex>

#include "ymx_ginga/ginga_stack.h"
#include "ymx_ginga/ymx_ginga_api.h"

// --- the callback slot ---------------------------------------------------
struct ginga_callback_s {
    ymx_ginga_callback_t callback;  // null: nobody listens
    void* userdata;                 // handed back as the fourth argument
};
extern ginga_callback_s s_ginga_fn;

// Calls the slot's callback, when one is set, with a copy of the slot taken
// under the lock (the call itself runs without it). True when it was called;
// *result then holds its answer.
bool ginga_relay_message(EN_YMX_GINGA_MSG_TYPE msg, int param0, int param1, fpi_error* result = nullptr);

// --- binding of the stack --------------------------------------------------
struct ginga_entry_points_s {
    c_ginga_load_fct c_ginga_load;
    c_ginga_reg_app_list_cb_fct c_ginga_reg_app_list_cb;
    c_ginga_reg_app_stat_cb_fct c_ginga_reg_app_stat_cb;
    c_ginga_reg_aud_cfg_cb_fct c_ginga_reg_aud_cfg_cb;
    c_ginga_reg_svc_change_cb_fct c_ginga_reg_svc_change_cb;
    c_ginga_reg_tv_vid_resize_cb_fct c_ginga_reg_tv_vid_resize_cb;
    c_ginga_reg_ott_status_cb_fct c_ginga_reg_ott_status_cb;
    c_ginga_reg_resume_main_tv_cb_fct c_ginga_reg_resume_main_tv_cb;
    c_ginga_sc_reg_status_cb_fct c_ginga_sc_reg_status_cb;
    c_ginga_set_app_auto_start_fct c_ginga_set_app_auto_start;
    c_ginga_screen_setResolution_fct c_ginga_screen_setResolution;
    c_ginga_unload_fct c_ginga_unload;
    c_ginga_uninitialize_fct c_ginga_uninitialize;
    c_ginga_initialize_fct c_ginga_initialize;
    c_ginga_active_fct c_ginga_active;
    c_ginga_deactive_fct c_ginga_deactive;
    c_ginga_enable_screen_fct c_ginga_enable_screen;
    c_ginga_set_svc_change_result_fct c_ginga_set_svc_change_result;
    c_ginga_send_network_event_fct c_ginga_send_network_event;
    c_ginga_send_network_event_ex_fct c_ginga_send_network_event_ex;
    c_ginga_set_country_fct c_ginga_set_country;
    c_ginga_send_key_event_fct c_ginga_send_key_event;
    c_ginga_start_app_fct c_ginga_start_app;
    c_ginga_stop_app_fct c_ginga_stop_app;
    c_ginga_add_property_fct c_ginga_add_property;
    c_ginga_get_app_list2_fct c_ginga_get_app_list2;
    c_ginga_get_state_fct c_ginga_get_state;
    c_ginga_add_dialog_callback_fct c_ginga_add_dialog_callback;
    c_ginga_remove_dialog_callback_fct c_ginga_remove_dialog_callback;
    c_ginga_set_app_dialog_confirm_fct c_ginga_set_app_dialog_confirm;
    c_ginga_wsc_trust_client_fct c_ginga_wsc_trust_client;
    c_ginga_wsc_unregister_client_fct c_ginga_wsc_unregister_client;
    c_ginga_regist_webclient_fct c_ginga_regist_webclient;
};
extern void* ginga_dll_handle;        // non-null while the stack is bound
extern ginga_entry_points_s g_ginga;  // each null when its symbol was not found
extern int gload;                     // 1 after a complete load

// --- the Ginga state record and its application cache ---------------------
constexpr int GINGA_APP_LIST_LENGTH = 10;

struct GingaAppMemery_S {
    char appId[17];
    char appName[257];
    GINGA_APP_STATE_T appState;
    GINGA_APP_CTRL_CODE_T appCtrlCode;
    uint8_t isRunning;
    uint8_t svcBounded;
    uint8_t userVisible;
    uint8_t persistent;
};

struct Ginga_TV_S {
    int32_t app_list_state;  // not used by the bridge
    int32_t app_nums;        // 0 to GINGA_APP_LIST_LENGTH
    int32_t is_set_enable;   // not used by the bridge
    GINGA_MW_STATE_T state;  // last middleware state a state handler reported
    char curr_app_id[17];
    GINGA_APP_STATE_T curr_app_state;
    GingaAppMemery_S app_list[GINGA_APP_LIST_LENGTH];
};
extern Ginga_TV_S g_gingaTv;

// --- transport-stream and service selection -----------------------------
enum {
    Normal = 0,
    PauseForDelivery = 1,
    PauseForLockBlock = 2,
    PauseForLininChange = 4,
    PauseForSignal = 8,
    PauseForChannelChange = 16,
    PauseForPower = 32,
    PauseForTOT = 64,
};
extern int32_t pause_level;       // reasons holding the stream unselected (bits)
extern int32_t gTsSlected;        // 1 while the stream counts as selected
extern int32_t gSvcSlected;       // 1 while a service counts as selected (starts 1)
extern int32_t gIsNeedSelected;   // a selection waits for video to show
extern int32_t gIsSameTs;         // the last channel change stayed in the multiplex
extern int32_t gIsSameProgram;    // the same programme was played again
extern int32_t gIsChannelUpdate;  // a channel-list update was seen
extern int32_t gLastProgramNO;    // programme number of the last channel play end
extern int32_t gLastChannelid;    // channel id recorded at video unmute (starts -1)
extern int32_t last_lock_status;  // the signal handling's last signal state (starts 1: locked)

// --- dialogs and web-service clients -----------------------------------
constexpr int GINGA_WSC_LIST_LENGTH = 20;

struct Ginga_WSC_S {
    int32_t wsc_num;  // 0 to GINGA_WSC_LIST_LENGTH
    GINGA_WebServiceClient_T wsc_list[GINGA_WSC_LIST_LENGTH];
};

extern ymx_ginga_app_dialog_t s_dialog_infos;  // the pending dialog (MAX: none)
extern char* s_ginga_qrcode;                   // the bridge's copy of the QR payload, or null
extern Ginga_WSC_S g_gingaWscs;                // the web-client cache
extern uint8_t s_bWsc_test;                    // web-client test mode

// --- the lock ------------------------------------------------------------
std::mutex& ginga_state_mutex();

class GingaStateLock {
public:
    GingaStateLock() : mLock(ginga_state_mutex()) {}
    GingaStateLock(const GingaStateLock&) = delete;
    GingaStateLock& operator=(const GingaStateLock&) = delete;

private:
    std::lock_guard<std::mutex> mLock;
};
