// The bridge commands: the state command's table, network events, the
// country and its restart, keys by application state, the open/closed
// state, the hardware query and the audio restore.
#include <algorithm>

#include "SelectionFixture.h"

namespace {

using selfix::Flags;
using V = std::vector<std::string>;

// The stack's journal with the bridge's handlers and tag by name and the
// success results left out: "c_ginga_active(active,tv)".
V named() {
    // The journal holds handlers and the tag as addresses, which differ from build to build, so
    // they are swapped for fixed names that an expected list can hold.
    const std::pair<std::string, std::string> names[] = {
        {stackfake::hx(&ginga_init_stat_nfy_fct), "init"},     {stackfake::hx(&ginga_uninit_stat_nfy_fct), "uninit"},
        {stackfake::hx(&ginga_active_stat_nfy_fct), "active"}, {stackfake::hx(&ginga_deactive_stat_nfy_fct), "deactive"},
        {stackfake::hx(&ginga_eng_stat_nfy_fct), "eng"},       {stackfake::hx(&g_gingaTv), "tv"},
    };
    V out;
    // Taken by value because each line is edited, while the journal itself stays as it was for
    // other checks.
    for (std::string l : stackfake::journal()) {
        for (const auto& n : names) {
            // An address matches only with the comma or bracket that ends an argument, so one that
            // is the start of a longer number is left alone. The replacement holds no address, so
            // the loop ends once the last one in the line is gone.
            for (size_t p; (p = l.find(n.first + ",")) != std::string::npos || (p = l.find(n.first + ")")) != std::string::npos;)
                l.replace(p, n.first.size(), n.second);
        }
        // Only a success at the very end is cut: "c_ginga_active(active,tv) = 7" keeps its answer,
        // and so would one ending in " = 10", since its last four characters are not " = 0".
        const std::string ok = " = 0";
        if (l.size() > ok.size() && l.compare(l.size() - ok.size(), ok.size(), ok) == 0) l.resize(l.size() - ok.size());
        out.push_back(l);
    }
    return out;
}

// The default tells a property that was never set from one set to an empty text, and a null answer
// gets a text of its own because a std::string can't be built from it.
std::string enableProperty() {
    const char* v = ymx_property_get("app.ui.ginga.enable", "(unset)");
    return v ? v : "(null)";
}

// The restore writes a volume for every output it can read, so one volume write in the platform's
// journal is taken as proof that it ran.
bool restoreRan() { return !povatv_fake::journalMatching("ymx_audio_set_volume_ex").empty(); }

// While alive, the bridge sees the stack bound but its load incomplete.
class NotLoaded {
public:
    // The lock covers just the write. Held for the object's whole life, it would stand in the way
    // of the command under test.
    NotLoaded() {
        GingaStateLock lock;
        gload = 0;
    }
    // Sets 1, not the value found earlier, so the object belongs around a loaded stack and has to
    // go before that stack is unloaded for real.
    ~NotLoaded() {
        GingaStateLock lock;
        gload = 1;
    }
};

class Commands : public ::testing::Test {
protected:
    // Each test starts from a loaded, bound stack; those that need another state undo it
    // themselves.
    void SetUp() override { selfix::freshLoaded(); }
    void TearDown() override {
        // Failures go first, so that neither the unload below nor the next test meets a failure
        // scripted by this one.
        povatv_fake::clearFailures();
        ginga_unload();
    }
    // Before a command: a clean journal on both sides and a full app cache.
    static void quiet() {
        // Tests call this after their setup, so that loads, unloads and property writes made on
        // the way don't show up in the expected calls, and they script stack answers after it.
        stackfake::clear();
        povatv_fake::clearJournal();
        povatv_fake::clearLog();
        // A command that empties the cache can only be told from one that leaves it alone if there
        // was something in it.
        selfix::fillAppCache();
    }
};

// --- the state command --------------------------------------------------

enum Cache { kKept, kAppsCleared, kAllCleared };

// One command with the conditions it meets, then everything it may change: result, stack calls,
// property, sound and application cache.
struct StateRow {
    // A plain int, so that a row can also hold a number without an enumerator, such as 9.
    int state;
    bool bound;
    const char* enable;  // property before, null: unset
    bool audio;
    // Entry points the bridge finds missing although the stack is bound.
    V hidden;
    const char* failing;  // stack entry point answering 7, or null
    fpi_error result;
    V calls;
    const char* enableAfter;
    // Whether the command wrote the user's sound settings back.
    bool restore;
    Cache cache;
};

// Two kinds of trouble end differently. An unbound stack or a missing entry point gives 1 with no
// stack call at all, even when only the second of two is missing, so both are looked up before the
// first is called. An entry point that answers 7 is only logged, and the command still gives 0.
TEST_F(Commands, SendStateTable) {
    const V none;
    const StateRow rows[] = {
        // OPEN writes "0" whatever happens next.
        {EN_YMX_GINGA_OPEN, true, "1", true, none, nullptr, 0, {"c_ginga_initialize(init,tv)"}, "0", false, kKept},
        {EN_YMX_GINGA_OPEN, false, "1", true, none, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_OPEN, true, "1", true, {"c_ginga_initialize"}, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_OPEN, true, nullptr, true, none, "c_ginga_initialize", 0,
         {"c_ginga_initialize(init,tv) = 7"}, "0", false, kKept},
        // CLOSE writes "1", uninitialises and restores the sound.
        {EN_YMX_GINGA_CLOSE, true, "0", true, none, nullptr, 0, {"c_ginga_uninitialize(uninit,tv)"}, "1", true, kKept},
        {EN_YMX_GINGA_CLOSE, false, "0", true, none, nullptr, 1, {}, "1", false, kKept},
        {EN_YMX_GINGA_CLOSE, true, nullptr, true, {"c_ginga_uninitialize"}, nullptr, 1, {}, "1", false, kKept},
        // ACTIVE: bound, open, audio playing, both entry points.
        {EN_YMX_GINGA_ACTIVE, true, "0", true, none, nullptr, 0, {"c_ginga_enable_screen(1)", "c_ginga_active(active,tv)"},
         "0", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, nullptr, true, none, nullptr, 0,
         {"c_ginga_enable_screen(1)", "c_ginga_active(active,tv)"}, "(unset)", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, "2", true, none, nullptr, 0, {"c_ginga_enable_screen(1)", "c_ginga_active(active,tv)"},
         "2", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, "0", true, none, "c_ginga_active", 0,
         {"c_ginga_enable_screen(1)", "c_ginga_active(active,tv) = 7"}, "0", false, kKept},
        {EN_YMX_GINGA_ACTIVE, false, "0", true, none, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, "1", true, none, nullptr, 1, {}, "1", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, "0", false, none, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, "0", true, {"c_ginga_enable_screen"}, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_ACTIVE, true, "0", true, {"c_ginga_active"}, nullptr, 1, {}, "0", false, kKept},
        // DEACTIVE: audio plays no part; empties the whole cache, restores.
        {EN_YMX_GINGA_DEACTIVE, true, "0", false, none, nullptr, 0,
         {"c_ginga_enable_screen(0)", "c_ginga_deactive(deactive,tv)"}, "0", true, kAllCleared},
        {EN_YMX_GINGA_DEACTIVE, false, "0", true, none, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_DEACTIVE, true, "1", true, none, nullptr, 1, {}, "1", false, kKept},
        {EN_YMX_GINGA_DEACTIVE, true, "0", true, {"c_ginga_enable_screen"}, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_DEACTIVE, true, "0", true, {"c_ginga_deactive"}, nullptr, 1, {}, "0", false, kKept},
        // CHANGE_CHANNEL_OK answers the stack's service change, restores.
        {EN_YMX_GINGA_CHANGE_CHANNEL_OK, true, "1", false, none, nullptr, 0, {"c_ginga_set_svc_change_result(0)"}, "1",
         true, kKept},
        {EN_YMX_GINGA_CHANGE_CHANNEL_OK, false, "0", true, none, nullptr, 1, {}, "0", false, kKept},
        {EN_YMX_GINGA_CHANGE_CHANNEL_OK, true, "0", true, {"c_ginga_set_svc_change_result"}, nullptr, 1, {}, "0", false,
         kKept},
        // CLEAN_APP_LIST keeps the current application.
        {EN_YMX_GINGA_CLEAN_APP_LIST, true, "1", false, none, nullptr, 0, {}, "1", false, kAppsCleared},
        {EN_YMX_GINGA_CLEAN_APP_LIST, false, "0", true, none, nullptr, 1, {}, "0", false, kKept},
        // Values without a command.
        {EN_YMX_GINGA_MAX, true, "0", true, none, nullptr, 0, {}, "0", false, kKept},
        {9, true, "0", true, none, nullptr, 0, {}, "0", false, kKept},
    };
    // Rows are independent: each one reloads the stack and sets its own conditions.
    for (const StateRow& r : rows) {
        SCOPED_TRACE("state " + std::to_string(r.state) + (r.bound ? " bound" : " unbound") + " enable " +
                     (r.enable ? r.enable : "unset") + (r.audio ? "" : " no audio") +
                     (r.hidden.empty() ? "" : " without " + r.hidden[0]) + (r.failing ? " failing " : "") +
                     (r.failing ? r.failing : ""));
        // This also drops the property left by the row before, which is what makes a null enable
        // mean unset.
        selfix::freshLoaded();
        // The unload comes after the fresh load and before quiet(), so its own stack calls are not
        // counted as the command's.
        if (!r.bound) ginga_unload();
        if (r.enable) ymx_property_set("app.ui.ginga.enable", r.enable);
        povatv_fake::setValue("audio_stream", r.audio);
        // Taken once all conditions are in place, so a difference afterwards can come only from
        // the command.
        const Flags before = selfix::flags();
        quiet();
        if (r.failing) stackfake::setResult(r.failing, 7);
        fpi_error result;
        {
            // The entry points are hidden for the length of the call and are back before the
            // checks and the next row's load.
            selfix::HideEntryPoints hidden(r.hidden);
            result = ymx_ginga_send_state(static_cast<EN_YMX_GINGA_STATE>(r.state));
        }
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(named(), r.calls);
        EXPECT_EQ(enableProperty(), r.enableAfter);
        EXPECT_EQ(restoreRan(), r.restore);
        {
            // The record is shared with the bridge, so it is read under the bridge's lock.
            GingaStateLock lock;
            const bool appsCleared = g_gingaTv.app_nums == 0 && g_gingaTv.app_list[0].appId[0] == '\0';
            const bool currentCleared = g_gingaTv.curr_app_id[0] == '\0' && g_gingaTv.curr_app_state == GINGA_APP_UNINIT;
            // The two checks split the three cache outcomes: kAppsCleared needs an empty list with
            // the current application still there, kAllCleared needs both gone, kKept neither.
            EXPECT_EQ(appsCleared, r.cache != kKept);
            EXPECT_EQ(currentCleared, r.cache == kAllCleared);
        }
        // ACTIVE and DEACTIVE leave the selection alone, as every other command.
        EXPECT_EQ(selfix::flags(), before);
        // The exit line is written on the way out of a successful command only, so it has to agree
        // with the result, also for numbers without a command.
        EXPECT_EQ(stackfake::logged("new ginga ,exit ymx_ginga_send_state \n", 2), r.result == 0);
        if (r.failing) {
            // The number after Ln is the command's own, not a source line, and the stack's answer
            // follows it.
            EXPECT_TRUE(stackfake::logged("new ginga->[Ln:" + std::to_string(r.state) + "][RET=7] ERROR!\n", 2));
        }
    }
}

// Walks one stack through load, repeated load, unload while the load is incomplete, and the real
// unload; each step relies on the state the last one left.
TEST_F(Commands, LoadAndUnloadThroughTheStateCommand) {
    ginga_unload();
    quiet();
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_LOAD), 0);
    // Just the first call is pinned here; what a load does after it is left open.
    EXPECT_EQ(named().front(), "c_ginga_load(eng,tv)");
    // A load also subscribes to the platform's messages, and exactly once.
    EXPECT_EQ(povatv_fake::messageSubscriberCount(), 1);
    EXPECT_TRUE(stackfake::logged("new ginga ,EN_YMX_GINGA_LOAD ret=0\n", 2));
    quiet();
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_LOAD), 0);  // already loaded
    EXPECT_TRUE(named().empty());
    {
        // With the load incomplete the unload still answers 0 but does nothing, so only the log
        // line and the empty journal give it away. The scope ends before the real unload, which
        // needs the flag back at 1.
        NotLoaded incomplete;
        quiet();
        EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_UNLOAD), 0);
        EXPECT_TRUE(named().empty());
        EXPECT_TRUE(stackfake::logged("new ginga , have not load ok \n", 2));
    }
    quiet();
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_UNLOAD), 0);
    // The order matters: the stack is uninitialised while its library is still there, then
    // unloaded.
    EXPECT_EQ(named(), (V{"c_ginga_uninitialize(uninit,tv)", "c_ginga_unload(eng,tv)"}));
    EXPECT_FALSE(ginga_stack_view().bound);
}

// CLOSE leaves the property at "1", and that alone makes the following ACTIVE fail although the
// stack is still bound.
TEST_F(Commands, LoadThenCloseThenActive) {
    povatv_fake::setAudioVolume(EN_YMX_AUDIO_DEVICE_TYPE_MAIN, 33);
    quiet();
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_CLOSE), 0);
    EXPECT_EQ(enableProperty(), "1");
    EXPECT_EQ(named(), V{"c_ginga_uninitialize(uninit,tv)"});
    // Five outputs get their volume, then balance, bass and treble are written once each.
    EXPECT_EQ(povatv_fake::journalMatching("ymx_audio_set_").size(), 5u + 3u);
    // The restore writes back what it has just read, so the user's volume comes out unchanged.
    EXPECT_EQ(povatv_fake::audioVolume(EN_YMX_AUDIO_DEVICE_TYPE_MAIN), 33);
    quiet();
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_ACTIVE), 1);
    EXPECT_TRUE(named().empty());
    EXPECT_TRUE(stackfake::logged("ymx_ginga_send_state line = 4 failed\n", 2));
}

// This refusal is reported on standard output and not in the log, so the capture has to start
// before the command.
TEST_F(Commands, ActiveWithoutAudioSaysSoOnStandardOutput) {
    povatv_fake::setValue("audio_stream", 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_ACTIVE), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("new ginga ,active out noaudio"), std::string::npos);
}

// --- network events ---------------------------------------------------------

struct EventRow {
    int event;
    int mode;  // screen mode
    bool audio;
    int input;
    // A refusal by the stack doesn't reach the caller: rows with 6 here still expect result 0 and
    // differ only in the flags.
    int stackResult;  // c_ginga_send_network_event's answer
    bool hideSend;
    // Starting at 0 or 1 tells an event that sets the stream flag from one that leaves it alone.
    int32_t tsBefore;
    fpi_error result;
    V calls;
    // The selection flags expected afterwards. In the refused selection the stack answers 6, so ts
    // stays 0 while svc still becomes 1.
    int32_t ts, svc, need;
};

// Checks what each event needs. Only a selection depends on audio and on the digital TV input, a
// blocked picture stops any event tried, and a changed list asks for a later selection even when
// the event can't be sent.
TEST_F(Commands, NetworkEventTable) {
    // The extended event as the journal shows it; a selection that goes out sends it right after
    // the plain event(1), even if the stack refused that one.
    const std::string ex = "event_ex(1,1025,257,0,100,0)";
    const int dtv = E_INPUT_DTV, hdmi = E_INPUT_HDMI1;
    const EventRow rows[] = {
        // Blocked pictures refuse every event.
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, E_DTV_SS_CH_BLOCK, true, dtv, 0, false, 0, 1, {}, 0, 0, 0},
        {EN_YMX_GINGA_NW_EVT_TS_LIST_CHANGED, E_DTV_SS_PARENTAL_BLOCK, true, dtv, 0, false, 0, 1, {}, 0, 0, 0},
        {EN_YMX_GINGA_NW_EVT_SERVICE_SELECTED, E_DTV_SS_INPUT_BLOCK, true, dtv, 0, false, 0, 1, {}, 0, 0, 0},
        // A selection: plain and extended event, both flags.
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, E_DTV_SS_NORMAL, true, dtv, 0, false, 0, 0, {"event(1)", ex}, 1, 1, 0},
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, 3, true, dtv, 0, false, 0, 0, {"event(1)", ex}, 1, 1, 0},
        // Refused by the stack: the stream stays unselected, the service counts.
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, E_DTV_SS_NORMAL, true, dtv, 6, false, 0, 0, {"event(1)", ex}, 0, 1, 0},
        // No audio: waits for video; not digital TV: nothing.
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, E_DTV_SS_NORMAL, false, dtv, 0, false, 0, 0, {}, 0, 0, 1},
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, E_DTV_SS_NORMAL, true, hdmi, 0, false, 0, 0, {}, 0, 0, 0},
        {EN_YMX_GINGA_NW_EVT_TS_SELECTED, E_DTV_SS_NORMAL, true, dtv, 0, true, 0, 1, {}, 0, 0, 0},
        // Every event the stack accepts sets the stream flag, an unselection
        // included; a refused or unsent one leaves it.
        {EN_YMX_GINGA_NW_EVT_TS_UNSELECTED, E_DTV_SS_NORMAL, false, hdmi, 0, false, 0, 0, {"event(2)"}, 1, 0, 0},
        {EN_YMX_GINGA_NW_EVT_TS_UNSELECTED, E_DTV_SS_NORMAL, true, dtv, 6, false, 1, 0, {"event(2)"}, 1, 0, 0},
        {EN_YMX_GINGA_NW_EVT_TS_UNSELECTED, E_DTV_SS_NORMAL, true, dtv, 6, false, 0, 0, {"event(2)"}, 0, 0, 0},
        {EN_YMX_GINGA_NW_EVT_TS_LIST_CHANGED, E_DTV_SS_NORMAL, false, hdmi, 0, false, 0, 0, {"event(4)"}, 1, 0, 1},
        {EN_YMX_GINGA_NW_EVT_TS_LIST_CHANGED, E_DTV_SS_NORMAL, true, dtv, 0, true, 0, 1, {}, 0, 0, 1},
        {EN_YMX_GINGA_NW_EVT_SERVICE_SELECTED, E_DTV_SS_NORMAL, true, dtv, 0, false, 0, 0, {"event(5)"}, 1, 0, 0},
        {EN_YMX_GINGA_NW_EVT_SCANNING_STATUS, E_DTV_SS_NORMAL, true, dtv, 0, false, 1, 0, {"event(9)"}, 1, 0, 0},
    };
    for (const EventRow& r : rows) {
        SCOPED_TRACE("event " + std::to_string(r.event) + " mode " + std::to_string(r.mode) +
                     (r.audio ? "" : " no audio") + " input " + std::to_string(r.input) + " stack " +
                     std::to_string(r.stackResult) + (r.hideSend ? " without the entry point" : ""));
        selfix::freshLoaded();
        // The flags start away from the expected outcome: svc at 0 shows whether the bridge sets
        // it, and pause at 6, two bits, would show a bit cleared as well as one added.
        selfix::setFlags([&] {
            Flags f;
            f.ts = r.tsBefore;
            f.svc = 0;
            f.pause = 6;
            return f;
        }());
        povatv_fake::setValue("screen_mode", r.mode);
        povatv_fake::setValue("audio_stream", r.audio);
        povatv_fake::setValue("input", r.input);
        povatv_fake::setValue("current_channel", 1);
        fpi_error result;
        {
            // An empty list hides nothing, so one code path serves both kinds of row.
            selfix::HideEntryPoints hidden(r.hideSend ? V{"c_ginga_send_network_event"} : V{});
            quiet();
            // Scripted after quiet(), so that clearing the stack double can't take the answer away
            // again.
            stackfake::setResult("c_ginga_send_network_event", r.stackResult);
            result = ymx_ginga_send_network_event(static_cast<EN_YMX_GINGA_EVENT_CODE>(r.event));
        }
        EXPECT_EQ(result, r.result);
        // This short form leaves out the stack's answers, so a refused event reads event(1) just
        // like an accepted one.
        EXPECT_EQ(selfix::stackCalls(), r.calls);
        const Flags f = selfix::flags();
        EXPECT_EQ(f.ts, r.ts);
        EXPECT_EQ(f.svc, r.svc);
        EXPECT_EQ(f.need, r.need);
        EXPECT_EQ(f.pause, 6);  // never touched here
        EXPECT_FALSE(selfix::appCacheEmpty());
    }
}

// All three refusals give 1, so the log line is what shows which condition was met.
TEST_F(Commands, NetworkEventRefusedUnboundUnloadedOrSwitchedOff) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* logLine;
    };
    // Lives outside the table because a setup function creates it and the loop has to end it.
    std::unique_ptr<NotLoaded> incomplete;
    const Case cases[] = {
        {"unbound", [] { ginga_unload(); }, "ymx_ginga_send_network_event line = 1 failed\n"},
        {"not loaded", [&] { incomplete.reset(new NotLoaded); }, "new ginga , have not load ok \n"},
        {"switched off", [] { ymx_property_set("app.ui.ginga.enable", "1"); },
         "ymx_ginga_send_network_event line = 1 failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selfix::freshLoaded();
        c.setup();
        quiet();
        EXPECT_EQ(ymx_ginga_send_network_event(EN_YMX_GINGA_NW_EVT_TS_SELECTED), 1);
        EXPECT_TRUE(stackfake::journal().empty());
        // The refusal comes before the platform is asked for the screen mode.
        EXPECT_TRUE(povatv_fake::journalMatching("ymx_channel_play_get_srceen_mode_info").empty());
        EXPECT_TRUE(stackfake::logged(c.logLine, 2));
        EXPECT_EQ(selfix::flags(), Flags{});
        // The load flag goes back to 1 before the next case loads afresh; for the other cases the
        // pointer is empty and this does nothing.
        incomplete.reset();
    }
}

// --- country ----------------------------------------------------------------------

TEST_F(Commands, CountryRestartsAnOpenStack) {
    // The whole sequence in order: the new country, then screen off, deactivation, unselection (2)
    // and uninitialisation, and the way back up ending in a selection (1). The stack starts again
    // with the country already set.
    const V restart = {"c_ginga_set_country(1)",          "c_ginga_enable_screen(0)",    "c_ginga_deactive(active,tv)",
                       "c_ginga_send_network_event(2)",   "c_ginga_uninitialize(uninit,tv)", "c_ginga_initialize(init,tv)",
                       "c_ginga_enable_screen(1)",        "c_ginga_active(active,tv)",   "c_ginga_send_network_event(1)"};
    struct Case {
        const char* enable;
        V hidden;
        int country;
        V calls;
    };
    // The restart needs the property unset or exactly "0". With "2" only the country is set,
    // though the ACTIVE command does accept "2".
    const Case cases[] = {
        {nullptr, {}, EN_YMX_GINGA_CNRY_AGR, restart},
        {"0", {}, EN_YMX_GINGA_CNRY_BRZ, [&] {
             // The same sequence with its first call changed: the country is the only thing that
             // differs between the two.
             V v = restart;
             v[0] = "c_ginga_set_country(0)";
             return v;
         }()},
        {"1", {}, EN_YMX_GINGA_CNRY_AGR, {"c_ginga_set_country(1)"}},
        {"2", {}, EN_YMX_GINGA_CNRY_AGR, {"c_ginga_set_country(1)"}},
        // Each restart call only when its entry point exists.
        {"0", {"c_ginga_deactive", "c_ginga_initialize", "c_ginga_send_network_event"}, EN_YMX_GINGA_CNRY_AGR,
         {"c_ginga_set_country(1)", "c_ginga_enable_screen(0)", "c_ginga_uninitialize(uninit,tv)",
          "c_ginga_enable_screen(1)", "c_ginga_active(active,tv)"}},
    };
    // No ordinary selection leaves these values together. Had the restart's events 2 and 1 gone
    // through the bridge's own event command, svc would have turned from 0 to 1.
    const Flags odd = [] {
        Flags f;
        f.ts = 1;
        f.svc = 0;
        f.pause = 18;
        f.need = 1;
        return f;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("enable ") + (c.enable ? c.enable : "unset") + " country " + std::to_string(c.country));
        selfix::freshLoaded();
        if (c.enable) ymx_property_set("app.ui.ginga.enable", c.enable);
        selfix::setFlags(odd);
        quiet();
        fpi_error result;
        {
            selfix::HideEntryPoints hidden(c.hidden);
            result = ymx_ginga_set_country(static_cast<EN_YMX_GINGA_COUNTRY_CODE>(c.country));
        }
        // Entry points missing from the restart are skipped without changing the result; only a
        // missing c_ginga_set_country refuses the command.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(named(), c.calls);
        EXPECT_EQ(selfix::flags(), odd);  // the restart leaves the selection as it was
        EXPECT_FALSE(selfix::appCacheEmpty());
    }
}

TEST_F(Commands, CountryRefused) {
    struct Case {
        const char* name;
        bool unbind, incomplete;
        V hidden;
    };
    const Case cases[] = {
        {"unbound", true, false, {}},
        {"not loaded", false, true, {}},
        {"no entry point", false, false, {"c_ginga_set_country"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selfix::freshLoaded();
        if (c.unbind) ginga_unload();
        // Made after the fresh load, which would otherwise set the flag again, and gone at the end
        // of each round.
        std::unique_ptr<NotLoaded> incomplete(c.incomplete ? new NotLoaded : nullptr);
        selfix::HideEntryPoints hidden(c.hidden);
        quiet();
        EXPECT_EQ(ymx_ginga_set_country(EN_YMX_GINGA_CNRY_AGR), 1);
        EXPECT_TRUE(named().empty());
    }
}

// --- keys -------------------------------------------------------------------

TEST_F(Commands, KeyTableOverApplicationStates) {
    struct Row {
        // The raw number, because the stack may report one that the enumeration doesn't have, such
        // as -1.
        int32_t appState;
        int key;
        bool hideSend;
        int stackResult;
        fpi_error result;
        V calls;
    };
    const int enter = EN_YMX_GINGA_KEY_ENTER, exit = EN_YMX_GINGA_KEY_EXIT;
    // ENTER needs an application at GINGA_APP_STARTED or above. As unsigned, -1 becomes 4294967295
    // and passes that test. Unlike the state command, a key passes a refusal on: the stack's 3
    // becomes 1.
    const Row rows[] = {
        {0, enter, false, 0, 1, {}},
        {GINGA_APP_UNINIT, enter, false, 0, 1, {}},
        {GINGA_APP_READY, enter, false, 0, 1, {}},
        {GINGA_APP_STARTED, enter, false, 0, 0, {"c_ginga_send_key_event(14,57,1)"}},
        {GINGA_APP_DESTROYED, enter, false, 0, 0, {"c_ginga_send_key_event(14,57,1)"}},
        {0, exit, false, 0, 1, {}},
        {GINGA_APP_UNINIT, exit, false, 0, 1, {}},
        // EXIT reaches a ready application; the result is 1 all the same.
        {GINGA_APP_READY, exit, false, 0, 1, {"c_ginga_send_key_event(16,57,1)"}},
        {GINGA_APP_READY, exit, true, 0, 1, {}},
        {GINGA_APP_STARTED, exit, false, 0, 0, {"c_ginga_send_key_event(16,57,1)"}},
        {GINGA_APP_DESTROYED, exit, false, 0, 0, {"c_ginga_send_key_event(16,57,1)"}},
        // Compared as unsigned: a negative state counts as started.
        {-1, enter, false, 0, 0, {"c_ginga_send_key_event(14,57,1)"}},
        {GINGA_APP_STARTED, enter, false, 3, 1, {"c_ginga_send_key_event(14,57,1) = 3"}},
        {GINGA_APP_STARTED, enter, true, 0, 1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("app state " + std::to_string(r.appState) + " key " + std::to_string(r.key) +
                     (r.hideSend ? " without the entry point" : "") + " stack " + std::to_string(r.stackResult));
        selfix::freshLoaded();
        {
            // Any number the stack may have reported, as it lies in the record.
            GingaStateLock lock;
            // Copying the bytes avoids converting a number outside the enumeration to its type. It
            // writes four bytes, so the field has to keep that size.
            std::memcpy(&g_gingaTv.curr_app_state, &r.appState, sizeof r.appState);
        }
        fpi_error result;
        {
            selfix::HideEntryPoints hidden(r.hideSend ? V{"c_ginga_send_key_event"} : V{});
            // Not quiet(), which would also refill the application record that was just written.
            stackfake::clear();
            stackfake::setResult("c_ginga_send_key_event", r.stackResult);
            // 57 is an arbitrary second argument that has to reach the stack unchanged.
            result = ymx_ginga_send_key_event(static_cast<EN_YMX_GINGA_KEY_CODE>(r.key), 57, EN_YMX_GINGA_BTN_DOWN);
        }
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(named(), r.calls);
    }
}

TEST_F(Commands, KeyRefusedUnboundOrNotLoaded) {
    {
        GingaStateLock lock;
        // An application below GINGA_APP_STARTED also answers 1, so a started one is put in place
        // before the load state is tried.
        g_gingaTv.curr_app_state = GINGA_APP_STARTED;
    }
    {
        NotLoaded incomplete;
        quiet();
        EXPECT_EQ(ymx_ginga_send_key_event(EN_YMX_GINGA_KEY_RED, 1, EN_YMX_GINGA_BTN_UP), 1);
        EXPECT_TRUE(stackfake::logged("new ginga , have not load ok \n", 2));
    }
    // The scope above has put the load flag back, so this is a regular unload and leaves the stack
    // unbound.
    ginga_unload();
    quiet();
    EXPECT_EQ(ymx_ginga_send_key_event(EN_YMX_GINGA_KEY_RED, 1, EN_YMX_GINGA_BTN_UP), 1);
    EXPECT_TRUE(named().empty());
}

// --- open/closed state and hardware query -------------------------------------

TEST_F(Commands, GetStateReadsTheOpenChoice) {
    struct Case {
        const char* value;  // null: unset
        // The platform then gives no text even for a stored "0", and that counts as closed.
        bool noText;
        fpi_bool state;
    };
    // The text is compared as a whole: only an unset property or exactly "0" is open, so "00", "
    // 0" and an empty text are closed.
    const Case cases[] = {{nullptr, false, 1}, {"0", false, 1}, {"1", false, 0}, {"00", false, 0},
                          {" 0", false, 0},    {"", false, 0},  {"0", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Drops the value stored by the row before, so that null really is unset.
        povatv_fake::reset();
        if (c.value) ymx_property_set("app.ui.ginga.enable", c.value);
        povatv_fake::setValue("property_no_text", c.noText);
        // 7 is neither answer, so a state that was never written would show.
        fpi_bool state = 7;
        EXPECT_EQ(ymx_ginga_get_state(&state), 0);
        EXPECT_EQ(state, c.state);
    }
    // Without a place for the answer the query is refused.
    EXPECT_EQ(ymx_ginga_get_state(nullptr), 1);
}

TEST_F(Commands, HardwareQueryIsThePlatformsAnswer) {
    fpi_bool flag = 0;
    EXPECT_EQ(ymx_ginga_is_hw_support(&flag), 0);
    EXPECT_EQ(flag, 1);
    povatv_fake::setValue("hw_support", 0);
    EXPECT_EQ(ymx_ginga_is_hw_support(&flag), 0);
    EXPECT_EQ(flag, 0);
    // The platform's error 4 comes back as it is and is not turned into the bridge's usual 1.
    povatv_fake::failCall("ymx_system_is_hw_suport_ginga", 4, 1);
    EXPECT_EQ(ymx_ginga_is_hw_support(&flag), 4);
}

// --- audio restore ------------------------------------------------------------------

class AudioRestore : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        // Every output has a volume of its own, so a value written to the wrong one can't go
        // unnoticed.
        const std::pair<EN_YMX_AUDIO_DEVICE_TYPE, int16_t> volumes[] = {
            {EN_YMX_AUDIO_DEVICE_TYPE_MAIN, 30},  {EN_YMX_AUDIO_DEVICE_TYPE_HEADPHONE, 20},
            {EN_YMX_AUDIO_DEVICE_TYPE_CAPTURE, 10}, {EN_YMX_AUDIO_DEVICE_TYPE_SPDIF, 40},
            {EN_YMX_AUDIO_DEVICE_TYPE_AVOUT, 50}};
        for (const auto& v : volumes) povatv_fake::setAudioVolume(v.first, v.second);
        povatv_fake::setAudioBalance(-5);
        povatv_fake::setAudioValue(EN_YMX_AUDIO_BASS_VALUE_TYPE, 7);
        povatv_fake::setAudioValue(EN_YMX_AUDIO_TREBLE_VALUE_TYPE, -3);
        quiet();
    }
    // These three are read before any volume is touched, although they are written last.
    static V reads() {
        return {"ymx_audio_get_balance(1) = 0", "ymx_audio_get_value(0) = 0", "ymx_audio_get_value(1) = 0"};
    }
};

TEST_F(AudioRestore, EveryOutputThenBalanceBassTrebleSaved) {
    ginga_set_user_audio_setting();
    V want = reads();
    const V outputs = {"1,0,30", "2,0,20", "4,0,10", "8,0,40", "16,0,50"};
    // Each volume is written straight after it is read. For "1,0,30" the device is "1", which
    // gives the read (1,0) and the write (1,0,30,2).
    for (const std::string& o : outputs) {
        const std::string dev = o.substr(0, o.find(','));
        want.push_back("ymx_audio_get_volume_ex(" + dev + ",0) = 0");
        want.push_back("ymx_audio_set_volume_ex(" + o + ",2) = 0");
    }
    want.push_back("ymx_audio_set_balance(1,-5,2) = 0");
    want.push_back("ymx_audio_set_value(0,7,2) = 0");
    want.push_back("ymx_audio_set_value(1,-3,2) = 0");
    // The full list is compared, so an extra audio call or another order fails too.
    EXPECT_EQ(povatv_fake::journalMatching("ymx_audio_"), want);
}

TEST_F(AudioRestore, AValueThatCannotBeReadIsNotWritten) {
    // Naming the arguments fails the read for device 4 only, while the bare name below covers the
    // balance read whatever its arguments.
    povatv_fake::failCall("ymx_audio_get_volume_ex(4,0)", 1, 1);
    povatv_fake::failCall("ymx_audio_get_balance", 1, 1);
    ginga_set_user_audio_setting();
    const V sets = povatv_fake::journalMatching("ymx_audio_set_");
    // One failed read drops just its own write: four outputs, bass and treble remain, and neither
    // the fourth output nor the rest of the restore is held up.
    const V want = {"ymx_audio_set_volume_ex(1,0,30,2) = 0", "ymx_audio_set_volume_ex(2,0,20,2) = 0",
                    "ymx_audio_set_volume_ex(8,0,40,2) = 0", "ymx_audio_set_volume_ex(16,0,50,2) = 0",
                    "ymx_audio_set_value(0,7,2) = 0", "ymx_audio_set_value(1,-3,2) = 0"};
    EXPECT_EQ(sets, want);
    EXPECT_EQ(povatv_fake::audioVolume(EN_YMX_AUDIO_DEVICE_TYPE_CAPTURE), 10);  // not the headphone's 20
    EXPECT_EQ(povatv_fake::audioBalance(), -5);
}

TEST_F(AudioRestore, FailedWritesAreLogged) {
    povatv_fake::failCall("ymx_audio_set_balance", 1, 1);
    // Bass and treble share one platform call, so each is failed by its own arguments.
    povatv_fake::failCall("ymx_audio_set_value(0,7,2)", 1, 1);
    povatv_fake::failCall("ymx_audio_set_value(1,-3,2)", 1, 1);
    ginga_set_user_audio_setting();
    // All three lines appear in one run, so a failed write doesn't stop those after it.
    EXPECT_TRUE(stackfake::logged(" ginga_set_user_audio_setting, set balance failed!\n", 2));
    EXPECT_TRUE(stackfake::logged(" ginga_set_user_audio_setting, set bass failed!\n", 2));
    EXPECT_TRUE(stackfake::logged(" ginga_set_user_audio_setting, set treble failed!\n", 2));
}

}  // namespace
