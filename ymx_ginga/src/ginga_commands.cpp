// The function API's commands through which the television's user interface
// drives the Ginga stack: lifecycle, network events, country, keys, the
// user's open/closed choice and the hardware query; and the audio restore.
#include <cstdio>
#include <cstring>

#include "ginga_words.h"
#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_selection.h"

namespace {

// Turns commands from the user interface into calls on the stack's entry points. A command that
// calls the stack directly first takes a copy of the stack view, then checks that the stack is
// bound and that the entry point exists. Errors from the stack are mostly logged and dropped, so a
// return of 0 usually means that the command was passed on, not that the stack accepted it. The
// application record and the selection flags are read and written under GingaStateLock, which is
// released before the stack is called.
const char kEnable[] = "app.ui.ginga.enable";

// Ends the life of a stack result: nonzero is logged with its step, then dropped, so the caller
// goes on. Steps can be shared: the eight restart calls in ginga_set_country_word all log 3.
void log_ret(int step, int r) {
    if (r != 0) GINGA_LOG(2, "%s->[Ln:%d][RET=%d] ERROR!\n", "new ginga", step, r);
}

// Returns 1 so that a caller can log and fail in a single return statement. The step is a number
// chosen by the caller, although the log calls it a line.
fpi_error refuse(const char* fn, int step) {
    GINGA_LOG(2, "%s line = %d failed\n", fn, step);
    return 1;
}

fpi_error refuse_state(int step) { return refuse("ymx_ginga_send_state", step); }

// Only the value 1 counts as off. ginga_set_country_word tests for 0 instead, so a third value
// would let ACTIVE through here and still skip the restart there.
bool switched_off() { return ginga_enable_setting() == 1; }

// The view is taken once at entry, before the switch, so LOAD must not rely on it for what it has
// just loaded.
fpi_error send_state(int32_t state) {
    const ginga_stack_view_s v = ginga_stack_view();
    const ginga_entry_points_s& g = v.fn;
    switch (state) {
    case EN_YMX_GINGA_LOAD: {
        const int r = ginga_load(1);
        GINGA_LOG(2, "new ginga ,EN_YMX_GINGA_LOAD ret=%d\n", r);
        return r;
    }
    case EN_YMX_GINGA_UNLOAD:
        ginga_unload();
        return 0;
    case EN_YMX_GINGA_OPEN:
        // Recorded before the stack is checked, so the user's choice stands even when the command
        // is then refused. The sense is inverted: "0" means open and "1" means closed.
        ymx_property_set(kEnable, "0");
        if (!v.bound || !g.c_ginga_initialize) return refuse_state(2);
        log_ret(2, g.c_ginga_initialize(ginga_init_stat_nfy_fct, &g_gingaTv));
        return 0;
    case EN_YMX_GINGA_CLOSE:
        ymx_property_set(kEnable, "1");
        if (!v.bound || !g.c_ginga_uninitialize) return refuse_state(3);
        log_ret(3, g.c_ginga_uninitialize(ginga_uninit_stat_nfy_fct, &g_gingaTv));
        // Comes after the uninitialize call, so the user's levels are written last. A refused
        // close returns earlier and leaves the audio alone.
        ginga_set_user_audio_setting();
        return 0;
    case EN_YMX_GINGA_ACTIVE:
        if (!v.bound || switched_off()) return refuse_state(4);
        // Without playing audio the activation fails before the screen is enabled or an entry
        // point is tested.
        if (!ginga_audio_playing()) {
            printf("new ginga ,active out noaudio\n");
            fflush(stdout);
            return 1;
        }
        // Both entry points are tested before either is called; otherwise the screen could be
        // enabled for an activation that cannot follow.
        if (!g.c_ginga_enable_screen || !g.c_ginga_active) return refuse_state(4);
        GINGA_LOG(2, "new ginga ,active enter\n");
        log_ret(4, g.c_ginga_enable_screen(1));
        log_ret(4, g.c_ginga_active(ginga_active_stat_nfy_fct, &g_gingaTv));
        return 0;
    case EN_YMX_GINGA_DEACTIVE:
        if (!v.bound || switched_off() || !g.c_ginga_enable_screen || !g.c_ginga_deactive) return refuse_state(5);
        GINGA_LOG(2, "new ginga ,deactive enter\n");
        log_ret(5, g.c_ginga_enable_screen(0));
        log_ret(5, g.c_ginga_deactive(ginga_deactive_stat_nfy_fct, &g_gingaTv));
        {
            // Taken only after the stack calls have returned. curr_app_state matters beyond this
            // record: ginga_send_key_event_word reads it to decide whether a key is passed on.
            GingaStateLock lock;
            g_gingaTv.app_nums = 0;
            std::memset(g_gingaTv.app_list, 0, sizeof g_gingaTv.app_list);
            std::memset(g_gingaTv.curr_app_id, 0, sizeof g_gingaTv.curr_app_id);
            g_gingaTv.curr_app_state = GINGA_APP_UNINIT;
        }
        ginga_set_user_audio_setting();
        return 0;
    case EN_YMX_GINGA_CHANGE_CHANNEL_OK:
        // Needs only the binding and the entry point; unlike ACTIVE and DEACTIVE, this command
        // does not look at the user's setting.
        if (!v.bound || !g.c_ginga_set_svc_change_result) return refuse_state(6);
        log_ret(6, g.c_ginga_set_svc_change_result(0));
        GINGA_LOG(2, "new ginga ,channelChangeResult out\n");
        ginga_set_user_audio_setting();
        return 0;
    case EN_YMX_GINGA_CLEAN_APP_LIST:
        if (!v.bound) return refuse_state(7);
        GINGA_LOG(2, "new ginga ,cleanApplist enter\n");
        {
            // The current application and its state stay as they were.
            GingaStateLock lock;
            g_gingaTv.app_nums = 0;
            std::memset(g_gingaTv.app_list, 0, sizeof g_gingaTv.app_list);
        }
        GINGA_LOG(2, "new ginga ,cleanApplist out\n");
        return 0;
    default:
        // An unknown state does nothing and counts as success.
        return 0;
    }
}

// Bound and loaded, or the refusal already logged.
bool bound_and_loaded(const ginga_stack_view_s& v, const char* fn) {
    if (!v.bound) {
        refuse(fn, 1);
        return false;
    }
    if (!v.loaded) {
        GINGA_LOG(2, "new ginga , have not load ok \n");
        return false;
    }
    return true;
}

// Turns a platform result into a yes or no, which the caller keeps so that it can skip the
// matching write later.
bool audio_read(fpi_error r, const char* what) {
    if (r == 0) return true;
    GINGA_LOG(2, " ginga_set_user_audio_setting, get %s failed!\n", what);
    return false;
}

}  // namespace

extern "C" fpi_error ymx_ginga_send_state(EN_YMX_GINGA_STATE state) { return ginga_send_state_word(state); }

// Takes a plain 32-bit word, so a number outside the enumeration can be passed in; it reaches the
// default branch of send_state.
fpi_error ginga_send_state_word(int32_t state) {
    GINGA_LOG(2, "new ginga ,ymx_ginga_send_state state=%d \n", state);
    const fpi_error r = send_state(state);
    if (r == 0) GINGA_LOG(2, "new ginga ,exit ymx_ginga_send_state \n");
    return r;
}

extern "C" fpi_error ymx_ginga_send_network_event(EN_YMX_GINGA_EVENT_CODE networkEvent) {
    return ginga_send_network_event_word(networkEvent);
}

// Refusals return 1, but a stream selection that cannot be sent now, for lack of audio or because
// the input is not DTV, returns 0 without reaching the stack.
fpi_error ginga_send_network_event_word(int32_t networkEvent) {
    const char* fn = "ymx_ginga_send_network_event";
    const ginga_stack_view_s v = ginga_stack_view();
    if (!bound_and_loaded(v, fn)) return 1;
    if (switched_off()) return refuse(fn, 1);

    // The query's result is not looked at, so the starting value decides what happens if mode is
    // left untouched: the event goes through.
    EN_YMX_DTV_SS_MODE mode = E_DTV_SS_NORMAL;
    ymx_channel_play_get_srceen_mode_info(&mode);
    GINGA_LOG(2, "new ginga ,sendNetworkEvent mode=%d\n", mode);
    // A blocked screen stops all events, an unselection as well, before a flag is changed.
    if (mode == E_DTV_SS_CH_BLOCK || mode == E_DTV_SS_PARENTAL_BLOCK || mode == E_DTV_SS_INPUT_BLOCK)
        return refuse(fn, 2);

    GINGA_LOG(2, "new ginga ,sendNetworkEvent event=%d\n", networkEvent);
    if (networkEvent == EN_YMX_GINGA_NW_EVT_TS_LIST_CHANGED) {
        {
            // Set before the event goes out, so the flag stays set even if the stack then rejects
            // the event or has no entry point for it.
            GingaStateLock lock;
            gIsNeedSelected = 1;
        }
        GINGA_LOG(2, "%s line = %d gIsNeedSelected = 1 \n", fn, 3);
    } else if (networkEvent == EN_YMX_GINGA_NW_EVT_TS_SELECTED) {
        // The selection is put off rather than refused: gIsNeedSelected remembers it, and neither
        // gTsSlected nor gSvcSlected is changed.
        if (!ginga_audio_playing()) {
            GINGA_LOG(2, "[%s] call , no current playing audio,NeedSelected gIsNeedSelected = 1 \n", fn);
            GingaStateLock lock;
            gIsNeedSelected = 1;
            return 0;
        }
        EN_API_SOURCE_INPUT input = E_INPUT_NONE;
        // input starts as E_INPUT_NONE, so a source that could not be read is treated as not DTV.
        ymx_source_get_input(EN_SOURCE_CURRENT, &input);
        if (input != E_INPUT_DTV) {
            GINGA_LOG(2, "%s line = %d not dtv\n", fn, 3);
            return 0;
        }
    }

    if (!v.fn.c_ginga_send_network_event) return refuse(fn, 4);
    const INT32 r = v.fn.c_ginga_send_network_event(networkEvent);
    log_ret(4, r);
    // Every event the stack accepts sets the stream flag, an unselection
    // too: the next unselect from the platform then runs in full. A stream
    // selection also counts the service as selected, answered or not.
    const bool ts_selected = networkEvent == EN_YMX_GINGA_NW_EVT_TS_SELECTED;
    {
        GingaStateLock lock;
        if (r == 0) gTsSlected = 1;
        if (ts_selected) gSvcSlected = 1;
    }
    if (r == 0) GINGA_LOG(2, "%s line = %d gTsSlected = 1\n", fn, 4);
    if (ts_selected) {
        GINGA_LOG(2, "new ginga ,sendNetworkEvent gSvcSlected = 1\n");
        // Runs after the lock is released and with both flags already updated.
        send_network_event_ex(GINGA_NW_EVT_TS_SELECTED);
    }
    GINGA_LOG(2, "new ginga ,sendNetworkEvent out\n");
    // The stack's result is not handed back. If r is 5 for a stream selection, the error is
    // logged, gTsSlected keeps its value, gSvcSlected becomes 1 and the caller still gets 0.
    return 0;
}

extern "C" fpi_error ymx_ginga_set_country(EN_YMX_GINGA_COUNTRY_CODE country) {
    return ginga_set_country_word(country);
}

fpi_error ginga_set_country_word(int32_t country) {
    const char* fn = "ymx_ginga_set_country";
    const ginga_stack_view_s v = ginga_stack_view();
    if (!bound_and_loaded(v, fn)) return 1;
    const ginga_entry_points_s& g = v.fn;
    if (!g.c_ginga_set_country) return refuse(fn, 1);
    GINGA_LOG(2, "new ginga ,setCountry country=%d ,0 :brz,1:agr\n", country);
    log_ret(2, g.c_ginga_set_country(country));
    // The restart runs only when the setting is exactly 0; otherwise the country is just handed to
    // the stack.
    if (ginga_enable_setting() == 0) {
        // Restart the stack under the new country; the selection flags stay.
        GINGA_LOG(2, "new ginga ,setCountry_c_ginga_uninitialize out\n");
        // Each entry point is tested on its own, so a missing one is stepped over and the rest of
        // the sequence still runs.
        if (g.c_ginga_enable_screen) log_ret(3, g.c_ginga_enable_screen(0));
        if (g.c_ginga_deactive) log_ret(3, g.c_ginga_deactive(ginga_active_stat_nfy_fct, &g_gingaTv));
        // Sent straight to the stack and not through ginga_send_network_event_word, whose checks
        // and flag updates are therefore bypassed.
        if (g.c_ginga_send_network_event) log_ret(3, g.c_ginga_send_network_event(GINGA_NW_EVT_TS_UNSELECTED));
        if (g.c_ginga_uninitialize) log_ret(3, g.c_ginga_uninitialize(ginga_uninit_stat_nfy_fct, &g_gingaTv));
        GINGA_LOG(2, "new ginga ,setCountry _c_ginga_initialize out\n");
        // From here the stack is brought up again: initialised first, then given the screen,
        // activated, and told of the stream last.
        if (g.c_ginga_initialize) log_ret(3, g.c_ginga_initialize(ginga_init_stat_nfy_fct, &g_gingaTv));
        if (g.c_ginga_enable_screen) log_ret(3, g.c_ginga_enable_screen(1));
        if (g.c_ginga_active) log_ret(3, g.c_ginga_active(ginga_active_stat_nfy_fct, &g_gingaTv));
        if (g.c_ginga_send_network_event) log_ret(3, g.c_ginga_send_network_event(GINGA_NW_EVT_TS_SELECTED));
    }
    GINGA_LOG(2, "new ginga ,setCountry out\n");
    return 0;
}

extern "C" fpi_error ymx_ginga_send_key_event(EN_YMX_GINGA_KEY_CODE e_ginga_key, int keyCode,
                                              EN_YMX_GINGA_KEY_TYPE keyType) {
    return ginga_send_key_event_word(e_ginga_key, keyCode, keyType);
}

fpi_error ginga_send_key_event_word(int32_t e_ginga_key, int keyCode, int32_t keyType) {
    const ginga_stack_view_s v = ginga_stack_view();
    if (!bound_and_loaded(v, "ymx_ginga_send_key_event")) return 1;
    // The stack reports the state; read it as the number it gave, whatever
    // its value.
    int32_t app_state;
    static_assert(sizeof app_state == sizeof g_gingaTv.curr_app_state, "application state is 32 bits");
    {
        GingaStateLock lock;
        std::memcpy(&app_state, &g_gingaTv.curr_app_state, sizeof app_state);
    }
    GINGA_LOG(2, "new ginga ,sendKeyEvent  curr_app_state = %d\n", app_state);
    const c_ginga_send_key_event_fct send = v.fn.c_ginga_send_key_event;
    // The bits are kept and only the sign is lost: a keyCode of -1 goes out as 4294967295.
    const unsigned code = static_cast<unsigned>(keyCode);
    const INT32 cond = keyType;
    // Compared as unsigned, so a negative state such as -1 becomes 4294967295, lies above
    // GINGA_APP_READY and lets keys through.
    if (static_cast<uint32_t>(app_state) <= static_cast<uint32_t>(GINGA_APP_READY)) {
        // No application has started: only EXIT reaches a ready one.
        if (e_ginga_key == EN_YMX_GINGA_KEY_EXIT && app_state == GINGA_APP_READY && send) {
            GINGA_LOG(2, "new ginga ,sendKeyEvent keyCode=%d,keyType=%d,ginga_key=%d\n", keyCode, keyType,
                      GINGA_KEY_EXIT);
            log_ret(2, send(GINGA_KEY_EXIT, code, cond));
        }
        GINGA_LOG(2, "new ginga ,sendKeyEvent fail curr_app_state = %d,keyType=%d\n", app_state, keyType);
        // Returned even when EXIT was sent just above, so the result does not show whether the key
        // went out.
        return 1;
    }
    if (!send) return refuse("ymx_ginga_send_key_event", 3);
    GINGA_LOG(2, "new ginga ,sendKeyEvent keyCode=%d,keyType=%d,ginga_key=%d\n", keyCode, keyType, e_ginga_key);
    if (send(e_ginga_key, code, cond) == 0) {
        GINGA_LOG(2, "new ginga ,sendKeyEvent out\n");
        return 0;
    }
    GINGA_LOG(2, "new ginga ,sendKeyEvent fail\n");
    return 1;
}

extern "C" fpi_error ymx_ginga_get_state(fpi_bool* state) {
    if (!state) return 1;
    // The answer is the inverse of the stored text: "0" gives 1 and "1" gives 0. A null text also
    // gives 0.
    const char* v = ymx_property_get(kEnable, "0");
    *state = v && std::strcmp(v, "0") == 0 ? 1 : 0;
    return 0;
}

extern "C" fpi_error ymx_ginga_is_hw_support(fpi_bool* is_support) { return ymx_system_is_hw_suport_ginga(is_support); }

// Reads each setting and writes the same value back with EN_ACT_EXEC_SAVE. A failed read costs
// only its own write; the other settings are still restored.
void ginga_set_user_audio_setting() {
    int16_t balance = 0, bass = 0, treble = 0;
    const bool have_balance = audio_read(ymx_audio_get_balance(EN_YMX_AUDIO_DEVICE_TYPE_MAIN, &balance), "balance");
    const bool have_bass = audio_read(ymx_audio_get_value(EN_YMX_AUDIO_BASS_VALUE_TYPE, &bass), "bass");
    const bool have_treble = audio_read(ymx_audio_get_value(EN_YMX_AUDIO_TREBLE_VALUE_TYPE, &treble), "treble");
    static const EN_YMX_AUDIO_DEVICE_TYPE kOutputs[] = {
        EN_YMX_AUDIO_DEVICE_TYPE_MAIN, EN_YMX_AUDIO_DEVICE_TYPE_HEADPHONE, EN_YMX_AUDIO_DEVICE_TYPE_CAPTURE,
        EN_YMX_AUDIO_DEVICE_TYPE_SPDIF, EN_YMX_AUDIO_DEVICE_TYPE_AVOUT};
    for (EN_YMX_AUDIO_DEVICE_TYPE out : kOutputs) {
        // A value that was not read is not written: it would save another
        // output's volume (or 0) as this one's.
        int16_t volume = 0;
        if (!audio_read(ymx_audio_get_volume_ex(out, EN_YMX_AUDIO_INPUT_TYPE_MAIN, &volume), "volume")) continue;
        ymx_audio_set_volume_ex(out, EN_YMX_AUDIO_INPUT_TYPE_MAIN, volume, EN_ACT_EXEC_SAVE);
    }
    // A value that was not read is skipped without a second message, since audio_read has already
    // logged it.
    if (have_balance && ymx_audio_set_balance(EN_YMX_AUDIO_DEVICE_TYPE_MAIN, balance, EN_ACT_EXEC_SAVE) != 0)
        GINGA_LOG(2, " ginga_set_user_audio_setting, set balance failed!\n");
    if (have_bass && ymx_audio_set_value(EN_YMX_AUDIO_BASS_VALUE_TYPE, bass, EN_ACT_EXEC_SAVE) != 0)
        GINGA_LOG(2, " ginga_set_user_audio_setting, set bass failed!\n");
    if (have_treble && ymx_audio_set_value(EN_YMX_AUDIO_TREBLE_VALUE_TYPE, treble, EN_ACT_EXEC_SAVE) != 0)
        GINGA_LOG(2, " ginga_set_user_audio_setting, set treble failed!\n");
}
