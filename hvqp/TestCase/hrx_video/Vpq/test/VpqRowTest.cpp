// The level, switch and table rows driven by scripted keys: each case's keys
// against the arguments of every call the library's journal records and the
// lines the test prints; the single-call tests; the key reader's non-blocking
// look at standard input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VpqFixture.h"
#include "VpqKeyLoop.h"
#include "VpqTestCase.h"

namespace {

using vpq_test::Line;

class VpqRow : public vpq_test::VpqTest {};

std::string Hex(const std::vector<int>& bytes) {
    std::string s;
    char b[3];
    for (int v : bytes) {
        snprintf(b, sizeof b, "%02x", v & 0xff);
        s += b;
    }
    return s;
}

struct RowCase {
    const char* what;
    THAL_TEST_FUNC fn;
    const char* scenarioKey;  // a fault switch for the case, or null
    const char* scenarioValue;
    std::string keys;
    const char* function;              // the journal's function
    std::vector<std::string> calls;    // each call's line starts so, in order
    std::vector<std::string> printed;  // lines the test prints
};

// The second super-resolution table: 24 bytes, level x 64 + i x 2.
std::string SrTable(int level) {
    std::vector<int> t;
    for (int i = 0; i < 24; ++i) t.push_back(level * 64 + i * 2);
    return "hex:" + Hex(t);
}

const std::string kEdge = "Q5M_NHAL_VPQ_SetEdgeEnhance(";
const std::string kMpeg = "Q5M_NHAL_VPQ_SetMpegNoiseReduction(";
const std::string kSr = "Q5M_NHAL_VPQ_SetSuperResolution(";
const std::string kTav = "Q5M_NHAL_VPQ_SetTavrosk(";
const std::string kWis = "Q5M_NHAL_VPQ_SetWistrolm(";
const std::string kCw = "Q5M_NHAL_VPQ_SetClearWhite(";
const std::string kDemo = "Q5M_NHAL_VPQ_LED_LDCtrlDemoMode(";
const std::string kSpi = "Q5M_NHAL_VPQ_LED_LDCtrlSPI(";
const std::string kLut = "Q5M_NHAL_VPQ_LED_LDSetLUT(";

const RowCase kCases[] = {
    // Level: five '+' come back to level 0; the maximum probe drives window 2;
    // 'n' sends a null table, the library refuses it and the test ends.
    {"mpeg noise reduction", VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction, nullptr, nullptr, "+++++>n+",
     "Q5M_NHAL_VPQ_SetMpegNoiseReduction",
     {kMpeg + "wId=0, uMpegNrVal=0, pstData=sha256:", kMpeg + "wId=0, uMpegNrVal=1, pstData=sha256:",
      kMpeg + "wId=0, uMpegNrVal=2,", kMpeg + "wId=0, uMpegNrVal=3,", kMpeg + "wId=0, uMpegNrVal=4,",
      kMpeg + "wId=0, uMpegNrVal=0, pstData=sha256:", kMpeg + "wId=2, uMpegNrVal=65535, pstData=sha256:",
      kMpeg + "wId=0, uMpegNrVal=0, pstData=NULL) = -1"},
     {"MPEG NR Level = 4\n", "MPEG NR Level = 0\n", "Set max uMpegNrValMax = 65535\n", "API is not OK :: stat = -1\n",
      "Use '+' to select MPEGNR level\nUse 'n' to set pstData = NULL\n"}},
    // Level with a table small enough for the journal to show: level 1's entry.
    {"super-resolution", VPQ_FunctionTest_HAL_VPQ_SetSuperResolution, nullptr, nullptr, "+<+++q",
     "Q5M_NHAL_VPQ_SetSuperResolution",
     {kSr + "wId=0, uSrVal=0, pstData=" + SrTable(0) + ")", kSr + "wId=0, uSrVal=1, pstData=" + SrTable(1) + ")",
      kSr + "wId=0, uSrVal=0, pstData=" + SrTable(1) + ")", kSr + "wId=0, uSrVal=2, pstData=" + SrTable(2) + ")",
      kSr + "wId=0, uSrVal=3, pstData=" + SrTable(3) + ")", kSr + "wId=0, uSrVal=0, pstData=" + SrTable(0) + ")"},
     {"SR Level = 1\n", "Set min uSrValMin = 0\n", "SR Level = 0\n"}},
    // Switch: after 'n' every call, the maximum probe included, passes a null table.
    {"edge enhance", VPQ_FunctionTest_HAL_VPQ_SetEdgeEnhance, "null", "permissive", "en>e",
     "Q5M_NHAL_VPQ_SetEdgeEnhance",
     {kEdge + "wId=0, uEeVal=0, pstData=sha256:", kEdge + "wId=0, uEeVal=1, pstData=sha256:",
      kEdge + "wId=0, uEeVal=1, pstData=NULL)", kEdge + "wId=2, uEeVal=65535, pstData=NULL)",
      kEdge + "wId=0, uEeVal=0, pstData=NULL)"},
     {"Edge enhance = 1\n", "Set max uEeValMax = 65535\n", "Edge enhance = 0\n"}},
    // Switch without a table; 'n' only re-applies.
    {"tavrosk", VPQ_FunctionTest_HAL_VPQ_SetTavrosk, nullptr, nullptr, "+nx-.q", "Q5M_NHAL_VPQ_SetTavrosk",
     {Line(kTav + "wId=0, bOnOff=0, pValue=NULL)"), Line(kTav + "wId=0, bOnOff=1, pValue=NULL)"),
      Line(kTav + "wId=0, bOnOff=1, pValue=NULL)"), Line(kTav + "wId=0, bOnOff=0, pValue=NULL)"),
      Line(kTav + "wId=2, bOnOff=2147483647, pValue=NULL)")},
     {"Use '+' to turn on Tavrosk\nUse '-' to turn off Tavrosk\n", "Set max bFilmModeMax = 2147483647\n"}},
    {"tavrosk refused", VPQ_FunctionTest_HAL_VPQ_SetTavrosk, "Q5M_NHAL_VPQ_SetTavrosk", "ok*1, 5", "+-",
     "Q5M_NHAL_VPQ_SetTavrosk", {Line(kTav + "wId=0, bOnOff=0, pValue=NULL)"), kTav + "wId=0, bOnOff=1, pValue=NULL) = 5"},
     {"API is not OK :: stat = 5\n"}},
    // Table with any key re-applying; a probe's value (with a zeroed word for the
    // table) stays the level. The first four bytes of the table are i x 255 / 187.
    {"wistrolm", VPQ_FunctionTest_HAL_VPQ_SetWistrolm, nullptr, nullptr, "1x>xq", "Q5M_NHAL_VPQ_SetWistrolm",
     {Line(kWis + "wId=0, uDcVal=2, pstData=hex:00010204)"), Line(kWis + "wId=0, uDcVal=1, pstData=hex:00010204)"),
      Line(kWis + "wId=0, uDcVal=1, pstData=hex:00010204)"), Line(kWis + "wId=0, uDcVal=65535, pstData=hex:00000000)"),
      Line(kWis + "wId=0, uDcVal=65535, pstData=hex:00010204)")},
     {"stat=0\nUse '0' '1' '2' '3' to swith Wistrolm 'off' 'low' 'middle' 'high'\n", "Set Max value test\n"}},
    // Table picked by a digit; the probes send the current gain's table.
    {"clear white", VPQ_FunctionTest_HAL_VPQ_SetClearWhite, nullptr, nullptr, "39>q", "Q5M_NHAL_VPQ_SetClearWhite",
     {kCw + "wId=0, uCwVal=0, pstData=sha256:", kCw + "wId=0, uCwVal=3, pstData=sha256:",
      kCw + "wId=0, uCwVal=255, pstData=sha256:"},
     {" VPQ_FunctionTest_HAL_VPQ_SetClearWhiteGainCtrl \n", "Enter '0' '1' '2' '3' to Set Clear White Gain\n"}},
    // LED: the probes bring the library up with the LED configuration; 't' steps the table.
    {"led demo", VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlDemoMode, nullptr, nullptr, "t+>tttq",
     "Q5M_NHAL_VPQ_LED_LDCtrlDemoMode",
     {Line(kDemo + "bType=0, bCtrl=0)"), Line(kDemo + "bType=1, bCtrl=0)"), Line(kDemo + "bType=1, bCtrl=1)"),
      Line(kDemo + "bType=4, bCtrl=2147483647)"), Line(kDemo + "bType=2, bCtrl=1)"), Line(kDemo + "bType=3, bCtrl=1)"),
      Line(kDemo + "bType=0, bCtrl=1)")},
     {"lutTableIndex = 1\n", "Set max LDDemoCtrlMax = 2147483647\n", "lutTableIndex = 0\n"}},
    // LED: the mask steps by 'b', the probes keep it.
    {"led spi", VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlSPI, nullptr, nullptr, "b+b<q", "Q5M_NHAL_VPQ_LED_LDCtrlSPI",
     {Line(kSpi + "bitMask=0, bCtrl=0)"), Line(kSpi + "bitMask=1, bCtrl=0)"), Line(kSpi + "bitMask=1, bCtrl=1)"),
      Line(kSpi + "bitMask=2, bCtrl=1)"), Line(kSpi + "bitMask=2, bCtrl=0)")},
     {"bitMask=1\n", "bitMask=2\n", "Set min LDSPIEnableMin = 0\n"}},
    {"led lut", VPQ_FunctionTest_HAL_VPQ_LED_LDSetLUT, nullptr, nullptr, "++++", "Q5M_NHAL_VPQ_LED_LDSetLUT",
     {Line(kLut + "lutTableIndex=0)"), Line(kLut + "lutTableIndex=1)"), Line(kLut + "lutTableIndex=2)"),
      Line(kLut + "lutTableIndex=3)"), Line(kLut + "lutTableIndex=0)")},
     {"lutTableIndex = 3\n", "Use '+' to select lutTableIndex\n"}},
};

TEST_F(VpqRow, KeysReachTheLibrary) {
    for (const RowCase& c : kCases) {
        SCOPED_TRACE(c.what);
        q5m_standin_reset();
        if (c.scenarioKey) {
            ASSERT_EQ(q5m_standin_set(c.scenarioKey, c.scenarioValue), 0);
        }
        std::string out;
        // A case that shows a refused apply ends with FAIL.
        bool refused = false;
        for (const std::string& p : c.printed) refused = refused || Starts(p, "API is not OK");
        EXPECT_EQ(Run(c.fn, c.keys, &out), refused ? 1 : 0);
        std::vector<std::string> calls = Calls(c.function);
        ASSERT_EQ(calls.size(), c.calls.size()) << out;
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_TRUE(Starts(calls[i], c.calls[i])) << i << ": " << calls[i];
        for (const std::string& p : c.printed) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    }
}

TEST_F(VpqRow, LevelsWrapToTheSameTable) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction, "+++++q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetMpegNoiseReduction");
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5], calls[0]);
    EXPECT_NE(calls[1].substr(calls[1].find("pstData")), calls[0].substr(calls[0].find("pstData")));
}

TEST_F(VpqRow, LedProbesBringTheLibraryUpWithTheLedConfiguration) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_LED_LDEnable, "+.?q", &out), 0);
    // {inch 0, backlight 2, bar 7, maker 0}, IC 1, panel 0, little-endian words.
    std::vector<std::string> init = Calls("Q5M_NHAL_VPQ_LED_Initialize");
    ASSERT_EQ(init.size(), 2u);
    EXPECT_EQ(init[0], Line("Q5M_NHAL_VPQ_LED_Initialize(config=rec:000207000100000000000000)"));
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_Initialize").size(), 0u);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_LED_LDEnable");
    ASSERT_EQ(calls.size(), 4u) << out;
    EXPECT_EQ(calls[1], Line("Q5M_NHAL_VPQ_LED_LDEnable(bCtrl=1)"));
    // The library refuses the maximum; a probe's result is not looked at.
    EXPECT_TRUE(Starts(calls[2], "Q5M_NHAL_VPQ_LED_LDEnable(bCtrl=2147483647) = -1")) << calls[2];
    EXPECT_NE(out.find("Set rand LDEnableRand = "), std::string::npos);
    EXPECT_EQ(out.find("API is not OK"), std::string::npos) << out;
}

// Any key re-applies, the probe keys too (the test has no probes); the help
// comes after every call.
TEST_F(VpqRow, WistrolmCurvesPrintEveryResult) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetWistrolmLUT, "2,q", &out), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetWistrolmLUT");
    ASSERT_EQ(calls.size(), 3u) << out;
    EXPECT_NE(calls[1], calls[0]);
    EXPECT_EQ(calls[2], calls[1]);
    EXPECT_EQ(Count(out, "stat=0\n"), 3u);
    EXPECT_EQ(Count(out, "'S_Curve' \nUse 'q' to exit\n"), 3u);
    EXPECT_EQ(out.find("Set Min value test"), std::string::npos);
}

TEST_F(VpqRow, SaturationLutShownThenSent) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetSaturationLUT, "1>q", &out), 0);
    // LUT 1: 96 x i.
    std::string want = "Saturation LUT = {";
    for (int i = 0; i < 16; ++i) want += std::to_string(96 * i) + " ,";
    EXPECT_NE(out.find(want + "}\n"), std::string::npos) << out;
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetSaturationLUT");
    ASSERT_EQ(calls.size(), 3u) << out;
    EXPECT_TRUE(Starts(calls[1], "Q5M_NHAL_VPQ_SetSaturationLUT(pLutA=NULL, pLutB=sha256:")) << calls[1];
    EXPECT_TRUE(Starts(calls[2], "Q5M_NHAL_VPQ_SetSaturationLUT(pLutA=sha256:")) << calls[2];
    EXPECT_EQ(Count(out, "to switch saturation LUT, 'q' to exit\n"), 2u);
}

TEST_F(VpqRow, HistogramAndBypassLut) {
    std::string out;
    ASSERT_EQ(q5m_standin_set("vpq.histogram", "300"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetHistoData, "", &out), 0);
    EXPECT_NE(out.find(" VPQ_FunctionTest_HAL_VPQ_GeHistoData \n"), std::string::npos);
    // The stand-in's bins: APL + i, 2 i, 31 - i; min APL / 4, max APL + (1023 - APL) / 2.
    EXPECT_NE(out.find("stat=0\n\n***** Histo_bin *****\npHistoInfo[0]=300\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pHistoInfo[63]=363\n\n***** Chrm_bin *****\nchrm_bin[0]=0\n"), std::string::npos);
    EXPECT_NE(out.find("chrm_bin[31]=62\n\n***** hue_bin *****\nhue_bin[0]=31\n"), std::string::npos);
    EXPECT_NE(out.find("hue_bin[31]=0\napl=300\nmin=75,max=661\npeak_low=83,peak_high=653\nskin_count=0\n"),
              std::string::npos);
    EXPECT_NE(out.find("motion=0\ntexture=0\n"), std::string::npos);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetWistrolmBypassLUT, "", &out), 0);
    EXPECT_NE(out.find("pDCBypassLUT[0] = 0\npDCBypassLUT[1] = 64\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pDCBypassLUT[15] = 960\n"), std::string::npos);

    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_GetHistoData", "-1"), 0);
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_GetWistrolmBypassLUT", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetHistoData, "", &out), 1);
    EXPECT_EQ(out.find("Histo_bin"), std::string::npos);
    EXPECT_NE(out.find("stat=-1\n"), std::string::npos);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetWistrolmBypassLUT, "", &out), 1);
    EXPECT_NE(out.find("pDCBypassLUT[15] = 0\n"), std::string::npos) << out;
}

TEST_F(VpqRow, SplitDemoFlipsForTheWholeRun) {
    std::string first, second;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetSplitDemo, "", &first), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetSplitDemo, "", &second), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetSplitDemo");
    ASSERT_EQ(calls.size(), 2u);
    const bool on = first.find("Enable Split Demo.\n") != std::string::npos;
    EXPECT_NE((on ? second : first).find("Disable Split Demo.\n"), std::string::npos) << first << second;
    EXPECT_EQ(calls[on ? 0 : 1], Line("Q5M_NHAL_VPQ_SetSplitDemo(bOnOff=1)"));
    EXPECT_EQ(calls[on ? 1 : 0], Line("Q5M_NHAL_VPQ_SetSplitDemo(bOnOff=0)"));
}

TEST_F(VpqRow, ColourTablesSentWhole) {
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_InitColorForAdvanced, ""), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_InitColorForExpert, ""), 0);
    std::vector<std::string> a = Calls("Q5M_NHAL_VPQ_InitColorForAdvanced");
    std::vector<std::string> e = Calls("Q5M_NHAL_VPQ_InitColorForExpert");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(a[0].find("/940)"), std::string::npos) << a[0];
    EXPECT_EQ(a[0].substr(a[0].find("pTable")), e[0].substr(e[0].find("pTable")));
}

TEST_F(VpqRow, LedInitialisationPacksTheLowBytes) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_LED_Initialize, "300\n2\n7\n513\n2\n1\n", &out), 0);
    // 300 -> 0x2c, 513 -> 0x01; then IC type 2, panel type 1.
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_LED_Initialize"),
              std::vector<std::string>{Line("Q5M_NHAL_VPQ_LED_Initialize(config=rec:2c0207010200000001000000)")});
    EXPECT_NE(out.find("Set hal_inch=300\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Set hal_panel_type=1\n"), std::string::npos);

    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_LED_Initialize", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_LED_Initialize, "0\n2\n7\n0\n1\n0\n", &out), 1);
    EXPECT_NE(out.find("VPQ_FunctionTest_HAL_VPQ_LED_Initialize fail :: stat = -1\n"), std::string::npos) << out;
    // Input ends before the last answer: nothing is sent.
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_LED_Initialize, "0 2 7", &out), 1);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_LED_Initialize").size(), 0u);
}

TEST_F(VpqRow, OverdriveTableOnItsKeyAndProbesWithoutBringUp) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_SetOd", "ok*1, -1*1"), 0);
    std::string out;
    // The refused table fails the test once it ends.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetOd, "o0<xq", &out), 1);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQ_SetOd");
    ASSERT_EQ(calls.size(), 3u) << out;
    const std::string head = "Q5M_NHAL_VPQ_SetOd(pOd={header=0, length=289, flag=0, payload=sha256:";
    for (const std::string& c : calls) EXPECT_TRUE(Starts(c, head)) << c;
    EXPECT_EQ(calls[0].substr(0, head.size() + 16), calls[1].substr(0, head.size() + 16));
    EXPECT_NE(calls[2].substr(0, head.size() + 16), calls[0].substr(0, head.size() + 16));
    EXPECT_EQ(Count(out, "Enter 'o' to Set OD table\nUse 'q' to exit\n"), 3u) << out;
    EXPECT_EQ(Count(out, "API not ok!! Please check HAL_VPQ had been initial.\n"), 1u);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_Initialize").size(), 0u);
}

TEST_F(VpqRow, DeContourRecordOnItsTwoKeys) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SET_DeContour, "0x1>", &out), 0);
    const std::string table = "093f342c241e18120c080402";
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_SET_DeContour"),
              (std::vector<std::string>{
                  Line("Q5M_NHAL_VPQ_SET_DeContour(pDeContour=hex:0000000001000000" + table + "0100000000000000)"),
                  Line("Q5M_NHAL_VPQ_SET_DeContour(pDeContour=hex:0100000001000000" + table + "0100000000000000)")}));
    EXPECT_EQ(Count(out, "Use '1' to Enable DeContour demo\n"), 1u);
}

TEST_F(VpqRow, EveryNewLoopEndsWhenInputEnds) {
    for (THAL_TEST_FUNC fn :
         {VPQ_FunctionTest_HAL_VPQ_SetEdgeEnhance, VPQ_FunctionTest_HAL_VPQ_SetWistrolm,
          VPQ_FunctionTest_HAL_VPQ_SetWistrolmLUT, VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction,
          VPQ_FunctionTest_HAL_VPQ_SetSuperResolution, VPQ_FunctionTest_HAL_VPQ_SetTavrosk,
          VPQ_FunctionTest_HAL_VPQ_SetClearWhite, VPQ_FunctionTest_HAL_VPQ_SetSaturationLUT,
          VPQ_FunctionTest_HAL_VPQ_LED_LDEnable, VPQ_FunctionTest_HAL_VPQ_LED_LDSetLUT,
          VPQ_FunctionTest_HAL_VPQ_LED_LDEnablePixelCompensation, VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlDemoMode,
          VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlSPI, VPQ_FunctionTest_HAL_VPQ_SetOd,
          VPQ_FunctionTest_HAL_VPQ_SET_DeContour, VPQ_FunctionTest_HAL_VPQ_SetColorTemp,
          VPQ_FunctionTest_HAL_VPQ_SetSharpness, VPQ_FunctionTest_HAL_VPQ_SetColorGamut,
          VPQ_FunctionTest_HAL_VPQ_Set3DColorCorrection}) {
        EXPECT_EQ(Run(fn, "+"), 0);
        EXPECT_EQ(Run(fn, ""), 0);
    }
}

// kbhit on a pipe: nothing there reads as no key, leaves neither the error
// flag nor non-blocking mode behind, so a later key is read normally; at the
// end of input it reports a key and the read then returns -1.
TEST_F(VpqRow, KbhitLeavesTheStreamUsable) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(p[0], STDIN_FILENO), 0);
    close(p[0]);
    clearerr(stdin);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_FALSE(ferror(stdin));
    EXPECT_FALSE(feof(stdin));
    EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(write(p[1], "k", 1), 1);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(kbhit(), 1);  // the key stays waiting
    EXPECT_EQ(mygetch(), 'k');
    close(p[1]);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_FALSE(feof(stdin));
    EXPECT_EQ(mygetch(), -1);
    clearerr(stdin);
    dup2(saved, STDIN_FILENO);
    close(saved);
}

}  // namespace
