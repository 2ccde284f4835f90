// The process's one thread that sends what is queued for peers whose
// sockets were full.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

namespace povatv_internal {

class Connection;

// Sends queued frames as room comes, and closes a connection whose socket
// takes nothing for the send limit. Started when first needed; one
// descriptor of its own (to be woken).
class Sender {
public:
    // c has frames queued; false when the thread cannot start (logged).
    bool watch(const std::shared_ptr<Connection>& c);
    // A watched connection changed (closed, or its queue went).
    void wake();

private:
    void wakeLocked();
    void run();
    std::mutex mLock;
    std::vector<std::weak_ptr<Connection>> mWatched;
    int mWake = -1;
    bool mStarted = false;
};

// The process's sender, never destroyed: it may still run while the
// process exits.
Sender& sender();

}  // namespace povatv_internal
