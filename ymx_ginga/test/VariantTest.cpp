// LOAD and UNLOAD against one fake stack variant (GINGA_VARIANT: the
// missing entry point, ALL for none at all, absent for no library); each
// variant is its own test suite (GINGA_VARIANT_SUITE) with its library path.
#include <cstring>

#include "StackFake.h"

namespace {

// A std::string, so that the comparisons with literals below compare text and not pointers.
const std::string kVariant = GINGA_VARIANT;

// One row per entry point: the symbol looked up, then the level and exact text logged when it is
// missing. Spacing and spelling in the text are part of what is compared.
struct Missing {
    const char* symbol;
    int level;
    const char* message;
};

// Every entry point in lookup order with the message its absence logs.
const Missing kMissing[] = {
    {"c_ginga_load", 5, "new ginga_interface_init  failure find _c_ginga_load methord\n"},
    {"c_ginga_reg_app_list_cb", 5, "new ginga_interface_init  failure find _c_ginga_reg_app_list_cb\n"},
    {"c_ginga_reg_app_stat_cb", 5, "new ginga_interface_init  failure find _c_ginga_reg_app_stat_cb\n"},
    {"c_ginga_reg_aud_cfg_cb", 5, "new ginga_interface_init  failure find _c_ginga_reg_aud_cfg_cb\n"},
    {"c_ginga_reg_svc_change_cb", 5, "new ginga_interface_init  failure find _c_ginga_reg_svc_change_cb\n"},
    {"c_ginga_reg_tv_vid_resize_cb", 5, "new ginga_interface_init  failure find c_ginga_reg_tv_vid_resize_cb\n"},
    {"c_ginga_reg_ott_status_cb", 5, "new ginga_interface_init  failure find _c_ginga_reg_ott_status_cb\n"},
    {"c_ginga_reg_resume_main_tv_cb", 5, "new ginga_interface_init  failure find _c_ginga_reg_resume_main_tv_cb\n"},
    {"c_ginga_sc_reg_status_cb", 5, "new ginga_interface_init  failure find c_ginga_sc_reg_status_cb\n"},
    {"c_ginga_set_app_auto_start", 5, "new ginga_interface_init  failure find _c_ginga_set_app_auto_start\n"},
    {"c_ginga_screen_setResolution", 5, "new ginga_interface_init  failure find _c_ginga_screen_setResolution\n"},
    {"c_ginga_unload", 5, "new ginga_interface_init  failure find _c_ginga_unload\n"},
    {"c_ginga_uninitialize", 5, "new ginga_interface_init  failure find _c_ginga_uninitialize\n"},
    {"c_ginga_initialize", 5, "new ginga_interface_init  failure find _c_ginga_initialize\n"},
    {"c_ginga_active", 5, "new ginga_interface_init  failure find _c_ginga_active\n"},
    {"c_ginga_deactive", 5, "new ginga_interface_init  failure find _c_ginga_deactive\n"},
    {"c_ginga_enable_screen", 5, "new ginga_interface_init  failure find _c_ginga_enable_screen\n"},
    {"c_ginga_set_svc_change_result", 5, "new ginga_interface_init  failure find _c_ginga_set_svc_change_result\n"},
    {"c_ginga_send_network_event", 5, "new ginga_interface_init  failure find _c_ginga_send_network_event\n"},
    {"c_ginga_send_network_event_ex", 5, "new ginga_interface_init  failure find c_ginga_send_network_event_ex\n"},
    {"c_ginga_set_country", 5, "ginga_interface_init  failure find _c_ginga_set_country\n"},
    {"c_ginga_send_key_event", 5, "new ginga_interface_init  failure find _c_ginga_send_key_event\n"},
    {"c_ginga_start_app", 5, "new ginga_interface_init  failure find _c_ginga_start_app\n"},
    {"c_ginga_stop_app", 5, "new ginga_interface_init  failure find c_ginga_stop_app\n"},
    {"c_ginga_add_property", 5, "new ginga_interface_init  failure find _c_ginga_add_property\n"},
    {"c_ginga_get_app_list2", 5, "new ginga_interface_init  failure find _c_ginga_get_app_list2\n"},
    {"c_ginga_get_state", 2, "new ginga_interface_init  failure find _c_ginga_get_state\n"},
    {"c_ginga_add_dialog_callback", 2, "new ginga_interface_init  failure find c_ginga_add_dialog_callback\n"},
    {"c_ginga_remove_dialog_callback", 2,
     "new ginga_interface_init  failure find c_ginga_remove_dialog_callback\n"},
    {"c_ginga_set_app_dialog_confirm", 2,
     "new ginga_interface_init  failure find c_ginga_set_app_dialog_confirm\n"},
    {"c_ginga_wsc_trust_client", 2, "new ginga_interface_init  failure find c_ginga_wsc_trust_client \n"},
    {"c_ginga_wsc_unregister_client", 2, "new ginga_interface_init  failure find c_ginga_wsc_unregister_client \n"},
    {"c_ginga_regist_webclient", 2, "new ginga_interface_init  failure find c_ginga_regist_webclient \n"},
};

// The class name is a macro, so the same source built for several variants gives suites with
// different names.
class GINGA_VARIANT_SUITE : public ::testing::Test {
protected:
    void SetUp() override {
        stackfake::freshStart();
        // With no memory information to read, the memory row is left out of the properties, which
        // makes the count of 31 below independent of the machine.
        g_ginga_meminfo_path = "/nonexistent/meminfo";
    }
};

// The binding's messages between "load lib ok" and "dlsym ok", with levels.
std::vector<std::pair<int, std::string>> bindingMessages() {
    // Collects file-log records between the two marker texts, leaving the markers out. Reading a
    // single sink keeps a message that also goes elsewhere from being counted twice. Without the
    // closing marker, everything up to the end of the log is collected.
    std::vector<std::pair<int, std::string>> out;
    bool in = false;
    for (const povatv_fake::LogRecord& r : povatv_fake::logRecords()) {
        if (r.sink != povatv_fake::kFileLog) continue;
        if (r.text == "new ginga_interface_init load lib ok") in = true;
        else if (r.text == "new ginga_interface_init  dlsym ok") in = false;
        else if (in) out.emplace_back(r.level, r.text);
    }
    return out;
}

TEST_F(GINGA_VARIANT_SUITE, BindingAndLoad) {
    if (kVariant == "absent") {
        EXPECT_EQ(ginga_load(1), 1);
        const auto recs = povatv_fake::logRecords();
        bool found = false;
        // The text after this head is the loader's own reason, which varies by platform. The head
        // already contains the library's name, so the search for it starts at head.size() and has
        // to find it in the reason.
        const std::string head = "new ginga_interface_init failure dlopen /vendor/lib/libginga_sp_client.so fail, reason: ";
        for (const auto& r : recs)
            if (r.sink == povatv_fake::kFileLog && r.level == 5 && r.text.compare(0, head.size(), head) == 0 &&
                r.text.find("libginga_sp_client.so", head.size()) != std::string::npos)
                found = true;
        EXPECT_TRUE(found);
        EXPECT_TRUE(stackfake::logged("ginga_load line = 1 failed\n", 2));
        // The lock is held while the shared globals are read.
        GingaStateLock lock;
        EXPECT_EQ(ginga_dll_handle, nullptr);
        EXPECT_EQ(gload, 0);
        return;
    }
    const int result = ginga_load(1);
    std::vector<std::pair<int, std::string>> want;
    for (const Missing& m : kMissing)
        if (kVariant == "ALL" || kVariant == m.symbol) want.emplace_back(m.level, m.message);
    // Whole vectors are compared, so order, level, repeats and extra messages all count. ALL
    // expects the 33 rows of the table, 26 at level 5 and 7 at level 2, which also shows that the
    // lookup goes on after a miss. A single missing symbol expects one message.
    EXPECT_EQ(bindingMessages(), want);

    // A snapshot of the first load's calls; the later loads in this test do not change it.
    const auto loads = stackfake::journalMatching("c_ginga_load(");
    // Without the stack's load function nothing in the stack may be called, so the whole journal
    // must be empty, not just its load entries.
    if (kVariant == "ALL" || kVariant == "c_ginga_load") {
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(stackfake::logged("ginga_load line = 4 failed\n", 2));
        EXPECT_TRUE(stackfake::journal().empty());
    } else if (kVariant == "c_ginga_set_country") {
        // The stack was loaded, but the failure at the country step must come before
        // initialisation, so no initialise call is journalled.
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(stackfake::logged("ginga_load line = 8 failed\n", 2));
        EXPECT_EQ(loads.size(), 1u);
        EXPECT_TRUE(stackfake::journalMatching("c_ginga_initialize(").empty());
    } else if (kVariant == "c_ginga_initialize") {
        // Initialisation follows the country step: here the country call is in the journal once,
        // and the load stops right after it.
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(stackfake::logged("ginga_load line = 9 failed\n", 2));
        EXPECT_EQ(stackfake::journalMatching("c_ginga_set_country(").size(), 1u);
    } else {
        EXPECT_EQ(result, 0);  // a missing get-state, uninitialise or key entry point does not stop a LOAD
        EXPECT_EQ(loads.size(), 1u);
    }
    {
        // The inner block releases the lock before the further load and unload calls below.
        GingaStateLock lock;
        EXPECT_EQ(gload, result == 0 ? 1 : 0);
        EXPECT_NE(ginga_dll_handle, nullptr);  // bound whatever the load's outcome
    }
    if (kVariant == "c_ginga_set_country" || kVariant == "c_ginga_initialize") {
        // A LOAD after one that failed past the stack load does not load it twice.
        const size_t props = stackfake::journalMatching("c_ginga_add_property(").size();
        EXPECT_EQ(props, 31u);  // the table without the memory row
        // The same entry point is still missing, so the second attempt fails as well. The
        // unchanged counts show that it neither loads the stack again nor adds the 31 properties a
        // second time.
        EXPECT_EQ(ginga_load(0), 1);
        EXPECT_EQ(stackfake::journalMatching("c_ginga_load(").size(), 1u);
        EXPECT_EQ(stackfake::journalMatching("c_ginga_add_property(").size(), props);
    }
    if (kVariant == "c_ginga_initialize") {
        // With Ginga switched off the same stack finishes loading, still
        // without a second stack load; after an UNLOAD it loads again.
        ymx_property_set("app.ui.ginga.enable", "1");
        // The initialise entry point is still missing, yet this returns 0: with the property set,
        // the load no longer depends on it.
        EXPECT_EQ(ginga_load(0), 0);
        EXPECT_EQ(stackfake::journalMatching("c_ginga_load(").size(), 1u);
        ginga_unload();
        EXPECT_EQ(stackfake::journalMatching("c_ginga_unload(").size(), 1u);
        // Clearing the journal makes the count below refer to the new load alone; otherwise the
        // earlier load's entry would be counted as well.
        stackfake::clear();
        EXPECT_EQ(ginga_load(0), 0);
        EXPECT_EQ(stackfake::journalMatching("c_ginga_load(").size(), 1u);
    }
}

TEST_F(GINGA_VARIANT_SUITE, UnloadWithoutUninitialize) {
    // This test is compiled into each variant's suite but has meaning for one of them, so the
    // others skip it at run time.
    if (kVariant != "c_ginga_uninitialize") GTEST_SKIP();
    ASSERT_EQ(ginga_load(0), 0);
    // Drops the calls made by the load, leaving just those of the unload to compare.
    stackfake::clear();
    ginga_unload();
    // The exact journal shows that the unload skips the missing uninitialise step and still makes
    // its one stack call, passing the same callback and context addresses. hx formats them as the
    // fake does, so they can be compared as text.
    EXPECT_EQ(stackfake::journal(), std::vector<std::string>{"c_ginga_unload(" + stackfake::hx(&ginga_eng_stat_nfy_fct) +
                                                             "," + stackfake::hx(&g_gingaTv) + ") = 0"});
    GingaStateLock lock;
    // The bridge must forget the stack even though one shutdown step was unavailable: the load
    // flag is 0 and the library handle null.
    EXPECT_EQ(gload, 0);
    EXPECT_EQ(ginga_dll_handle, nullptr);
}

}  // namespace
