// The thermal notifier tests against the stand-in's notifier thread: sessions
// in child processes pass with its three events and fail when registration
// is refused or the events do not come.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "LinkSectionRows.h"
#include "TestText.h"
#include "TestCase.h"
#include "UTThermalModule.h"
#include "UTThermalTestCase.h"
#include "q5mhal/q5m_standin.h"

using hvqp_test::CountOf;
using hvqp_test::Printed;

namespace {

// True when this process has no child left, reaped or not.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Fixture that runs the thermal cases through the module's own list, so the table entries are
// tested along with the functions behind them. The wait bound and the fork function are
// process-wide, which is why TearDown puts both back.
class UTThermal : public hvqp_test::HalTest {
protected:
    void SetUp() override {
        HalTest::SetUp();
        // Events 5 ms apart let three arrive in the first round of the default 3000 ms wait.
        ASSERT_EQ(q5m_standin_set("thermal.interval_ms", "5"), 0);
    }
    void TearDown() override {
        // Restores the defaults even when a test changed neither, so no test depends on which one
        // ran before it.
        UTThermalSetWait({3000, 20});
        UTThermalSetFork(nullptr);
        HalTest::TearDown();
    }
    // Runs the leaf at the given row and returns its result, with the captured output in out. A
    // missing row gives -1 and leaves out untouched.
    int RunRow(int row, std::string* out) {
        Case* leaf = UTThermalModule::GetInstance()->GetUnitTestList(row);
        if (!leaf) return -1;
        int rc = -1;
        *out = Printed([&] { rc = leaf->Run(); });
        return rc;
    }
};

// The instance line must appear once per call, while the module's id, texts and rows stay the
// same.
TEST_F(UTThermal, TableOfTwoLeavesAndTheInstanceLine) {
    UTThermalModule* m = nullptr;
    std::string said = Printed([&] {
        m = UTThermalModule::GetInstance();
        UTThermalModule::GetInstance();
    });
    EXPECT_EQ(said, "GetInstance(59)\nGetInstance(59)\n");
    EXPECT_EQ(m->GetModuleId(), 59);
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTThermal Function Test");
    EXPECT_STREQ(m->getModuleUnitTestDesc(), "for example ****");
    for (size_t i = 0; i < hvqp_test::kThermalRows.size(); ++i) {
        ASSERT_NE(m->GetUnitTestList(i), nullptr);
        EXPECT_STREQ(m->GetUnitTestList(i)->getName(), hvqp_test::kThermalRows[i].name);
        EXPECT_STREQ(m->GetUnitTestList(i)->getDescription(), hvqp_test::kThermalRows[i].desc);
    }
    // With two rows, index 2 is the first that must be absent.
    EXPECT_EQ(m->GetUnitTestList(2), nullptr);
}

// The default wait applies, so the session should finish in its first round, well before the 3000
// ms are over.
TEST_F(UTThermal, OneSessionPassesWithTheThreeEvents) {
    std::string out;
    EXPECT_EQ(RunRow(0, &out), 0) << out;
    // The banner has to be the very first output, and its 64 is a fixed number in the case rather
    // than a source position.
    EXPECT_EQ(out.find("\x1b[1;31m UTThermalTestCase.cpp,TestCase1 ,64 \n\x1b[m"), 0u) << out;
    // The three lines must be adjacent: the waiting session prints nothing until its round ends,
    // and that happens only after the third event or the timeout.
    EXPECT_NE(out.find("my_thermal_cb: cur_degree(45)\nmy_thermal_cb: cur_degree(55)\nmy_thermal_cb: cur_degree(65)\n"),
              std::string::npos)
        << out;
    // The session prints its sleep line after each round's wait, so the last one comes directly
    // before the exit line.
    EXPECT_NE(out.find("TEST_Q5M_NHAL_thermal_callback: sleep\nTEST_Q5M_NHAL_thermal_callback: exit\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("TestCase1: child process done. status=0\n"), std::string::npos) << out;
    EXPECT_TRUE(NoChildLeft());
}

// The refusal is set before the fork, so the child inherits it. Its session returns -1, the child
// exits with 1, and the case returns 1.
TEST_F(UTThermal, RefusedRegistrationFailsTheSession) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_register_thermal_notifier", "-1"), 0);
    std::string out;
    EXPECT_EQ(RunRow(0, &out), 1) << out;
    EXPECT_NE(out.find("TestCase1: child process done. status=256\n"), std::string::npos) << out;  // exit status 1
    // A refused registration returns before any waiting, so no callback output may appear.
    EXPECT_EQ(out.find("cur_degree"), std::string::npos) << out;
}

TEST_F(UTThermal, TwoSessionsPass) {
    std::string out;
    EXPECT_EQ(RunRow(1, &out), 0) << out;
    EXPECT_EQ(out.find("\x1b[1;31m UTThermalTestCase.cpp,TestCase2 ,100 \n\x1b[m"), 0u) << out;
    // Two children with three events each make six lines. They are only counted, because the
    // children's output may interleave.
    EXPECT_EQ(CountOf(out, "cur_degree("), 6u) << out;
    EXPECT_EQ(CountOf(out, "TEST_Q5M_NHAL_thermal_callback: exit\n"), 2u) << out;
    EXPECT_EQ(CountOf(out, ") exited, status=0\n"), 2u) << out;
    EXPECT_TRUE(NoChildLeft());
}

// Only the second child is refused. The case must still wait for both and report both statuses
// before it fails.
TEST_F(UTThermal, OneRefusedSessionFailsTheTwoAfterBothEnded) {
    ASSERT_EQ(q5m_standin_set("thermal.refuse_child", "2"), 0);
    std::string out;
    EXPECT_EQ(RunRow(1, &out), 1) << out;
    size_t first = out.find(") exited, status=0\n"), second = out.find(") exited, status=256\n");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);  // children are reported in the order they were started
    EXPECT_EQ(CountOf(out, "TEST_Q5M_NHAL_thermal_callback: exit\n"), 1u) << out;
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(UTThermal, SessionGivesUpWhenTheEventsDoNotCome) {
    // The stand-in sends no event at all, so what the session counts when it
    // gives up does not depend on how fast its rounds run against the
    // stand-in's timer.
    ASSERT_EQ(q5m_standin_set("thermal.events", ""), 0);
    // Rounds 0, 1 and 2 each wait 20 ms and print a sleep line; at round 3 the limit is reached
    // and the session gives up, after about 60 ms.
    UTThermalSetWait({20, 3});
    std::string out;
    EXPECT_EQ(RunRow(0, &out), 1) << out;
    EXPECT_EQ(CountOf(out, "TEST_Q5M_NHAL_thermal_callback: sleep\n"), 3u) << out;
    EXPECT_NE(out.find("TEST_Q5M_NHAL_thermal_callback: 0 of 3 notifications, giving up\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("cur_degree"), std::string::npos) << out;
    EXPECT_NE(out.find("TestCase1: child process done. status=256\n"), std::string::npos) << out;
}

int g_forks = 0;
// Counts calls in the parent: the first really forks, the second returns -1 without creating a
// process, and later ones fork again.
pid_t SecondForkFails() { return ++g_forks == 2 ? -1 : fork(); }

TEST_F(UTThermal, SecondForkFailureStopsTheFirstSession) {
    // The first session alone would wait its whole bound for events that
    // never come; it is stopped instead.
    ASSERT_EQ(q5m_standin_set("thermal.events", "45"), 0);
    // The counter is global, so it must start at zero here for the failure to fall on the second
    // session.
    g_forks = 0;
    UTThermalSetFork(SecondForkFails);
    auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(RunRow(1, &out), 1) << out;
    // Unstopped, the first session would wait 20 rounds of 3000 ms, 60 s in all, so ending within
    // 20 s shows that it was killed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(out.find("TestCase2: fork fail. ret=-1\n"), std::string::npos) << out;
    // The case returns from its fork-failure branch, before the loop that reports exit statuses.
    EXPECT_EQ(out.find("exited, status"), std::string::npos) << out;
    EXPECT_TRUE(NoChildLeft());
}

}  // namespace
