/* The Ginga stack (libginga_sp_client.so) as the bridge sees it: its
 * records, enumerations, handler types and the signatures of its 33 entry
 * points, which the bridge looks up at run time. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One byte wide, which the record layouts rely on: the three flags of GINGA_APP_INFO_T sit at
   offsets 792, 793 and 794, and a wider type would move them. */
typedef uint8_t BOOL; /* the stack's 8-bit boolean */
typedef char CHAR;
typedef int8_t INT8;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;

/* Two values carry two names each: 1 is both LOADED and UNINITIALIZED, 2 both INITIALIZED and
   VISIBLE. A switch cannot have a case for both names of a pair, and the number alone does not
   tell which was meant. */
typedef enum {
    GINGA_MW_STATE_UNLOADED = 0,
    GINGA_MW_STATE_LOADED = 1,
    GINGA_MW_STATE_UNINITIALIZED = 1,
    GINGA_MW_STATE_INITIALIZED = 2,
    GINGA_MW_STATE_VISIBLE = 2,
    GINGA_MW_STATE_HIDDEN = 3,
} GINGA_MW_STATE_T;

/* Counting starts at 1, so a zeroed variable matches none of these states. */
typedef enum {
    GINGA_APP_UNINIT = 1,
    GINGA_APP_READY = 2,
    GINGA_APP_STARTED = 3,
    GINGA_APP_DESTROYED = 4,
} GINGA_APP_STATE_T;

typedef enum {
    GINGA_APP_CC_UNKNOWN = 0,
    GINGA_APP_CC_AUTOSTART = 1,
    GINGA_APP_CC_PRESENT = 2,
    GINGA_APP_CC_DESTROY = 3,
    GINGA_APP_CC_KILL = 4,
    GINGA_APP_CC_REMOTE = 5,
    GINGA_APP_CC_UNBOUND = 6,
} GINGA_APP_CTRL_CODE_T;

typedef enum { GINGA_APP_LIST_NOT_READY = 0, GINGA_APP_LIST_READY = 1 } GINGA_APP_LIST_STATE_T;

/* Here too 0 names no event. Within the TS and service pairs the unselected event is the selected
   one plus 1, as 1 and 2 or 5 and 6. */
typedef enum {
    GINGA_NW_EVT_TS_SELECTED = 1,
    GINGA_NW_EVT_TS_UNSELECTED = 2,
    GINGA_NW_EVT_TS_SELECTION_ERROR = 3,
    GINGA_NW_EVT_TS_LIST_CHANGED = 4,
    GINGA_NW_EVT_SERVICE_SELECTED = 5,
    GINGA_NW_EVT_SERVICE_UNSELECTED = 6,
    GINGA_NW_EVT_SERVICE_COMPONENT_SELECTED = 7,
    GINGA_NW_EVT_SERVICE_COMPONENT_UNSELECTED = 8,
    GINGA_NW_EVT_SCANNING_STATUS = 9,
} GINGA_EVENT_CODE_T;

/* The digits count up from GINGA_KEY_0, so a digit key's value is the digit itself. A name
   inserted among them would shift the digits after it, while the keys from GINGA_KEY_DOWN on have
   fixed numbers. The two negative values need a signed type wherever a key is carried. */
typedef enum {
    GINGA_KEY_ANY = -2,
    GINGA_KEY_UNKNOWN = -1,
    GINGA_KEY_0 = 0,
    GINGA_KEY_1,
    GINGA_KEY_2,
    GINGA_KEY_3,
    GINGA_KEY_4,
    GINGA_KEY_5,
    GINGA_KEY_6,
    GINGA_KEY_7,
    GINGA_KEY_8,
    GINGA_KEY_9,
    GINGA_KEY_DOWN = 10,
    GINGA_KEY_LEFT = 11,
    GINGA_KEY_RIGHT = 12,
    GINGA_KEY_UP = 13,
    GINGA_KEY_ENTER = 14,
    GINGA_KEY_BACK = 15,
    GINGA_KEY_EXIT = 16,
    GINGA_KEY_RED = 17,
    GINGA_KEY_GREEN = 18,
    GINGA_KEY_YELLOW = 19,
    GINGA_KEY_BLUE = 20,
    GINGA_KEY_ASTERISK = 21,
    GINGA_KEY_SHARP = 22,
    GINGA_KEY_MENU = 23,
    GINGA_KEY_INFO = 24,
    GINGA_KEY_GUIDE = 25,
    GINGA_KEY_VOL_DOWN = 26,
    GINGA_KEY_VOL_UP = 27,
    GINGA_KEY_CH_DOWN = 28,
    GINGA_KEY_CH_UP = 29,
    GINGA_KEY_REWIND = 30,
    GINGA_KEY_STOP = 31,
    GINGA_KEY_EJECT = 32,
    GINGA_KEY_PLAY = 33,
    GINGA_KEY_RECORD = 34,
    GINGA_KEY_PAUSE = 35,
    GINGA_KEY_POWER = 36,
    GINGA_KEY_SC = 37,
    /* Not the highest value, despite the name: GINGA_KEY_SCAN follows at 39, so a range check that
       ends here would turn it away. */
    GINGA_KEY_LAST_INDEX = 38,
    GINGA_KEY_SCAN = 39,
} GINGA_KEY_CODE_T;

typedef enum {
    IOM_NFY_COND_NONE = 0,
    IOM_NFY_COND_BTN_DOWN = 1,
    IOM_NFY_COND_BTN_UP = 2,
    IOM_NFY_COND_BTN_REPEAT = 3,
} IOM_NFY_COND_T;

typedef enum { GINGA_CNRY_BRZ = 0, GINGA_CNRY_AGR = 1 } GINGA_COUNTRY_CODE_T;

typedef enum {
    GINGA_SC_EVT_LOADED = 0,
    GINGA_SC_EVT_UNLOADED = 1,
    GINGA_SC_EVT_GINGA_APP_LAUNCH = 2,
} GINGA_SC_STATE_EVT_T;

/* The dialog kinds run from 0 to 3; MAX is one past the last and is no kind itself. */
typedef enum {
    EN_C_GINGA_DIALOG_APP = 0,
    EN_C_GINGA_DIALOG_PIN = 1,
    EN_C_GINGA_DIALOG_QR_CODE = 2,
    EN_C_GINGA_DIALOG_TARGET_APP = 3,
    EN_C_GINGA_DIALOG_MAX = 4,
} EN_C_GINGA_DIALOG_TYPE;

/* FAIL is -1, so an answer has to travel in a signed type, as the INT32 of
   c_ginga_set_app_dialog_confirm_fct does. */
typedef enum {
    EN_C_GINGA_USER_SELECTION_FAIL = -1,
    EN_C_GINGA_USER_SELECTION_NO = 0,
    EN_C_GINGA_USER_SELECTION_YES = 1,
    EN_C_GINGA_USER_SELECTION_CANCEL = 2,
    EN_C_GINGA_USER_SELECTION_MAX = 3,
} EN_C_GINGA_USER_SELECTION;

/* The trusted state is 0, the reverse of a flag, so this value cannot be handed on as the BOOL of
   c_ginga_wsc_trust_client_fct. A zeroed client record also reads as TRUSTED until its state is
   filled in. */
typedef enum {
    GINGA_WSC_STATE_TRUSTED = 0,
    GINGA_WSC_STATE_UNTRUSTED = 1,
    GINGA_WSC_STATE_UNDEFINED = 2,
} GINGA_WSC_STATE_T;

typedef enum {
    GINGA_AV_AUD_CFG_TYPE_VOLUME = 0,
    GINGA_AV_AUD_CFG_TYPE_BALANCE = 1,
    GINGA_AV_AUD_CFG_TYPE_BASS = 2,
    GINGA_AV_AUD_CFG_TYPE_TREBLE = 3,
    GINGA_AV_AUD_CFG_TYPE_SHOW_MUTE_OSD = 4,
    GINGA_AV_AUD_CFG_TYPE_SHOW_UNMUTE_OSD = 5,
    GINGA_AV_AUD_CFG_TYPE_SHOW_VOLUME_OSD = 6,
    GINGA_AV_AUD_CFG_TYPE_RESTORE = 7,
    GINGA_AV_AUD_CFG_TYPE_MUTE = 8,
} GINGA_AV_AUD_CFG_TYPE_T;

/* Records the stack hands to the bridge (the stack's layout). */
typedef struct {
    CHAR s_id[17];
    CHAR s_name[257];
    /* Must stay although unread, since it holds the later fields in place: it starts at 17 + 257 =
       274, takes 514 bytes and ends at 788, where e_ctrl_code begins without padding. */
    uint16_t w2s_name[257]; /* UTF-16, not used by the bridge */
    GINGA_APP_CTRL_CODE_T e_ctrl_code;
    BOOL b_svc_bounded;
    BOOL b_user_visible;
    /* The last field ends at 795, and one byte of padding rounds the record up to 796 for the
       enumeration's 4-byte alignment. In a list, the second record therefore starts at byte 796. */
    BOOL b_persistent;
} GINGA_APP_INFO_T;

/* Two 256-byte texts put state at 512, and its 4 bytes make 516, with no padding. */
typedef struct {
    CHAR uuid[256];
    CHAR name[256];
    GINGA_WSC_STATE_T state;
} GINGA_WebServiceClient_T;

typedef struct {
    GINGA_AV_AUD_CFG_TYPE_T t_cfg_type;
    /* Signed, so it holds -128 to 127. It sits at offset 4, after the 4-byte type, and three bytes
       of padding bring the record to 8. */
    INT8 i1_value;
} GINGA_AV_AUD_CFG_T;

typedef struct {
    UINT16 ui2_svl_id;
    UINT16 ui2_svl_rec_id;
} GINGA_NW_SVC_SELECT_T;

/* Handlers the bridge gives the stack; the last argument is the tag given
 * at registration. */
typedef void (*x_ginga_eng_stat_nfy_fct)(BOOL b_ok, GINGA_MW_STATE_T e_cond, void *tag);
typedef void (*x_ginga_app_list_nfy_fct)(GINGA_APP_LIST_STATE_T e_cond, UINT32 count, GINGA_APP_INFO_T *list,
                                         void *tag);
typedef void (*x_ginga_app_stat_nfy_fct)(const CHAR *app_id, GINGA_APP_STATE_T e_cond, void *tag);
typedef void (*x_ginga_av_aud_cfg_nfy_fct)(GINGA_AV_AUD_CFG_T *cfg, void *tag);
typedef void (*x_ginga_svc_change_nfy_fct)(GINGA_NW_SVC_SELECT_T *sel, void *tag);
typedef void (*x_ginga_tv_vid_resize_nfy_fct)(void *tag);
typedef INT32 (*x_ginga_resume_main_tv_nfy_fct)(void *tag);
typedef INT32 (*x_ginga_ott_status_nfy_fct)(BOOL b_start, void *tag);
typedef INT32 (*x_ginga_sc_status_nfy_fct)(GINGA_SC_STATE_EVT_T e_state, void *tag);
/* Unlike the handlers above, this one gets no tag: its last argument is the dialog type. What it
   needs beyond its arguments must come from shared state, even though its registration call takes
   a tag. */
typedef int (*c_ginga_callback_t)(const char *display_name, BOOL enable, const char *data, unsigned type);
/* No tag here either; the last argument is the list, with count giving its length. */
typedef int (*c_ginga_ws_list_nft_fct)(UINT32 count, GINGA_WebServiceClient_T *list);

/* The entry points, in lookup order. */
typedef INT32 (*c_ginga_load_fct)(x_ginga_eng_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_app_list_cb_fct)(x_ginga_app_list_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_app_stat_cb_fct)(x_ginga_app_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_aud_cfg_cb_fct)(x_ginga_av_aud_cfg_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_svc_change_cb_fct)(x_ginga_svc_change_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_tv_vid_resize_cb_fct)(x_ginga_tv_vid_resize_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_ott_status_cb_fct)(x_ginga_ott_status_nfy_fct, void *);
typedef INT32 (*c_ginga_reg_resume_main_tv_cb_fct)(x_ginga_resume_main_tv_nfy_fct, void *);
typedef INT32 (*c_ginga_sc_reg_status_cb_fct)(x_ginga_sc_status_nfy_fct, void *);
typedef INT32 (*c_ginga_set_app_auto_start_fct)(uint8_t on);
typedef INT32 (*c_ginga_screen_setResolution_fct)(unsigned width, unsigned height);
/* Unload, like the four calls after it, takes the same handler type as load, so the compiler
   cannot tell when the handler of one step is passed to another. */
typedef INT32 (*c_ginga_unload_fct)(x_ginga_eng_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_uninitialize_fct)(x_ginga_eng_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_initialize_fct)(x_ginga_eng_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_active_fct)(x_ginga_eng_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_deactive_fct)(x_ginga_eng_stat_nfy_fct, void *);
typedef INT32 (*c_ginga_enable_screen_fct)(uint8_t on);
typedef INT32 (*c_ginga_set_svc_change_result_fct)(INT32 result);
/* The arguments a client's request carries on to the stack (the event, the
 * country, the key and its condition, the dialog and the user's answer) are
 * passed as the 32-bit words the call carries: a value none of
 * GINGA_EVENT_CODE_T, GINGA_COUNTRY_CODE_T, GINGA_KEY_CODE_T, IOM_NFY_COND_T,
 * EN_C_GINGA_DIALOG_TYPE or EN_C_GINGA_USER_SELECTION names goes through as
 * it came, never held in the enumeration. */
typedef INT32 (*c_ginga_send_network_event_fct)(INT32 event);
/* Takes the enumeration itself, unlike the plain call above that carries a client's raw number.
   The four UINT16 arguments have no names and one type, so swapped ids would still compile. */
typedef INT32 (*c_ginga_send_network_event_ex_fct)(GINGA_EVENT_CODE_T event, UINT16, UINT16, UINT16, UINT16,
                                                    UINT32);
typedef INT32 (*c_ginga_set_country_fct)(INT32 country);
/* Both key and cond are signed words, which lets GINGA_KEY_ANY (-2) through unchanged; keyCode is
   a separate number beside them. */
typedef INT32 (*c_ginga_send_key_event_fct)(INT32 key, unsigned keyCode, INT32 cond);
typedef INT32 (*c_ginga_start_app_fct)(const char *app_id, BOOL);
typedef INT32 (*c_ginga_stop_app_fct)(const char *app_id, BOOL);
/* Name and value are pointers to non-const data, so a caller holding constants needs writable
   copies or a cast. */
typedef INT32 (*c_ginga_add_property_fct)(char *name, uint8_t *value, unsigned size, uint8_t, uint8_t);
typedef INT32 (*c_ginga_get_app_list2_fct)(unsigned *count, GINGA_APP_INFO_T *list);
/* Returns the state itself instead of a result code, with the shared values of GINGA_MW_STATE_T: a
   returned 1 may be read as loaded or as uninitialized. */
typedef GINGA_MW_STATE_T (*c_ginga_get_state_fct)(void);
typedef INT32 (*c_ginga_add_dialog_callback_fct)(c_ginga_callback_t, void *tag);
/* Removal has only the function to go by, without a tag, so it needs the same pointer that was
   registered. */
typedef INT32 (*c_ginga_remove_dialog_callback_fct)(c_ginga_callback_t);
typedef INT32 (*c_ginga_set_app_dialog_confirm_fct)(INT32 dialog, INT32 selection);
typedef int (*c_ginga_wsc_trust_client_fct)(char *uuid, BOOL trusted);
typedef int (*c_ginga_wsc_unregister_client_fct)(char *uuid);
typedef int (*c_ginga_regist_webclient_fct)(c_ginga_ws_list_nft_fct, void *tag);

#ifdef __cplusplus
}

#include <cstddef>
/* The stack is looked up at run time, so no linker compares its records with these. The checks
   stop the build when a changed field, packing or enumeration size moves an offset. They stand in
   the C++ part, so a C source that includes this header does not get them. */
static_assert(sizeof(GINGA_APP_INFO_T) == 796 && offsetof(GINGA_APP_INFO_T, s_name) == 17 &&
                  offsetof(GINGA_APP_INFO_T, w2s_name) == 274 && offsetof(GINGA_APP_INFO_T, e_ctrl_code) == 788 &&
                  offsetof(GINGA_APP_INFO_T, b_svc_bounded) == 792 &&
                  offsetof(GINGA_APP_INFO_T, b_user_visible) == 793 &&
                  offsetof(GINGA_APP_INFO_T, b_persistent) == 794,
              "stack application record");
static_assert(sizeof(GINGA_WebServiceClient_T) == 516 && offsetof(GINGA_WebServiceClient_T, name) == 256 &&
                  offsetof(GINGA_WebServiceClient_T, state) == 512,
              "stack web-client record");
/* Offset 4 holds only while the enumeration takes four bytes; a build with short enumerations
   would stop here. */
static_assert(sizeof(GINGA_AV_AUD_CFG_T) == 8 && offsetof(GINGA_AV_AUD_CFG_T, i1_value) == 4, "stack audio record");
static_assert(sizeof(GINGA_NW_SVC_SELECT_T) == 4 && offsetof(GINGA_NW_SVC_SELECT_T, ui2_svl_rec_id) == 2,
              "stack service-selection record");
#endif
