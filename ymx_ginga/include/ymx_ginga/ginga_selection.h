// When the current transport stream and service count as selected for the
// Ginga stack, driven by the platform's messages; and the audio restore the
// commands share.
//
// Every step here reads and writes the selection flags of ginga_state.h
// under GingaStateLock and calls the stack and the platform only after
// releasing it.
#pragma once
#include "povatv/ymx_tv.h"
#include "ymx_ginga/ginga_stack.h"
#include "ymx_ginga/ginga_state.h"

// What the bridge knows of the stack at one moment, copied under the lock.
struct ginga_stack_view_s {
    bool bound;                // ginga_dll_handle set
    bool loaded;               // gload 1
    ginga_entry_points_s fn;   // entry points (null: not found)
};
ginga_stack_view_s ginga_stack_view();

// False while the platform plays no audio stream on the main picture.
bool ginga_audio_playing();

// The selection step. is_ts 1: the stream, 0: the service (other values:
// nothing); is_selected 1 selects, anything else unselects; reason is a sum
// of pause reasons (the service ignores it). Nothing happens while the stack
// is unbound or the user switched Ginga off.
void ginga_send_ts_serivce_selected(int is_ts, int is_selected, int reason);

// Sends event with the playing channel's network, transport-stream and
// service ids; nothing when the entry point is missing or a channel, or
// multiplex record cannot be read.
void send_network_event_ex(GINGA_EVENT_CODE_T event);

// Platform-message handlers (msg_callback_fn dispatches to them; each
// ignores a null message).
void ginga_linein_change(st_msg_notify_t* msg);
void ginga_signal_state(st_msg_notify_t* msg);
void ginga_screen_info(st_msg_notify_t* msg);
void ginga_delivery_change(st_msg_notify_t* msg);
void ginga_str_suspend(st_msg_notify_t* msg);
void ginga_str_resume(st_msg_notify_t* msg);
void ginga_clean_chnlist(st_msg_notify_t* msg);
void ginga_channel_update(st_msg_notify_t* msg);
void ginga_tot_change(st_msg_notify_t* msg);
// Channel play end and video mute; always 0.
int ginga_channel_change(st_msg_notify_t* msg);

// Writes the user's volume of every output, balance, bass and treble back
// (saved), after the stack gave the sound back. A value that cannot be read
// is not written.
void ginga_set_user_audio_setting();
