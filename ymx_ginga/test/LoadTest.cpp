// Binding and loading the full fake stack: the exact call sequence, the
// property table, the country and language matrix, the memory property,
// unload and reload, repeated cycles.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "StackFake.h"

namespace {

using stackfake::hx;

// One expected property call: `a4` and `a5` are the last two arguments, so the row for
// system.language with 1, 0 matches the "TRUE, FALSE" in the log lines checked below.
struct Prop {
    std::string name, value;
    int a4, a5;
};

// Builds the journal text of one property call. The third argument is the value's length plus its
// terminator, so "es" gives 3 and an empty value would give 1. The result is fixed at 0, so a call
// that returned anything else does not match.
std::string propLine(const Prop& p) {
    return "c_ginga_add_property(" + p.name + "," + p.value + "," + std::to_string(p.value.size() + 1) + "," +
           std::to_string(p.a4) + "," + std::to_string(p.a5) + ") = 0";
}

// The receiver's property table, written out row by row.
std::vector<Prop> expectedProps(bool arg, const std::string& lang, const std::string& mem) {
    // The order of the rows counts, because the tests compare whole vectors. `arg` picks the
    // values that follow the country, while `lang` goes only into system.language. The first row
    // stays "es" in every case.
    std::vector<Prop> t = {
        {"com.sun.dtv.user.languages", "es", 1, 0},
        {"com.sun.dtv.user.email", "ana@example.org", 0, 1},
        {"com.sun.dtv.user.address", "Rua Um 1", 0, 1},
        {"com.sun.dtv.location.country", arg ? "ARG" : "BRZ", 0, 1},
        {"com.sun.dtv.ui.font.size", "24", 1, 1},
        {"com.sun.dtv.persistent.root", "None", 1, 1},
        {"com.sun.dtv.net.default.timeout", "5000", 1, 1},
        {"com.sun.dtv.user.name", "Ana Lima", 0, 1},
        {"com.sun.dtv.rating.parental", "18", 0, 1},
        {"system.javaConfiguration", "Non", 1, 1},
        {"system.javaProfile", "Non", 1, 1},
        {"system.luaVersion", "5.1", 1, 1},
        {"system.internet_access", "true", 1, 1},
        {"system.language", lang, 1, 0},
        {"system.caption", arg ? "es" : "pt", 1, 0},
        {"system.subtitle", arg ? "es" : "pt", 1, 0},
        {"system.CPU", "CURRENT_system.CPU", 1, 1},
    };
    // The memory row belongs between system.CPU and system.operatingSystem. With an empty `mem` it
    // is left out altogether rather than sent with an empty value, which leaves 31 rows instead of
    // 32.
    if (!mem.empty()) t.push_back({"system.memory", mem, 0, 0});
    // system.audioType is listed twice because two identical calls are expected. Dropping one
    // would break the comparison.
    const std::vector<Prop> rest = {
        {"system.operatingSystem", "linux", 1, 1},
        {"user.age", "18", 0, 1},
        {"user.location", arg ? "ARGC1420" : "BRA01310-000", 0, 1},
        {"user.genre", "m", 0, 1},
        {"system.returnBitRate", "1000", 1, 1},
        {"system.audioType", "stereo", 0, 1},
        {"system.audioType", "stereo", 0, 1},
        {"system.maker_id", "00000", 1, 1},
        {"system.model_id", "YMX-TV", 1, 1},
        {"system.serial_number", "0000000", 1, 1},
        {"system.version_id", "0001", 1, 1},
        {"system.mac_address", "00:00:00:00:00:00", 1, 1},
        {"system.made_on", "00000", 1, 1},
        {"si.channelNumber", "4.1", 0, 1},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// Gives each test its own temporary directory, a known memory file, three personal settings, and
// Brazil with Portuguese as the defaults. Tests call ginga_load themselves, so they can change the
// inputs first.
class Load : public ::testing::Test {
protected:
    void SetUp() override {
        stackfake::freshStart();
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ginga_load_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // MemTotal stands on the second line, so the loader has to find it by its name and not by
        // its position.
        writeMeminfo("MemFree:  1000 kB\nMemTotal:       2048000 kB\nSwap: 0\n");
        ymx_property_set("persist.ginga.user.email", "ana@example.org");
        ymx_property_set("persist.ginga.user.address", "Rua Um 1");
        ymx_property_set("persist.ginga.user.name", "Ana Lima");
        povatv_fake::setValue("country", E_BRAZIL);
        povatv_fake::setValue("language", E_LANGUAGE_PORTUGUESE);
    }
    void TearDown() override {
        ginga_unload();
        // The path points into `meminfo_`, which is destroyed with the fixture, so it goes back to
        // a literal that outlives every test.
        g_ginga_meminfo_path = "/proc/meminfo";
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)!system(cmd.c_str());
    }
    // Can be called again within a test to change the memory figure for the next load.
    void writeMeminfo(const std::string& text) {
        meminfo_ = dir_ + "/meminfo";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a load reads it.
        std::ofstream(meminfo_) << text;
        // Only a raw pointer is kept, so `meminfo_` must stay unchanged for as long as the path is
        // in use. It is set again here after each assignment to the string.
        g_ginga_meminfo_path = meminfo_.c_str();
    }
    std::string dir_, meminfo_;
};

// Compares the whole journal, so an extra, missing or reordered stack call fails the test. The
// binding calls come first, then the properties, then country, initialisation and the web client
// registration.
TEST_F(Load, FullStackJournal) {
    ASSERT_EQ(ginga_load(0), 0);
    const std::string tv = hx(&g_gingaTv), null = "0x0";
    std::vector<std::string> want = {
        "c_ginga_load(" + hx(&ginga_eng_stat_nfy_fct) + "," + tv + ") = 0",
        "c_ginga_reg_app_list_cb(" + hx(&ginga_tv_app_list_nfy_fct) + "," + tv + ") = 0",
        "c_ginga_reg_app_stat_cb(" + hx(&ginga_tv_app_stat_nfy_fct) + "," + tv + ") = 0",
        "c_ginga_reg_aud_cfg_cb(" + hx(&ginga_tv_audio_setting_nfy_fct) + "," + tv + ") = 0",
        "c_ginga_reg_svc_change_cb(" + hx(&ginga_svc_change_nfy_fct) + "," + null + ") = 0",
        "c_ginga_reg_tv_vid_resize_cb(" + hx(&ginga_tv_vid_resize_nfy_fct) + "," + null + ") = 0",
        "c_ginga_reg_ott_status_cb(" + hx(&ginga_ott_status_nfy_fct) + "," + null + ") = 0",
        "c_ginga_reg_resume_main_tv_cb(" + hx(&ginga_resume_main_tv_nfy_fct) + "," + null + ") = 0",
        "c_ginga_sc_reg_status_cb(" + hx(&ginga_sc_status_nfy_fct) + "," + null + ") = 0",
        "c_ginga_add_dialog_callback(" + hx(&ginga_dialog_nfy_fct) + "," + null + ") = 0",
        "c_ginga_set_app_auto_start(1) = 0",
        "c_ginga_screen_setResolution(1280,720) = 0",
    };
    for (const Prop& p : expectedProps(false, "pt", "2048000")) want.push_back(propLine(p));
    want.push_back("c_ginga_set_country(0) = 0");
    want.push_back("c_ginga_initialize(" + hx(&ginga_init_stat_nfy_fct) + "," + tv + ") = 0");
    // The country is expected a second time after initialisation, with the same code as before it.
    want.push_back("c_ginga_set_country(0) = 0");
    want.push_back("c_ginga_regist_webclient(" + hx(&ginga_ws_nfy) + "," + null + ") = 0");
    EXPECT_EQ(stackfake::journal(), want);
    {
        // The bridge's state is read under its lock, in a block of its own so that the lock is
        // released before the checks that follow.
        GingaStateLock lock;
        EXPECT_EQ(gload, 1);
        EXPECT_EQ(g_gingaTv.state, GINGA_MW_STATE_INITIALIZED);  // the stack's answer to initialise
    }
    EXPECT_TRUE(stackfake::logged("new ginga ,ginga init state notify b_ok=1,e_cond=2\n", 2));
    EXPECT_TRUE(stackfake::logged("ginga_load line = 12 gload set is 1 \n", 2));
    // No subscription without the flag.
    EXPECT_TRUE(povatv_fake::journalMatching("ymx_msg_add_callback").empty());
    // The user's personal data reach the stack only.
    for (const povatv_fake::LogRecord& r : povatv_fake::logRecords())
        for (const char* secret : {"ana@example.org", "Rua Um 1", "Ana Lima"})
            EXPECT_EQ(r.text.find(secret), std::string::npos) << r.text;
}

// Shows that the country and the language act separately. Argentina with Portuguese gives
// system.language "pt" but captions "es", since captions follow the country. French falls back to
// "en", and country 0 gives the same rows as Brazil.
TEST_F(Load, CountryAndLanguageMatrix) {
    struct Case {
        int country, language;
        bool arg;
        const char *lang, *langLog, *captionLog;
    };
    const Case cases[] = {
        {E_ARGENTINA, E_LANGUAGE_SPANISH, true, "es", "new ginga ,set  system.language, es, TRUE, FALSE\n",
         "new ginga ,set  system.caption&&system.subtitle, es, TRUE, FALSE\n"},
        {E_ARGENTINA, E_LANGUAGE_PORTUGUESE, true, "pt", "new ginga ,set  system.language, pt, TRUE, FALSE\n",
         "new ginga ,set  system.caption&&system.subtitle, es, TRUE, FALSE\n"},
        {E_BRAZIL, E_LANGUAGE_FRENCH, false, "en", "new ginga ,set  system.language, en, TRUE, FALSE\n",
         "new ginga ,set  system.caption&&system.subtitle, pt, TRUE, FALSE\n"},
        {E_BRAZIL, E_LANGUAGE_ENGLISH, false, "en", "new ginga ,set  system.language, en, TRUE, FALSE\n",
         "new ginga ,set  system.caption&&system.subtitle, pt, TRUE, FALSE\n"},
        {0, E_LANGUAGE_SPANISH, false, "es", "new ginga ,set  system.language, es, TRUE, FALSE\n",
         "new ginga ,set  system.caption&&system.subtitle, pt, TRUE, FALSE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country * 100 + c.language);
        // A load on top of a loaded stack returns at once, so each row must unload first. On the
        // first row nothing is loaded yet and the call changes nothing.
        ginga_unload();
        stackfake::clear();
        povatv_fake::clearLog();
        povatv_fake::setValue("country", c.country);
        povatv_fake::setValue("language", c.language);
        ASSERT_EQ(ginga_load(0), 0);
        std::vector<std::string> want;
        for (const Prop& p : expectedProps(c.arg, c.lang, "2048000")) want.push_back(propLine(p));
        EXPECT_EQ(stackfake::journalMatching("c_ginga_add_property("), want);
        const std::string code = c.arg ? "c_ginga_set_country(1) = 0" : "c_ginga_set_country(0) = 0";
        // Two equal entries: the call before the initialisation step and the one after it must
        // carry the same country code.
        EXPECT_EQ(stackfake::journalMatching("c_ginga_set_country("), std::vector<std::string>(2, code));
        EXPECT_TRUE(stackfake::logged(c.langLog, 2));
        EXPECT_TRUE(stackfake::logged(c.captionLog, 2));
        EXPECT_TRUE(stackfake::logged("ginga_load line = 8 value=" + std::to_string(c.country) + "\n", 2));
    }
}

// Covers a space or a tab after the label, a file without MemTotal, and no file at all. In the
// last two cases the load still succeeds and the property is not sent.
TEST_F(Load, MemoryProperty) {
    const std::string longWord(300, '7');
    struct Case {
        const char* content;  // null: no file
        std::string want;     // empty: no property
    };
    const Case cases[] = {
        {"MemTotal:  512 kB\n", "512"},
        {"MemFree: 9 kB\nMemTotal:\t4096000 kB\n", "4096000"},
        {"MemFree: 9 kB\n", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        ginga_unload();
        stackfake::clear();
        if (c.content) writeMeminfo(c.content);
        else g_ginga_meminfo_path = "/nonexistent/meminfo";
        ASSERT_EQ(ginga_load(0), 0);
        const auto rows = stackfake::journalMatching("c_ginga_add_property(system.memory,");
        if (c.want.empty()) {
            EXPECT_TRUE(rows.empty());
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0], propLine({"system.memory", c.want, 0, 0}));
        }
    }
    // A word longer than the buffer is cut at 255 characters.
    ginga_unload();
    stackfake::clear();
    writeMeminfo("MemTotal: " + longWord + "\n");
    ASSERT_EQ(ginga_load(0), 0);
    // 300 digits go in and 255 come out, so the length argument in the expected line is 256,
    // counting the terminator.
    EXPECT_EQ(stackfake::journalMatching("c_ginga_add_property(system.memory,"),
              std::vector<std::string>{propLine({"system.memory", longWord.substr(0, 255), 0, 0})});
}

// The setting is read as a leading number: "12x" gives 12, " 2" gives 2, and "abc", an empty text
// or an unset value give 0. The stack is initialised only when the number is 0; "-3" skips it just
// as "1" does.
TEST_F(Load, EnableSettingDecidesInitialisation) {
    struct Case {
        const char* value;  // null: unset
        long number;
    };
    const Case cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"abc", 0}, {"", 0}, {"12x", 12}, {" 2", 2}, {"-3", -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ginga_unload();
        povatv_fake::reset();
        stackfake::clear();
        // The null row leaves the property unset, which keeps it distinct from the row that sets
        // it to an empty text.
        if (c.value) ymx_property_set("app.ui.ginga.enable", c.value);
        EXPECT_EQ(ginga_enable_setting(), c.number);
        ASSERT_EQ(ginga_load(0), 0);
        EXPECT_EQ(stackfake::journalMatching("c_ginga_initialize(").size(), c.number == 0 ? 1u : 0u);
        // Both country calls are made even when initialisation is skipped.
        EXPECT_EQ(stackfake::journalMatching("c_ginga_set_country(").size(), 2u);
    }
}

// A repeated load reports success without a single stack call, leaving only the two log lines.
TEST_F(Load, SecondLoadReturnsAtOnce) {
    ASSERT_EQ(ginga_load(0), 0);
    stackfake::clear();
    povatv_fake::clearLog();
    EXPECT_EQ(ginga_load(0), 0);
    EXPECT_TRUE(stackfake::journal().empty());
    EXPECT_TRUE(stackfake::logged("new ginga , have load ok \n", 2));
    EXPECT_TRUE(stackfake::logged("new ginga_interface_init already ok\n", 2));
}

// Results 3 and 7 come from two different calls, so each log line can be traced to its own
// failure. The load still returns 0 and goes on through the property table.
TEST_F(Load, StackFailuresAreLoggedAndLoadGoesOn) {
    stackfake::setResult("c_ginga_reg_app_stat_cb", 7);
    stackfake::setResult("c_ginga_load", 3);
    EXPECT_EQ(ginga_load(0), 0);
    EXPECT_TRUE(stackfake::logged("new ginga->[Ln:4][RET=3] ERROR!\n", 2));
    EXPECT_TRUE(stackfake::logged("new ginga->[Ln:5][RET=7] ERROR!\n", 2));
    EXPECT_TRUE(stackfake::logged("new ginga ,ginga MW state notify b_ok=0,e_cond=0\n", 2));
    // 17 rows before the memory row, the memory row itself and 14 after it make 32.
    EXPECT_EQ(stackfake::journalMatching("c_ginga_add_property(").size(), 32u);
}

// With nothing loaded, unload writes one log line and makes no stack call, which is why tests and
// TearDown can call it freely.
TEST_F(Load, UnloadBeforeLoadChangesNothing) {
    povatv_fake::clearLog();
    ginga_unload();
    EXPECT_EQ(stackfake::fileLog(), std::vector<std::string>{"ginga_unload line = 1 failed\n"});
    EXPECT_TRUE(stackfake::journal().empty());
}

TEST_F(Load, UnloadThenLoadRebinds) {
    ASSERT_EQ(ginga_load(1), 0);
    {
        GingaStateLock lock;
        // Plants values left over from a session. The first must be cleared by the unload; the
        // dialog type and the client count are checked only after the next load.
        gIsNeedSelected = 1;
        s_dialog_infos.eDialogType = EN_YMX_GINGA_DIALOG_APP;
        g_gingaWscs.wsc_num = 3;
    }
    // Drops the records of the load, so that the journal compared below holds the unload's calls
    // alone.
    stackfake::clear();
    povatv_fake::clearLog();
    ginga_unload();
    const std::string tv = hx(&g_gingaTv);
    // The stack must be uninitialised before it is unloaded, and both calls carry the same state
    // pointer.
    EXPECT_EQ(stackfake::journal(),
              (std::vector<std::string>{"c_ginga_uninitialize(" + hx(&ginga_uninit_stat_nfy_fct) + "," + tv + ") = 0",
                                        "c_ginga_unload(" + hx(&ginga_eng_stat_nfy_fct) + "," + tv + ") = 0"}));
    EXPECT_TRUE(stackfake::logged(" ginga_unload gIsNeedSelected = 0 \n", 2));
    {
        GingaStateLock lock;
        EXPECT_EQ(ginga_dll_handle, nullptr);
        EXPECT_EQ(gload, 0);
        EXPECT_EQ(gIsNeedSelected, 0);
        EXPECT_EQ(g_gingaTv.state, GINGA_MW_STATE_UNLOADED);
    }
    povatv_fake::clearLog();
    ASSERT_EQ(ginga_load(1), 0);
    EXPECT_TRUE(stackfake::logged("new ginga_interface_init load lib ok", 2));
    EXPECT_TRUE(stackfake::logged("new ginga_interface_init  dlsym ok", 2));
    EXPECT_EQ(stackfake::journalMatching("c_ginga_load(").size(), 1u);
    // Held until the test body ends, which is before TearDown calls ginga_unload.
    GingaStateLock lock;
    EXPECT_NE(ginga_dll_handle, nullptr);
    EXPECT_EQ(s_dialog_infos.eDialogType, EN_YMX_GINGA_DIALOG_MAX);
    EXPECT_EQ(g_gingaWscs.wsc_num, 0);
}

// Resident memory of this process in KiB. The second number in statm counts pages, so 1000 pages
// of 4096 bytes give 4000. If the file can't be read the result is 0.
long residentKiB() {
    std::ifstream in("/proc/self/statm");
    long size = 0, rss = 0;
    in >> size >> rss;
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(Load, ThousandCyclesOneSubscriptionBoundedMemory) {
    long start = 0;
    size_t subscriptions = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ginga_load(1), 0);
        ginga_unload();
        // Counted before the journal is cleared below; the sum therefore covers all the cycles.
        subscriptions += povatv_fake::journalMatching("ymx_msg_add_callback").size();
        stackfake::clear();
        // Emptying the fakes' records in every cycle keeps their own growth out of the memory
        // measurement.
        povatv_fake::clearLog();
        povatv_fake::clearJournal();
        // The baseline is taken after 100 cycles, so one-time allocations are not counted. The
        // remaining 900 cycles may add less than 2048 KiB, or roughly 2.3 KiB each.
        if (i == 99) start = residentKiB();
    }
    // Once per process: an earlier test in this process may have made it.
    EXPECT_LE(subscriptions, 1u);
    // Holds whether this test or an earlier one subscribed, since unloading does not remove the
    // subscription.
    EXPECT_EQ(povatv_fake::messageSubscriberCount(), 1);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(residentKiB() - start, 2048);
#else
    (void)start;  // the sanitizers' own bookkeeping grows; their leak check stands in
#endif
}

// Runs state notifications against loading and unloading at the same time, so that a deadlock or a
// race between the two threads can show itself.
TEST_F(Load, StateNotificationsFromTheStackThreadWhileLoading) {
    std::atomic<bool> stop{false};
    std::thread stack([&] {
        while (!stop) stackfake::emit("state");
    });
    for (int i = 0; i < 50; ++i) {
        // The argument alternates between 0 and 1, so loads without and with the subscription flag
        // both meet the notifications.
        ASSERT_EQ(ginga_load(i % 2), 0);
        ginga_unload();
    }
    stop = true;
    // The thread uses `stop` by reference, so it must have ended before the locals go away.
    // Joining also means that no notification is still running when the final state is read.
    stack.join();
    GingaStateLock lock;
    EXPECT_EQ(gload, 0);
}

}  // namespace
