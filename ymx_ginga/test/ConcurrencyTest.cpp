// Platform messages on the platform's message thread while commands arrive
// on two other threads and the stack notifies from its own: the bridge's
// state stays whole (and the ThreadSanitizer build sees no race).
#include <atomic>
#include <random>
#include <thread>

#include "SelectionFixture.h"

namespace {

// How the threads interleave differs from run to run, so single results are ignored and only what
// holds in any order is checked at the end.
TEST(Concurrency, MessagesCommandsAndStackNotificationsAtOnce) {
    stackfake::freshStart();
    selfix::addLineUp();
    ASSERT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_LOAD), 0);  // subscribes to the platform's messages
    povatv_fake::setLogThresholds(YMX_GINGA_LOG_MODULE, 99, 99);  // the capture would only slow the threads

    constexpr int kRounds = 300;
    // Atomic because the stack thread reads it without a lock while the main thread writes it.
    std::atomic<bool> stop{false};
    std::thread platform([&] {
        const int32_t ids[] = {1064, 1017, 1016, 1007, 1011, 1011, 1122, 1280, 2040, 1278, 1274, 1154, 1152};
        // The fixed seed repeats the choice of messages, not their timing.
        std::mt19937 rng(7);
        for (int i = 0; i < kRounds; ++i) {
            const int32_t id = ids[rng() % (sizeof ids / sizeof ids[0])];
            povatv_fake::injectMessage(id, static_cast<int32_t>(rng() % 5), static_cast<int32_t>(10 + rng() % 5));
            // A pause after every 50 messages keeps the queue from running far ahead of delivery.
            if (i % 50 == 49) povatv_fake::waitMessagesDelivered(5000);
        }
    });
    std::thread ui([&] {
        const int states[] = {EN_YMX_GINGA_ACTIVE, EN_YMX_GINGA_DEACTIVE, EN_YMX_GINGA_CHANGE_CHANNEL_OK,
                              EN_YMX_GINGA_CLEAN_APP_LIST, EN_YMX_GINGA_OPEN};
        for (int i = 0; i < kRounds; ++i) {
            ymx_ginga_send_state(static_cast<EN_YMX_GINGA_STATE>(states[i % 5]));
            // Five states against nine events meet in all 45 pairs within 45 rounds.
            ymx_ginga_send_network_event(static_cast<EN_YMX_GINGA_EVENT_CODE>(1 + i % 9));
            // Runs at rounds 59, 119 and so on up to 299, the last one, so this thread ends with a
            // load and the stack is bound for the final check.
            if (i % 60 == 59) {
                ymx_ginga_send_state(EN_YMX_GINGA_UNLOAD);
                ymx_ginga_send_state(EN_YMX_GINGA_LOAD);
            }
        }
    });
    std::thread console([&] {
        for (int i = 0; i < kRounds; ++i) {
            fpi_bool state = 0;
            ymx_ginga_get_state(&state);
            ymx_ginga_send_key_event(i % 2 ? EN_YMX_GINGA_KEY_EXIT : EN_YMX_GINGA_KEY_ENTER, i, EN_YMX_GINGA_BTN_DOWN);
            ymx_ginga_set_country(static_cast<EN_YMX_GINGA_COUNTRY_CODE>(i % 2));
            // CLOSE writes "1" and the other thread's OPEN writes "0", so the country change meets
            // both.
            if (i % 20 == 0) ymx_ginga_send_state(EN_YMX_GINGA_CLOSE);
        }
    });
    std::thread stack([&] {
        while (!stop.load()) {
            stackfake::emit("state");
            stackfake::emit("app_stat");
            std::this_thread::yield();
        }
    });
    platform.join();
    ui.join();
    console.join();
    // Set after the counted threads are done, so notifications run alongside all their work.
    stop = true;
    stack.join();
    // Messages still queued could change the flags while they are read.
    ASSERT_TRUE(povatv_fake::waitMessagesDelivered(10000));

    const selfix::Flags f = selfix::flags();
    EXPECT_TRUE(f.ts == 0 || f.ts == 1);
    EXPECT_TRUE(f.svc == 0 || f.svc == 1);
    EXPECT_EQ(f.pause & ~(PauseForDelivery | PauseForLockBlock | PauseForLininChange | PauseForSignal |
                          PauseForChannelChange),
              0);
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_OPEN), 0);  // the stack is still bound and answers
    // There is no fixture here to unload the stack.
    ginga_unload();
    povatv_fake::setLogThresholds(YMX_GINGA_LOG_MODULE, 0, 0);
}

}  // namespace
