// Binding, loading and unloading of the Ginga stack, and the handlers the
// bridge gives it.
#pragma once
#include "povatv/ymx_tv.h"
#include "ymx_ginga/ginga_stack.h"

// 0 when the stack is bound (now or before), 1 when it cannot be opened.
int ginga_interface_init();
// 0 loaded (or already loaded), 1 failed. A non-zero flag subscribes the
// bridge to the platform's messages (once per process).
int ginga_load(int flag);
void ginga_unload();

// "app.ui.ginga.enable" as a number: base 10, missing or unparsable as 0
// (0: Ginga not switched off by the user).
long ginga_enable_setting();

// Where the memory property is read from (tests point it elsewhere).
extern const char* g_ginga_meminfo_path;

// State handlers: each logs its line and, when b_ok is 1, stores e_cond.
void ginga_eng_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void* tag);
void ginga_init_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void* tag);
void ginga_uninit_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void* tag);
void ginga_active_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void* tag);
void ginga_deactive_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void* tag);
INT32 ginga_sc_status_nfy_fct(GINGA_SC_STATE_EVT_T e_state, void* tag);
INT32 ginga_ott_status_nfy_fct(BOOL b_start, void* tag);

// Notification handlers registered at load (applications, audio, service
// change, resize, resume, dialogs, web clients) and the platform-message
// handler.
void ginga_tv_app_list_nfy_fct(GINGA_APP_LIST_STATE_T e_cond, UINT32 count, GINGA_APP_INFO_T* list, void* tag);
void ginga_tv_app_stat_nfy_fct(const CHAR* app_id, GINGA_APP_STATE_T e_cond, void* tag);
void ginga_tv_audio_setting_nfy_fct(GINGA_AV_AUD_CFG_T* cfg, void* tag);
void ginga_svc_change_nfy_fct(GINGA_NW_SVC_SELECT_T* sel, void* tag);
void ginga_tv_vid_resize_nfy_fct(void* tag);
INT32 ginga_resume_main_tv_nfy_fct(void* tag);
int ginga_dialog_nfy_fct(const char* display_name, BOOL enable, const char* data, unsigned type);
int ginga_ws_nfy(UINT32 count, GINGA_WebServiceClient_T* list);
int msg_callback_fn(st_msg_notify_t* msg, void* tag);
