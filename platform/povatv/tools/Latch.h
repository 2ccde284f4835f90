// A latch that test peers hold calls on until the test opens it, for good:
// what must stay in flight or unanswered is made so, not raced. Every wait
// is bounded, so no thread stays behind when a test fails.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace povatv_echo {

class Latch {
public:
    void open() {
        std::lock_guard<std::mutex> lk(mLock);
        mOpen = true;
        mCv.notify_all();
    }
    // True when opened within the bound.
    bool wait(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lk(mLock);
        return mCv.wait_for(lk, bound, [this] { return mOpen; });
    }

private:
    std::mutex mLock;
    std::condition_variable mCv;
    bool mOpen = false;
};

}  // namespace povatv_echo
