// Transport-stream and service selection for the Ginga stack, and the
// platform messages that drive it.
//
// Several reasons can hold the stream unselected at once, one bit each of
// pause_level; the stream is selected again only when the last one is gone.
// Each step decides and writes the flags in one locked section and calls the
// stack afterwards, so no thread sees pause_level and gTsSlected disagree.
#include "ymx_ginga/ginga_selection.h"

#include <cstring>

#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"

namespace {

// Turns platform messages into select and unselect calls on the Ginga stack. msg_callback_fn hands
// each message to a handler, and most handlers go through ginga_send_ts_serivce_selected, which
// checks the gates and runs stream_step or service_step. A channel change or a block unselects at
// once and sets gIsNeedSelected; a later unmute or common-video message uses that flag to select
// again. The flags are shared between handlers and guarded by GingaStateLock, which is released
// before the stack is called.
constexpr uint32_t kChannelListMask = 0xF7404;

// The stack dropped what it showed: forget the applications it had.
void empty_app_cache_locked() {
    // The caller holds GingaStateLock, so the count and the list are emptied together and no
    // reader finds a count without its entries.
    g_gingaTv.curr_app_state = GINGA_APP_UNINIT;
    std::memset(g_gingaTv.curr_app_id, 0, sizeof g_gingaTv.curr_app_id);
    g_gingaTv.app_nums = 0;
    std::memset(g_gingaTv.app_list, 0, sizeof g_gingaTv.app_list);
}

// Bound and not switched off by the user.
bool selection_gates() {
    // ginga_stack_view takes the state lock for itself, so the gates are checked before a locked
    // section and not inside one.
    if (!ginga_stack_view().bound) {
        GINGA_LOG(2, "ginga_dll_handle NULL \n");
        return false;
    }
    // Exactly 1 closes the gate; 0, unreadable text and other numbers leave it open.
    if (ginga_enable_setting() == 1) {
        GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected app.ui.ginga.enable=0 \n");
        return false;
    }
    return true;
}

// The stack's side of a stream selection (also the forced one of normal
// video with a pending selection).
void activate_stream(const ginga_entry_points_s& g) {
    // The caller has already set gTsSlected and released the lock. The screen is enabled before
    // the stack is activated, and the two selection events follow last. Missing entry points are
    // skipped one by one.
    if (g.c_ginga_enable_screen) g.c_ginga_enable_screen(1);
    if (g.c_ginga_active) g.c_ginga_active(ginga_active_stat_nfy_fct, &g_gingaTv);
    if (g.c_ginga_send_network_event) g.c_ginga_send_network_event(GINGA_NW_EVT_TS_SELECTED);
    send_network_event_ex(GINGA_NW_EVT_TS_SELECTED);
}

// The stream part of the selection step, after the gates. mark_selected
// first counts the stream as selected, so that the unselect runs in full.
void stream_step(int is_selected, int reason, bool mark_selected) {
    ginga_entry_points_s g;
    bool act;
    if (is_selected != 1) {
        int32_t old;
        {
            GingaStateLock lock;
            if (mark_selected) gTsSlected = 1;
            old = pause_level;
            // The reason is recorded even when the stream is already unselected, so it holds back
            // the next selection as well.
            pause_level |= reason;
            // Only the change from selected to unselected reaches the stack; a second unselect
            // just adds its reason. Testing and clearing in one locked section means only one of
            // two competing threads sends the events.
            act = gTsSlected == 1;
            if (act) gTsSlected = 0;
            g = g_ginga;
        }
        GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  TS_UNSELECTED  pause_level =%d \n", old);
        if (!act) return;
        GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  TS_UNSELECTED  gTsSlected = 0\n");
        // The screen goes off before the stack is deactivated and told about the loss, the mirror
        // of activate_stream.
        if (g.c_ginga_enable_screen) g.c_ginga_enable_screen(0);
        if (g.c_ginga_deactive) g.c_ginga_deactive(ginga_active_stat_nfy_fct, &g_gingaTv);
        if (g.c_ginga_send_network_event) g.c_ginga_send_network_event(GINGA_NW_EVT_TS_UNSELECTED);
        // A new lock scope, since the calls above had to run unlocked. The cache is emptied only
        // after the stack has been told to stop.
        GingaStateLock lock;
        empty_app_cache_locked();
        return;
    }
    GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected is_selected=1 \n");
    int32_t now;
    {
        GingaStateLock lock;
        // Several reasons can be dropped in one call by passing their sum, because each has its
        // own bit.
        pause_level &= ~reason;
        now = pause_level;
        // With PauseForSignal and PauseForChannelChange both pending, a signal lock that clears
        // only the first leaves a non-zero level and nothing is sent. The unmute that clears the
        // second brings it to 0 and selects the stream.
        act = now == 0 && gTsSlected == 0;
        // Set before the stack is called, so another thread arriving meanwhile finds the stream
        // selected and does not activate it twice.
        if (act) gTsSlected = 1;
        g = g_ginga;
    }
    GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  TS_SELECTED  pause_level =%d \n", now);
    if (!act) return;
    GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  TS_SELECTED  gTsSlected = 1\n");
    activate_stream(g);
}

// Works without pause reasons: gSvcSlected alone decides, and only a real change sends an event.
// Any is_selected other than 1 means unselect.
void service_step(int is_selected) {
    int32_t was;
    bool act;
    c_ginga_send_network_event_fct send;
    {
        GingaStateLock lock;
        was = gSvcSlected;
        if (is_selected != 1) {
            act = was == 1;
            if (act) gSvcSlected = 0;
        } else {
            act = was == 0;
            if (act) gSvcSlected = 1;
        }
        send = g_ginga.c_ginga_send_network_event;
    }
    GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  gSvcSlected=%d,is_selected=%d   \n", was, is_selected);
    if (!act) return;
    if (is_selected != 1) {
        GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  SERVICE_UNSELECTED   \n");
        // The unselect goes out as the plain event, while the select below uses the extended one,
        // which carries the identifiers of the current channel.
        if (send) send(GINGA_NW_EVT_SERVICE_UNSELECTED);
    } else {
        GINGA_LOG(2, "new ginga ,ginga_send_ts_serivce_selected  SERVICE_SELECTED  \n");
        send_network_event_ex(GINGA_NW_EVT_SERVICE_SELECTED);
    }
}

// The start value comes back when the query does not write an answer. Callers pass E_INPUT_NUM, so
// an unanswered query is not mistaken for digital TV.
EN_API_SOURCE_INPUT current_input(EN_API_SOURCE_INPUT start) {
    EN_API_SOURCE_INPUT input = start;
    ymx_source_get_input(EN_SOURCE_CURRENT, &input);
    return input;
}

// Takes a reference so that the read happens under the lock; a by-value parameter would be read by
// the caller before it. Decisions on several flags need a locked section of their own.
int32_t read_flag(const int32_t& flag) {
    GingaStateLock lock;
    return flag;
}

// The reference lets the write happen under the lock. It suits a single independent flag, not a
// test followed by a change.
void write_flag(int32_t& flag, int32_t value) {
    GingaStateLock lock;
    flag = value;
}

// A channel record, cleared first; stays cleared when it cannot be read.
ymx_channel_info_t channel_record(bool have_id, uint32_t id, int step) {
    ymx_channel_info_t info;
    std::memset(&info, 0, sizeof info);
    if (have_id && ymx_channel_get_channel_info_by_id(id, &info) != 0) {
        // Cleared a second time because a failed query may have filled part of the record. A
        // cleared record has mux 0 and service 0, so if neither channel can be read, both compare
        // as the same programme.
        std::memset(&info, 0, sizeof info);
        GINGA_LOG(2, "%s line==%d , The parameter is NULL\n", "ginga_channel_change", step);
    }
    return info;
}

// Compares the previous channel with the one now playing and picks one of three paths: a changed
// channel list, a change within the multiplex, or a change to another multiplex. Unselects go out
// here; the matching select waits for video to show.
void channel_play_end(const st_msg_notify_t* msg) {
    GINGA_LOG(2, "Enter %s msg =%d\n", "ginga_channel_change", msg->msg);
    uint16_t last_id = 0;
    const bool have_last = ymx_channel_get_last_channel(&last_id) == 0;
    if (!have_last) GINGA_LOG(2, "%s line==%d , The parameter is NULL\n", "ginga_channel_change", 1);
    const ymx_channel_info_t last = channel_record(have_last, last_id, 1);
    uint32_t new_id = 0;
    // The programme number arrives in data2, and its low 16 bits are used for the lookup. The
    // whole value is what gLastProgramNO stores.
    const bool have_new = ymx_channel_get_channelId_by_number(E_YMX_SERVICE_TYPE_DTV,
                                                              static_cast<uint16_t>(msg->data2 & 0xFFFF), &new_id) == 0;
    if (!have_new)
        GINGA_LOG(2, "%s line==%d , ymx_channel_get_channelId_by_number is NULL\n", "ginga_channel_change", 1);
    const ymx_channel_info_t next = channel_record(have_new, new_id, 1);

    int32_t update, same_program, last_program;
    {
        GingaStateLock lock;
        // Read together so the paths below work on one consistent picture, even if another message
        // changes the flags meanwhile.
        update = gIsChannelUpdate;
        same_program = gIsSameProgram;
        last_program = gLastProgramNO;
    }
    GINGA_LOG(2, "%s last frequency=%d service_id=%u, new frequency=%d service_id=%u, gLastProgramNO=%d\n",
              "ginga_channel_change", last.frequency, last.serviceId, next.frequency, next.serviceId, last_program);

    if (update == 1) {
        // ginga_channel_update_send_event: the stream list changed under the
        // stack; it selects again once video shows.
        write_flag(gIsNeedSelected, 1);
        const ginga_stack_view_s v = ginga_stack_view();
        if (v.fn.c_ginga_send_network_event) {
            // The stream is unselected before the stack hears that the list changed. The reason is
            // PauseForSignal, which both the unmute and the signal lock clear.
            ginga_send_ts_serivce_selected(1, 0, PauseForSignal);
            GINGA_LOG(2, "%s GINGA_NW_EVT_TS_LIST_CHANGED \n", "ginga_channel_update_send_event");
            if (v.bound) v.fn.c_ginga_send_network_event(GINGA_NW_EVT_TS_LIST_CHANGED);
        }
        GINGA_LOG(2, "%s return\n", "ginga_channel_update_send_event");
        GingaStateLock lock;
        // The update is used up here, whether or not the stack was bound, so the next channel
        // change takes a normal path. The two comparison flags are cleared because nothing was
        // compared this time.
        gLastProgramNO = msg->data2;
        gIsChannelUpdate = 0;
        gIsSameTs = 0;
        gIsSameProgram = 0;
        return;
    }

    // An equal mux id means the stream stays as it is and at most the service has to change.
    if (last.muxInfoId == next.muxInfoId) {
        GINGA_LOG(2, "%s same ts\n", "ginga_channel_change");
        // Kept for ginga_screen_info, which uses it to choose between a service and a stream
        // selection.
        write_flag(gIsSameTs, 1);
        if (last.serviceId != next.serviceId) {
            // gIsSameProgram comes from an earlier play-end that found the same programme and has
            // not been used up yet. While it is set, this change returns without unselecting and
            // without updating gLastProgramNO.
            if (same_program) {
                GINGA_LOG(2, "the same programe %s return\n", "ginga_channel_change");
                return;
            }
            {
                // Counted as selected so that the unselect below always goes
                // out on a service change inside the multiplex.
                GingaStateLock lock;
                gSvcSlected = 1;
                gIsNeedSelected = 1;
            }
            GINGA_LOG(2, " %s gIsNeedSelected = 1 2 \n", "ginga_channel_change");
            // Unselects only the service and leaves the stream selected. At the next unmute
            // gSvcSlected is 0, so the service is selected again, while gTsSlected is still 1 and
            // the stream is left alone. service_step ignores the reason argument.
            ginga_send_ts_serivce_selected(0, 0, Normal);
            write_flag(gLastProgramNO, msg->data2);
        } else {
            GINGA_LOG(2, "%s the same programe \n", "ginga_channel_change");
            // Tells ginga_screen_info that no new selection is needed when video appears.
            write_flag(gIsSameProgram, 1);
        }
        return;
    }

    GINGA_LOG(2, "%s not same ts\n", "ginga_channel_change");
    write_flag(gIsSameTs, 0);
    // The programme number is compared too, because two multiplexes can carry the same service id.
    // With service 100 on both and the number going from 5 to 7, the ids match but 7 differs from
    // 5, so it counts as a change.
    if (last.serviceId != next.serviceId || msg->data2 != last_program) {
        if (same_program) {
            GINGA_LOG(2, "the same programe %s return\n", "ginga_channel_change");
            return;
        }
        write_flag(gIsNeedSelected, 1);
        GINGA_LOG(2, " %s gIsNeedSelected = 1 \n", "ginga_channel_change");
        // A change of multiplex takes the whole stream down. PauseForChannelChange then holds it
        // until an unmute, a repeated signal lock or common video clears it.
        ginga_send_ts_serivce_selected(1, 0, PauseForChannelChange);
        write_flag(gLastProgramNO, msg->data2);
    } else {
        GINGA_LOG(2, "the same programe %s\n", "ginga_channel_change");
        write_flag(gIsSameProgram, 1);
    }
}

// Completes the selection that a channel change or a block left waiting, once the picture is
// unmuted. Without gIsNeedSelected it only records the current channel id.
void video_mute(const st_msg_notify_t* msg) {
    GINGA_LOG(2, "new ginga ,ginga_channel_change %s %d  CMD_UI_NOTIFY_VIDEO_MUTE msg->data1=%d \n",
              "ginga_channel_change", 2, msg->data1);
    // A value of 1 returns at once and leaves gIsNeedSelected for the unmute that follows.
    if (msg->data1 == 1) return;
    EN_PVR_MOTION motion = E_PVR_MOTION_NUM;
    // A result of 0 means a recording is being played, so nothing is selected and the waiting
    // request stays set.
    if (ymx_pvr_play_get_current_motion(&motion) == 0) {
        GINGA_LOG(2, " new ginga ,ginga_channel_change now is pvr mode motion=%d \n", motion);
        return;
    }
    uint32_t id = 0;
    if (ymx_channel_play_get_current_channel_id(&id) == 0) write_flag(gLastChannelid, static_cast<int32_t>(id));
    int32_t need, svc, ts;
    {
        GingaStateLock lock;
        need = gIsNeedSelected;
        svc = gSvcSlected;
        ts = gTsSlected;
        // Taken and cleared in the same locked section as the read, so two messages cannot both
        // act on one request.
        if (need == 1) gIsNeedSelected = 0;
    }
    GINGA_LOG(2, "new ginga ,ginga_channel_change gIsNeedSelected=%d,gSvcSlected=%d,gTsSlected=%d\n", need, svc, ts);
    if (need != 1) return;
    // The service goes first, then the stream. After a change of multiplex the service may still
    // count as selected, and then only the stream is sent.
    if (svc == 0) ginga_send_ts_serivce_selected(0, 1, Normal);
    // Read again instead of using the value logged above, because it may have changed since. Only
    // these three reasons are cleared; a pending input or delivery reason still keeps the stream
    // unselected.
    if (read_flag(gTsSlected) == 0)
        ginga_send_ts_serivce_selected(1, 1, PauseForSignal + PauseForChannelChange + PauseForLockBlock);
}

}  // namespace

// Only a result of 1 means that no audio plays. Any other result, including other errors, counts
// as playing, and the contents of stream are not looked at.
bool ginga_audio_playing() {
    ymx_channel_stream_info stream;
    std::memset(&stream, 0, sizeof stream);
    return ymx_channel_play_get_current_stream_info(EN_YMX_DTV_PLAY_ID_MAIN, EN_YMX_DTV_PLAY_TYPE_CURRENT_AUDIO,
                                                    &stream) != 1;
}

// The handle, the load flag and the table are copied under one lock, so they belong together. The
// copy may be out of date after an unload, but its pointers stay callable because ginga_unload
// does not close the library.
ginga_stack_view_s ginga_stack_view() {
    GingaStateLock lock;
    return ginga_stack_view_s{ginga_dll_handle != nullptr, gload == 1, g_ginga};
}

// is_ts of 1 works on the stream and 0 on the service; any other value does nothing. With the
// gates closed the call is dropped entirely, so pause_level neither gains nor loses the reason. It
// takes GingaStateLock inside, so call it without holding the lock.
void ginga_send_ts_serivce_selected(int is_ts, int is_selected, int reason) {
    if (!selection_gates()) return;
    if (is_ts == 1) stream_step(is_selected, reason, false);
    else if (is_ts == 0) service_step(is_selected);
}

// Goes from the current channel id to its record and from there to its multiplex to collect the
// identifiers. If one lookup fails, its step number is logged and no event goes out, since the
// identifiers would be incomplete.
void send_network_event_ex(GINGA_EVENT_CODE_T event) {
    const ginga_stack_view_s v = ginga_stack_view();
    if (!v.bound || !v.fn.c_ginga_send_network_event_ex) return;
    uint32_t id = 0;
    ymx_channel_info_t info;
    ymx_dtv_mux_info_t mux;
    std::memset(&info, 0, sizeof info);
    std::memset(&mux, 0, sizeof mux);
    if (ymx_channel_play_get_current_channel_id(&id) != 0) {
        GINGA_LOG(2, "%s %d\n", "send_network_event_ex", 1);
        return;
    }
    if (ymx_channel_get_channel_info_by_id(id, &info) != 0) {
        GINGA_LOG(2, "%s %d\n", "send_network_event_ex", 2);
        return;
    }
    if (ymx_channel_get_muxInfo(info.muxInfoId, &mux) != 0) {
        GINGA_LOG(2, "%s %d\n", "send_network_event_ex", 3);
        return;
    }
    GINGA_LOG(2, "new ginga , cur ch_info.service_id=%d \n", static_cast<int>(info.serviceId));
    // The network id comes from the multiplex and the transport stream id from the channel. The
    // service id is cut to its low 16 bits, so 0x1000A goes out as 0x000A.
    v.fn.c_ginga_send_network_event_ex(event, mux.networkId, info.transportStreamId, 0,
                                       static_cast<UINT16>(info.serviceId & 0xFFFF), 0);
}

// Runs the handler on the thread that delivers the message and returns 0 for every message, a null
// one and unknown ones included. Messages that share a handler are told apart there by msg->msg.
int msg_callback_fn(st_msg_notify_t* msg, void*) {
    if (!msg) return 0;
    switch (msg->msg) {
    case CMD_UI_NOTIFY_TV_EXCHANGE_END: ginga_linein_change(msg); break;
    case CMD_UI_NOTIFY_SIGNAL_LOCK:
    case CMD_UI_NOTIFY_SIGNAL_UNLOCK: ginga_signal_state(msg); break;
    case CMD_UI_NOTIFY_SS_CH_BLOCK:
    case CMD_UI_NOTIFY_SS_PARENTAL_BLOCK:
    case CMD_UI_NOTIFY_DTV_SS_INPUT_BLOCK:
    case CMD_UI_NOTIFY_SS_COMMON_VIDEO: ginga_screen_info(msg); break;
    case CMD_UI_NOTIFY_CHANNEL_PLAY_END:
    case CMD_UI_NOTIFY_VIDEO_MUTE: ginga_channel_change(msg); break;
    case CMD_UI_NOTIFY_DTV_DELIVERY_CHANGE: ginga_delivery_change(msg); break;
    case CMD_AM_NOTIFY_LINUX_SUSPENDED_START: ginga_str_suspend(msg); break;
    case CMD_AM_NOTIFY_LINUX_RESUME_FINISHED: ginga_str_resume(msg); break;
    case CMD_UI_NOTIFY_CHANNEL_CLEANED: ginga_clean_chnlist(msg); break;
    case CMD_UI_NOTIFY_CHANNEL_UPDATE: ginga_channel_update(msg); break;
    case CMD_UI_NOTIFY_DTV_TOT_UPDATE: ginga_tot_change(msg); break;
    default: break;
    }
    return 0;
}

// Switching to digital TV drops the input and signal reasons; switching to any other input takes
// the stream down in full.
void ginga_linein_change(st_msg_notify_t* msg) {
    if (!msg) return;
    GINGA_LOG(2, "new ginga ,ginga_linein_change to  targetlinein=0x%x\n", static_cast<unsigned>(msg->data2));
    if (msg->data2 == E_INPUT_DTV) {
        fpi_bool small = 0;
        ymx_zoom_get_small_window_state(&small);
        // In a small window the input reason stays pending, so the stream is not selected by this
        // change.
        if (small) {
            GINGA_LOG(2, "new ginga ,ginga_linein_change small_window_state,no send ts\n");
            return;
        }
        GINGA_LOG(2, "channelListMask = %x \n", kChannelListMask);
        uint32_t count = 0;
        // An empty channel list, or one that cannot be counted, has nothing to select.
        if (ymx_channel_get_channel_count_by_mask(kChannelListMask, &count) != 0 || count == 0) {
            GINGA_LOG(2, "ginga , ginga_linein_change channel is empty \n");
            return;
        }
        GINGA_LOG(2, "new ginga ,ginga_linein_change to dtv\n");
        ginga_send_ts_serivce_selected(1, 1, PauseForLininChange + PauseForSignal);
        return;
    }
    GINGA_LOG(2, "new ginga ,ginga_linein_change not to dtv\n");
    // The gates come before the stream is counted as selected: a gated-off
    // change must not leave the flag set (it would hold off every later
    // selection).
    if (!selection_gates()) return;
    // Calls stream_step directly because ginga_send_ts_serivce_selected cannot ask for
    // mark_selected. Even if the stream was already unselected, the screen is switched off and the
    // application cache emptied.
    stream_step(0, PauseForLininChange, true);
    GINGA_LOG(2, "new ginga ,ginga_linein_change clean list gTsSlected = 1 \n");
}

// last_lock_status separates a first lock or unlock from a repeated one. A first lock clears the
// signal reason and a first unlock sets it; repeats act only while digital TV is the current
// input.
void ginga_signal_state(st_msg_notify_t* msg) {
    if (!msg) return;
    if (msg->msg == CMD_UI_NOTIFY_SIGNAL_LOCK) {
        GINGA_LOG(2, "ginga_signal_state dtv lock \n");
        if (read_flag(last_lock_status) == 1) {
            GINGA_LOG(2, "ginga_signal_state last_lock_status==1  return\n");
            if (current_input(E_INPUT_NUM) != E_INPUT_DTV) return;
            const int32_t ts = read_flag(gTsSlected);
            GINGA_LOG(2, "ginga_signal_state lock  gTsSlected=%d \n", ts);
            // A repeated lock with the stream still unselected also clears the channel-change
            // reason, which a first lock leaves pending.
            if (ts == 0) ginga_send_ts_serivce_selected(1, 1, PauseForSignal + PauseForChannelChange);
            return;
        }
        EN_SCAN_STATUS status = static_cast<EN_SCAN_STATUS>(0);
        const fpi_error r = ymx_dtv_scan_get_status(&status);
        GINGA_LOG(2, "ginga_signal_state state = %d, tet=%d \n", status, r);
        // A lock seen during a running scan is not recorded, so the first lock after the scan
        // still counts as new. If the scan status cannot be read, no scan is assumed.
        if (r != 0 || status != E_SCAN_STATUS_PROGRESS) {
            // Recorded before the input is checked, so a lock that arrives on another input is
            // remembered although nothing is selected.
            write_flag(last_lock_status, 1);
            if (current_input(E_INPUT_NUM) == E_INPUT_DTV) ginga_send_ts_serivce_selected(1, 1, PauseForSignal);
        } else {
            GINGA_LOG(2, "ginga_signal_state new ginga ,dtv_is_scan\n");
        }
        return;
    }
    GINGA_LOG(2, "ginga_signal_state dtv unlock\n");
    bool was_locked;
    {
        GingaStateLock lock;
        // Tested and cleared in one locked section, so only one of two simultaneous unlock
        // messages is treated as the first.
        was_locked = last_lock_status == 1;
        if (was_locked) last_lock_status = 0;
    }
    if (was_locked) {
        ginga_send_ts_serivce_selected(1, 0, PauseForSignal);
        return;
    }
    GINGA_LOG(2, "ginga_signal_state last_lock_status==0 return \n");
    if (current_input(E_INPUT_NUM) != E_INPUT_DTV) return;
    GINGA_LOG(2, "ginga_signal_state unlock gTsSlected=%d \n", read_flag(gTsSlected));
    // If the stream was already unselected this only records the signal reason again; if something
    // selected it meanwhile, it is unselected.
    ginga_send_ts_serivce_selected(1, 0, PauseForSignal);
}

// A block message unselects the stream and leaves a request to select it again. Common video
// either answers such a request by force or, without one, selects the service or the stream
// depending on what the last play-end found.
void ginga_screen_info(st_msg_notify_t* msg) {
    if (!msg) return;
    if (msg->msg != CMD_UI_NOTIFY_SS_COMMON_VIDEO) {
        GINGA_LOG(2, "new ginga , ginga_screen_info BLOCK gIsNeedSelected = 1\n");
        ginga_send_ts_serivce_selected(1, 0, PauseForLockBlock);
        write_flag(gIsNeedSelected, 1);
        return;
    }
    GINGA_LOG(2, "new ginga , ginga_screen_info common video\n");
    int32_t need, same_ts, same_program;
    {
        GingaStateLock lock;
        need = gIsNeedSelected;
        same_ts = gIsSameTs;
        same_program = gIsSameProgram;
        // The same-programme mark is used up here, so it suppresses one selection and not later
        // ones. With a request waiting it is kept until the forced selection below clears it.
        if (need != 1 && same_program) gIsSameProgram = 0;
    }
    if (need != 1) {
        // Within the same multiplex the stream was never unselected by the channel change, so only
        // the service is selected. Otherwise the stream is, with the same three reasons cleared as
        // after an unmute.
        if (same_ts == 1) {
            GINGA_LOG(2, "new ginga , ginga_screen_info common video is same ts\n");
            if (same_program) GINGA_LOG(2, "the same programe %s no serivce_selected\n", "ginga_screen_info");
            else ginga_send_ts_serivce_selected(0, 1, Normal);
        } else {
            GINGA_LOG(2, "new ginga , ginga_screen_info common video is not same ts\n");
            if (same_program) GINGA_LOG(2, "the same programe %s is not same ts\n", "ginga_screen_info");
            else ginga_send_ts_serivce_selected(1, 1, PauseForSignal + PauseForChannelChange + PauseForLockBlock);
        }
        return;
    }
    // A selection waits (after a scan, a block or a first play): force the
    // stream selected whatever reasons were pending.
    if (!ginga_stack_view().bound) {
        GINGA_LOG(2, "ginga_dll_handle NULL \n");
        return;
    }
    if (ginga_enable_setting() == 1) {
        GINGA_LOG(2, "%s line = %d enable=0\n", "ginga_screen_info", 2);
        return;
    }
    // Returning here leaves gIsNeedSelected set, so a later common-video or unmute message can
    // still complete the selection.
    if (!ginga_audio_playing()) {
        GINGA_LOG(2, "[%s] call , no current playing audio \n", "ginga_screen_info");
        return;
    }
    GINGA_LOG(2, "new ginga , ginga_screen_info common video is scan,block first play.TS_SELECTED gTsSlected = 1, "
                 "gIsNeedSelected = 0 \n");
    ginga_entry_points_s g;
    {
        GingaStateLock lock;
        gIsNeedSelected = 0;
        gIsSameProgram = 0;
        // All reasons go at once, including input and delivery, which the ordinary path would have
        // respected. gTsSlected is set without testing it, so the stack is activated even if the
        // stream already counted as selected.
        pause_level = 0;
        gTsSlected = 1;
        g = g_ginga;
    }
    activate_stream(g);
}

// ISDB removes the delivery reason and every other type adds it. Changing to ISDB therefore
// selects the stream only if no other reason is left.
void ginga_delivery_change(st_msg_notify_t* msg) {
    if (!msg) return;
    GINGA_LOG(2, "Enter %s DELIVERY_TYPE=%d\n", "ginga_delivery_change", msg->data1);
    ginga_send_ts_serivce_selected(1, msg->data1 == E_FPI_DTV_DELIVERY_TYPE_ISDB ? 1 : 0, PauseForDelivery);
}

// Suspending counts as a loss of signal, so whatever clears PauseForSignal after the resume can
// bring the stream back.
void ginga_str_suspend(st_msg_notify_t* msg) {
    if (!msg) return;
    ginga_send_ts_serivce_selected(1, 0, PauseForSignal);
    GINGA_LOG(2, "new ginga , ginga_str_suspend ts un \n");
}

// Sends nothing itself. The flag makes the next play-end take the changed-list path, which
// unselects the stream, reports the list change and asks for a new selection.
void ginga_str_resume(st_msg_notify_t* msg) {
    if (!msg) return;
    GINGA_LOG(2, "new ginga , ginga_str_resume \n");
    write_flag(gIsChannelUpdate, 1);
}

void ginga_clean_chnlist(st_msg_notify_t* msg) {
    if (!msg) return;
    // Gates first, as for the input change away from digital TV.
    if (!selection_gates()) return;
    GINGA_LOG(2, "new ginga , ginga_clean_chnlist gTsSlected = 1 \n");
    // Runs the unselect in full even if the stream was already down, so no applications from the
    // removed channels stay in the cache.
    stream_step(0, PauseForSignal, true);
}

// Only leaves a mark; the stack hears of the new list at the next play-end, through
// channel_play_end.
void ginga_channel_update(st_msg_notify_t* msg) {
    if (!msg) return;
    GINGA_LOG(2, "new ginga , ginga_channel_update callback\n");
    write_flag(gIsChannelUpdate, 1);
}

void ginga_tot_change(st_msg_notify_t* msg) {
    if (!msg) return;
    GINGA_LOG(2, "Enter %s \n", "ginga_tot_change");
}

// Splits the two messages that make up a channel change: play-end unselects and leaves a request,
// and the unmute answers it. Any other message is ignored, and the result is 0 in every case.
int ginga_channel_change(st_msg_notify_t* msg) {
    if (!msg) return 0;
    if (msg->msg == CMD_UI_NOTIFY_CHANNEL_PLAY_END) channel_play_end(msg);
    else if (msg->msg == CMD_UI_NOTIFY_VIDEO_MUTE) video_mute(msg);
    return 0;
}
