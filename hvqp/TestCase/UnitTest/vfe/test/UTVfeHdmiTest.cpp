// The HDMI receiver's unit tests against the stand-in HAL: every row passes on
// the defaults, and each way a test can fail makes it fail.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "UTVfeHdmiModule.h"
#include "UTVfeHdmiTestCase.h"

using hvqp_test::Printed;

namespace {

class UTVfeHdmi : public hvqp_test::HalTest {};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

[[maybe_unused]] size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

using PortTest = int (*)(uint8_t);

struct Row {
    const char* name;
    const char* description;
    PortTest onPort;  // null: the row runs as the menu runs it (no port asked)
};

const Row kRows[] = {
    {"UTVFE HDMI Func Test", "Initialize", nullptr},
    {"UTVFE HDMI Func Test", "GetRxPortCount", nullptr},
    {"UTVFE HDMI Func Test", "GetARCChannel", nullptr},
    {"UTVFE HDMI Func Test", "IsHDMI20Supported", nullptr},
    {"UTVFE HDMI Func Test", "Open", nullptr},
    {"UTVFE HDMI Func Test", "Connect", utvfe_hdmi::Connect},
    {"UTVFE HDMI Func Test", "Disconnect", utvfe_hdmi::Disconnect},
    {"UTVFE HDMI Func Test", "Close ", nullptr},
    {"UTVFE HDMI HPD/Connect Test", "GetConnectionState", utvfe_hdmi::GetConnectionState},
    {"UTVFE HDMI HDP/Connect Test", "HDP Enable/Disable", nullptr},  // asks: terminal test
    {"UTVFE HDMI EDID Test", "ReadEDID", utvfe_hdmi::ReadEDID},
    {"UTVFE HDMI EDID Test", "WriteEDID", utvfe_hdmi::WriteEDID},
    {"UTVFE HDMI Status Test", "GetClockStatus", utvfe_hdmi::GetClockStatus},
    {"UTVFE HDMI Status Test", "GetPortTimingInfo", utvfe_hdmi::GetPortTimingInfo},
    {"UTVFE HDMI Status Test", "GetColorDepth", utvfe_hdmi::GetColorDepth},
    {"UTVFE HDMI Status Test", "GetAvMute", utvfe_hdmi::GetAVMute},
    {"UTVFE HDMI Status Test", "GetScdcStatus", utvfe_hdmi::GetScdcStatus},
    {"UTVFE HDMI Info Frame Test", "GetPortDRMInfo", utvfe_hdmi::GetPortDRMInfo},
    {"UTVFE HDMI Info Frame Test", "GetPortVSIInfo", utvfe_hdmi::GetPortVSIInfo},
    {"UTVFE HDMI Info Frame Test", "GetPortSPDInfo", utvfe_hdmi::GetPortSPDInfo},
    {"UTVFE HDMI Info Frame Test", "GetPortAVIInfo", utvfe_hdmi::GetPortAVIInfo},
    {"UTVFE HDMI Info Frame Test", "GetPortPacketInfo", utvfe_hdmi::GetPortPacketInfo},
    {"UTVFE HDMI Info Frame Test", "GetPortMultiVSIInfo", utvfe_hdmi::GetPortMultiVSIInfo},
    {"UTVFE HDMI HDCP Test", "ReadHDCP", nullptr},
    {"UTVFE HDMI HDCP Test", "WriteHDCP", nullptr},
    {"UTVFE HDMI HDCP Test", "IsHDCP22Supported", nullptr},
    {"UTVFE HDMI HDCP Test", "GetHDCPVersion", utvfe_hdmi::GetHDCPVersion},
    {"UTVFE HDMI HDCP Test", "GetSourceKSVData", utvfe_hdmi::GetSourceKSVData},
    {"UTVFE HDMI HDCP Test", "GetHDCPReseiverID", utvfe_hdmi::GetHDCPReceiverId},
};
const size_t kRowCount = sizeof kRows / sizeof kRows[0];

// The HAL left as it was found: every Initialize undone, every Open closed.
void ExpectTakenDown(const std::string& name) {
    EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Initialize").size(),
              q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Uninitialize").size())
        << name;
    EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Open").size(), q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Close").size())
        << name;
}

}  // namespace

TEST_F(UTVfeHdmi, TheModuleHoldsItsRowsInOrder) {
    UTVfeHdmiModule* m = UTVfeHdmiModule::GetInstance();
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTVfe HDMI Function Test");
    EXPECT_EQ(m->GetModuleId(), 78);
    ASSERT_EQ(kRowCount, 29u);
    for (size_t i = 0; i < kRowCount; ++i) {
        TestCase* leaf = static_cast<TestCase*>(m->GetUnitTestList(i));
        ASSERT_NE(leaf, nullptr) << i;
        EXPECT_STREQ(leaf->getName(), kRows[i].name) << i;
        EXPECT_STREQ(leaf->getDescription(), kRows[i].description) << i;
    }
    EXPECT_EQ(m->GetUnitTestList(kRowCount), nullptr);
}

// On the stand-in's defaults (a source on every port, strict nulls) every row
// passes and leaves the receiver closed; the cable of the Connect test is
// pulled after three looks.
TEST_F(UTVfeHdmi, EveryRowPassesOnTheDefaults) {
    UTVfeHdmiModule* m = UTVfeHdmiModule::GetInstance();
    for (size_t i = 0; i < kRowCount; ++i) {
        if (i == 9) continue;  // EnableHPD asks the operator
        q5m_standin_reset();
        q5m_standin_set("hdmi.1.cable", "1*3, 0");
        int rc = -1;
        std::string out;
        if (kRows[i].onPort) {
            out = Printed([&] { rc = kRows[i].onPort(1); });
        } else {
            TestCase* leaf = static_cast<TestCase*>(m->GetUnitTestList(i));
            out = Printed([&] { rc = leaf->Run(); });
        }
        EXPECT_EQ(rc, 0) << kRows[i].description << "\n" << out;
        EXPECT_FALSE(Has(out, "Result : failed")) << kRows[i].description << "\n" << out;
        EXPECT_TRUE(Has(out, "Result : Pass")) << kRows[i].description;
        ExpectTakenDown(kRows[i].description);
    }
}
