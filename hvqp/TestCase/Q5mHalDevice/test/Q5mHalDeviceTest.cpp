// The HAL device module against the stand-in: ready and healthy follow the
// library's flag both ways, the clocks are printed, and the slave poll ends
// on a key or at end of input.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "LinkSectionRows.h"
#include "Q5mHalDeviceModule.h"
#include "TestCase.h"
#include "q5mhal/q5m_standin.h"

using hvqp_test::Printed;

namespace {

// Runs the module's leaves by row with their output captured, and with stdin replaced by a file
// where a test needs typed input.
class Q5mHalDevice : public hvqp_test::HalTest {
protected:
    // Feeds the test's reads from this text.
    void Typed(const std::string& text) {
        file_ = hvqp_test::TestRootPath() + "/typed";
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // stdin is reopened on it.
        std::ofstream(file_) << text;
        ASSERT_TRUE(freopen(file_.c_str(), "r", stdin));
    }
    // Returns the leaf's own result, 0 for PASS or 1 for FAIL. A row that does not exist gives -1
    // and leaves the output text untouched, so it cannot pass for a verdict.
    int RunRow(int row, std::string* out) {
        Case* leaf = Q5mHalDeviceModule::GetInstance()->GetZlinkModuleTestList(row);
        if (!leaf) return -1;
        int rc = -1;
        *out = Printed([&] { rc = leaf->Run(); });
        return rc;
    }
    std::string file_;
};

// The rows must keep the order of the expected table, as the other tests pick leaves by position.
// Index 4, one past the last row, must give null.
TEST_F(Q5mHalDevice, TableOfFourLeaves) {
    Q5mHalDeviceModule* m = Q5mHalDeviceModule::GetInstance();
    EXPECT_EQ(m->GetModuleId(), 96);
    EXPECT_STREQ(m->getModuleZlinkTestName(), "Q5m_Hal_Device Module Test");
    EXPECT_STREQ(m->getModuleZlinkTestDesc(), "For Q5m_Hal_Device Module Test");
    const std::vector<hvqp_test::Row>& rows = hvqp_test::kDeviceRows;
    for (size_t i = 0; i < rows.size(); ++i) {
        Case* leaf = m->GetZlinkModuleTestList(i);
        ASSERT_NE(leaf, nullptr);
        EXPECT_STREQ(leaf->getName(), rows[i].name);
        EXPECT_STREQ(leaf->getDescription(), rows[i].desc);
    }
    EXPECT_EQ(m->GetZlinkModuleTestList(4), nullptr);
}

struct Readiness {
    const char* name;
    int row;
    const char* key;    // stand-in key ("" none)
    const char* value;
    const char* call;   // the library call made once
    int result;
};

class DeviceReadiness : public Q5mHalDevice, public testing::WithParamInterface<Readiness> {};

TEST_P(DeviceReadiness, FollowsTheLibrary) {
    const Readiness& c = GetParam();
    if (*c.key) {
        ASSERT_EQ(q5m_standin_set(c.key, c.value), 0);
    }
    Typed("");  // the slave poll ends at once at end of input
    std::string out;
    EXPECT_EQ(RunRow(c.row, &out), c.result) << out;
    // For the slave rows this also proves that the poll reads once before it looks at the input,
    // and that end of input stops it after that single reading.
    EXPECT_EQ(q5m_standin_calls(c.call).size(), 1u);
}

// The slave rows tell 0 and -1 apart from ready: the poll passes only on a reading above 0, so an
// error code is not taken for a nonzero "ready".
const Readiness kReadiness[] = {
    {"ready", 0, "", "", "Q5M_NHAL_DEVICE_Ready", 0},
    {"notReady", 0, "device.ready", "0", "Q5M_NHAL_DEVICE_Ready", 1},
    {"readyCallFails", 0, "Q5M_NHAL_DEVICE_Ready", "-1", "Q5M_NHAL_DEVICE_Ready", 1},  // the flag stays clear
    {"healthy", 1, "", "", "Q5M_NHAL_DEVICE_Healthy", 0},
    {"notHealthy", 1, "device.healthy", "0", "Q5M_NHAL_DEVICE_Healthy", 1},
    {"slaveReady", 3, "", "", "Q5M_NHAL_slave_ready", 0},
    {"slaveNotReady", 3, "device.slave", "0", "Q5M_NHAL_slave_ready", 1},
    {"slaveError", 3, "device.slave", "-1", "Q5M_NHAL_slave_ready", 1},
};
// The row names become the test name suffixes, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Device, DeviceReadiness, testing::ValuesIn(kReadiness),
                         [](const testing::TestParamInfo<Readiness>& i) { return std::string(i.param.name); });

// The values are printed but not judged, so a clock at 0 still passes. Two runs with two readings
// each make the four calls, media (0) before broadcast (1).
TEST_F(Q5mHalDevice, ClocksArePrintedAndPass) {
    std::string out;
    EXPECT_EQ(RunRow(2, &out), 0);
    EXPECT_NE(out.find("Media Clock_Value = 27000000 \nBroadcast Clock_Value = 90000 \n"), std::string::npos) << out;
    ASSERT_EQ(q5m_standin_set("device.clock.0", "0"), 0);
    EXPECT_EQ(RunRow(2, &out), 0);
    EXPECT_NE(out.find("Media Clock_Value = 0 \n"), std::string::npos) << out;
    std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_DEVICE_Get_Clock_Value");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_NE(calls[0].find("clock=0"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("clock=1"), std::string::npos) << calls[1];
}

TEST_F(Q5mHalDevice, SlaveReadyEndsOnAKey) {
    Typed("x");
    std::string out;
    EXPECT_EQ(RunRow(3, &out), 0);
    EXPECT_NE(out.find("Q5M_NHAL_slave_ready ret = 1 \n"), std::string::npos) << out;
    EXPECT_EQ(getchar(), EOF);  // the key was taken
}

}  // namespace
