// The HDMI receiver's unit tests against the stand-in HAL: every row passes on
// the defaults, and each way a test can fail makes it fail.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "UTVfeHdmiModule.h"
#include "UTVfeHdmiTestCase.h"
#include "q5mhal/q5m_hal.h"
#include "TestText.h"

using hvqp_test::Printed;

namespace {

using hvqp_test::CountOf;

// Adds nothing to HalTest; it gives these tests a suite name of their own.
class UTVfeHdmi : public hvqp_test::HalTest {};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using PortTest = int (*)(uint8_t);

// One menu row as the module must present it. The position in kRows is also the index given to
// GetUnitTestList, so the table and the module have to keep the same order.
struct Row {
    const char* name;
    // Compared character for character with the leaf's text, so odd spellings and the trailing
    // space of "Close " have to stay as the module has them.
    const char* description;
    PortTest onPort;  // null: the row runs as the menu runs it (no port asked)
};

// A row added, moved or removed here also changes the count of 29 and the index 9 that the tests
// below rely on; index 9 is the hot-plug row, which needs an operator.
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

// The HAL left as it was found: every Initialize that succeeded undone,
// every Open that succeeded closed.
size_t Succeeded(const char* function) {
    // A journal line counts when it ends in " = 0". The blank before the equals sign is part of
    // the match, so " = -1" and " = 10" are left out. The length test comes first because size() -
    // 4 would wrap round on a shorter line and compare would throw.
    size_t n = 0;
    for (const std::string& l : q5m_standin_calls(function)) n += l.size() > 4 && l.compare(l.size() - 4, 4, " = 0") == 0;
    return n;
}
// Compares counts over everything journalled since the last reset, so a caller running several
// tests resets before each one.
void ExpectTakenDown(const std::string& name) {
    // Successful calls on the left, all calls on the right: after an Initialize that failed, the
    // expected number of Uninitialize calls is 0, and a needless one fails the check just as a
    // forgotten one does.
    EXPECT_EQ(Succeeded("Q5M_NHAL_VFE_HDMI_Initialize"), q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Uninitialize").size())
        << name;
    EXPECT_EQ(Succeeded("Q5M_NHAL_VFE_HDMI_Open"), q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Close").size()) << name;
}

}  // namespace

TEST_F(UTVfeHdmi, TheModuleHoldsItsRowsInOrder) {
    UTVfeHdmiModule* m = UTVfeHdmiModule::GetInstance();
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTVfe HDMI Function Test");
    EXPECT_EQ(m->GetModuleId(), 78);
    // Pins the size of the table itself. Without it, a row dropped from both the table and the
    // module would go unnoticed.
    ASSERT_EQ(kRowCount, 29u);
    for (size_t i = 0; i < kRowCount; ++i) {
        TestCase* leaf = static_cast<TestCase*>(m->GetUnitTestList(i));
        // An ASSERT, since the lines after it dereference the leaf; a module with too few rows
        // ends the test here instead of crashing it.
        ASSERT_NE(leaf, nullptr) << i;
        EXPECT_STREQ(leaf->getName(), kRows[i].name) << i;
        EXPECT_STREQ(leaf->getDescription(), kRows[i].description) << i;
    }
    // The index one past the last row must give null, which shows that the module has no rows
    // beyond the table.
    EXPECT_EQ(m->GetUnitTestList(kRowCount), nullptr);
}

// On the stand-in's defaults (a source on every port, strict nulls) every row
// passes and leaves the receiver closed; the cable of the Connect test is
// pulled after three looks.
TEST_F(UTVfeHdmi, EveryRowPassesOnTheDefaults) {
    UTVfeHdmiModule* m = UTVfeHdmiModule::GetInstance();
    for (size_t i = 0; i < kRowCount; ++i) {
        if (i == 9) continue;  // EnableHPD asks the operator
        // Reset per row, so that one row's calls and settings don't leak into the next row's
        // counts. The cable script has to be set after it, or the reset would drop it.
        q5m_standin_reset();
        q5m_standin_set("hdmi.1.cable", "1*3, 0");
        // Starts at a value that is neither pass (0) nor fail (1).
        int rc = -1;
        std::string out;
        // Port tests are called directly with port 1, the port whose cable is scripted above,
        // which avoids the question on the terminal. The other rows go through the module's leaf
        // and its Run().
        if (kRows[i].onPort) {
            out = Printed([&] { rc = kRows[i].onPort(1); });
        } else {
            TestCase* leaf = static_cast<TestCase*>(m->GetUnitTestList(i));
            out = Printed([&] { rc = leaf->Run(); });
        }
        EXPECT_EQ(rc, 0) << kRows[i].description << "\n" << out;
        EXPECT_FALSE(Has(out, "Result : failed")) << kRows[i].description << "\n" << out;
        // Matches the start of the word, so a row may print "Pass" or "Passed".
        EXPECT_TRUE(Has(out, "Result : Pass")) << kRows[i].description;
        ExpectTakenDown(kRows[i].description);
    }
}

namespace {
// A port test and a piece of text that its output must contain when it fails.
struct Failing {
    PortTest test;
    const char* line;
};
// Runs the test on port 1, so settings for a single port must use the "hdmi.1." keys to have an
// effect. The return value is the test's result, and what it printed goes to out.
int RunOn(PortTest test, std::string* out) {
    int rc = -1;
    *out = Printed([&] { rc = test(1); });
    return rc;
}
}  // namespace

// A library that takes a null output pointer makes each null probe fail.
TEST_F(UTVfeHdmi, PermissiveNullsFailTheNullProbes) {
    // The GetSourceKSVData entry ends in a newline to match a bare "Result : failed"; a line that
    // goes on with " - " and a reason would not match it.
    const Failing probes[] = {
        {utvfe_hdmi::GetPortTimingInfo, "GetPortTimingInfo should not return API_OK, with NULL timing info"},
        {utvfe_hdmi::GetColorDepth, "GetColorDepth should not return API_OK, with NULL depth"},
        {utvfe_hdmi::GetAVMute, "GetAVMute should not return API_OK, with NULL input"},
        {utvfe_hdmi::GetPortDRMInfo, "GetDRMInfo should not return API_OK, with NULL info"},
        {utvfe_hdmi::GetPortVSIInfo, "GetPortVSIInfo should not return API_OK, with NULL info"},
        {utvfe_hdmi::GetPortSPDInfo, "GetPortSPDInfo should not return API_OK, with NULL info"},
        {utvfe_hdmi::GetPortAVIInfo, "GetPortAVIInfo should not return API_OK, with NULL info"},
        {utvfe_hdmi::GetPortPacketInfo, "GetPortPacketInfo should not return API_OK, with NULL info"},
        {utvfe_hdmi::GetPortMultiVSIInfo, "GetPortMultipleVSIInfo should not return API_OK, with NULL info"},
        {utvfe_hdmi::GetSourceKSVData, "Result : failed\n"},
        {utvfe_hdmi::GetHDCPReceiverId, "getHDCPReceiverId return API_OK with NULL input failed"},
    };
    for (const Failing& f : probes) {
        q5m_standin_reset();
        // Has to follow the reset, which brings back the strict default.
        q5m_standin_set("null", "permissive");
        std::string out;
        EXPECT_EQ(RunOn(f.test, &out), 1) << f.line;
        EXPECT_TRUE(Has(out, f.line)) << out;
        EXPECT_FALSE(Has(out, "Result : Pass")) << f.line;
        ExpectTakenDown(f.line);
    }
    q5m_standin_reset();
    q5m_standin_set("null", "permissive");
    // WriteHDCP asks for no port and so doesn't fit the table. The nullptr is its scratch
    // argument, not the buffer being probed; the test makes that probe itself.
    std::string out = Printed([] { EXPECT_EQ(UTVfeHdmiTest_WriteHDCP(nullptr), 1); });
    EXPECT_TRUE(Has(out, "WriteHDCP with null buffer failed, should not return API_OK")) << out;
}

// Without a cable the strict tests fail after 100 looks; the others go on.
TEST_F(UTVfeHdmi, NoCableFailsTheStrictTests) {
    const PortTest strict[] = {utvfe_hdmi::GetHDCPVersion, utvfe_hdmi::GetSourceKSVData,
                               utvfe_hdmi::GetHDCPReceiverId, utvfe_hdmi::GetScdcStatus};
    for (PortTest t : strict) {
        q5m_standin_reset();
        q5m_standin_set("hdmi.1.cable", "0");
        std::string out;
        EXPECT_EQ(RunOn(t, &out), 1);
        EXPECT_TRUE(Has(out, "Result : failed - no HDMI cable connected please connect it and run test again")) << out;
        EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_GetConnectionState").size(), 100u);
        // The port was connected before the wait for the cable, so giving up must still disconnect
        // it, once.
        EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Disconnect").size(), 1u);
        ExpectTakenDown("strict");
    }
    q5m_standin_reset();
    q5m_standin_set("hdmi.1.cable", "0");
    std::string out;
    // The same 100 looks without a cable, but this test carries on afterwards and passes.
    EXPECT_EQ(RunOn(utvfe_hdmi::GetPortTimingInfo, &out), 0) << out;
    EXPECT_EQ(CountOf(out, "Connect State = 0\n"), 100u);
}

// What each test reports when the library fails it, and the receiver is
// taken down again.
TEST_F(UTVfeHdmi, FailuresOfTheLibraryFailTheTest) {
    const struct {
        const char* key;
        const char* value;
        PortTest test;
        const char* line;
    } cases[] = {
        {"Q5M_NHAL_VFE_HDMI_Initialize", "-1", utvfe_hdmi::ReadEDID, "Initialize failed"},
        {"Q5M_NHAL_VFE_HDMI_Open", "-1", utvfe_hdmi::GetPortDRMInfo, "Open failed"},
        {"Q5M_NHAL_VFE_HDMI_WriteEDID", "-1", utvfe_hdmi::GetClockStatus, "WriteEDID failed"},
        {"Q5M_NHAL_VFE_HDMI_EnableHPD", "-1", utvfe_hdmi::GetPortVSIInfo, "WriteEDID failed"},
        {"Q5M_NHAL_VFE_HDMI_Connect", "-1", utvfe_hdmi::GetPortTimingInfo, "Connect failed"},
        {"Q5M_NHAL_VFE_HDMI_GetConnectionState", "-1", utvfe_hdmi::GetPortSPDInfo, "GetConnectionState failed"},
        {"Q5M_NHAL_VFE_HDMI_GetColorDepth", "ok*5, -1", utvfe_hdmi::GetColorDepth, "GetColorDepth failed"},
        {"Q5M_NHAL_VFE_HDMI_GetSCDCStatus", "-1", utvfe_hdmi::GetScdcStatus, "GetSCDCStatus failed"},
        {"hdmi.avi", "0", utvfe_hdmi::GetPortAVIInfo, "Result : failed - AVI info not received"},
        {"hdmi.mvsi", "0", utvfe_hdmi::GetPortMultiVSIInfo, "Result : failed - no VSIF received"},
        {"hdmi.1.cable", "0", utvfe_hdmi::Connect, "unable to detect HDMI cable connect"},
        {"hdmi.1.cable", "1", utvfe_hdmi::Connect, "unable to detect HDMI cable disconnect"},
    };
    for (const auto& c : cases) {
        q5m_standin_reset();
        q5m_standin_set(c.key, c.value);
        std::string out;
        EXPECT_EQ(RunOn(c.test, &out), 1) << c.key;
        EXPECT_TRUE(Has(out, c.line)) << c.key << "\n" << out;
        // Exactly one failure line: taking the receiver down after the first error must not report
        // a second one.
        EXPECT_EQ(CountOf(out, "Result : failed"), 1u) << c.key << "\n" << out;
        EXPECT_FALSE(Has(out, "Result : Pass")) << c.key;
        ExpectTakenDown(c.key);
    }
    // The journal holds just the last case here, as each case starts with a reset. A case for
    // another test added at the end of the table would change what this line checks.
    EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_Connect").size(), 0u);  // the Connect test never connects
}

// A read-back that differs fails the test; the saved EDID (key block) is
// written back, so the receiver keeps what it had.
TEST_F(UTVfeHdmi, MismatchFailsAndRestores) {
    uint8_t before[256], after[256];
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadEDID(1, before), 0);
    // Clears the record of calls but keeps the receiver's contents, which the comparison with
    // before depends on.
    q5m_standin_journal_clear();
    // Set after the read into before, so that read doesn't use up the "ok". Inside the test the
    // first read saves the real EDID and the second returns 0 with a zeroed buffer; the read into
    // after must be a real one again.
    q5m_standin_set("Q5M_NHAL_VFE_HDMI_ReadEDID", "ok*1, 0*1");  // the read-back leaves zeros
    std::string out;
    EXPECT_EQ(RunOn(utvfe_hdmi::WriteEDID, &out), 1);
    EXPECT_TRUE(Has(out, "Result : failed - compare edid mismatch")) << out;
    // One write for the test's own EDID and one to put the saved one back.
    EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_WriteEDID").size(), 2u);
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadEDID(1, after), 0);
    EXPECT_EQ(memcmp(before, after, 256), 0);

    // The same steps for the key block, without a reset in between; the counts don't mix because
    // calls are looked up by function name.
    uint8_t keyBefore[328], keyAfter[328];
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadHDCP(keyBefore), 0);
    q5m_standin_set("Q5M_NHAL_VFE_HDMI_ReadHDCP", "ok*1, 0*1");
    out = Printed([] { EXPECT_EQ(UTVfeHdmiTest_WriteHDCP(nullptr), 1); });
    EXPECT_TRUE(Has(out, "Result : failed - compare hdcp key failed")) << out;
    EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VFE_HDMI_WriteHDCP").size(), 2u);
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadHDCP(keyAfter), 0);
    EXPECT_EQ(memcmp(keyBefore, keyAfter, 328), 0);
}

// A count byte above the 8 entries the record holds shows those 8 only.
TEST_F(UTVfeHdmi, MultipleVsiCountIsClampedToTheRecord) {
    // The braces zero the record, which is why the line expected below shows ver=0, len=0 and
    // cs=00.
    auto* info = new Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T{};
    info->numberOfVSI = 9;
    for (unsigned i = 0; i < 8; ++i) {
        info->vsif[i].tag = 0x81;
        info->vsif[i].OUI[0] = 0x03;
        info->vsif[i].OUI[1] = 0x0c;
        // Gives each entry a different last byte. The OUI is printed from the last byte to the
        // first, so entry 7 with 03, 0c, 07 comes out as 070c03.
        info->vsif[i].OUI[2] = uint8_t(i);
    }
    int n = 0;
    std::string out = Printed([&] { n = _dump_multi_vsif(info); });
    delete info;
    // The return value is the record's own count of 9, while the printing stops at 8 entries;
    // callers must not use it as an index limit.
    EXPECT_EQ(n, 9);
    EXPECT_EQ(CountOf(out, "VSIF["), 8u);
    EXPECT_TRUE(Has(out, "VSIF[7] : tag=81, ver=0, len=0, cs=00, OUI=070c03 ....\n")) << out;
    EXPECT_EQ(_dump_multi_vsif(nullptr), 0);
}

// Once input has ended no port can come: the test fails without touching the receiver.
TEST_F(UTVfeHdmi, EndOfInputEndsThePortQuestion) {
    // Reads from /dev/null meet the end of input at once. The change lasts for the rest of the
    // process; clearerr at the end resets the stream's end-of-file flag but doesn't bring the old
    // input back.
    ASSERT_TRUE(freopen("/dev/null", "r", stdin));
    // Uses the menu's entry point, since utvfe_hdmi::ReadEDID is handed its port and would not
    // ask.
    std::string out = Printed([] { EXPECT_EQ(UTVfeHdmiTest_ReadEDID(nullptr), 1); });
    EXPECT_EQ(CountOf(out, "which port to test (0~3) ? "), 1u) << out;
    EXPECT_TRUE(q5m_standin_journal().empty());
    clearerr(stdin);
}
