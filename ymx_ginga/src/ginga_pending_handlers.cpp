// The platform-message handler registered at load; until the selection
// handling is in place it only returns.
#include "ymx_ginga/ginga_load.h"

int msg_callback_fn(st_msg_notify_t*, void*) { return 0; }
