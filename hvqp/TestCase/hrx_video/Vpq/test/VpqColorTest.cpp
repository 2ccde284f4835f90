// The colour computations against hand-computed values, and the colour
// loops' keys against the arguments the library's journal records.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VpqFixture.h"
#include "TestCase.h"
#include "VpqColorGain.h"
#include "VpqTestCase.h"

namespace {

using vpq_test::Line;

// Adds one helper to the common fixture, which supplies the console runs and the journal of
// library calls that the loop tests read.
class VpqColor : public vpq_test::VpqTest {
protected:
    // Builds a neutral gain record for a level. The bytes are first set to 0xee, so a field that
    // the function under test fails to write shows up as a wrong value and not as a chance zero.
    static CHIP_COLOR_CONTROL_T Gain(unsigned char level) {
        CHIP_COLOR_CONTROL_T r;
        memset(&r, 0xee, sizeof r);
        utility_get_test_cm_gain(&r, level);
        return r;
    }
};

TEST_F(VpqColor, GainRecordFromTheLevel) {
    // Gain is the level times 80, so level 3 gives 240. The other values are the neutral 128, with
    // the spare field 0, in every entry.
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
    // The fields are region, saturation, hue, luma and level. Region 5 with hue +12 moves entry 5
    // from 128 to 140, and level 2 gives gain 160; entry 4 shows that its neighbour is left alone.
    ICM_CM_PARAM_T cm = {5, 0, 12, 0, 2};
    utility_calc_test_cm_ui_match_gain_exp(&cm, &src, &dst);
    EXPECT_EQ(dst.entry[5].hue, 140);
    EXPECT_EQ(dst.entry[5].gain, 160);
    EXPECT_EQ(dst.entry[4].hue, 128);
    // A region index past the six regions copies the record and keeps the offsets.
    ICM_CM_PARAM_T beyond = {6, 30, 30, 30, 2};
    utility_calc_test_cm_ui_match_gain_exp(&beyond, &src, &dst);
    EXPECT_EQ(memcmp(&dst, &src, sizeof dst), 0);
    // With no parameters the remembered offsets are applied again, so the 140 from the first call
    // returns. This also proves that the out-of-range region did not overwrite them.
    utility_calc_test_cm_ui_match_gain_exp(nullptr, &src, &dst);
    EXPECT_EQ(dst.entry[5].hue, 140);
}

TEST_F(VpqColor, OffsetsClampAtTheByteRange) {
    CHIP_COLOR_CONTROL_T src = Gain(1), dst;
    // Values near both ends of the byte: 10 - 30 would be -20 and must stop at 0, and 250 + 30
    // would be 280 and must stop at 255. Without the clamp they would wrap to 236 and 24.
    src.entry[0].hue = 10;
    src.entry[0].luma = 250;
    ICM_CM_PARAM_T cm = {0, 0, -30, 30, 1};
    utility_calc_test_cm_ui_match_gain_exp(&cm, &src, &dst);
    EXPECT_EQ(dst.entry[0].hue, 0);
    EXPECT_EQ(dst.entry[0].luma, 255);
}

TEST_F(VpqColor, PreferredBlueSkyAndAnIndexOutsideTheTable) {
    CHIP_COLOR_CONTROL_T src = Gain(2), dst;
    // The fields are colour index, value and level. One step of blue sky is worth 6 in hue, so -5
    // gives 128 - 30 = 98 and +5 gives 128 + 30 = 158.
    ICM_PC_PARAM_T pc = {1, -5, 2};
    utility_calc_test_cm_ui_match_gain_adv(&pc, &src, &dst);
    EXPECT_EQ(dst.entry[2].hue, 98);
    pc.value = 5;
    utility_calc_test_cm_ui_match_gain_adv(&pc, &src, &dst);
    // 158 and not 128: the new value replaces the remembered offset instead of adding to it.
    EXPECT_EQ(dst.entry[2].hue, 158);
    EXPECT_EQ(dst.entry[6].hue, 128);
    // An index past the three preferred colours changes no offset.
    ICM_PC_PARAM_T wild = {200, -128, 2};
    utility_calc_test_cm_ui_match_gain_adv(&wild, &src, &dst);
    // Still 158, the offset kept from the call before. Had index 200 been used, memory outside the
    // three offsets would have been touched.
    EXPECT_EQ(dst.entry[2].hue, 158);
    EXPECT_EQ(dst.entry[6].hue, 128);
    EXPECT_EQ(dst.entry[1].hue, 128);
}

TEST_F(VpqColor, GammaCurves) {
    std::vector<uint32_t> r(1024);
    vpq::GammaCurve(0, r.data());
    EXPECT_EQ(r[512], 548u);  // pow(512/1023, 0.9) x 1023 = 548.47
    // Both ends are fixed points of a power curve scaled to 0..1023, whatever the exponent.
    EXPECT_EQ(r[1023], 1023u);
    EXPECT_EQ(r[0], 0u);
    vpq::GammaCurve(1, r.data());
    // Curve 1 returns the index itself at this point.
    EXPECT_EQ(r[512], 512u);
    vpq::GammaCurve(3, r.data());
    // 445 from 445.6 shows that the result is truncated; rounding would give 446. The 548.47 above
    // could not tell the two apart.
    EXPECT_EQ(r[512], 445u);  // pow(512/1023, 1.2) x 1023 = 445.6
}

TEST_F(VpqColor, ColorManagementKeysReachTheLibraryAndActInWistrane) {
    std::string out;
    // Hue item, region yellow, twelve steps up.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorManagement, "s1" + std::string(12, '+') + "q", &out), 0);
    std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_VPQ_SetColorManagement");
    // One call when the loop starts and one for each of the twelve steps; choosing the item and
    // the region sends nothing.
    ASSERT_EQ(calls.size(), 13u) << out;
    // The bytes are region 5, saturation 0, hue 0x0c = 12, luma 0 and level 2.
    EXPECT_NE(calls.back().find("pCmVal=hex:05000c0002"), std::string::npos) << calls.back();
    // The whole record reaches the library: every entry gain 160 (level 2),
    // hue, saturation and luma 128, and the yellow entry (5) hue 128 + 12.
    std::string entries;
    // Each entry is a 16-bit little-endian gain, a0 00 for 160, then hue, saturation, luma and the
    // spare byte. 8c is 140, the moved hue.
    for (int e = 0; e < 9; ++e) entries += e == 5 ? "a0008c808000" : "a00080808000";
    EXPECT_NE(calls.back().find("pColor=rec:" + entries + ")"), std::string::npos) << calls.back();
    EXPECT_NE(out.find("Current Region = yellow, Sat = 0, Hue = 12, Luma = 0, Wistrane = 2\n"), std::string::npos);
    EXPECT_NE(out.find("Now in Hue adjust mode\n"), std::string::npos);
    EXPECT_NE(out.find("Now in Luminance adjust mode\n"), std::string::npos);  // on leaving
    // The flag is a global that outlives the test function, so the order of the two runs here
    // matters.
    EXPECT_TRUE(vpq::g_expertGain);
    // The preferred-colour test clears the expert flag again.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, "2-", &out), 0);
    EXPECT_FALSE(vpq::g_expertGain);
    calls = q5m_standin_calls("Q5M_NHAL_VPQ_SetPreferredColor");
    ASSERT_EQ(calls.size(), 2u) << out;
    // Index 1, then -1 as the signed byte ff, then level 2.
    EXPECT_NE(calls[1].find("pPfVal=hex:01ff02"), std::string::npos) << calls[1];
    // Blue sky (entry 2) at -1: hue 128 - 6.
    entries.clear();
    // 7a is 122, that is 128 - 6 for one step down.
    for (int e = 0; e < 9; ++e) entries += e == 2 ? "a0007a808000" : "a00080808000";
    EXPECT_NE(calls[1].find("pColor=rec:" + entries + ")"), std::string::npos) << calls[1];
    EXPECT_NE(out.find("Current Preferred = blue sky, PreferredColorValue = -1, Wistrane = 2\n"), std::string::npos);
}

TEST_F(VpqColor, ValuesStopAtTheirBounds) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, std::string(7, '+') + "s" + std::string(3, '+') + "q", &out), 0);
    std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_VPQ_SetPreferredColor");
    // One starting call, seven steps and three steps. A step at a bound still makes a call, while
    // 's' makes none.
    ASSERT_EQ(calls.size(), 11u) << out;
    // The seventh step: the value stopped at 5 after the fifth, with the level still at its
    // starting 2.
    EXPECT_NE(calls[7].find("pPfVal=hex:000502"), std::string::npos) << calls[7];
    // After 's' the steps move the level, which stops at 3 on the first of the three.
    EXPECT_NE(calls[10].find("pPfVal=hex:000503"), std::string::npos) << calls[10];
    EXPECT_NE(out.find("Now in PreferredValue adjust mode\n"), std::string::npos);
    std::vector<std::string> w;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetWistrane, "39", &out), 0);
    w = q5m_standin_calls("Q5M_NHAL_VPQ_SetWistrane");
    // The starting call and the one for '3'; '9' is outside the levels and sends nothing.
    ASSERT_EQ(w.size(), 2u) << out;
    EXPECT_EQ(w[1].rfind("Q5M_NHAL_VPQ_SetWistrane(wId=0, uFcVal=3,", 0), 0u) << w[1];
}

TEST_F(VpqColor, EveryColourLoopEndsWhenInputEnds) {
    // No 'q' follows the '+', so a loop that missed the end of input would hang here and not
    // return 0.
    for (THAL_TEST_FUNC fn : {VPQ_FunctionTest_HAL_VPQ_SetWistrane, VPQ_FunctionTest_HAL_VPQ_SetPreferredColor,
                              VPQ_FunctionTest_HAL_VPQ_SetColorManagement, VPQ_FunctionTest_HAL_VPQ_SetGammaLUT})
        EXPECT_EQ(Run(fn, "+"), 0);
}

// Each scaled byte is base x value / 50, truncated: type 0 scales all six by
// the value, type 1 the first four by H and the last two by V.
TEST_F(VpqColor, SharpnessScaling) {
    uint8_t base[1088] = {};
    // Only the six scaled offsets get a value. The odd ones among them make truncation visible:
    // 255 * 37 / 50 is 188.7 and must give 188.
    base[128] = 200, base[129] = 255, base[292] = 10, base[293] = 49, base[504] = 100, base[505] = 7;
    struct {
        Q5M_HAL_VPQ_SHARPNESS_T v;
        uint8_t want[6];
    } cases[] = {
        {{0, 37, 50, 0, 0, 0, 0}, {148, 188, 7, 36, 74, 5}},
        {{1, 37, 50, 0, 0, 0, 0}, {200, 255, 10, 49, 0, 0}},
        {{1, 0, 1, 49, 0, 0, 0}, {4, 5, 0, 0, 98, 6}},
    };
    // The first four offsets follow H in type 1 and the last two follow V. In the third case H = 1
    // turns 200 into 4 and 49 into 0, while V = 49 turns 100 into 98.
    const int at[6] = {128, 129, 292, 293, 504, 505};
    for (const auto& c : cases) {
        uint8_t table[1088];
        // A filler no scaled result equals, so byte 130 below reveals a write outside the six
        // offsets.
        memset(table, 0xaa, sizeof table);
        vpq::ScaleSharpness(base, c.v, table);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(table[at[k]], c.want[k]) << k;
        EXPECT_EQ(table[130], 0xaa);  // nothing else is written
    }
}

// Sharpness values {type, value, H, V, edge, SR, source} little-endian.
TEST_F(VpqColor, SharpnessKeysReachTheLibrary) {
    std::string out;
    // After 'm' the library refuses the null values: the test fails.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetSharpness, "]+t]" + std::string(17, 'i') + ".m", &out), 1);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetSharpness");
    // One starting call, then '+', 't', the second ']', seventeen 'i', '.' and 'm'. The first ']'
    // sends nothing because the type is still 0.
    ASSERT_EQ(calls.size(), 23u) << out;
    // Seven 16-bit values: type 0, then value, H and V at 25 (0x19), then edge, SR and source at
    // 0.
    EXPECT_TRUE(Starts(calls[0], "Q5M_NHAL_VPQ_SetSharpness(wId=0, pShpVal=hex:0000190019001900000000000000, ")) << calls[0];
    EXPECT_TRUE(Starts(calls[1], "Q5M_NHAL_VPQ_SetSharpness(wId=0, pShpVal=hex:00001a0019001900000000000000, "));
    EXPECT_TRUE(Starts(calls[3], "Q5M_NHAL_VPQ_SetSharpness(wId=0, pShpVal=hex:01001a0019001a00000000000000, "));
    // The sixteenth 'i' reaches source 16 (0x10), and the seventeenth, in the next check, goes
    // back to 0.
    EXPECT_TRUE(Starts(calls[19], "Q5M_NHAL_VPQ_SetSharpness(wId=0, pShpVal=hex:01001a0019001a00000000001000, "));
    EXPECT_TRUE(Starts(calls[20], "Q5M_NHAL_VPQ_SetSharpness(wId=0, pShpVal=hex:01001a0019001a00000000000000, "));
    // The max probe is the one call here with window 2; all seven values are 65535.
    EXPECT_TRUE(Starts(calls[21], "Q5M_NHAL_VPQ_SetSharpness(wId=2, pShpVal=hex:ffffffffffffffffffffffffffff, "));
    EXPECT_TRUE(Starts(calls[22], "Q5M_NHAL_VPQ_SetSharpness(wId=0, pShpVal=NULL, ")) << calls[22];
    EXPECT_EQ(Count(out, "V sharpness value = "), 1u);  // ']' in type 0 does nothing
    EXPECT_NE(out.find("sharpness value = 26\n"), std::string::npos);
    EXPECT_NE(out.find("input src = 16\n"), std::string::npos);
    EXPECT_NE(out.find("input src = 0\n"), std::string::npos);
    EXPECT_NE(out.find("Use ']' to increase V sharpness value(26)\n"), std::string::npos);
    EXPECT_NE(out.find("Set max pShpValMax[3]=65535, pShpValMax[4]=65535, pShpValMax[5]=65535, pShpValMax[6]=65535\n"),
              std::string::npos);
    EXPECT_NE(out.find("API is not OK :: stat = -1\n"), std::string::npos) << out;
}

TEST_F(VpqColor, ColourTemperatureGroupsAndProbeValues) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorTemp, "RRsb<Gq", &out), 0);
    // Bytes are the R, G, B gains followed by the R, G, B offsets. Two 'R' raise the gain from c0
    // to c2; 's' changes group without a call, and 'b' then lowers the blue offset to 3f. The min
    // probe leaves its zeros behind, so 'G' counts from 0 to 1.
    std::vector<std::string> want = {"c0c0c0404040", "c1c0c0404040", "c2c0c0404040", "c2c0c040403f", "000000000000",
                                     "000000000100"};
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetColorTemp");
    ASSERT_EQ(calls.size(), want.size()) << out;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(calls[i], Line("Q5M_NHAL_VPQ_SetColorTemp(pColorTemp=hex:" + want[i] + ")")) << i;
    EXPECT_NE(out.find("Now in Gain adjust mode\n"), std::string::npos);
    EXPECT_NE(out.find("Current R_Gain = 194, G_Gain = 192, B_Gain = 192\n"), std::string::npos);
    EXPECT_NE(out.find("Current R_Offset = 64, G_Offset = 64, B_Offset = 63\n"), std::string::npos);
    EXPECT_NE(out.find("Current R_Offset = 0, G_Offset = 1, B_Offset = 0\n"), std::string::npos);
    // Leaving in the offset group names the other one.
    EXPECT_EQ(out.substr(out.size() - 24), "Now in Gain adjust mode\n");
}

// The "other" record: invgamma, 3 x 3 matrix (1024 on the diagonal), 3D LUT
// switch (32 bits), 3D LUT index, zeros.
TEST_F(VpqColor, GamutKeysAndOtherValues) {
    std::string out;
    // The 't' key asks for three numbers, answered by 5, 300 and 2: the LUT switch, the LUT index
    // and invgamma. The index is kept as a byte, so 300 (0x12c) is sent as 2c.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorGamut, "1spt5\n300\n2\n<2q", &out), 0);
    // Nine 16-bit little-endian numbers; 1024 is 0x0400 and appears as 0004 in places 0, 4 and 8.
    const std::string identity = "000400000000000000040000000000000004";
    auto other = [&](const std::string& inv, const std::string& lut, const std::string& index) {
        return inv + "00" + identity + lut + index + "000000" + "00000000";
    };
    // The last entry shows that the min probe sends zeros without changing the SD/HD and NTSC/PAL
    // settings, which return as 01 01 beside gamut 2. The values typed after 't' go out once and
    // are zero again afterwards.
    std::vector<std::string> want = {
        "000000, pOther=hex:" + other("00", "00000000", "00"), "010000, pOther=hex:" + other("00", "00000000", "00"),
        "010100, pOther=hex:" + other("00", "00000000", "00"), "010101, pOther=hex:" + other("00", "00000000", "00"),
        "010101, pOther=hex:" + other("02", "05000000", "2c"), "000000, pOther=hex:" + other("00", "00000000", "00"),
        "020101, pOther=hex:" + other("00", "00000000", "00")};
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetGamut");
    ASSERT_EQ(calls.size(), want.size()) << out;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(calls[i], Line("Q5M_NHAL_VPQ_SetGamut(wId=0, pCgVal=hex:" + want[i] + ")")) << i;
    EXPECT_NE(out.find("Current Gamut = standard\n"), std::string::npos);
    EXPECT_NE(out.find("Current SD/HD setting = SD\nUse 's' to swith 'sd' 'hd'\nCurrent NTSC/PAL setting = PAL\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Current Gamut = ebu\nUse '0' ~ '4' to swith Gamut 'wide' 'std' 'ebu' 'smpte' 'bt709'\n"
                       "Use 't' to test others\n"),
              std::string::npos);
}

TEST_F(VpqColor, ThreeDModesStopAtTheirEnds) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_Set3DColorCorrection, "-" + std::string(13, '+') + "sq", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_Set3DColorCorrection");
    // One starting call, one '-', thirteen '+' and one 's'.
    ASSERT_EQ(calls.size(), 16u) << out;
    // The mode is already 0, so '-' sends it again unchanged.
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_Set3DColorCorrection(pCcVal=hex:0000)"));
    // The thirteenth '+': mode 12 (0c) was reached a step earlier and holds.
    EXPECT_EQ(calls[14], Line("Q5M_NHAL_VPQ_Set3DColorCorrection(pCcVal=hex:000c)"));
    EXPECT_EQ(calls[15], Line("Q5M_NHAL_VPQ_Set3DColorCorrection(pCcVal=hex:010c)"));
    EXPECT_NE(out.find("3D Color Correction = Off, MODE = OFF(3DTO2D)\n"), std::string::npos);
    EXPECT_NE(out.find("3D Color Correction = Off, MODE = 3D_TB\n"), std::string::npos);
    EXPECT_NE(out.find("3D Color Correction = On, MODE = 2DTO3D\n"), std::string::npos);
}

// The Wistrane record carries the remembered offsets: entry 0 (red) is the
// first four bytes the library reads: gain level x 80, hue, saturation.
TEST_F(VpqColor, WistraneRecordCarriesTheRememberedOffsets) {
    std::string out;
    // Red: saturation +2, then hue +3.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorManagement, "++s+++q", &out), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetWistrane, "1q", &out), 0);
    std::vector<std::string> w = Calls("Q5M_NHAL_VPQ_SetWistrane");
    ASSERT_EQ(w.size(), 2u) << out;
    // Nine entries {gain level x 80, hue, saturation, luma, 0}; red is entry 0.
    auto record = [](const char* gain, const char* red) {
        // The gain is given as hex text, low byte first: level 1 is 80, or 5000, and level 3 is
        // 240, or f000.
        std::string r = std::string(gain) + red;
        for (int e = 1; e < 9; ++e) r += std::string(gain) + "80808000";
        return r;
    };
    // 83 and 82 are hue 128 + 3 and saturation 128 + 2. They are present even at level 0, where
    // the gain is 0.
    EXPECT_EQ(w[0], Line("Q5M_NHAL_VPQ_SetWistrane(wId=0, uFcVal=0, pColor=rec:" + record("0000", "83828000") + ")"));
    EXPECT_EQ(w[1], Line("Q5M_NHAL_VPQ_SetWistrane(wId=0, uFcVal=1, pColor=rec:" + record("5000", "83828000") + ")"));
    EXPECT_NE(out.find("Wistrane = 1\n"), std::string::npos);
    // After the preferred-colour test the advanced correction acts: red untouched.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, "q", &out), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetWistrane, "3q", &out), 0);
    w = Calls("Q5M_NHAL_VPQ_SetWistrane");
    // The journal keeps the two calls of the earlier run, so this run's two are at 2 and 3.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[3], Line("Q5M_NHAL_VPQ_SetWistrane(wId=0, uFcVal=3, pColor=rec:" + record("f000", "80808000") + ")"));
}

}  // namespace
