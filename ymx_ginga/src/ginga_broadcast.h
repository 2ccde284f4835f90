// The broadcast of one bridge message to the registered client binders:
// each gets its one synchronous callback transaction, the connections side
// by side on caller threads, one per connection that holds a registered
// callback (made when it registers, ended once it holds none), each
// connection's calls in the order its notifications came.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "povatv/Binder.h"
#include "ymx_ginga/ymx_ginga_api.h"

// One callback transaction of a broadcast and what it came to.
struct ginga_callback_call_s {
    pova_android::sp<pova_android::IBinder> cb;
    void* cookie;
    std::shared_ptr<void> link;  // the connection it is called over; null for none
    pova_android::status_t status = pova_android::TIMED_OUT;
    bool answered = false;  // a result was read
    // Not made: its connection failed in an earlier notification, or holds
    // no callback any more.
    bool skipped = false;
    // Still queued on its connection when the raising thread stopped
    // waiting: made afterwards all the same, its outcome not seen here.
    bool later = false;
    int32_t result = 0;
};

// True when a names the connection b (a may have expired).
inline bool ginga_same_link(const std::weak_ptr<void>& a, const std::shared_ptr<void>& b) {
    return b && !a.owner_before(b) && !b.owner_before(a);
}

// A connection's calls queued at most (notifications not yet made for it).
// One more waits for room, at most until one limit after its notification
// was raised; the connection does not keep up (dropped) when its oldest
// queued call has waited a limit by then, or no room came within it. The
// notifications waiting for room on a connection take it in the order they
// came there, and one that comes while any waits waits behind them, so a
// connection's calls are made in the order its notifications reached it.
constexpr size_t kGingaMaxQueuedPerConnection = 64;

// Gives the connection its caller thread now, when it has none; false when
// the thread cannot start.
bool ginga_callers_ensure(const std::shared_ptr<void>& link);

// Only the connections in links keep their caller threads; the others end
// once the calls queued for them are made.
void ginga_callers_keep(const std::vector<std::shared_ptr<void>>& links);

// The connection's later queued calls are not made (a call of it timed
// out, found the peer gone or found no room) until it registers again
// (ginga_callers_ensure). Called with the drop, under the lock its
// registrations take, so a registration after the drop is always called.
void ginga_callers_fail(const std::shared_ptr<void>& link);

// The callers' epoch, noted by a notification before it takes its callback
// list. A registration that clears a connection's failed mark or starts its
// caller thread moves the connection to a newer one: the calls taken
// before it (queued, waiting for room, or not yet offered) are never made
// on that connection, so a dropped callback is not called again, and their
// failures do not drop the fresh registrations.
uint64_t ginga_callers_epoch();

// True when link's connection registered again (as above) after epoch.
bool ginga_callers_newer(const std::shared_ptr<void>& link, uint64_t epoch);

// What ended a call without an answer: TIMED_OUT (not answered or not sent
// within its limit), DEAD_OBJECT (the peer is gone), or WOULD_BLOCK (its
// connection had kGingaMaxQueuedPerConnection calls queued and did not keep
// up). It drops the connection, and marks it failed (ginga_callers_fail).
using ginga_call_failed_fn = std::function<void(const ginga_callback_call_s& call)>;

// Makes every call of *calls with the message: a connection's calls in list
// order, each within limitMs from when it is sent, after the calls queued
// on that connection before it (once one timed out, found the peer gone or
// found the queue full, the rest of that connection are not made); the
// connections side by side. onFailed runs for each such call as it ends,
// on the thread that made it, before the next call of that connection.
// A connection whose queue is full, or on which other notifications wait
// for room, is waited for (room, in its turn) within limitMs of now at
// most. epoch: ginga_callers_epoch() noted before *calls was taken.
// Returns once every call that was sent within limitMs of now has ended,
// and waits for no other (so within two limits); a call not sent by then
// is made afterwards all the same (marked `later`).
void ginga_broadcast_calls(std::vector<ginga_callback_call_s>* calls, uint64_t epoch, EN_YMX_GINGA_MSG_TYPE msg,
                           int param0, int param1, void* userdata, int32_t limitMs, const ginga_call_failed_fn& onFailed);
