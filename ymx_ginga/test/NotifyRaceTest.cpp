// The stack's notifications, client API calls, platform messages and
// callback changes all at once, each on its own thread (run under
// ThreadSanitizer too); afterwards the caches hold what their rules allow.
#include <atomic>
#include <thread>

#include "NotifyFake.h"

namespace {

// Iterations of the loop in each of the four threads. The number is a multiple of 3 (list sizes)
// and of 15 (platform messages), so each of those comes up equally often.
constexpr int kRounds = 150;

// The threads check return values and counts through one shared flag, which is asserted after the
// joins. The shared caches are judged by their ranges alone, since the interleaving leaves their
// exact contents open.
TEST(NotifyRace, NotificationsApiCallsAndMessagesTogether) {
    stackfake::freshStart();
    ASSERT_EQ(ginga_load(1), 0);
    notify::Recorder::get().install();
    std::vector<uint8_t> apps[3];
    for (int k = 0; k < 3; ++k) {
        std::vector<notify::App> list;
        // The lists hold 3, 7 and 11 applications. The last is one more than the ten the checks
        // below accept as app_nums, so the bridge also has to cope with a list over its bound.
        for (int i = 0; i < 4 * k + 3; ++i) list.push_back({"app" + std::to_string(i), "name", 1, 0, 1, 0});
        apps[k] = notify::appRecords(list);
    }
    std::vector<notify::Client> clients;
    // 24 records but six different uuids, each four times, so the list is both longer than 20 and
    // full of duplicates.
    for (int i = 0; i < 24; ++i) clients.push_back({"uuid-" + std::to_string(i % 6), "client", 0});
    std::vector<uint8_t> wsc = notify::wscRecords(clients);
    notify::setAppList(apps[1].data(), 7, 7);

    std::atomic<bool> failed{false};
    std::thread stack([&] {
        uint8_t audio[8] = {1, 0, 0, 0, 0xF0};
        uint8_t sel[4] = {1, 0, 0, 0};
        for (int i = 0; i < kRounds; ++i) {
            const int k = i % 3;
            // The count and the buffer must come from the same k: 4 * k + 3 is the number of
            // records built into apps[k].
            if (notify::emitAppList(GINGA_APP_LIST_READY, static_cast<unsigned>(4 * k + 3), apps[k].data()) != 0)
                failed = true;
            // app1 is in all three lists, while app5 is missing from the one of three, so the
            // status also arrives for an application the latest list does not name.
            notify::emitAppStat(i % 2 ? "app1" : "app5", GINGA_APP_STARTED);
            notify::emitDialog("App", 1, "qr-payload", i % 4);
            notify::emitDialog("App", 0, nullptr, i % 4);
            // The count runs from 0 to 24, from the empty list to the whole buffer and never past
            // it.
            notify::emitWsList(static_cast<unsigned>(i % 25), wsc.data());
            notify::emitAudio(audio);
            notify::emitSvcChange(sel);
            notify::emitResume();
            stackfake::emit("vid_resize");
        }
    });
    std::thread api([&] {
        for (int i = 0; i < kRounds; ++i) {
            ymx_ginga_applist_t list[10];
            // Goes in as the room in the array and comes back as the number of entries, so it must
            // be set again before each call.
            int count = 10;
            ymx_ginga_get_applist(list, &count);
            if (count < 0 || count > 10) failed = true;
            ymx_ginga_set_app_state(i % 12, i % 2);
            ymx_ginga_app_dialog_t d;
            ymx_ginga_get_app_dialog_infos(&d);
            char qr[64];
            ymx_ginga_get_dialog_qr_info(qr, sizeof qr);
            ymx_ginga_set_app_dialog_confirm(EN_YMX_GINGA_DLG_ACK_TRUST_CLIENT, EN_YMX_GINGA_USER_SELECTION_YES);
            int n = 0;
            ymx_ginga_get_webclient_num(&n);
            ymx_ginga_webclient_info_t infos[20];
            n = 20;
            ymx_ginga_get_webclient_list(infos, &n);
            if (n < 0 || n > 20) failed = true;
            char uuid[16];
            snprintf(uuid, sizeof uuid, "uuid-%d", i % 6);
            // The uuid and the state move together: uuid-1, uuid-3 and uuid-5 are deleted, uuid-0,
            // uuid-2 and uuid-4 are trusted.
            ymx_ginga_set_web_client(uuid, i % 2 ? EN_YMX_GINGA_WSC_STATE_DELETE : EN_YMX_GINGA_WSC_STATE_TRUSTED);
        }
    });
    std::thread platform([&] {
        // Every message the selection handles, over and over; the
        // selection clears the application cache on some of them.
        const int32_t ids[] = {CMD_UI_NOTIFY_SS_CH_BLOCK,           CMD_UI_NOTIFY_SS_PARENTAL_BLOCK,
                               CMD_UI_NOTIFY_SS_COMMON_VIDEO,       CMD_UI_NOTIFY_SIGNAL_UNLOCK,
                               CMD_UI_NOTIFY_SIGNAL_LOCK,           CMD_UI_NOTIFY_TV_EXCHANGE_END,
                               CMD_UI_NOTIFY_CHANNEL_PLAY_END,      CMD_UI_NOTIFY_DTV_SS_INPUT_BLOCK,
                               CMD_UI_NOTIFY_DTV_TOT_UPDATE,        CMD_UI_NOTIFY_CHANNEL_UPDATE,
                               CMD_UI_NOTIFY_CHANNEL_CLEANED,       CMD_AM_NOTIFY_LINUX_RESUME_FINISHED,
                               CMD_AM_NOTIFY_LINUX_SUSPENDED_START, CMD_UI_NOTIFY_VIDEO_MUTE,
                               CMD_UI_NOTIFY_DTV_DELIVERY_CHANGE};
        const int n = static_cast<int>(sizeof ids / sizeof ids[0]);
        // With 15 ids, 150 rounds send each one ten times. As 15 is a multiple of 3, an id gets
        // the same first datum every time.
        for (int i = 0; i < kRounds; ++i) povatv_fake::injectMessage(ids[i % n], i % 3, 0);
    });
    std::thread clientSide([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The last round, 149, is odd, so this thread ends with the callback removed.
            if (i % 2) ymx_ginga_remove_callback(nullptr, nullptr);
            else notify::Recorder::get().install();
        }
    });
    stack.join();
    api.join();
    platform.join();
    clientSide.join();
    // Joining the injecting thread is not enough: the messages are delivered on another thread,
    // which may still be changing the state read below.
    EXPECT_TRUE(povatv_fake::waitMessagesDelivered(5000));
    EXPECT_FALSE(failed.load());
    {
        GingaStateLock lock;
        EXPECT_GE(g_gingaTv.app_nums, 0);
        EXPECT_LE(g_gingaTv.app_nums, 10);
        EXPECT_GE(g_gingaWscs.wsc_num, 0);
        EXPECT_LE(g_gingaWscs.wsc_num, 20);
        if (s_ginga_qrcode) {
            EXPECT_LE(static_cast<size_t>(s_dialog_infos.qrcodeLen), strlen(s_ginga_qrcode));
        }
    }
    ymx_ginga_remove_callback(nullptr, nullptr);
    // The list set above points into apps, a local vector, so it is taken back before the vector
    // goes away.
    notify::setAppList(nullptr, 0, 0);
    ginga_unload();
}

}  // namespace
