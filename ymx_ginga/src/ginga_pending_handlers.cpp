// Handlers registered at load whose work lives with the application,
// dialog, web-client and platform-message handling; until those are in
// place each only logs that it was reached.
#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"

void ginga_tv_app_list_nfy_fct(GINGA_APP_LIST_STATE_T, UINT32, GINGA_APP_INFO_T*, void*) {
    GINGA_LOG(2, "new ginga ,ginga_tv_app_list_nfy_fct\n");
}
void ginga_tv_app_stat_nfy_fct(const CHAR*, GINGA_APP_STATE_T, void*) {
    GINGA_LOG(2, "new ginga ,ginga_tv_app_stat_nfy_fct\n");
}
void ginga_tv_audio_setting_nfy_fct(GINGA_AV_AUD_CFG_T*, void*) {
    GINGA_LOG(2, "new ginga ,ginga_tv_audio_setting_nfy_fct\n");
}
void ginga_svc_change_nfy_fct(GINGA_NW_SVC_SELECT_T*, void*) { GINGA_LOG(2, "new ginga ,ginga_svc_change_nfy_fct\n"); }
void ginga_tv_vid_resize_nfy_fct(void*) { GINGA_LOG(2, "new ginga ,ginga_tv_vid_resize_nfy_fct\n"); }
INT32 ginga_resume_main_tv_nfy_fct(void*) {
    GINGA_LOG(2, "new ginga ,ginga_resume_main_tv_nfy_fct\n");
    return 0;
}
int ginga_dialog_nfy_fct(const char*, BOOL, const char*, unsigned) {
    GINGA_LOG(2, "new ginga ,ginga_dialog_nfy_fct\n");
    return 0;
}
int ginga_ws_nfy(UINT32, GINGA_WebServiceClient_T*) {
    GINGA_LOG(2, "new ginga ,ginga_ws_nfy\n");
    return 0;
}
int msg_callback_fn(st_msg_notify_t*, void*) { return 0; }
