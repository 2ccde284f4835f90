// The bridge's single callback slot.
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

// Keeps one client callback and its userdata, and relays messages to it from a copy of the slot.
extern "C" fpi_error ymx_ginga_add_callback(ymx_ginga_callback_t callback, void* userdata) {
    {
        GingaStateLock lock;
        s_ginga_fn.callback = callback;
        s_ginga_fn.userdata = userdata;
    }
    GINGA_LOG(2, "ymx_ginga_add_callback \n");
    return 0;
}

extern "C" fpi_error ymx_ginga_remove_callback(ymx_ginga_callback_t, void*) {
    {
        // Whatever the arguments: the slot empties, its userdata stays.
        GingaStateLock lock;
        s_ginga_fn.callback = nullptr;
    }
    GINGA_LOG(2, "ymx_ginga_remove_callback \n");
    return 0;
}

bool ginga_relay_message(EN_YMX_GINGA_MSG_TYPE msg, int param0, int param1, fpi_error* result) {
    ginga_callback_s slot;
    {
        GingaStateLock lock;
        slot = s_ginga_fn;
    }
    // The lock is already released here, so the callback may itself call functions that take it.
    // With an empty slot *result is left untouched, so callers must go by the returned bool.
    if (!slot.callback) return false;
    const fpi_error r = slot.callback(msg, param0, param1, slot.userdata);
    if (result) *result = r;
    return true;
}
