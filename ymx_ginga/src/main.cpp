// ymx_ginga: the interactive-TV bridge service.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "ymx_ginga/ginga_binder_service.h"
#include "ymx_ginga/ginga_log.h"

namespace {
// The service's own settings, as system properties (unset: the defaults).
const char kAllowedUids[] = "persist.ginga.binder.allowed_uids";
const char kCallbackTimeout[] = "persist.ginga.binder.callback_timeout_ms";
const char kCallbackBackoff[] = "persist.ginga.binder.callback_backoff_ms";

// A set property in lo..hi milliseconds; anything else keeps *value, logged.
void read_ms(const char* name, long lo, long hi, int32_t* value) {
    const char* text = ymx_property_get(name, "");
    if (!text || !*text) return;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && v >= lo && v <= hi) *value = static_cast<int32_t>(v);
    else GINGA_LOG(2, "%s=%s out of %ld..%ld, kept %d\n", name, text, lo, hi, *value);
}
}  // namespace

int main() {
    // A reader of standard output that went away fails a print, not the
    // service.
    signal(SIGPIPE, SIG_IGN);
    ginga_service_settings_s s;
    const char* uids = ymx_property_get(kAllowedUids, "");
    if (uids && *uids && (!ginga_parse_uid_list(uids, &s.allowed_uids) || s.allowed_uids.empty())) {
        // A set list that names no uid, or cannot be read, admits nobody
        // but the service's own uid rather than everybody.
        const int32_t own = static_cast<int32_t>(getuid());
        GINGA_LOG(2, "%s=%s names no uid: only uid %d admitted\n", kAllowedUids, uids, own);
        s.allowed_uids = {own};
    }
    read_ms(kCallbackTimeout, 100, 60000, &s.callback_timeout_ms);
    read_ms(kCallbackBackoff, 0, 3600000, &s.callback_backoff_ms);
    return ginga_service_main(s);
}
