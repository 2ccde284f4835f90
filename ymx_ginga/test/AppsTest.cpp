// Applications and the relayed picture and sound news: the stack's
// notifications played on its own thread, the cache they leave, the relays,
// and the two application functions.
#include <cstring>

#include "NotifyFake.h"

namespace {

using notify::App;
using notify::Relay;

// The message types that open each expected Relay. The two numbers after them are the message's
// arguments, as in {kState, 2, 0} for a resize.
const int kDialog = EN_YMX_GINGA_MSG_TYPE_DIALOG, kState = EN_YMX_GINGA_MSG_TYPE_STATE,
          kAudio = EN_YMX_GINGA_MSG_TYPE_AUDIO_SETTING_CHANGE, kAppList = EN_YMX_GINGA_MSG_TYPE_APPLIST_CHANGE;

// The fields repeat at different intervals, so a mixed-up field or slot shows in a comparison.
// Application 3 gets ctrl 3, svcBounded 1, userVisible 0 and persistent 1.
std::vector<App> numberedApps(int n) {
    std::vector<App> apps;
    for (int i = 0; i < n; ++i) {
        App a;
        a.id = "app" + std::to_string(i);
        a.name = "Application " + std::to_string(i);
        a.ctrl = i % 7;
        a.svcBounded = i % 2;
        a.userVisible = (i + 1) % 2;
        a.persistent = i % 3 == 0;
        apps.push_back(a);
    }
    return apps;
}

// Returns a copy taken under the lock, so the checks that follow compare one settled moment. Call
// it with the lock released, as it takes the lock itself.
Ginga_TV_S tvNow() {
    GingaStateLock lock;
    return g_gingaTv;
}

// Tests start with the stack loaded; those that need it gone call ginga_unload themselves. Calling
// relays() hands over what was relayed and empties the record, so a bare call just drops earlier
// relays.
class Apps : public notify::Loaded {
protected:
    // The record bytes stay alive in b until the notification returns. A failed ASSERT here leaves
    // only this helper, and the calling test goes on.
    void notifyList(const std::vector<App>& apps, int cond = GINGA_APP_LIST_READY) {
        std::vector<uint8_t> b = notify::appRecords(apps);
        ASSERT_EQ(notify::emitAppList(cond, static_cast<unsigned>(apps.size()), b.data()), 0);
    }
};

// Two entries more than the cache has slots: the first ten are kept in order, and app10 and app11
// are dropped.
TEST_F(Apps, TwelveEntriesFillTenSlots) {
    const std::vector<App> apps = numberedApps(12);
    notifyList(apps);
    const Ginga_TV_S tv = tvNow();
    EXPECT_EQ(tv.app_nums, 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const GingaAppMemery_S& s = tv.app_list[i];
        EXPECT_STREQ(s.appId, apps[i].id.c_str());
        EXPECT_STREQ(s.appName, apps[i].name.c_str());
        EXPECT_EQ(static_cast<int>(s.appCtrlCode), apps[i].ctrl);
        // State and running flag do not come from the list; a freshly listed application starts
        // with both at 0.
        EXPECT_EQ(s.appState, 0);
        EXPECT_EQ(s.isRunning, 0);
        EXPECT_EQ(s.svcBounded, apps[i].svcBounded);
        EXPECT_EQ(s.userVisible, apps[i].userVisible);
        EXPECT_EQ(s.persistent, apps[i].persistent);
    }
    EXPECT_TRUE(stackfake::logged("new ginga , app list notify change app list num!\n", 2));
    EXPECT_TRUE(stackfake::logged("new ginga ,app list notify s_id:app9-- s_name:Application 9\n", 2));
    // One relay stands for the whole list, carrying the condition and not the number of
    // applications.
    EXPECT_EQ(relays(), (std::vector<Relay>{{kAppList, 0, GINGA_APP_LIST_READY}}));
}

// The id is 17 characters and the name 257, one more than the cache keeps of each. The last
// character gives way to the terminator, leaving 16 and 256.
TEST_F(Apps, StackTextsFillingTheirFieldsAreCutToTheCache) {
    App a;
    a.id = std::string(17, 'i');    // no terminator in the stack's field
    a.name = std::string(257, 'n');
    notifyList({a});
    const Ginga_TV_S tv = tvNow();
    EXPECT_EQ(std::string(tv.app_list[0].appId), std::string(16, 'i'));
    EXPECT_EQ(std::string(tv.app_list[0].appName), std::string(256, 'n'));
    // The fake's own hostile form: 64 such records.
    ASSERT_EQ(stackfake::emit("app_list_over"), 0);
    // All 64 records are offered, yet the count stops at the ten slots.
    EXPECT_EQ(tvNow().app_nums, 10);
}

TEST_F(Apps, WordsOutsideTheEnumerationsAreCarriedAsTheyCame) {
    App a;
    a.id = "odd";
    a.ctrl = 0x41414141;
    notifyList({a});
    int32_t ctrl;
    {
        GingaStateLock lock;
        // The word is copied out as bytes, because reading an enumeration object that holds a
        // value outside its range is not defined in C++.
        memcpy(&ctrl, &g_gingaTv.app_list[0].appCtrlCode, sizeof ctrl);
    }
    EXPECT_EQ(ctrl, 0x41414141);
    uint8_t rec[8] = {};
    // The audio record starts with the 32-bit type, followed by the value in byte 4. Type 99 is
    // chosen as one the enumeration does not name.
    notify::put32(rec, 99);
    rec[4] = 1;
    relays();  // the list's own
    ASSERT_EQ(notify::emitAudio(rec), 0);
    EXPECT_EQ(relays(), (std::vector<Relay>{{kAudio, 99, 1}}));
}

// The running flag is matched by id and not by position: app2 is started in slot 2 and must still
// be running once the next list puts it in slot 0.
TEST_F(Apps, RunningFlagFollowsTheIdIntoTheNewList) {
    notifyList(numberedApps(3));
    ASSERT_EQ(notify::emitAppStat("app2", GINGA_APP_STARTED), 0);
    std::vector<App> next = numberedApps(4);
    // The second list is now app2, app1, app0, app3, so a flag kept by slot would turn up on app0.
    std::swap(next[0], next[2]);  // app2 moves to slot 0
    notifyList(next);
    const Ginga_TV_S tv = tvNow();
    EXPECT_STREQ(tv.app_list[0].appId, "app2");
    EXPECT_EQ(tv.app_list[0].isRunning, 1);
    EXPECT_EQ(tv.app_list[0].appState, 0);  // the new list's records start without a state
    for (int i = 1; i < 4; ++i) EXPECT_EQ(tv.app_list[i].isRunning, 0) << i;
}

// Each case breaks one condition and keeps the others good, so each refusal is tested alone.
TEST_F(Apps, ListsWithoutRecordsLeaveCountAndCacheAsTheyWere) {
    notifyList(numberedApps(3));
    const Ginga_TV_S before = tvNow();
    relays();
    // Five real records stand behind the count, so the not-ready case is refused for its condition
    // and not for its data.
    std::vector<uint8_t> five = notify::appRecords(numberedApps(5));
    struct Case {
        const char* what;
        int cond;
        unsigned count;
        void* list;
    };
    const Case cases[] = {
        {"not ready", GINGA_APP_LIST_NOT_READY, 5, five.data()},
        {"null list", GINGA_APP_LIST_READY, 5, nullptr},
        {"count 0", GINGA_APP_LIST_READY, 0, five.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        povatv_fake::clearLog();
        ASSERT_EQ(notify::emitAppList(c.cond, c.count, c.list), 0);
        const Ginga_TV_S after = tvNow();
        EXPECT_EQ(after.app_nums, 3);
        // Comparing the whole structure also catches changes in unused slots and in the current
        // application, which the count would not show.
        EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
        EXPECT_TRUE(stackfake::logged("new ginga ,app list notify error,return!\n", 2));
        EXPECT_TRUE(relays().empty());
    }
    ASSERT_EQ(stackfake::emit("app_list_null"), 0);
    EXPECT_EQ(tvNow().app_nums, 3);
}

// Of these conditions only GINGA_APP_UNINIT clears the running flag. Since the flag starts at 1,
// the table shows what keeps it, not what sets it; the running-flag test above covers that.
TEST_F(Apps, StateNotifications) {
    struct Case {
        int cond;
        int running;  // the cached app1's flag afterwards, starting from 1
    };
    const Case cases[] = {
        {GINGA_APP_DESTROYED, 1}, {GINGA_APP_STARTED, 1}, {GINGA_APP_READY, 1}, {GINGA_APP_UNINIT, 0}, {0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cond);
        notifyList(numberedApps(3));
        {
            // The flag is set by hand in every round because a new list carries it over by id: the
            // 0 left by GINGA_APP_UNINIT would otherwise reach the last case, which expects 1.
            GingaStateLock lock;
            g_gingaTv.app_list[1].isRunning = 1;
        }
        relays();
        ASSERT_EQ(notify::emitAppStat("app1", c.cond), 0);
        const Ginga_TV_S tv = tvNow();
        EXPECT_EQ(tv.app_list[1].appState, c.cond);
        EXPECT_EQ(tv.app_list[1].isRunning, c.running);
        EXPECT_EQ(tv.app_list[0].appState, 0);
        EXPECT_STREQ(tv.curr_app_id, "app1");
        EXPECT_EQ(tv.curr_app_state, c.cond);
        // The relay carries the condition but no id; the id is found in curr_app_id.
        EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 0, c.cond}}));
    }
}

// Cutting and matching differ: the 20-character id is stored as its first 16 characters, yet it is
// compared in full, so the cached application with those same 16 is not touched.
TEST_F(Apps, StateNotificationIdsAreKeptToSixteenCharacters) {
    App a;
    a.id = "abcdefghijklmnop";  // 16: the longest id the stack's field holds
    notifyList({a});
    ASSERT_EQ(notify::emitAppStat("abcdefghijklmnopqrst", GINGA_APP_STARTED), 0);  // 20
    Ginga_TV_S tv = tvNow();
    EXPECT_STREQ(tv.curr_app_id, "abcdefghijklmnop");
    EXPECT_EQ(tv.curr_app_state, GINGA_APP_STARTED);
    EXPECT_EQ(tv.app_list[0].appState, 0);  // a longer id is another application
    ASSERT_EQ(notify::emitAppStat("abcdefghijklmnop", GINGA_APP_STARTED), 0);
    EXPECT_EQ(tvNow().app_list[0].appState, GINGA_APP_STARTED);
    // An id without a terminator, as wide as the stack's field.
    ASSERT_EQ(stackfake::emit("app_stat_unterminated"), 0);
    // The fake's id has no terminator, so the copy must stop at the field's width of 16.
    EXPECT_EQ(std::string(tvNow().curr_app_id), std::string(16, 'x'));
}

// A missing id ends the notification with no relay and no change. A missing list does not: the
// current application is still set and the relay still goes out.
TEST_F(Apps, StateNotificationWithoutIdOrCache) {
    ASSERT_EQ(notify::emitAppStat(nullptr, GINGA_APP_STARTED), 0);
    EXPECT_TRUE(stackfake::logged("new ginga ,app state notify app_id error,return!\n", 2));
    EXPECT_TRUE(relays().empty());
    EXPECT_STREQ(tvNow().curr_app_id, "");
    // An empty cache: logged, and the current application still moves.
    ASSERT_EQ(notify::emitAppStat("lone", GINGA_APP_READY), 0);
    EXPECT_TRUE(stackfake::logged("new ginga ,app state notify appNums error,return!\n", 2));
    EXPECT_TRUE(stackfake::logged("new ginga ,app state notify s_app_id =lone,e_cond=2\n", 2));
    EXPECT_STREQ(tvNow().curr_app_id, "lone");
    EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 0, GINGA_APP_READY}}));
}

// Byte 4 is read as a signed number: 0xFB is 251 - 256 = -5, 0x80 is the lowest value, -128, and
// 0x7F the highest, 127.
TEST_F(Apps, AudioSettingRelaysTheSignedValue) {
    struct Case {
        int32_t type;
        uint8_t byte;
        int value;
    };
    const Case cases[] = {{GINGA_AV_AUD_CFG_TYPE_VOLUME, 30, 30},
                          {GINGA_AV_AUD_CFG_TYPE_BALANCE, 0xFB, -5},
                          {GINGA_AV_AUD_CFG_TYPE_MUTE, 0x80, -128},
                          {GINGA_AV_AUD_CFG_TYPE_TREBLE, 0x7F, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        uint8_t rec[8] = {};
        notify::put32(rec, c.type);
        rec[4] = c.byte;
        ASSERT_EQ(notify::emitAudio(rec), 0);
        EXPECT_EQ(relays(), (std::vector<Relay>{{kAudio, c.type, c.value}}));
    }
    // The log is emptied because the check below compares all of it, not just one line.
    povatv_fake::clearLog();
    ASSERT_EQ(notify::emitAudio(nullptr), 0);
    EXPECT_TRUE(relays().empty());
    EXPECT_EQ(stackfake::fileLog(), (std::vector<std::string>{"new ginga ,enter ginga_tv_audio_setting_nfy_fct\n",
                                                              "ginga_tv_audio_setting_nfy_fct line = 1 failed\n"}));
}

// The default mask 0x4 is one of the bits in 0x64004, the mask the service change asks the
// platform for, so these channels are found unless a test passes another mask.
ymx_channel_info_t channel(uint32_t id, uint32_t service, uint32_t mask = 0x4) {
    ymx_channel_info_t c;
    memset(&c, 0, sizeof c);
    c.serviceType = E_YMX_SERVICE_TYPE_DTV;
    c.channelId = id;
    c.serviceId = service;
    c.channelMask = mask;
    return c;
}

// The first byte of the record names service 9, and the 2 in its third byte takes no part in the
// match. Two channels in the mask carry service 9, and the earlier one is played.
TEST_F(Apps, ServiceChangePlaysTheFirstMatchingChannel) {
    povatv_fake::addChannel(channel(5, 7));
    povatv_fake::addChannel(channel(0x10006, 9));  // played by its low 16 bits
    povatv_fake::addChannel(channel(8, 9));
    povatv_fake::addChannel(channel(6, 9, 0x100000));  // not in the mask
    uint8_t sel[4] = {9, 0, 2, 0};
    ASSERT_EQ(notify::emitSvcChange(sel), 0);
    EXPECT_EQ(povatv_fake::journalMatching("ymx_channel_get_channellist_by_mask"),
              std::vector<std::string>{"ymx_channel_get_channellist_by_mask(0x64004,100) = 0"});
    // Channel 0x10006 is played as 0x10006 & 0xFFFF = 6. Channel 8 has the same service but comes
    // later in the list.
    EXPECT_EQ(povatv_fake::journalMatching("ymx_channel_play("), std::vector<std::string>{"ymx_channel_play(6) = 0"});
    // The stack is told the outcome once a channel has been played; the next test shows no such
    // call when nothing matches.
    EXPECT_EQ(stackfake::journalMatching("c_ginga_set_svc_change_result"),
              std::vector<std::string>{"c_ginga_set_svc_change_result(0) = 0"});
    EXPECT_TRUE(stackfake::logged("new ginga ,sendNetworkEvent out\n", 2));
    EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 1, 0}}));
}

// The hundred fillers with service 1 use up the 100 records asked for, so the channel with service
// 3 in place 101 is never seen. The relay goes out all the same, with nothing played.
TEST_F(Apps, ServiceChangeWithoutMatchStillRelays) {
    // The match lies past the hundred records examined.
    for (uint32_t i = 0; i < 100; ++i) povatv_fake::addChannel(channel(100 + i, 1));
    povatv_fake::addChannel(channel(99, 3));
    uint8_t sel[4] = {3, 0, 0, 0};
    ASSERT_EQ(notify::emitSvcChange(sel), 0);
    EXPECT_TRUE(povatv_fake::journalMatching("ymx_channel_play(").empty());
    EXPECT_TRUE(stackfake::journalMatching("c_ginga_set_svc_change_result").empty());
    EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 1, 0}}));
    // The platform failing: the same.
    povatv_fake::failCall("ymx_channel_get_channellist_by_mask", 1);
    ASSERT_EQ(notify::emitSvcChange(sel), 0);
    EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 1, 0}}));
}

// Without a record, or without a loaded stack, the notification still returns 0 but stops early:
// no relay, and after unloading not even a question to the platform.
TEST_F(Apps, ServiceChangeWithoutRecordOrStack) {
    ASSERT_EQ(notify::emitSvcChange(nullptr), 0);
    EXPECT_TRUE(stackfake::logged("ginga_svc_change_nfy_fct line = 1 failed\n", 2));
    EXPECT_TRUE(relays().empty());
    ginga_unload();
    uint8_t sel[4] = {1, 0, 0, 0};
    ASSERT_EQ(notify::emitSvcChange(sel), 0);
    EXPECT_TRUE(relays().empty());
    EXPECT_TRUE(povatv_fake::journalMatching("ymx_channel_get_channellist_by_mask").empty());
}

TEST_F(Apps, ResumePlaysTheCurrentChannel) {
    povatv_fake::addChannel(channel(12, 1));
    povatv_fake::setValue("current_channel", 12);
    {
        GingaStateLock lock;
        // Started from 0 so that the 1 expected below can only come from the resume.
        gIsSameProgram = 0;
    }
    // The resume notification answers 1, where the others in these tests answer 0.
    EXPECT_EQ(notify::emitResume(), 1);
    EXPECT_EQ(povatv_fake::journalMatching("ymx_channel_play("), std::vector<std::string>{"ymx_channel_play(12) = 0"});
    EXPECT_TRUE(stackfake::logged("new ginga ,play channelid =12 \n", 2));
    EXPECT_TRUE(stackfake::logged("new ginga ,play current\n", 2));
    {
        GingaStateLock lock;
        EXPECT_EQ(gIsSameProgram, 1);
    }
    EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 3, 0}}));
}

// Once the callback is removed, three different notifications must still return 0 to the stack and
// simply relay nothing.
TEST_F(Apps, ResizeRelaysAndNothingWithoutACallback) {
    ASSERT_EQ(stackfake::emit("vid_resize"), 0);
    EXPECT_EQ(relays(), (std::vector<Relay>{{kState, 2, 0}}));
    ymx_ginga_remove_callback(nullptr, nullptr);
    ASSERT_EQ(stackfake::emit("vid_resize"), 0);
    ASSERT_EQ(stackfake::emit("aud_cfg"), 0);
    ASSERT_EQ(stackfake::emit("app_stat"), 0);
    EXPECT_TRUE(relays().empty());
}

// --- ymx_ginga_get_applist -------------------------------------------------

std::vector<uint8_t> filledBuffer(int records) {
    // The filler 0xA5 is neither zero nor text, so a test can tell bytes left alone from bytes
    // that were cleared.
    return std::vector<uint8_t>(static_cast<size_t>(records) * sizeof(ymx_ginga_applist_t), 0xA5);
}

// The refusals differ in what they leave behind. A null argument changes nothing, too little room
// sets the count to 0 but spares the buffer, and an unloaded stack sets the count to 0 and clears
// the buffer.
TEST_F(Apps, GetApplistRefusals) {
    int count = 4;
    EXPECT_EQ(ymx_ginga_get_applist(nullptr, &count), 1);
    EXPECT_EQ(count, 4);
    std::vector<uint8_t> buf = filledBuffer(4);
    EXPECT_EQ(ymx_ginga_get_applist(reinterpret_cast<ymx_ginga_applist_t*>(buf.data()), nullptr), 1);
    EXPECT_EQ(buf, filledBuffer(4));
    EXPECT_TRUE(stackfake::logged("new ginga ,plist is null or count is null\n", 2));

    // Capacity 2 while 3 are cached.
    notifyList(numberedApps(3));
    // Room for 2 with 3 cached is refused as a whole; the list is not cut to fit.
    count = 2;
    buf = filledBuffer(2);
    EXPECT_EQ(ymx_ginga_get_applist(reinterpret_cast<ymx_ginga_applist_t*>(buf.data()), &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buf, filledBuffer(2));
    EXPECT_TRUE(stackfake::logged("new ginga ,ymx_ginga_get_applist fail\n", 2));

    // Not loaded: the capacity cleared, count 0.
    ginga_unload();
    count = 3;
    buf = filledBuffer(3);
    EXPECT_EQ(ymx_ginga_get_applist(reinterpret_cast<ymx_ginga_applist_t*>(buf.data()), &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), 0));
}

// The cache holds 2 applications, within the capacity of 3, so the call is not refused. The stack
// then offers 5, of which the caller gets 3 while the cache takes all of them.
TEST_F(Apps, GetApplistFromTheStackNeverCountsMoreThanWritten) {
    notifyList(numberedApps(2));
    {
        GingaStateLock lock;
        // The stack's own record for app1 says not persistent, so the 1 expected for it below can
        // only come from the cache.
        g_gingaTv.app_list[1].persistent = 1;
    }
    std::vector<App> stack = numberedApps(5);
    stack[0].id = std::string(17, 'z');  // fills the field: the record's last byte stays the terminator
    stack[1].name = std::string(257, 'w');
    const std::vector<uint8_t> recs = notify::appRecords(stack);
    notify::setAppList(recs.data(), 5, 5);
    notify::setStackState(GINGA_MW_STATE_HIDDEN);
    int count = 3;
    // The fourth record is a guard: its filler bytes must still be there after the call.
    std::vector<uint8_t> buf = filledBuffer(4);  // one record more than the capacity given
    ASSERT_EQ(ymx_ginga_get_applist(reinterpret_cast<ymx_ginga_applist_t*>(buf.data()), &count), 0);
    EXPECT_EQ(count, 3);
    const std::string ids[3] = {std::string(16, 'z'), "app1", "app2"};
    const std::string names[3] = {"Application 0", std::string(256, 'w'), "Application 2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const notify::AppOut r = notify::readApp(&buf[i * sizeof(ymx_ginga_applist_t)]);
        EXPECT_EQ(r.id, ids[i]);
        EXPECT_EQ(r.name, names[i]);
        EXPECT_EQ(r.running, 0);               // the stack's state HIDDEN
        EXPECT_EQ(r.persist, i < 2 ? 1 : 0);  // from the cache at that position (0 past it)
    }
    // Nothing past the capacity.
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 3 * sizeof(ymx_ginga_applist_t), buf.end()),
              std::vector<uint8_t>(sizeof(ymx_ginga_applist_t), 0xA5));
    // The state is asked once for each record written, three times here, not once for each of the
    // five offered.
    EXPECT_EQ(stackfake::journalMatching("c_ginga_get_state").size(), 3u);
    // The cache rebuilt from all five: ids and names only.
    const Ginga_TV_S tv = tvNow();
    EXPECT_EQ(tv.app_nums, 5);
    EXPECT_STREQ(tv.app_list[4].appId, "app4");
    // The rebuild drops the 1 set by hand above. Likewise app4 came with control code 4 and is
    // cached with 0.
    EXPECT_EQ(tv.app_list[1].persistent, 0);
    EXPECT_EQ(static_cast<int>(tv.app_list[4].appCtrlCode), 0);
}

// The running field comes from the stack's overall state: only GINGA_MW_STATE_HIDDEN gives 0, and
// the unloaded state counts as running.
TEST_F(Apps, GetApplistStateDecidesRunning) {
    const std::vector<uint8_t> recs = notify::appRecords(numberedApps(1));
    notify::setAppList(recs.data(), 1, 1);
    struct Case {
        int state, running;
    };
    for (const Case& c : {Case{GINGA_MW_STATE_HIDDEN, 0}, Case{GINGA_MW_STATE_VISIBLE, 1},
                          Case{GINGA_MW_STATE_UNLOADED, 1}, Case{GINGA_MW_STATE_LOADED, 1}}) {
        SCOPED_TRACE(c.state);
        notify::setStackState(c.state);
        ymx_ginga_applist_t rec[1];
        int count = 1;
        ASSERT_EQ(ymx_ginga_get_applist(rec, &count), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(notify::readApp(rec).running, c.running);
        EXPECT_TRUE(stackfake::logged("new ginga ,getAppList state=" + std::to_string(c.state) + "\n", 2));
    }
}

// The fake writes 10 records but claims 64, and the caller has room for 12. The answer must follow
// the ten slots, not the claim.
TEST_F(Apps, GetApplistTakesAtMostTenFromTheStack) {
    const std::vector<uint8_t> recs = notify::appRecords(numberedApps(10));
    notify::setAppList(recs.data(), 10, 64);  // a count above what it wrote
    std::vector<ymx_ginga_applist_t> out(12);
    int count = 12;
    ASSERT_EQ(ymx_ginga_get_applist(out.data(), &count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(tvNow().app_nums, 10);
    // The vector starts zeroed, so an empty id in record 10 means nothing was written past the
    // tenth.
    EXPECT_EQ(notify::readApp(&out[10]).id, "");
}

// When the stack's list call fails, the function still succeeds by answering from the cache, which
// it leaves as it was.
TEST_F(Apps, GetApplistFromTheCacheWhenTheStackFails) {
    notifyList(numberedApps(3));
    ASSERT_EQ(notify::emitAppStat("app2", GINGA_APP_STARTED), 0);
    {
        GingaStateLock lock;
        // With the flag cleared, the running value of 1 expected for app2 can only come from its
        // being the current application in the started state.
        g_gingaTv.app_list[2].isRunning = 0;  // the current application runs all the same
    }
    stackfake::setResult("c_ginga_get_app_list2", 5);
    std::vector<ymx_ginga_applist_t> out(3);
    int count = 3;
    ASSERT_EQ(ymx_ginga_get_applist(out.data(), &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(notify::readApp(&out[0]).persist, 1);  // app0 is persistent
    EXPECT_EQ(notify::readApp(&out[1]).running, 0);
    EXPECT_EQ(notify::readApp(&out[2]).running, 1);
    EXPECT_EQ(notify::readApp(&out[2]).name, "Application 2");
    EXPECT_EQ(tvNow().app_nums, 3);
}

// --- ymx_ginga_set_app_state -------------------------------------------------

TEST_F(Apps, SetAppStateOutsideTheSlotsOnlyRegistersAgain) {
    notifyList(numberedApps(3));
    // These lie outside the ten slots on both sides; 10 is the first index past the end.
    for (int index : {-1, 12, 10}) {
        SCOPED_TRACE(index);
        // The journal is emptied in each round because the whole of it is compared: one
        // registration, and no start or stop.
        stackfake::clear();
        EXPECT_EQ(ymx_ginga_set_app_state(index, 1), 0);
        EXPECT_EQ(stackfake::journal(), std::vector<std::string>{"c_ginga_regist_webclient(" +
                                                                  stackfake::hx(&ginga_ws_nfy) + ",0x0) = 0"});
    }
}

// Stopping and starting slot 1 also moves the current application's state, because app1 is the
// current one: to GINGA_APP_UNINIT on a stop and to GINGA_APP_READY on a start.
TEST_F(Apps, SetAppStateStartsAndStops) {
    notifyList(numberedApps(3));
    ASSERT_EQ(notify::emitAppStat("app1", GINGA_APP_STARTED), 0);
    stackfake::clear();
    EXPECT_EQ(ymx_ginga_set_app_state(1, 0), 0);
    EXPECT_EQ(stackfake::journalMatching("c_ginga_stop_app"), std::vector<std::string>{"c_ginga_stop_app(app1,0) = 0"});
    Ginga_TV_S tv = tvNow();
    EXPECT_EQ(tv.app_list[1].isRunning, 0);
    EXPECT_EQ(tv.curr_app_state, GINGA_APP_UNINIT);
    EXPECT_TRUE(stackfake::logged("ymx_ginga_set_app_state line = 2 curr_app_state = GINGA_APP_UNINIT\n", 2));

    EXPECT_EQ(ymx_ginga_set_app_state(1, 1), 0);
    EXPECT_EQ(stackfake::journalMatching("c_ginga_start_app"),
              std::vector<std::string>{"c_ginga_start_app(app1,0) = 0"});
    tv = tvNow();
    EXPECT_EQ(tv.app_list[1].isRunning, 1);
    EXPECT_EQ(tv.curr_app_state, GINGA_APP_READY);

    // Another slot: the current application keeps its state.
    EXPECT_EQ(ymx_ginga_set_app_state(0, 0), 0);
    EXPECT_EQ(tvNow().curr_app_state, GINGA_APP_READY);
    // A slot past the list acts with an empty id; other values of the switch do nothing.
    stackfake::clear();
    // Slot 5 is within the ten slots but past the three listed applications, so the start reaches
    // the stack with an empty id.
    EXPECT_EQ(ymx_ginga_set_app_state(5, 1), 0);
    EXPECT_EQ(ymx_ginga_set_app_state(0, 2), 0);
    EXPECT_EQ(stackfake::journalMatching("c_ginga_st"), std::vector<std::string>{"c_ginga_start_app(,0) = 0"});
    // Both calls since the clear registered the client callback, even the one whose switch value
    // of 2 started and stopped nothing.
    EXPECT_EQ(stackfake::journalMatching("c_ginga_regist_webclient").size(), 2u);
    EXPECT_TRUE(stackfake::logged("new ginga ,ymx_ginga_set_app_state app_name=Application 0, app_id=app0\n", 2));
}

// Without a loaded stack the call fails with 1 before reaching it; even the registration, which an
// index outside the slots still triggers, is left out.
TEST_F(Apps, SetAppStateNeedsALoadedStack) {
    ginga_unload();
    povatv_fake::clearLog();
    // Cleared after ginga_unload, so calls made by the unloading itself cannot spoil the empty
    // journal expected below.
    stackfake::clear();
    EXPECT_EQ(ymx_ginga_set_app_state(0, 1), 1);
    EXPECT_TRUE(stackfake::logged("ymx_ginga_set_app_state line = 1 failed\n", 2));
    EXPECT_TRUE(stackfake::journal().empty());
}

}  // namespace
