/* The TV middleware framework's plain entry points that the bridge calls:
 * settings, system properties, channels and channel play, source, scan,
 * recording playback, zoom, system, audio, platform messages, the test
 * console and the log. Results are fpi_error: 0 success, non-zero failure. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t fpi_error;
typedef uint8_t fpi_bool;

/* --- settings ------------------------------------------------------------ */
typedef enum { EN_FUNC_STATE_INIT_FINISH = 1 } EN_FUNC_STATE;
typedef enum {
    E_LANGUAGE_FRENCH = 5,
    E_LANGUAGE_ENGLISH = 6,
    E_LANGUAGE_SPANISH = 7,
    E_LANGUAGE_PORTUGUESE = 17,
} MEMBER_LANGUAGE;
typedef enum { E_BRAZIL = 9, E_ARGENTINA = 40 } MEMBER_COUNTRY;

fpi_error ymx_setting_get_state(EN_FUNC_STATE state, fpi_bool *value);
fpi_error ymx_setting_get_menu_language(MEMBER_LANGUAGE *language);

/* --- system properties --------------------------------------------------- */
fpi_error ymx_property_set(const char *name, const char *value);
/* The value, or def when unset. The text stays valid for the life of the
 * process. May give null (no text) when the platform cannot answer. */
const char *ymx_property_get(const char *name, const char *def);

/* --- channels ------------------------------------------------------------ */
typedef enum { E_YMX_SERVICE_TYPE_ATV = 0, E_YMX_SERVICE_TYPE_DTV = 1 } E_YMX_SERVICE_TYPE;

/* One channel row, 204 bytes (the platform's layout). */
typedef struct {
    uint32_t serviceType;        /* 0 */
    uint32_t channelNumber;      /* 4 */
    uint32_t channelId;          /* 8 */
    char channelName[64];        /* 12 */
    uint32_t channelMask;        /* 76: attribute bits matched by the mask queries */
    uint32_t reserved0;          /* 80 */
    int32_t frequency;           /* 84 */
    uint32_t bandwidth;          /* 88 */
    uint32_t modulation;         /* 92 */
    uint16_t muxInfoId;          /* 96 */
    uint16_t originalNetworkId;  /* 98 */
    uint16_t transportStreamId;  /* 100 */
    uint16_t reserved1;          /* 102 */
    uint32_t serviceId;          /* 104 */
    uint8_t reserved2[96];       /* 108 */
} ymx_channel_info_t;

/* One multiplex row, 96 bytes. */
typedef struct {
    uint32_t muxInfoId;          /* 0 */
    int32_t frequency;           /* 4 */
    uint16_t networkId;          /* 8 */
    uint16_t originalNetworkId;  /* 10 */
    uint16_t transportStreamId;  /* 12 */
    uint16_t reserved0;          /* 14 */
    uint8_t reserved1[80];       /* 16 */
} ymx_dtv_mux_info_t;

typedef enum { EN_YMX_DTV_PLAY_ID_MAIN = 0 } EN_YMX_DTV_PLAY_ID;
typedef enum { EN_YMX_DTV_PLAY_TYPE_CURRENT_VIDEO = 0, EN_YMX_DTV_PLAY_TYPE_CURRENT_AUDIO = 1 } EN_YMX_DTV_PLAY_TYPE;
typedef struct {
    uint32_t pid;
    uint32_t streamType;
    char language[4];
    uint32_t reserved;
} ymx_channel_stream_info;

typedef enum {
    E_DTV_SS_NORMAL = 0,
    E_DTV_SS_CH_BLOCK = 4,
    E_DTV_SS_PARENTAL_BLOCK = 5,
    E_DTV_SS_INPUT_BLOCK = 11,
} EN_YMX_DTV_SS_MODE;

fpi_error ymx_channel_get_system_country(MEMBER_COUNTRY *country);
fpi_error ymx_channel_play_get_current_channel_id(uint32_t *id);
fpi_error ymx_channel_get_channel_info_by_id(uint32_t id, ymx_channel_info_t *info);
fpi_error ymx_channel_get_muxInfo(uint16_t muxInfoId, ymx_dtv_mux_info_t *mux);
fpi_error ymx_channel_get_last_channel(uint16_t *id);
fpi_error ymx_channel_get_channelId_by_number(uint32_t serviceType, uint16_t number, uint32_t *id);
fpi_error ymx_channel_get_channel_count_by_mask(uint32_t mask, uint32_t *count);
/* serviceType 0xFFFFFFFF: any type. */
fpi_error ymx_channel_get_current_channelId_by_servicetype(uint32_t serviceType, uint32_t *id);
fpi_error ymx_channel_play(uint32_t id);
/* *count: capacity on entry, rows filled on return. */
fpi_error ymx_channel_get_channellist_by_mask(uint32_t mask, ymx_channel_info_t *list, uint32_t *count);
/* 1 when no such stream is playing. */
fpi_error ymx_channel_play_get_current_stream_info(EN_YMX_DTV_PLAY_ID play, EN_YMX_DTV_PLAY_TYPE type,
                                                   ymx_channel_stream_info *info);
fpi_error ymx_channel_play_get_srceen_mode_info(EN_YMX_DTV_SS_MODE *mode);

/* --- source, scan, recording, zoom, system --------------------------------- */
typedef enum { EN_SOURCE_CURRENT = 0 } EN_SOURCE_TYPE;
typedef enum {
    E_INPUT_ATV = 0,
    E_INPUT_DTV = 1,
    E_INPUT_AV = 2,
    E_INPUT_HDMI1 = 3,
    E_INPUT_HDMI2 = 4,
    E_INPUT_HDMI3 = 5,
    E_INPUT_USB = 6,
    E_INPUT_NONE = 13,
    E_INPUT_NUM = 14,
} EN_API_SOURCE_INPUT;
typedef enum { E_SCAN_STATUS_IDLE = 0, E_SCAN_STATUS_PROGRESS = 1, E_SCAN_STATUS_DONE = 2 } EN_SCAN_STATUS;
typedef enum { E_PVR_MOTION_PLAY = 0, E_PVR_MOTION_PAUSE = 1, E_PVR_MOTION_NUM = 18 } EN_PVR_MOTION;
typedef enum { E_FPI_DTV_DELIVERY_TYPE_ISDB = 4 } EN_FPI_DTV_DELIVERY_TYPE;

fpi_error ymx_source_get_input(EN_SOURCE_TYPE which, EN_API_SOURCE_INPUT *input);
fpi_error ymx_dtv_scan_get_status(EN_SCAN_STATUS *status);
/* 0 while a recording is being played back. */
fpi_error ymx_pvr_play_get_current_motion(EN_PVR_MOTION *motion);
fpi_error ymx_zoom_get_small_window_state(fpi_bool *shown);
fpi_error ymx_system_is_hw_suport_ginga(fpi_bool *is_support);

/* --- audio ---------------------------------------------------------------- */
typedef enum {
    EN_YMX_AUDIO_DEVICE_TYPE_MAIN = 1,
    EN_YMX_AUDIO_DEVICE_TYPE_HEADPHONE = 2,
    EN_YMX_AUDIO_DEVICE_TYPE_CAPTURE = 4,
    EN_YMX_AUDIO_DEVICE_TYPE_SPDIF = 8,
    EN_YMX_AUDIO_DEVICE_TYPE_AVOUT = 16,
} EN_YMX_AUDIO_DEVICE_TYPE;
typedef enum { EN_YMX_AUDIO_INPUT_TYPE_MAIN = 0 } EN_YMX_AUDIO_INPUT_TYPE;
typedef enum { EN_YMX_AUDIO_BASS_VALUE_TYPE = 0, EN_YMX_AUDIO_TREBLE_VALUE_TYPE = 1 } EN_YMX_AUDIO_VALUE_TYPE;
typedef enum { EN_ACT_EXEC = 0, EN_ACT_SAVE = 1, EN_ACT_EXEC_SAVE = 2 } EN_ACT_CTRL;

fpi_error ymx_audio_get_balance(EN_YMX_AUDIO_DEVICE_TYPE device, int16_t *value);
fpi_error ymx_audio_get_value(EN_YMX_AUDIO_VALUE_TYPE type, int16_t *value);
fpi_error ymx_audio_get_volume_ex(EN_YMX_AUDIO_DEVICE_TYPE device, EN_YMX_AUDIO_INPUT_TYPE input, int16_t *value);
fpi_error ymx_audio_set_volume_ex(EN_YMX_AUDIO_DEVICE_TYPE device, EN_YMX_AUDIO_INPUT_TYPE input, int16_t value,
                                  EN_ACT_CTRL act);
fpi_error ymx_audio_set_balance(EN_YMX_AUDIO_DEVICE_TYPE device, int16_t value, EN_ACT_CTRL act);
fpi_error ymx_audio_set_value(EN_YMX_AUDIO_VALUE_TYPE type, int16_t value, EN_ACT_CTRL act);

/* --- platform messages ---------------------------------------------------- */
enum {
    CMD_UI_NOTIFY_SS_CH_BLOCK = 1007,
    CMD_UI_NOTIFY_SS_PARENTAL_BLOCK = 1008,
    CMD_UI_NOTIFY_SS_COMMON_VIDEO = 1011,
    CMD_UI_NOTIFY_SIGNAL_UNLOCK = 1016,
    CMD_UI_NOTIFY_SIGNAL_LOCK = 1017,
    CMD_UI_NOTIFY_TV_EXCHANGE_END = 1064,
    CMD_UI_NOTIFY_CHANNEL_PLAY_END = 1122,
    CMD_UI_NOTIFY_DTV_SS_INPUT_BLOCK = 1134,
    CMD_UI_NOTIFY_DTV_TOT_UPDATE = 1146,
    CMD_UI_NOTIFY_CHANNEL_UPDATE = 1152,
    CMD_UI_NOTIFY_CHANNEL_CLEANED = 1154,
    CMD_AM_NOTIFY_LINUX_RESUME_FINISHED = 1274,
    CMD_AM_NOTIFY_LINUX_SUSPENDED_START = 1278,
    CMD_UI_NOTIFY_VIDEO_MUTE = 1280,
    CMD_UI_NOTIFY_DTV_DELIVERY_CHANGE = 2040,
};

/* One platform message, 20 bytes on every target. `data` carries the
 * platform's own address of extra bytes as 32 bits; receivers never
 * dereference it. */
typedef struct {
    int32_t msg;       /* 0 */
    int32_t data1;     /* 4 */
    int32_t data2;     /* 8 */
    uint32_t data;     /* 12 */
    int32_t datasize;  /* 16 */
} st_msg_notify_t;

typedef int (*ymx_msg_cb)(st_msg_notify_t *msg, void *tag);
/* Messages are delivered on the platform's message thread; a repeated
 * subscription of the same handler and tag is kept once. */
fpi_error ymx_msg_add_callback(ymx_msg_cb callback, void *tag);

/* --- test console --------------------------------------------------------- */
/* Registers a command typed on the platform's test console. argument_format
 * has one letter per argument: 'i' an int, 's' a char* text. The console
 * calls function, on its own thread, as void (*)(int or char*, ...) with the
 * typed arguments, at most 6 of them. */
int ymx_nvqi_addCommand(const char *command, const char *function_name, const char *help,
                        const char *argument_format, void *function);

/* --- log ------------------------------------------------------------------ */
int log_get_cmd(int module);
/* Whether a message of this module and level goes to the console log
 * (ymx_log_printfs) or to the file log (fpi_log_printf). */
int log_is_output(int module, int level);
int log_is_outfile(int module, int level);
void ymx_log_printfs(const char *tag, int cmd, int level, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void fpi_log_printf(int cmd, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void ymx_log_printf(const char *source, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(ymx_channel_info_t) == 204, "channel row");
static_assert(offsetof(ymx_channel_info_t, channelId) == 8 && offsetof(ymx_channel_info_t, frequency) == 84 &&
                  offsetof(ymx_channel_info_t, muxInfoId) == 96 &&
                  offsetof(ymx_channel_info_t, transportStreamId) == 100 &&
                  offsetof(ymx_channel_info_t, serviceId) == 104 && offsetof(ymx_channel_info_t, channelMask) == 76,
              "channel row offsets");
static_assert(sizeof(ymx_dtv_mux_info_t) == 96 && offsetof(ymx_dtv_mux_info_t, networkId) == 8, "mux row");
static_assert(sizeof(st_msg_notify_t) == 20 && offsetof(st_msg_notify_t, data) == 12 &&
                  offsetof(st_msg_notify_t, datasize) == 16,
              "platform message");
#endif
