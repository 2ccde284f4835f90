// The bridge's foundation: the log convention against the platform's
// capture, the callback slot, the state's start values.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "povatv/fake_tv.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

namespace {

using povatv_fake::LogRecord;

// Checks the log macro, the callback slot and the state's start values without raising a dialog or
// loading the stack. SetUp empties the slot first and resets the platform's capture second, so the
// line that the removal logs is gone before a test starts; the slot test relies on this when it
// expects its own first call at the front of the log. Bridge state is read under GingaStateLock,
// as other threads may relay at the same time.
class Foundation : public ::testing::Test {
protected:
    void SetUp() override {
        ymx_ginga_remove_callback(nullptr, nullptr);
        povatv_fake::reset();
    }
};

TEST_F(Foundation, LogGoesToBothLogsWithTheConsoleOneLevelUp) {
    struct Case {
        int consoleThreshold, fileThreshold, level;
        bool console, file;
    };
    const Case cases[] = {
        {0, 0, 2, true, true},   // both take everything
        {3, 0, 2, false, true},  // console takes 3 and up: the level, not level + 1, decides
        {0, 3, 2, true, false},
        {5, 5, 5, true, true},
        {99, 99, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        povatv_fake::clearLog();
        povatv_fake::setLogThresholds(YMX_GINGA_LOG_MODULE, c.consoleThreshold, c.fileThreshold);
        povatv_fake::setLogThresholds(246, 99, 99);  // another module's switches play no part
        GINGA_LOG(c.level, "new ginga ,ymx_ginga_send_state state=%d \n", 7);
        std::vector<LogRecord> recs = povatv_fake::logRecords();
        // Walks the expected records, console before file; the size check at the end of the round
        // catches a record too many.
        size_t i = 0;
        if (c.console) {
            ASSERT_GT(recs.size(), i);
            EXPECT_EQ(recs[i].sink, povatv_fake::kConsoleLog);
            EXPECT_EQ(recs[i].tag, "pova");
            EXPECT_EQ(recs[i].cmd, log_get_cmd(245));
            // A message of level 2 is recorded as 3 on the console and as 2 in the file.
            EXPECT_EQ(recs[i].level, c.level + 1);
            EXPECT_EQ(recs[i].text, "new ginga ,ymx_ginga_send_state state=7 \n");
            ++i;
        }
        if (c.file) {
            ASSERT_GT(recs.size(), i);
            EXPECT_EQ(recs[i].sink, povatv_fake::kFileLog);
            EXPECT_EQ(recs[i].cmd, log_get_cmd(245));
            EXPECT_EQ(recs[i].level, c.level);
            EXPECT_EQ(recs[i].text, "new ginga ,ymx_ginga_send_state state=7 \n");
            ++i;
        }
        EXPECT_EQ(recs.size(), i);
    }
}

struct Got {
    EN_YMX_GINGA_MSG_TYPE msg;
    int p0, p1;
    void* userdata;
    int calls;
};
Got gGot;

fpi_error record(EN_YMX_GINGA_MSG_TYPE msg, int p0, int p1, void* userdata) {
    // The old count is read while the new value is built, so it survives the overwrite.
    gGot = Got{msg, p0, p1, userdata, gGot.calls + 1};
    // Not 0, so the test can tell a result passed back by the relay from the initial value of its
    // own variable.
    return 7;
}

TEST_F(Foundation, CallbackSlotSetReplacedAndEmptied) {
    gGot = Got{};
    int a = 0, b = 0;
    EXPECT_FALSE(ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 0, 3));
    EXPECT_EQ(ymx_ginga_add_callback(record, &a), 0);
    // The function is the same in both calls; the userdata &b seen later is what proves the
    // replacement.
    EXPECT_EQ(ymx_ginga_add_callback(record, &b), 0);
    fpi_error r = 0;
    EXPECT_TRUE(ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_DIALOG, 1, 1, &r));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(gGot.msg, EN_YMX_GINGA_MSG_TYPE_DIALOG);
    EXPECT_EQ(gGot.userdata, &b);
    // Removal ignores its arguments and keeps the userdata.
    EXPECT_EQ(ymx_ginga_remove_callback(nullptr, &a), 0);
    EXPECT_FALSE(ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 0, 3));
    // The relays before the first registration and after the removal made no call.
    EXPECT_EQ(gGot.calls, 1);
    {
        GingaStateLock lock;
        EXPECT_EQ(s_ginga_fn.callback, nullptr);
        EXPECT_EQ(s_ginga_fn.userdata, &b);
    }
    const auto logs = povatv_fake::logRecords();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front().text, "ymx_ginga_add_callback \n");
    EXPECT_EQ(logs.back().text, "ymx_ginga_remove_callback \n");
}

// Atomic because three threads run the callback at once.
std::atomic<int> gCounted{0};
fpi_error count(EN_YMX_GINGA_MSG_TYPE, int, int, void*) {
    ++gCounted;
    return 0;
}

TEST_F(Foundation, SlotChangesWhileOtherThreadsRelay) {
    gCounted = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> relays;
    for (int t = 0; t < 3; ++t) {
        // Captures stop by reference, so the threads must be joined before the test returns.
        relays.emplace_back([&] {
            while (!stop) ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 2, 0);
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // A relay may meet the slot filled or empty in these rounds, so no count is expected from
        // them.
        ymx_ginga_add_callback(count, nullptr);
        ymx_ginga_remove_callback(count, nullptr);
    }
    // Leaves the callback in place; with an empty slot the wait for ten more calls below would
    // never end.
    ymx_ginga_add_callback(count, nullptr);
    const int before = gCounted;
    while (gCounted < before + 10) std::this_thread::yield();
    stop = true;
    for (auto& th : relays) th.join();
    EXPECT_GE(gCounted, before + 10);
}

TEST_F(Foundation, StateStartValues) {
    GingaStateLock lock;
    EXPECT_EQ(ginga_dll_handle, nullptr);
    EXPECT_EQ(gload, 0);
    EXPECT_EQ(g_ginga.c_ginga_load, nullptr);
    EXPECT_EQ(g_ginga.c_ginga_regist_webclient, nullptr);
    EXPECT_EQ(g_gingaTv.app_nums, 0);
    EXPECT_EQ(pause_level, 0);
    EXPECT_EQ(gTsSlected, 0);
    EXPECT_EQ(gSvcSlected, 1);
    EXPECT_EQ(gIsNeedSelected, 0);
    EXPECT_EQ(gLastProgramNO, 0);
    // -1 stands for no channel yet, whereas the program number starts at 0.
    EXPECT_EQ(gLastChannelid, -1);
    EXPECT_EQ(last_lock_status, 1);
    // MAX, not 0, means no dialog: 0 is the APP type.
    EXPECT_EQ(s_dialog_infos.eDialogType, EN_YMX_GINGA_DIALOG_MAX);
    EXPECT_EQ(s_ginga_qrcode, nullptr);
    EXPECT_EQ(g_gingaWscs.wsc_num, 0);
    EXPECT_EQ(s_bWsc_test, 0);
}

}  // namespace
