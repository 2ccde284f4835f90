// ymx_ginga: the interactive-TV bridge service.
#include <cerrno>
#include <cstdlib>

#include "ymx_ginga/ginga_binder_service.h"
#include "ymx_ginga/ginga_log.h"

namespace {
// The service's own settings, as system properties (unset: the defaults).
const char kAllowedUids[] = "persist.ginga.binder.allowed_uids";
const char kCallbackTimeout[] = "persist.ginga.binder.callback_timeout_ms";
}  // namespace

int main() {
    ginga_service_settings_s s;
    const char* uids = ymx_property_get(kAllowedUids, "");
    if (uids && *uids && !ginga_parse_uid_list(uids, &s.allowed_uids)) {
        // A list that cannot be read admits nobody rather than everybody.
        GINGA_LOG(2, "%s=%s is not a uid list: state-changing calls refused\n", kAllowedUids, uids);
        s.allowed_uids = {-1};
    }
    const char* ms = ymx_property_get(kCallbackTimeout, "");
    if (ms && *ms) {
        char* end = nullptr;
        errno = 0;
        const long v = strtol(ms, &end, 10);
        if (errno == 0 && end != ms && *end == '\0' && v >= 100 && v <= 60000) s.callback_timeout_ms = static_cast<int32_t>(v);
        else GINGA_LOG(2, "%s=%s out of 100..60000, kept %d\n", kCallbackTimeout, ms, s.callback_timeout_ms);
    }
    return ginga_service_main(s);
}
