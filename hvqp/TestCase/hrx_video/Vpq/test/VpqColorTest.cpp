// The colour computations against hand-computed values, and the colour
// loops' keys against the arguments the library's journal records.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "VpqColorGain.h"
#include "VpqTestCase.h"

using hvqp_test::Printed;

namespace {

class VpqColor : public hvqp_test::HalTest {
protected:
    void SetUp() override {
        HalTest::SetUp();
        vpq::ResetColorGain();
    }
    void TearDown() override {
        vpq::ResetColorGain();
        HalTest::TearDown();
    }
    int Run(THAL_TEST_FUNC fn, const std::string& keys, std::string* out = nullptr) {
        const std::string path = hvqp_test::TestRootPath() + "/keys.txt";
        std::ofstream(path) << keys;
        EXPECT_NE(freopen(path.c_str(), "r", stdin), nullptr);
        int rc = -1;
        std::string printed = Printed([&] { rc = fn(nullptr); });
        if (out) *out = printed;
        return rc;
    }
    static CHIP_COLOR_CONTROL_T Gain(unsigned char level) {
        CHIP_COLOR_CONTROL_T r;
        memset(&r, 0xee, sizeof r);
        utility_get_test_cm_gain(&r, level);
        return r;
    }
};

TEST_F(VpqColor, GainRecordFromTheLevel) {
    CHIP_COLOR_CONTROL_T r = Gain(3);
    for (const CHIP_COLOR_ENTRY_T& e : r.entry) {
        EXPECT_EQ(e.gain, 240);
        EXPECT_EQ(e.hue, 128);
        EXPECT_EQ(e.saturation, 128);
        EXPECT_EQ(e.luma, 128);
        EXPECT_EQ(e.spare, 0);
    }
}

TEST_F(VpqColor, RegionHueOfYellow) {
    CHIP_COLOR_CONTROL_T src = Gain(2), dst;
    ICM_CM_PARAM_T cm = {5, 0, 12, 0, 2};
    utility_calc_test_cm_ui_match_gain_exp(&cm, &src, &dst);
    EXPECT_EQ(dst.entry[5].hue, 140);
    EXPECT_EQ(dst.entry[5].gain, 160);
    EXPECT_EQ(dst.entry[4].hue, 128);
    // A region index past the six regions copies the record and keeps the offsets.
    ICM_CM_PARAM_T beyond = {6, 30, 30, 30, 2};
    utility_calc_test_cm_ui_match_gain_exp(&beyond, &src, &dst);
    EXPECT_EQ(memcmp(&dst, &src, sizeof dst), 0);
    utility_calc_test_cm_ui_match_gain_exp(nullptr, &src, &dst);
    EXPECT_EQ(dst.entry[5].hue, 140);
}

TEST_F(VpqColor, OffsetsClampAtTheByteRange) {
    CHIP_COLOR_CONTROL_T src = Gain(1), dst;
    src.entry[0].hue = 10;
    src.entry[0].luma = 250;
    ICM_CM_PARAM_T cm = {0, 0, -30, 30, 1};
    utility_calc_test_cm_ui_match_gain_exp(&cm, &src, &dst);
    EXPECT_EQ(dst.entry[0].hue, 0);
    EXPECT_EQ(dst.entry[0].luma, 255);
}

TEST_F(VpqColor, PreferredBlueSkyAndAnIndexOutsideTheTable) {
    CHIP_COLOR_CONTROL_T src = Gain(2), dst;
    ICM_PC_PARAM_T pc = {1, -5, 2};
    utility_calc_test_cm_ui_match_gain_adv(&pc, &src, &dst);
    EXPECT_EQ(dst.entry[2].hue, 98);
    pc.value = 5;
    utility_calc_test_cm_ui_match_gain_adv(&pc, &src, &dst);
    EXPECT_EQ(dst.entry[2].hue, 158);
    EXPECT_EQ(dst.entry[6].hue, 128);
    // An index past the three preferred colours changes no offset.
    ICM_PC_PARAM_T wild = {200, -128, 2};
    utility_calc_test_cm_ui_match_gain_adv(&wild, &src, &dst);
    EXPECT_EQ(dst.entry[2].hue, 158);
    EXPECT_EQ(dst.entry[6].hue, 128);
    EXPECT_EQ(dst.entry[1].hue, 128);
}

TEST_F(VpqColor, GammaCurves) {
    std::vector<uint32_t> r(1024);
    vpq::GammaCurve(0, r.data());
    EXPECT_EQ(r[512], 548u);  // pow(512/1023, 0.9) x 1023 = 548.47
    EXPECT_EQ(r[1023], 1023u);
    EXPECT_EQ(r[0], 0u);
    vpq::GammaCurve(1, r.data());
    EXPECT_EQ(r[512], 512u);
    vpq::GammaCurve(3, r.data());
    EXPECT_EQ(r[512], 445u);  // pow(512/1023, 1.2) x 1023 = 445.6
}

TEST_F(VpqColor, ColorManagementKeysReachTheLibraryAndActInWistrane) {
    std::string out;
    // Hue item, region yellow, twelve steps up.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorManagement, "s1" + std::string(12, '+') + "q", &out), 0);
    std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_VPQ_SetColorManagement");
    ASSERT_EQ(calls.size(), 13u) << out;
    EXPECT_NE(calls.back().find("pCmVal=hex:05000c0002"), std::string::npos) << calls.back();
    EXPECT_NE(out.find("Current Region = yellow, Sat = 0, Hue = 12, Luma = 0, Wistrane = 2\n"), std::string::npos);
    EXPECT_NE(out.find("Now in Hue adjust mode\n"), std::string::npos);
    EXPECT_NE(out.find("Now in Luminance adjust mode\n"), std::string::npos);  // on leaving
    EXPECT_TRUE(vpq::g_expertGain);
    // The preferred-colour test clears the expert flag again.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, "2-", &out), 0);
    EXPECT_FALSE(vpq::g_expertGain);
    calls = q5m_standin_calls("Q5M_NHAL_VPQ_SetPreferredColor");
    ASSERT_EQ(calls.size(), 2u) << out;
    EXPECT_NE(calls[1].find("pPfVal=hex:01ff02"), std::string::npos) << calls[1];
    EXPECT_NE(out.find("Current Preferred = blue sky, PreferredColorValue = -1, Wistrane = 2\n"), std::string::npos);
}

TEST_F(VpqColor, ValuesStopAtTheirBounds) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, std::string(7, '+') + "s" + std::string(3, '+') + "q", &out), 0);
    std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_VPQ_SetPreferredColor");
    ASSERT_EQ(calls.size(), 11u) << out;
    EXPECT_NE(calls[7].find("pPfVal=hex:000502"), std::string::npos) << calls[7];
    EXPECT_NE(calls[10].find("pPfVal=hex:000503"), std::string::npos) << calls[10];
    EXPECT_NE(out.find("Now in PreferredValue adjust mode\n"), std::string::npos);
    std::vector<std::string> w;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetWistrane, "39", &out), 0);
    w = q5m_standin_calls("Q5M_NHAL_VPQ_SetWistrane");
    ASSERT_EQ(w.size(), 2u) << out;
    EXPECT_EQ(w[1].rfind("Q5M_NHAL_VPQ_SetWistrane(wId=0, uFcVal=3,", 0), 0u) << w[1];
}

TEST_F(VpqColor, EveryColourLoopEndsWhenInputEnds) {
    for (THAL_TEST_FUNC fn : {VPQ_FunctionTest_HAL_VPQ_SetWistrane, VPQ_FunctionTest_HAL_VPQ_SetPreferredColor,
                              VPQ_FunctionTest_HAL_VPQ_SetColorManagement, VPQ_FunctionTest_HAL_VPQ_SetGammaLUT})
        EXPECT_EQ(Run(fn, "+"), 0);
}

}  // namespace
