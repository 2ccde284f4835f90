// The console hooks in this process, through the platform's console
// registry. (The web-client test mode, which lasts for the process, is
// tested on a service process of its own.)
#include <gtest/gtest.h>

#include <vector>

#include "StackFake.h"

namespace {

// Runs command lines through povatv_fake::runConsole and checks what comes out: the messages
// relayed to the registered callback, the pending dialog and the captured log. SetUp empties
// g_msgs before it registers record, which appends each relayed message there, so a test counts
// its own messages. A case that runs ymx.ginga.add.callback takes record out of the slot and must
// read the log instead.
struct Msg {
    int msg, p0, p1;
};
std::vector<Msg> g_msgs;
fpi_error record(EN_YMX_GINGA_MSG_TYPE msg, int p0, int p1, void*) {
    g_msgs.push_back({msg, p0, p1});
    return 0;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        stackfake::freshStart();
        g_msgs.clear();
        ymx_ginga_add_callback(record, nullptr);
    }
    // Removal does not look at its arguments, so nulls also take out the test callback that some
    // cases install in place of record.
    void TearDown() override { ymx_ginga_remove_callback(nullptr, nullptr); }
};

TEST_F(Console, SevenCommandsInOrder) {
    std::vector<std::string> names;
    std::vector<std::string> formats;
    for (const povatv_fake::ConsoleCommand& c : povatv_fake::consoleCommands()) {
        names.push_back(c.command);
        formats.push_back(c.format);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ginga.test.c_ginga", "ymx.ginga.add.callback", "ymx.ginga.set.storages",
                                               "ymx.ginga.get.webclients", "ymx.ginga.get.state",
                                               "ymx.ginga.set.confirm", "ymx.ginga.send.ws"}));
    EXPECT_EQ(formats, (std::vector<std::string>{"iiis", "i", "i", "i", "i", "ii", ""}));
}

TEST_F(Console, PinThenQrThenHideOfAnotherType) {
    // The first argument is one above the dialog type: 2 raises the PIN dialog, relayed below with
    // p0 = 1. The second is the show flag, relayed as p1.
    ASSERT_EQ(povatv_fake::runConsole("ginga.test.c_ginga 2 1 0 x"), 0);
    ymx_ginga_app_dialog_t d{};
    ASSERT_EQ(ymx_ginga_get_app_dialog_infos(&d), 0);
    EXPECT_EQ(d.eDialogType, EN_YMX_GINGA_DIALOG_PIN);
    EXPECT_STREQ(d.pin, "8846");
    EXPECT_STREQ(d.appName, "222abcd");
    ASSERT_EQ(g_msgs.size(), 1u);
    EXPECT_EQ(g_msgs[0].msg, EN_YMX_GINGA_MSG_TYPE_DIALOG);
    EXPECT_EQ(g_msgs[0].p0, 1);
    EXPECT_EQ(g_msgs[0].p1, 1);

    // Hiding an APP dialog while a PIN one is pending relays nothing.
    ASSERT_EQ(povatv_fake::runConsole("ginga.test.c_ginga 1 0 0 x"), 0);
    EXPECT_EQ(g_msgs.size(), 1u);

    ASSERT_EQ(povatv_fake::runConsole("ginga.test.c_ginga 3 1 0 x"), 0);
    ASSERT_EQ(ymx_ginga_get_app_dialog_infos(&d), 0);
    EXPECT_EQ(d.eDialogType, EN_YMX_GINGA_DIALOG_QR_CODE);
    EXPECT_EQ(d.qrcodeLen, 4);
    // Four characters and their terminator: with a length of 4 the read would be refused.
    char qr[5] = {};
    EXPECT_EQ(ymx_ginga_get_dialog_qr_info(qr, 5), 0);
    EXPECT_STREQ(qr, "8846");
}

TEST_F(Console, TargetAppRelaysThePriority) {
    ASSERT_EQ(povatv_fake::runConsole("ginga.test.c_ginga 4 1 7 app"), 0);
    ASSERT_EQ(g_msgs.size(), 1u);
    EXPECT_EQ(g_msgs[0].msg, EN_YMX_GINGA_MSG_TYPE_TARGET_APP);
    // For this message p0 is the show flag and p1 the priority, the command's third argument; a
    // dialog message has the type in p0 and the flag in p1.
    EXPECT_EQ(g_msgs[0].p0, 1);
    EXPECT_EQ(g_msgs[0].p1, 7);
}

TEST_F(Console, TestCallbackLogsNamesButNoPinDigits) {
    ASSERT_EQ(povatv_fake::runConsole("ymx.ginga.add.callback 0"), 0);
    ASSERT_EQ(povatv_fake::runConsole("ginga.test.c_ginga 2 1 0 x"), 0);
    bool names = false;
    for (const povatv_fake::LogRecord& r : povatv_fake::logRecords()) {
        // Checked on every captured record, so the digits may not appear in the bridge's own lines
        // either, not just in those of the test callback.
        EXPECT_EQ(r.text.find("8846"), std::string::npos) << r.text;
        if (r.text.find("ginga_callback, ginga_callback=") != std::string::npos &&
            r.text.find("appName=222abcd") != std::string::npos)
            names = true;
    }
    EXPECT_TRUE(names);
    EXPECT_TRUE(g_msgs.empty());  // the test callback replaced ours
}

TEST_F(Console, QrThroughTheTestCallbackIsRefusedForItsExactBuffer) {
    ASSERT_EQ(povatv_fake::runConsole("ymx.ginga.add.callback 0"), 0);
    ASSERT_EQ(povatv_fake::runConsole("ginga.test.c_ginga 3 1 0 x"), 0);
    // The payload "8846" needs 5 bytes with its terminator; a buffer of 4 gets ret=1 and the
    // logged text stays empty.
    EXPECT_TRUE(stackfake::logged("ginga_callback, qrcode=, ret=1 \n", 2));
}

TEST_F(Console, GetStateShowsZeroAndOne) {
    ASSERT_EQ(povatv_fake::runConsole("ymx.ginga.get.state 0"), 0);
    EXPECT_TRUE(stackfake::logged(" ret = 0, state=1 \n", 2));
    EXPECT_TRUE(stackfake::logged("ymx_ginga_set_app_dialog_confirm _c_ginga_regist_ws_ft is null \n", 2));
}

TEST_F(Console, StorageAndConfirm) {
    ASSERT_EQ(povatv_fake::runConsole("ymx.ginga.set.storages 0"), 0);
    EXPECT_TRUE(stackfake::logged(" ymx_ginga_set_storage_infos end ret=0 \n", 2));
    // No dialog was raised in this test; the answer still reports 0.
    ASSERT_EQ(povatv_fake::runConsole("ymx.ginga.set.confirm 0 1"), 0);
    EXPECT_TRUE(stackfake::logged(" ret = 0 \n", 2));
}

}  // namespace
