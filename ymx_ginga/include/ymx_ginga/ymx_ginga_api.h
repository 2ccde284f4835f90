/* The bridge's function API (names beginning ymx_ginga_), its message and
 * argument enumerations, the callback slot's type and the four client
 * records. A record's memory layout (little-endian, natural alignment) is
 * also its layout inside a binder blob; texts are NUL-terminated inside
 * their arrays; padding carries no meaning. */
#pragma once
#include <stdint.h>

#include "povatv/ymx_tv.h" /* fpi_error, fpi_bool */

#ifdef __cplusplus
extern "C" {
#endif

/* The parameters depend on the message. In ginga_apps.cpp STATE carries its kind in param0: 0 for
   an application's state (param1 holds it), 1 for a service change, 2 for a video resize, 3 for a
   return to the main programme. AUDIO_SETTING_CHANGE carries the setting's type and value,
   APPLIST_CHANGE a 0 and the list condition. */
typedef enum {
    EN_YMX_GINGA_MSG_TYPE_DIALOG = 0,
    EN_YMX_GINGA_MSG_TYPE_STATE = 1,
    EN_YMX_GINGA_MSG_TYPE_AUDIO_SETTING_CHANGE = 2,
    EN_YMX_GINGA_MSG_TYPE_APPLIST_CHANGE = 3,
    EN_YMX_GINGA_MSG_TYPE_TARGET_APP = 4,
    EN_YMX_GINGA_MSG_TYPE_MAX = 5,
} EN_YMX_GINGA_MSG_TYPE;

/* The bridge's one callback: every message of the bridge, with its two
 * parameters and the userdata given with it. */
typedef fpi_error (*ymx_ginga_callback_t)(EN_YMX_GINGA_MSG_TYPE msg, int param0, int param1, void *userdata);

/* Requests that go into the bridge through ymx_ginga_send_state. The STATE message that comes out
   of it has its own numbering: 1 is UNLOAD here but a service change there. */
typedef enum {
    EN_YMX_GINGA_LOAD = 0,
    EN_YMX_GINGA_UNLOAD = 1,
    EN_YMX_GINGA_OPEN = 2,
    EN_YMX_GINGA_CLOSE = 3,
    EN_YMX_GINGA_ACTIVE = 4,
    EN_YMX_GINGA_DEACTIVE = 5,
    EN_YMX_GINGA_CHANGE_CHANNEL_OK = 6,
    EN_YMX_GINGA_CLEAN_APP_LIST = 7,
    EN_YMX_GINGA_MAX = 8,
} EN_YMX_GINGA_STATE;

/* Numbering starts at 1, so a zeroed variable names no event. */
typedef enum {
    EN_YMX_GINGA_NW_EVT_TS_SELECTED = 1,
    EN_YMX_GINGA_NW_EVT_TS_UNSELECTED = 2,
    EN_YMX_GINGA_NW_EVT_TS_SELECTION_ERROR = 3,
    EN_YMX_GINGA_NW_EVT_TS_LIST_CHANGED = 4,
    EN_YMX_GINGA_NW_EVT_SERVICE_SELECTED = 5,
    EN_YMX_GINGA_NW_EVT_SERVICE_UNSELECTED = 6,
    EN_YMX_GINGA_NW_EVT_SERVICE_COMPONENT_SELECTED = 7,
    EN_YMX_GINGA_NW_EVT_SERVICE_COMPONENT_UNSELECTED = 8,
    EN_YMX_GINGA_NW_EVT_SCANNING_STATUS = 9,
} EN_YMX_GINGA_EVENT_CODE;

typedef enum { EN_YMX_GINGA_CNRY_BRZ = 0, EN_YMX_GINGA_CNRY_AGR = 1 } EN_YMX_GINGA_COUNTRY_CODE;

/* Digit keys equal their digit: the entries without a number count on from KEY_0, so KEY_7 is 7.
   One more entry among them would push KEY_9 to 10, the value fixed for KEY_DOWN. ANY and UNKNOWN
   are negative, so a code needs a check before it indexes a table. */
typedef enum {
    EN_YMX_GINGA_KEY_ANY = -2,
    EN_YMX_GINGA_KEY_UNKNOWN = -1,
    EN_YMX_GINGA_KEY_0 = 0,
    EN_YMX_GINGA_KEY_1,
    EN_YMX_GINGA_KEY_2,
    EN_YMX_GINGA_KEY_3,
    EN_YMX_GINGA_KEY_4,
    EN_YMX_GINGA_KEY_5,
    EN_YMX_GINGA_KEY_6,
    EN_YMX_GINGA_KEY_7,
    EN_YMX_GINGA_KEY_8,
    EN_YMX_GINGA_KEY_9,
    EN_YMX_GINGA_KEY_DOWN = 10,
    EN_YMX_GINGA_KEY_LEFT = 11,
    EN_YMX_GINGA_KEY_RIGHT = 12,
    EN_YMX_GINGA_KEY_UP = 13,
    EN_YMX_GINGA_KEY_ENTER = 14,
    EN_YMX_GINGA_KEY_BACK = 15,
    EN_YMX_GINGA_KEY_EXIT = 16,
    EN_YMX_GINGA_KEY_RED = 17,
    EN_YMX_GINGA_KEY_GREEN = 18,
    EN_YMX_GINGA_KEY_YELLOW = 19,
    EN_YMX_GINGA_KEY_BLUE = 20,
    EN_YMX_GINGA_KEY_ASTERISK = 21,
    EN_YMX_GINGA_KEY_SHARP = 22,
    EN_YMX_GINGA_KEY_MENU = 23,
    EN_YMX_GINGA_KEY_INFO = 24,
    EN_YMX_GINGA_KEY_GUIDE = 25,
    EN_YMX_GINGA_KEY_VOL_DOWN = 26,
    EN_YMX_GINGA_KEY_VOL_UP = 27,
    EN_YMX_GINGA_KEY_CH_DOWN = 28,
    EN_YMX_GINGA_KEY_CH_UP = 29,
    EN_YMX_GINGA_KEY_REWIND = 30,
    EN_YMX_GINGA_KEY_STOP = 31,
    EN_YMX_GINGA_KEY_EJECT = 32,
    EN_YMX_GINGA_KEY_PLAY = 33,
    EN_YMX_GINGA_KEY_RECORD = 34,
    EN_YMX_GINGA_KEY_PAUSE = 35,
    EN_YMX_GINGA_KEY_POWER = 36,
} EN_YMX_GINGA_KEY_CODE;

typedef enum { EN_YMX_GINGA_NONE = 0, EN_YMX_GINGA_BTN_DOWN = 1, EN_YMX_GINGA_BTN_UP = 2 } EN_YMX_GINGA_KEY_TYPE;

/* Zero is DIALOG_APP, so filling a dialog record with zeroes does not mark it as empty;
   eDialogType has to be set to MAX for that. */
typedef enum {
    EN_YMX_GINGA_DIALOG_APP = 0,
    EN_YMX_GINGA_DIALOG_PIN = 1,
    EN_YMX_GINGA_DIALOG_QR_CODE = 2,
    EN_YMX_GINGA_DIALOG_TARGET_APP = 3,
    EN_YMX_GINGA_DIALOG_MAX = 4, /* no dialog */
} EN_YMX_GINGA_DIALOG_TYPE;

/* Zero is TRUSTED, so a zero-filled client record already carries that state; code that fills a
   record has to write the state explicitly. */
typedef enum {
    EN_YMX_GINGA_WSC_STATE_TRUSTED = 0,
    EN_YMX_GINGA_WSC_STATE_UNTRUSTED = 1,
    EN_YMX_GINGA_WSC_STATE_UNDEFINED = 2,
    EN_YMX_GINGA_WSC_STATE_DELETE = 3,
} YMX_GINGA_WSC_STATE;

/* The values jump from 3 to 254, so they do not suit a table indexed by type. */
typedef enum {
    EN_YMX_GINGA_STORAGE_DEVICE_TYPE_NON = 0,
    EN_YMX_GINGA_STORAGE_DEVICE_TYPE_INTERNAL = 1,
    EN_YMX_GINGA_STORAGE_DEVICE_TYPE_USB = 2,
    EN_YMX_GINGA_STORAGE_DEVICE_TYPE_SDCARD = 3,
    EN_YMX_GINGA_STORAGE_DEVICE_TYPE_OTHER = 254,
    EN_YMX_GINGA_STORAGE_DEVICE_TYPE_ANY = 255,
} EN_YMX_GINGA_DEVICE_TYPE;

typedef enum {
    YMX_GINGA_DEVICE_STATE_REMOVE_DISK = 0,
    YMX_GINGA_DEVICE_STATE_ADD_DISK = 1,
    YMX_GINGA_DEVICE_STATE_ADD_DISK_WITHOUT_MOUNT = 2,
} YMX_GINGA_DEVICE_STATE;

typedef enum {
    EN_YMX_GINGA_DLG_ACK_DISMISS = 0,
    EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT = 1,
    EN_YMX_GINGA_DLG_ACK_TIMEOUT = 2,
    EN_YMX_GINGA_DLG_ACK_INTERRUPTED = 3,
    EN_YMX_GINGA_DLG_ACK_NOT_SUPPORT = 4,
} YMX_GINGA_DLG_ACK_TYPE;

typedef enum {
    EN_YMX_GINGA_USER_SELECTION_NO = 0,
    EN_YMX_GINGA_USER_SELECTION_YES = 1,
    EN_YMX_GINGA_USER_SELECTION_MAX = 2,
} EN_YMX_GINGA_USER_SELECTION;

/* One application, 284 bytes. */
typedef struct {
    /* Holds 16 characters and the terminator. The two texts take 17 + 257 = 274 bytes, so two
       padding bytes follow before isRunning at 276. */
    char appId[17];
    char appName[257];
    int32_t isRunning; /* 1 running, 0 not */
    fpi_bool persist;
} ymx_ginga_applist_t;

/* The pending dialog, 300 bytes. */
typedef struct {
    /* Four bytes of type and 17 + 257 bytes of text end at 278; two padding bytes then bring
       timeout to 280. */
    EN_YMX_GINGA_DIALOG_TYPE eDialogType;
    char appId[17];
    char appName[257];
    int32_t timeout;
    int32_t userControl;
    char pin[5];
    /* The record has no room for the payload itself, which is fetched separately with
       ymx_ginga_get_dialog_qr_info. */
    int32_t qrcodeLen; /* length of the QR payload the bridge holds */
} ymx_ginga_app_dialog_t;

/* One web-service client, 520 bytes. */
typedef struct {
    /* The two texts end at 514, and two padding bytes put state at 516. */
    char uuid[257];
    char appName[257];
    YMX_GINGA_WSC_STATE state;
} ymx_ginga_webclient_info_t;

/* One storage device, 1036 bytes. */
typedef struct {
    char mountpath[1024];
    fpi_bool readonly;
    EN_YMX_GINGA_DEVICE_TYPE type;
    YMX_GINGA_DEVICE_STATE state;
} ymx_ginga_storage_device_info_t;

/* There is one slot, so the bridge holds a single listener at a time. The callback runs on the
   thread that raised the message, with GingaStateLock released. */
fpi_error ymx_ginga_add_callback(ymx_ginga_callback_t callback, void *userdata);
fpi_error ymx_ginga_remove_callback(ymx_ginga_callback_t callback, void *userdata);

fpi_error ymx_ginga_send_state(EN_YMX_GINGA_STATE state);
fpi_error ymx_ginga_send_network_event(EN_YMX_GINGA_EVENT_CODE networkEvent);
fpi_error ymx_ginga_set_country(EN_YMX_GINGA_COUNTRY_CODE country);
fpi_error ymx_ginga_send_key_event(EN_YMX_GINGA_KEY_CODE e_ginga_key, int keyCode, EN_YMX_GINGA_KEY_TYPE keyType);
fpi_error ymx_ginga_get_state(fpi_bool *state);
fpi_error ymx_ginga_is_hw_support(fpi_bool *is_support);
/* On entry *count is the room in plist, in records; on return it is the number of records to read.
   Room for GINGA_APP_LIST_LENGTH (10) is enough for whatever the cache can hold, while less room
   than the cached count fails with *count set to 0. */
fpi_error ymx_ginga_get_applist(ymx_ginga_applist_t *plist, int *count);
/* appindex is a position in the bridge's application cache, and a new list may change which
   application stands there. 1 starts it and 0 stops it. */
fpi_error ymx_ginga_set_app_state(int appindex, int startorstop);
fpi_error ymx_ginga_get_app_dialog_infos(ymx_ginga_app_dialog_t *dialog);
fpi_error ymx_ginga_get_dialog_qr_info(char *qrinfo, int qrLen);
fpi_error ymx_ginga_set_app_dialog_confirm(YMX_GINGA_DLG_ACK_TYPE eAckType, EN_YMX_GINGA_USER_SELECTION confirm);
fpi_error ymx_ginga_get_webclient_num(int *count);
fpi_error ymx_ginga_get_webclient_list(ymx_ginga_webclient_info_t *infos, int *count);
fpi_error ymx_ginga_set_web_client(char *uuid, YMX_GINGA_WSC_STATE state);
fpi_error ymx_ginga_set_storage_infos(ymx_ginga_storage_device_info_t *infos, int size);

#ifdef __cplusplus
}

#include <cstddef>
/* A record goes into a blob as it lies in memory, so a moved member has to stop the build. The
   checks stand in the C++ part; a C unit that includes this header does not run them. */
static_assert(sizeof(ymx_ginga_applist_t) == 284 && offsetof(ymx_ginga_applist_t, appName) == 17 &&
                  offsetof(ymx_ginga_applist_t, isRunning) == 276 && offsetof(ymx_ginga_applist_t, persist) == 280,
              "application record layout");
/* appId at 4 also holds the enum to four bytes, and qrcodeLen at 296 accounts for the three
   padding bytes after pin, which ends at 293. */
static_assert(sizeof(ymx_ginga_app_dialog_t) == 300 && offsetof(ymx_ginga_app_dialog_t, appId) == 4 &&
                  offsetof(ymx_ginga_app_dialog_t, appName) == 21 && offsetof(ymx_ginga_app_dialog_t, timeout) == 280 &&
                  offsetof(ymx_ginga_app_dialog_t, userControl) == 284 && offsetof(ymx_ginga_app_dialog_t, pin) == 288 &&
                  offsetof(ymx_ginga_app_dialog_t, qrcodeLen) == 296,
              "dialog record layout");
/* With state at 516, a size of 520 leaves exactly four bytes for the enum. */
static_assert(sizeof(ymx_ginga_webclient_info_t) == 520 && offsetof(ymx_ginga_webclient_info_t, appName) == 257 &&
                  offsetof(ymx_ginga_webclient_info_t, state) == 516,
              "web-client record layout");
/* 1024 bytes of path and three four-byte steps make 1036, with no padding ahead of readonly
   because 1024 is already aligned. */
static_assert(sizeof(ymx_ginga_storage_device_info_t) == 1036 &&
                  offsetof(ymx_ginga_storage_device_info_t, readonly) == 1024 &&
                  offsetof(ymx_ginga_storage_device_info_t, type) == 1028 &&
                  offsetof(ymx_ginga_storage_device_info_t, state) == 1032,
              "storage record layout");
#endif
