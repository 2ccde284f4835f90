// The broadcast of one bridge message to the registered client binders:
// each gets its one synchronous callback transaction, the connections side
// by side on caller threads, one per connection that holds a registered
// callback (made when it registers, ended once it holds none), each
// connection's calls in the order its notifications came.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "povatv/Binder.h"
#include "ymx_ginga/ymx_ginga_api.h"

// One callback transaction of a broadcast and what it came to.
struct ginga_callback_call_s {
    pova_android::sp<pova_android::IBinder> cb;
    void* cookie;
    std::shared_ptr<void> link;  // the connection it is called over; null for none
    pova_android::status_t status = pova_android::TIMED_OUT;  // what a call not made for want of time counts as
    bool answered = false;  // a result was read
    // Not made: its connection failed in an earlier notification, or holds
    // no callback any more.
    bool skipped = false;
    int32_t result = 0;
};

// True when a names the connection b (a may have expired).
inline bool ginga_same_link(const std::weak_ptr<void>& a, const std::shared_ptr<void>& b) {
    return b && !a.owner_before(b) && !b.owner_before(a);
}

// Gives the connection its caller thread now, when it has none; false when
// the thread cannot start.
bool ginga_callers_ensure(const std::shared_ptr<void>& link);

// Only the connections in links keep their caller threads; the others end
// once the calls queued for them are made.
void ginga_callers_keep(const std::vector<std::shared_ptr<void>>& links);

// Makes every call of *calls with the message, all within limitMs from now:
// a connection's calls in list order, one after the other (once one timed
// out or found the peer gone, the rest of that connection are not made),
// the connections side by side. Returns when every call has ended.
void ginga_broadcast_calls(std::vector<ginga_callback_call_s>* calls, EN_YMX_GINGA_MSG_TYPE msg, int param0,
                           int param1, void* userdata, int32_t limitMs);
