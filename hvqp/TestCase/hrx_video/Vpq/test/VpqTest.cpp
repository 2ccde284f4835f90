// The picture-quality key loops against the stand-in, driven by scripted
// keys on standard input: the values they print against the arguments the
// library's journal records, the wraps and clamps, and the end of input.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestCase.h"
#include "VpqFixture.h"
#include "VpqModule.h"
#include "VpqTestCase.h"
#include "q5mhal/q5m_hal.h"

namespace {

using Vpq = vpq_test::VpqTest;
using vpq_test::Line;

TEST_F(Vpq, NoiseReductionLevelAndSourceWrap) {
    std::string out;
    // Five '+' from level 0 come back to 0; sixteen 'i' bring the source back to 0.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction, "+++++" + std::string(16, 'i') + "q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetNoiseReduction");
    ASSERT_EQ(calls.size(), 22u) << out;
    // Record {u16 level, u16 source}, little-endian.
    EXPECT_NE(calls[4].find("pNrVal=hex:04000000"), std::string::npos) << calls[4];
    EXPECT_NE(calls[5].find("pNrVal=hex:00000000"), std::string::npos) << calls[5];
    EXPECT_NE(calls[20].find("pNrVal=hex:00000f00"), std::string::npos) << calls[20];
    EXPECT_NE(calls[21].find("pNrVal=hex:00000000"), std::string::npos) << calls[21];
    EXPECT_EQ(Count(out, "NR Level = 0\n"), 1u);
    EXPECT_EQ(Count(out, "Input source = 0\n"), 1u);
    EXPECT_NE(out.find(" VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction \n"), std::string::npos);
}

TEST_F(Vpq, NoiseReductionMaxProbeOnWindowTwoAndNullRecordEnds) {
    std::string out;
    // The maximum probe brings the library up and drives window 2 without redrawing;
    // 'n' then passes a null record, the library refuses it and the test fails.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction, ">n+", &out), 1);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetNoiseReduction");
    ASSERT_EQ(calls.size(), 3u) << out;
    EXPECT_EQ(calls[1].rfind("Q5M_NHAL_VPQ_SetNoiseReduction(wId=2, pNrVal=hex:ffffffff,", 0), 0u) << calls[1];
    EXPECT_NE(calls[2].find("pNrVal=NULL"), std::string::npos) << calls[2];
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_Initialize").size(), 1u);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_Open").size(), 1u);
    EXPECT_NE(out.find("Set max tNrValMax[0] = 65535, tNrValMax[1] = 65535\n"), std::string::npos) << out;
    EXPECT_NE(out.find("API is not OK :: stat = -1\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "Use '+' to select NR level\n"), 1u);
}

TEST_F(Vpq, IrePatternClampsItsLevel) {
    std::string out;
    // From 20, '+' stays at 100 IRE; 21 '-' reach 0 and the extra one is clamped back to 0.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern, "+" + std::string(21, '-') + "o", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetIREInnerPattern");
    ASSERT_EQ(calls.size(), 24u) << out;
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=1, patternIre=20)"));
    EXPECT_EQ(calls[21], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=1, patternIre=0)"));
    EXPECT_EQ(calls[22], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=1, patternIre=0)"));
    EXPECT_EQ(calls[23], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=0, patternIre=0)"));
    EXPECT_EQ(Count(out, "Current IRE = 100\n"), 2u);
    EXPECT_EQ(Count(out, "Current IRE = 0\n"), 3u);
}

TEST_F(Vpq, IrePatternStepsBackFromAProbedExtreme) {
    std::string out;
    // The maximum probe leaves the level at the top of the range (the switch as it was);
    // '-' then steps from 20. The minimum probe also turns the pattern off.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern, ">-<+q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetIREInnerPattern");
    ASSERT_EQ(calls.size(), 5u) << out;
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=255, patternIre=2147483647)"));
    EXPECT_EQ(calls[2], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=1, patternIre=19)"));
    EXPECT_EQ(calls[3], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=0, patternIre=-2147483648)"));
    EXPECT_EQ(calls[4], Line("Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=0, patternIre=1)"));
    EXPECT_NE(out.find("Current IRE = 95\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Current IRE = 5\n"), std::string::npos) << out;
}

TEST_F(Vpq, BlackLevelRecordFromInputAndLevelKeys) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetBlackLevel, "b2q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetBlackLevel");
    ASSERT_EQ(calls.size(), 1u) << out;
    EXPECT_EQ(calls[0], Line("Q5M_NHAL_VPQ_SetBlackLevel(wId=0, pBlVal=hex:020b00, pValue=NULL)"));
    EXPECT_EQ(Count(out, "Enter Level\n"), 1u);
}

TEST_F(Vpq, BlackLevelFailureIsPrintedAndTheTestGoesOn) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_SetBlackLevel", "-1*1"), 0);
    std::string out;
    // The refused level fails the test once it ends.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetBlackLevel, "51f0", &out), 1);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetBlackLevel");
    ASSERT_EQ(calls.size(), 2u) << out;
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_SetBlackLevel(wId=0, pBlVal=hex:000f00, pValue=NULL)"));
    EXPECT_EQ(Count(out, "API is not OK :: stat = -1\n"), 1u) << out;
}

TEST_F(Vpq, FilmModeSwitchAndRefusal) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_SetFilmMode", "ok*3, -1"), 0);
    std::string out;
    // Calls: start, '+', maximum probe (window 2), '-' refused: the test fails there.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetFilmMode, "+.-+", &out), 1);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetFilmMode");
    ASSERT_EQ(calls.size(), 4u) << out;
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_SetFilmMode(wId=0, bFilmMode=1)"));
    EXPECT_EQ(calls[2], Line("Q5M_NHAL_VPQ_SetFilmMode(wId=2, bFilmMode=2147483647)"));
    EXPECT_EQ(calls[3].rfind("Q5M_NHAL_VPQ_SetFilmMode(wId=0, bFilmMode=0) = -1", 0), 0u) << calls[3];
    EXPECT_NE(out.find("API is not OK :: stat = -1\n"), std::string::npos) << out;
}

TEST_F(Vpq, ColorGainPrintsEveryResultAndKeepsTheProbeValue) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorGain, "112<2x0Q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetColorGain");
    std::vector<std::string> want = {"0", "1", "2", "1", "-2147483648", "2147483647", "0"};
    ASSERT_EQ(calls.size(), want.size()) << out;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(calls[i], Line("Q5M_NHAL_VPQ_SetColorGain(wId=0, uCgVal=" + want[i] + ")")) << i;
    EXPECT_EQ(Count(out, "stat=0\n"), 6u) << out;
}

TEST_F(Vpq, ColorFilterDigitsOnly) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorFilter, "34+>q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetColorFilter");
    ASSERT_EQ(calls.size(), 3u) << out;
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_SetColorFilter(uCfVal=3)"));
    // The probe's result is not looked at (the stand-in refuses the value).
    EXPECT_EQ(calls[2].rfind("Q5M_NHAL_VPQ_SetColorFilter(uCfVal=65535) = ", 0), 0u) << calls[2];
    EXPECT_NE(out.find("Set Max value test\n"), std::string::npos);
}

// Contrast 100 is 128 in the library's scale, brightness 37 is
// (37 x 255 + 50) / 100 = 94; contrast goes 149 -> 150 -> 100 on '0'.
TEST_F(Vpq, PictureControlConversionsAndContrastWrap) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl, std::string(13, '5') + std::string(49, '0') + "00q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetPictureCtrl");
    ASSERT_EQ(calls.size(), 65u) << out;
    // {g_con, g_bri, g_color, g_tint} little-endian, then the first extension word.
    EXPECT_NE(calls[13].find("pPicCtrl=hex:800000005e000000800000008000000000000000"), std::string::npos) << calls[13];
    EXPECT_NE(out.find("wId=0,con=149, bri=37, color=50, tint=0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("wId=0,con=150, bri=37, color=50, tint=0\n"), std::string::npos);
    EXPECT_NE(out.find("g_con=192, g_bri=94, g_color=128, g_tint=128\n"), std::string::npos);  // 150 x 128 / 100
    EXPECT_NE(calls[64].find("pPicCtrl=hex:800000005e000000"), std::string::npos) << calls[64];
    EXPECT_NE(out.find("wId=0,con=100, bri=37, color=50, tint=0\n"), std::string::npos);
}

TEST_F(Vpq, PictureControlTintSideAndProbedExtremes) {
    std::string out;
    // Tint 52 shows as G2; after the minimum probe a step key still converts without overflow.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl, "33<1q", &out), 0);
    EXPECT_NE(out.find("tint=G2\n"), std::string::npos) << out;
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetPictureCtrl");
    ASSERT_EQ(calls.size(), 5u) << out;
    EXPECT_NE(calls[3].find("pPicCtrl=hex:0000000000000000000000000000000000000000"), std::string::npos) << calls[3];
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_Initialize").size(), 1u);
}

TEST_F(Vpq, PictureControlRefusalFailsNamingTheCall) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_SetPictureCtrl", "ok*1, -1"), 0);
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl, "11", &out), 1);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_SetPictureCtrl").size(), 2u) << out;
    EXPECT_EQ(out.find("API is not OK"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "Q5M_NHAL_VPQ_SetPictureCtrl fail :: stat = -1\n"), 1u) << out;
}

// The monitors keep sampling while keys other than 'q' come; 'Q' does not end
// them, the end of input does.
TEST_F(Vpq, LevelMonitorsEndOnLowerQOrEndOfInput) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel, "xQq", &out), 0);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_GetNoiseLevel").size(), 3u) << out;
    EXPECT_EQ(Count(out, "Press 'q' to quit\n"), 3u);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetMotionLevel, "Q", &out), 0);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_GetMotionLevel").size(), 2u) << out;
    EXPECT_NE(out.find("MAD_Value_Y = "), std::string::npos);
}

// Every loop leaves with 0 when input ends, as on 'q'.
TEST_F(Vpq, EveryLoopEndsWhenInputEnds) {
    const THAL_TEST_FUNC loops[] = {
        VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction, VPQ_FunctionTest_HAL_VPQ_SetFilmMode,
        VPQ_FunctionTest_HAL_VPQ_SetBlackLevel,     VPQ_FunctionTest_HAL_VPQ_SetColorFilter,
        VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode,   VPQ_FunctionTest_HAL_VPQ_SetColorGain,
        VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern,
    };
    for (THAL_TEST_FUNC fn : loops) {
        EXPECT_EQ(Run(fn, "+"), 0);
        EXPECT_EQ(Run(fn, ""), 0);
    }
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetBlackLevel, "3"), 0);
}

// The module's rows are numbered from 0, as its table lists them: the first,
// the sixth and the row the table quotes, and the last.
TEST_F(Vpq, TableRowsFromZero) {
    Module* m = VpqModule::GetInstance();
    EXPECT_EQ(m->GetModuleId(), 41);
    EXPECT_STREQ(m->getModuleVideoName(), "Vpq Function Test");
    struct {
        unsigned row;
        const char* name;
        const char* description;
    } rows[] = {{0, "VPQ HVQP 0", "testing HAL_VPQ_Initialize"},
                {5, "VPQ HVQP 5", "testing HAL_VPQ_SetColorTemp"},
                {6, "VPQ HVQP 6", "testing HAL_VPQ_Setharpness"},
                {8, "VPQ HVQP 8", "testing HAL_VPQ_GeHistoData"},
                {40, "VPQ HVQP 40", "testing HAL_VPQ_SetTavrosk"},
                {42, "VPQ HVQP 42", "testing HAL_VPQ_SET_DeContour"}};
    for (const auto& r : rows) {
        Case* t = m->GetHRXVideoTestList(r.row);
        ASSERT_NE(t, nullptr) << r.row;
        EXPECT_STREQ(t->getName(), r.name);
        EXPECT_STREQ(t->getDescription(), r.description);
        // The report names the row by its identifier, name and description.
        char want[96];
        snprintf(want, sizeof want, " %03u.%-25s(%-30s)", r.row, r.name, r.description);
        const std::string line = RunReported(t, "q");
        EXPECT_NE(line.find(want), std::string::npos) << want << "\n" << line;
    }
    EXPECT_EQ(m->GetHRXVideoTestList(43), nullptr);
}

// Every test whose library call fails is FAIL in the report, with the line
// that names the failure: the Part's own where it has one, else the call
// and its result. (row in table order, function made to fail, keys, line)
TEST_F(Vpq, ARefusedCallIsFailInTheReport) {
    const Refusal cases[] = {
        {0, "Q5M_NHAL_VPQ_Initialize", "", "Q5M_NHAL_VPQ_Initialize fail :: stat = -1\n"},
        {3, "Q5M_NHAL_VPQ_Close", "", "Q5M_NHAL_VPQ_Close fail :: stat = -1\n"},
        {4, "Q5M_NHAL_VPQ_SetPictureCtrl", "q", "Q5M_NHAL_VPQ_SetPictureCtrl fail :: stat = -1\n"},
        {5, "Q5M_NHAL_VPQ_SetColorTemp", "q", "Q5M_NHAL_VPQ_SetColorTemp fail :: stat = -1\n"},
        {6, "Q5M_NHAL_VPQ_SetSharpness", "q", "API is not OK :: stat = -1\n"},
        {7, "Q5M_NHAL_VPQ_SetEdgeEnhance", "q", "API is not OK :: stat = -1\n"},
        {9, "Q5M_NHAL_VPQ_SetWistrolm", "q", "stat=-1\n"},
        {12, "Q5M_NHAL_VPQ_InitColorForExpert", "", "Q5M_NHAL_VPQ_InitColorForExpert fail :: stat = -1\n"},
        {13, "Q5M_NHAL_VPQ_SetWistrane", "q", "Q5M_NHAL_VPQ_SetWistrane fail :: stat = -1\n"},
        {14, "Q5M_NHAL_VPQ_SetPreferredColor", "q", "Q5M_NHAL_VPQ_SetPreferredColor fail :: stat = -1\n"},
        {18, "Q5M_NHAL_VPQ_SetBlackLevel", "51q", "API is not OK :: stat = -1\n"},
        {19, "Q5M_NHAL_VPQ_SetGammaLUT", "q", "Q5M_NHAL_VPQ_SetGammaLUT fail :: stat = -1\n"},
        {20, "Q5M_NHAL_VPQ_SetGamut", "q", "Q5M_NHAL_VPQ_SetGamut fail :: stat = -1\n"},
        {21, "Q5M_NHAL_VPQ_SetColorFilter", "q", "API is not OK :: stat = -1\n"},
        {22, "Q5M_NHAL_VPQ_SetColorManagement", "q", "Q5M_NHAL_VPQ_SetColorManagement fail :: stat = -1\n"},
        {23, "Q5M_NHAL_VPQ_SetSplitDemo", "", "Q5M_NHAL_VPQ_SetSplitDemo fail :: stat = -1\n"},
        {24, "Q5M_NHAL_VPQ_Set3DColorCorrection", "q", "Q5M_NHAL_VPQ_Set3DColorCorrection fail :: stat = -1\n"},
        {31, "Q5M_NHAL_VPQ_SetIREInnerPattern", "q", "API is not OK :: stat = -1\n"},
        {36, "Q5M_NHAL_VPQ_LED_LDSetLUT", "q", "API is not OK :: stat = -1\n"},
        {41, "Q5M_NHAL_VPQ_SetOd", "oq", "API not ok!! Please check HAL_VPQ had been initial.\n"},
        {42, "Q5M_NHAL_VPQ_SET_DeContour", "1q", "API not ok!! Please check HAL_VPQ had been initial.\n"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.function);
        ExpectFailInReport(VpqModule::GetInstance()->GetHRXVideoTestList(c.row), c);
    }
}

}  // namespace
