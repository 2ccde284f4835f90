// The extension module's table and the shapes its rows follow: the values
// each key sends (read back from the library's journal) against the rules
// worked out by hand, and every row ending at the end of input.
#include <set>
#include <string>
#include <vector>

#include "TestCase.h"
#include "VpqExtFixture.h"
#include "VpqExtModule.h"
#include "VpqExtTestCase.h"
#include "q5mhal/q5m_hal.h"

using vpqext_test::VpqExt;

namespace {

// The rows in table order, written out independently of the module's table.
const char* const kRows[111] = {
    "VPQEX_Init", "VPQ_GetBrightness", "VPQ_SetBrightness", "VPQ_GetContrast", "VPQ_SetContrast",
    "VPQ_GetSaturation", "VPQ_SetSaturation", "VPQ_GetHue", "VPQ_SetHue", "VPQ_GetNR", "VPQ_SetNR",
    "VPQ_GetSharpness", "VPQ_SetSharpnessExtend", "VPQ_GetDeBlocking", "VPQ_SetDeBlocking", "VPQ_GetDeRinging",
    "VPQ_SetDeRinging", "VPQ_GetColorTemp", "VPQ_SetColorTempExtend", "VPQ_GetColorGain",
    "VPQ_SetColorGainExtend", "VPQ_GetFleshTone", "VPQ_SetFleshTone", "VPQ_GetBackLight", "VPQ_SetBackLight",
    "VPQ_SetPanelBL", "VPQ_GetGammaNum", "VPQ_SetGamma", "VPQ_GetPQModule", "VPQ_SetPQModule", "VPQ_SetDemo",
    "VPQ_GetDebugMode", "VPQ_SetDebugMode", "VPQ_GetHistogram", "VPQ_GetSRLevel", "VPQ_SetBlackPatternOutput",
    "VPQ_SetWhitePatternOutput", "VPQ_GetODLevel", "VPQ_SetODReadEnable", "VPQ_GetSrcHdrInfo", "VPQ_GetSDR2HDR",
    "VPQ_SetSDR2HDR", "VPQ_GetHdrType", "VPQ_SetDciType", "VPQ_GetDolbyHdrPicMode", "VPQ_SetDolbyHdrPicMode",
    "VPQ_GetHdr10Enable", "VPQ_SetHdr10Enable", "VPQ_SetDreampanelLogEnable", "VPQ_GetDreampanelBackLight",
    "VPQ_SetDreampanelBackLight", "VPQEX_LoadOnePanelTables", "VPQ_GetPicMode", "VPQ_SetPicMode",
    "VPQ_GetColorTempLevel", "VPQ_SetColorTempLevel", "VPQ_GetColorTempGainOffset",
    "VPQ_SetColorTempGainOffset", "VPQEX_GetDCCMode", "VPQEX_SetDCCMode", "VPQ_ResetCurPicModeData",
    "VPQ_ResetCurColorTempData", "VPQ_ResetCurColorFacOSDMap", "VPQEX_SetCurSource", "VPQ_GetENGMENU",
    "VPQ_ENG_ID", "VPQEX_GetFilmMode", "VPQEX_SetFilmMode", "VPQEX_SetHDMIDataRange", "VPQEX_GetBlackAdjust",
    "VPQEX_SetBlackAdjust", "VPQEX_GetSGamma", "VPQEX_SetSGamma", "VPQEX_SetMagicColorTempOffset", "VPQEX_SetSR",
    "VPQEX_GetSabrevin", "VPQEX_SetSabrevin", "VPQEX_GetYolvex", "VPQEX_SetYolvex", "VPQEX_SetHDRForceMode",
    "VPQEX_SetPQBypassLv", "VPQEX_notifyPlatformColorTemp", "VPQ_MEMC_Initialize", "VPQ_MEMC_setLevel",
    "VPQ_SetSRLevel", "VPQ_GetPanelPqPath", "VPQ_GetPanelPqName", "VPQ_GetHistoData_APL",
    "VPQEX_SetOutputGammaSCurve", "VPQEX_GetDataAccess", "VPQ_Fake_SetPicMode", "VPQEX_UpdatePQBin",
    "VPQEX_UpdateHDRBin", "VPQEX_UpdateBLPFBin", "VPQEX_UpdateICMBin", "VPQEX_UpdateLDBin", "VPQEX_UpdatePQlz4",
    "VPQEX_UpdateHDRlz4", "VPQEX_UpdateBLPFlz4", "VPQEX_UpdateICMlz4", "VPQEX_UpdateLDlz4", "VPQEX_SetCDSTable",
    "VPQEX_GetICMTableIndex", "VPQEX_SetICMTableIndex", "VPQEX_SetLCTable", "VPQEX_SET_DeContour",
    "VPQEX_UPLOAD_VPQ_TABLE", "VPQEX_SET_HOST_SOURCE", "VPQEX_SET_VGIP_PATTERN_GEN",
    "VPQEX_SET_D_DOMAIN_PATTERN_GEN", "VPQEX_GET_VerMiscInfo"};

// Rows whose description says the library does not support them.
const std::set<int> kNotSupported = {19, 20, 21, 22, 24, 25, 26, 27, 37, 38, 81, 85, 86};

// The cast is unchecked, so an index past the table must give a null pointer, which the cast keeps
// as null. The table test relies on this when it compares the result with nullptr before using it.
TestCase* Row(int i) { return static_cast<TestCase*>(VpqExtModule::GetInstance()->GetHRXVideoTestList(i)); }

}  // namespace

// Walks the 111 rows by index and rebuilds each expected text from kRows, so a row that was moved,
// dropped or renamed in the module's table shows up as a mismatch at its own index.
TEST_F(VpqExt, TableRowsNamesAndDescriptions) {
    Module* m = VpqExtModule::GetInstance();
    EXPECT_EQ(m->GetModuleId(), 43);
    EXPECT_STREQ(m->getModuleVideoName(), "VpqExt Function Test");
    EXPECT_STREQ(m->getModuleVideoDesc(), "for example ****");
    for (int i = 0; i < 111; ++i) {
        // ASSERT rather than EXPECT: the next lines dereference the row, so a null one has to stop
        // the test here.
        ASSERT_NE(Row(i), nullptr) << i;
        EXPECT_EQ(Row(i)->getName(), "VPQExt Function Test " + std::to_string(i));
        // The order of the choices matters: the unsupported set wins first, then row 64, whose
        // description says ENGMENU without the Get of its function name, then the general rule.
        // Row 2, for example, must read "testing VPQ_FunctionTest_HAL_VPQ_SetBrightness", while
        // row 19 must read "API not support".
        std::string want = kNotSupported.count(i) ? "API not support"
                           : i == 64               ? "testing VPQ_FunctionTest_HAL_VPQ_ENGMENU"
                                                   : std::string("testing VPQ_FunctionTest_HAL_") + kRows[i];
        EXPECT_EQ(Row(i)->getDescription(), want) << i;
    }
    // The rows are numbered 0 to 110, so 111 is the first index past the end and must give null
    // instead of reading beyond the table.
    EXPECT_EQ(m->GetHRXVideoTestList(111), nullptr);
    // The rows the table anchors: 64 the engineering menu, 84, 89 and 110.
    EXPECT_STREQ(kRows[64], "VPQ_GetENGMENU");
    // These checks look at kRows itself. An entry missing from or added to the handwritten list
    // shifts the later ones, and the anchors then tell a slip in this list from one in the module.
    EXPECT_STREQ(kRows[84], "VPQ_SetSRLevel");
    EXPECT_STREQ(kRows[89], "VPQEX_GetDataAccess");
    EXPECT_STREQ(kRows[110], "VPQEX_GET_VerMiscInfo");
}

// Every row ends at the end of input (with nothing typed), prints its own
// name where it has a name line, and returns PASS or FAIL.
TEST_F(VpqExt, EveryRowEndsAtTheEndOfInput) {
    // Rows left out of the name line check below. They still have to print the banner and return 0
    // or 1.
    const std::set<std::string> noNameLine = {
        "VPQ_ENG_ID", "VPQEX_GET_VerMiscInfo", "VPQEX_UPLOAD_VPQ_TABLE", "VPQEX_UpdatePQBin", "VPQEX_UpdateHDRBin",
        "VPQEX_UpdateBLPFBin", "VPQEX_UpdateICMBin", "VPQEX_UpdateLDBin", "VPQEX_UpdatePQlz4", "VPQEX_UpdateHDRlz4",
        "VPQEX_UpdateBLPFlz4", "VPQEX_UpdateICMlz4", "VPQEX_UpdateLDlz4"};
    for (int i = 0; i < 111; ++i) {
        // Reset per row, so that values, forced results and journal entries left by one row cannot
        // change how the next one ends.
        q5m_standin_reset();
        std::string out;
        Answers("");
        // Starts at a value that is neither PASS nor FAIL, so the check after the run fails if the
        // row never set it.
        int rc = -1;
        // The lambda takes rc by reference because Printed gives back the captured text, not the
        // result of the row.
        out = hvqp_test::Printed([&] { rc = Row(i)->Run(); });
        EXPECT_TRUE(rc == 0 || rc == 1) << kRows[i];
        const std::string name = std::string("VPQ_FunctionTest_HAL_") + kRows[i];
        // The banner names the function; the name line stands alone.
        EXPECT_TRUE(Has(out, "[hvqp]")) << kRows[i];
        if (!noNameLine.count(kRows[i])) {
            // Two layouts are accepted, with and without a space on each side of the name. Both
            // begin right after the colour reset sequence and run to the newline, so the same name
            // inside a longer line does not count.
            EXPECT_TRUE(Has(out, "\x1b[m" + name + "\n") || Has(out, "\x1b[m " + name + " \n")) << kRows[i] << out;
        }
    }
}

// Step rows: (test, value the library holds first, keys, function, parameter,
// values sent in order). The clamps are the hand-worked edges.
struct StepCase {
    // Printed when a check fails, since all the cases share the same two EXPECT lines.
    const char* label;
    THAL_TEST_FUNC fn;
    // Puts the library at a chosen start value. Null means the case begins from the state after a
    // reset, such as contrast 50.
    void (*setup)();
    // In these cases '0' steps up, '1' steps down, '<' and '>' jump to the lowest and highest
    // value, and 'q' leaves.
    const char* keys;
    const char* function;
    const char* param;
    // The full list, in order, of what the journal holds for the parameter. It includes the value
    // sent by setup and the one the test sends at its start, before any key.
    std::vector<std::string> sent;
    int result = 0;  // 1 where the library refuses a value the keys reach
};

// Each case checks the whole list of sent values, not just the last. Contrast shows the pattern:
// the start sends 50, then '0' 51, '1' 50, '<' 0, '>' 100, and the last '0' sends 100 again
// because the value is held at its bound. A key at a bound therefore still makes a call.
TEST_F(VpqExt, StepKeysClampsAndProbes) {
    const StepCase cases[] = {
        {"brightness at 100 stays", VPQ_FunctionTest_HAL_VPQ_SetBrightness, [] { Q5M_NHAL_VPQ_SetBrightness(100); },
         "0q", "Q5M_NHAL_VPQ_SetBrightness", "Brightness", {"100", "100", "100"}},
        {"brightness at 0 stays", VPQ_FunctionTest_HAL_VPQ_SetBrightness, [] { Q5M_NHAL_VPQ_SetBrightness(0); },
         "1q", "Q5M_NHAL_VPQ_SetBrightness", "Brightness", {"0", "0", "0"}},
        {"contrast from 50, probes", VPQ_FunctionTest_HAL_VPQ_SetContrast, nullptr, "01<>0q",
         "Q5M_NHAL_VPQ_SetContrast", "Contrast", {"50", "51", "50", "0", "100", "100"}},
        {"sharpness read from its own getter", VPQ_FunctionTest_HAL_VPQ_SetSharpnessExtend,
         [] { Q5M_NHAL_VPQ_SetSharpnessExtend(99); }, "00q", "Q5M_NHAL_VPQ_SetSharpnessExtend", "Sharpness",
         {"99", "99", "100", "100"}},
        {"backlight has no bounds", VPQ_FunctionTest_HAL_VPQ_SetBackLight, [] { Q5M_NHAL_VPQ_SetBackLight(0); },
         "1q", "Q5M_NHAL_VPQ_SetBackLight", "backLight", {"0", "0", "-1"}, 1},
        {"panel backlight wraps at 8 bits", VPQ_FunctionTest_HAL_VPQ_SetPanelBL, nullptr, "1q",
         "Q5M_NHAL_VPQ_SetPanelBL", "bl", {"0", "255"}, 1},
        {"colour temperature level stops at 5 and 0", VPQ_FunctionTest_HAL_VPQ_SetColorTempLevel,
         [] { Q5M_NHAL_VPQ_SetColorTempLevel(4); }, "00>1<1q", "Q5M_NHAL_VPQ_SetColorTempLevel", "ColorTempLevel",
         {"4", "4", "5", "5", "5", "4", "0", "0"}},
        {"S gamma -3 to 3", VPQ_FunctionTest_HAL_VPQEX_SetSGamma, [] { Q5M_NHAL_VPQEX_SetSGamma(2); }, "00<1q",
         "Q5M_NHAL_VPQEX_SetSGamma", "Level", {"2", "2", "3", "3", "-3", "-3"}},
        {"picture mode 0 to 13", VPQ_FunctionTest_HAL_VPQ_SetPicMode, nullptr, ">01q", "Q5M_NHAL_VPQ_SetPicMode",
         "PicMode", {"0", "13", "13", "12"}},
    };
    for (const StepCase& c : cases) {
        q5m_standin_reset();
        // Has to come after the reset, which would wipe the value. Setup goes through the same
        // library call as the test, so its value is the first entry in the list: brightness at 100
        // expects three entries, from setup, start and key.
        if (c.setup) c.setup();
        std::string out;
        // Backlight and panel backlight expect 1 here: stepping down from 0 sends -1 in one and
        // 255 in the other, and the library refuses both.
        EXPECT_EQ(Run(c.fn, c.keys, &out), c.result) << c.label;
        EXPECT_EQ(Args(c.function, c.param), c.sent) << c.label << "\n" << out;
    }
}

// Follows brightness through "<>01x?q" and checks the printed lines: lowest 0, highest 100, up
// from 100 stays at 100, down to 99, then a random value.
TEST_F(VpqExt, StepLinesAndHelp) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetBrightness, "<>01x?q", &out), 0);
    EXPECT_TRUE(Has(out, "Set Min brightness = 0\n"));
    EXPECT_TRUE(Has(out, "Set Max brightness =100\n"));
    EXPECT_TRUE(Has(out, "Set brightness = 100\nUse '0' '1' to swith 'Value +' 'Value -' brightness\n"
                         "Use 'q' to exit\nUse '>' to test Max Value, '<' to test Min Value, '?' to test Random Value\n"))
        << out;
    EXPECT_TRUE(Has(out, "Set brightness = 99\n"));
    EXPECT_TRUE(Has(out, "Set random brightness = "));
    // Five changes and the start: 'x' is ignored without a redraw.
    EXPECT_EQ(Count(out, "Use 'q' to exit\n"), 6u);
    // One call for each redraw: the start, '<', '>', '0', '1' and '?'. The 'x' adds neither.
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_SetBrightness").size(), 6u);
}

TEST_F(VpqExt, ColourTemperatureRandomReachesSixAndStaysInRange) {
    // The library takes 0..6 here, so every random value is sent.
    std::string out;
    // 300 draws from six values make a missing value practically impossible if the draws are
    // anywhere near even, so the exact set comparison below does not depend on luck.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_notifyPlatformColorTemp, std::string(300, '?') + "q", &out), 0);
    std::vector<std::string> sent = Args("Q5M_NHAL_VPQEX_notifyPlatformColorTemp", "colorTempLevel");
    // One send at the start plus one for each of the 300 keys. This must hold before begin() + 1
    // is used, as that needs a list that is not empty.
    ASSERT_EQ(sent.size(), 301u);
    // Skips the start value, which was not drawn at random.
    std::set<std::string> seen(sent.begin() + 1, sent.end());
    // The set must match exactly, so it proves both ends: 6 is reached, and the random key never
    // gives 0, although the library would take it.
    EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
}

// A refusal ends the step loop at once. The start sends 50 and is accepted, the first '0' sends 51
// and is refused, and the other two '0' keys are never acted on.
TEST_F(VpqExt, StepRefusalFailsTheTest) {
    // The results are used up in order: the first call succeeds and the second returns -1.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_SetHue", "ok, -1"), 0);
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetHue, "000q", &out), 1);
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetHue", "Hue"), (std::vector<std::string>{"50", "51"}));
    EXPECT_EQ(Count(out, "Q5M_NHAL_VPQ_SetHue fail :: stat = -1\n"), 1u) << out;
}

// There is no reset between the runs, so the show test reads what the step test left in the
// library: 50 plus three steps gives 53, and the choice 4 comes back as DCC mode 4.
TEST_F(VpqExt, ShowAfterStepRoundTrips) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetContrast, "000q"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetContrast, "", &out), 0);
    EXPECT_TRUE(Has(out, "\nContrast = 53\n")) << out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetDCCMode, "4q"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_GetDCCMode, "", &out), 0);
    EXPECT_TRUE(Has(out, "DCC Mode: 0=off, 1=low, 2=mid, 3=high, 4=auto\nDCC Mode = 4\n")) << out;
}

// The getter is made to fail without writing, so the value shown is the one the test itself
// started from, which is 1 here.
TEST_F(VpqExt, ShowStartsFilmModeAtOneAndWaitsFourSeconds) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_GetFilmMode", "-1"), 0);  // nothing written
    std::string out;
    uint64_t before = hvqp::os::MonotonicUs();
    // The value was never read: the test fails, and still shows its start.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_GetFilmMode, "", &out), 1);
    // An exact comparison works only because the clock here moves by the requested waits alone.
    // With real time running, the difference would be a little over four seconds.
    EXPECT_EQ(hvqp::os::MonotonicUs() - before, 4000000u);
    EXPECT_TRUE(Has(out, "Q5M_NHAL_VPQEX_GetFilmMode fail :: stat = -1\n")) << out;
    EXPECT_TRUE(Has(out, "Film Mode: 0=off, 1=auto\nFilm Mode = 1\n")) << out;
}

// For tests where a key picks a value directly. The first value in each list is the one sent at
// the start, before a key is read.
TEST_F(VpqExt, ChooseLevelsAndKeyMaps) {
    std::string out;
    // DeRinging lists 5 in its legend but takes only 0..4.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetDeRinging, "543q", &out), 0);
    // Three sends for three keys, because the start accounts for the 0 and the 5 is ignored: 0,
    // then 4, then 3.
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetDeRinging", "drlevel"), (std::vector<std::string>{"0", "4", "3"}));
    EXPECT_TRUE(Has(out, "Set DeRinging level is auto\n"));
    EXPECT_FALSE(Has(out, "level is butt"));

    // The Dolby picture mode's keys send 1, 1, 2, 3, 2, 3, each line before the next send.
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetDolbyHdrPicMode, "012345q", &out), 0);
    // Seven values for six keys, the leading 0 being the one sent at the start. Keys and values
    // are not the same numbers: '0' sends 1 and '5' sends 3.
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetDolbyHdrPicMode", "enPictureMode"),
              (std::vector<std::string>{"0", "1", "1", "2", "3", "2", "3"}));
    EXPECT_TRUE(Has(out, "Set enPictureMode is off\nChoose the enPictureMode\n")) << out;
    // The first prompt follows the name line directly, so the value sent at the start gets no
    // "Set" line of its own.
    EXPECT_TRUE(Has(out, "\x1b[mVPQ_FunctionTest_HAL_VPQ_SetDolbyHdrPicMode\nChoose the enPictureMode\n")) << out;

    // The current value is shown in the prompt.
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetHDRForceMode, "2q", &out), 0);
    EXPECT_TRUE(Has(out, "Set HDR force mode is force_on\nChoose the HDR force mode, current = 2\n")) << out;
}

// Without the current value the test may not send anything: the valid key '2' is waiting in the
// input, yet no set call is made and the result is 1.
TEST_F(VpqExt, ChooseWithAFailedReadEndsWithFail) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_GetICMTableIndex", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetICMTableIndex, "2q"), 1);
    EXPECT_TRUE(Calls("Q5M_NHAL_VPQEX_SetICMTableIndex").empty());
    // Clears the forced -1 as well as the journal, so the second half sees a getter that works
    // again.
    q5m_standin_reset();
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetICMTableIndex, "3q", &out), 0);
    // With the read working, the current index 0 is sent first and the typed 3 after it. The
    // prompt is then drawn again with 3 as the current value.
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetICMTableIndex", "index"), (std::vector<std::string>{"0", "3"}));
    EXPECT_TRUE(Has(out, "Set ICM Table is 3\nChoose the ICM Table 0~4, current = 3\n")) << out;
}

// Covers two kinds of switch: one where a single key flips the state, and one where '1' means on
// and '0' means off.
TEST_F(VpqExt, Switches) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetSDR2HDR, "sxSq", &out), 0);
    // The start sends 0, 's' flips to 1, 'x' is ignored and 'S' flips back to 0, so upper and
    // lower case act alike.
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetSDR2HDR", "onoff"), (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_TRUE(Has(out, "Current SDR2HDR is On\nUse 's' to switch On/Off \nUse 'q' to quit\n")) << out;
    q5m_standin_reset();
    // There is no 'q' after the 's': the run ends at the end of input and still counts as a pass.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetDebugMode, "s", &out), 0);
    EXPECT_TRUE(Has(out, "Current PQModule is On\n"));
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetHdr10Enable, "10q", &out), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetHdr10Enable", "bEnable"), (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_TRUE(Has(out, "Set Hdr10Enable is On\nCurrent Hdr10Enable is On\nUse '0' to switch Off,'1' to switch On \n"))
        << out;
    EXPECT_TRUE(Has(out, "Set Hdr10Enable is Off\nCurrent Hdr10Enable is Off\n")) << out;
}

// For tests that read numbers in a loop. A number after the one that ends the loop is left in the
// input on purpose, so a loop that ran on would show up as an extra value in the journal.
TEST_F(VpqExt, TypedNumbersAndTheirLimits) {
    // Current source: 25 (above 24) ends without a call, as does -1.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetCurSource, "3\n25\n7\n"), 0);
    // The 0 is sent at the start and the 3 is typed. The 25 ends the loop with result 0, so the 7
    // is never read.
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetCurSource", "source"), (std::vector<std::string>{"0", "3"}));
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetCurSource, "-1\n7\n"), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetCurSource", "source"), (std::vector<std::string>{"0"}));

    // Bypass level: 10 or more leaves, as the prompt says; a word that is no
    // number is asked again.
    q5m_standin_reset();
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetPQBypassLv, "4\nx\n9\n10\n3", &out), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetPQBypassLv", "Idx"), (std::vector<std::string>{"4", "9"}));
    // Four prompts for 4, x, 9 and 10. The word costs a prompt but makes no call, and the 3 after
    // the 10 is never asked for.
    EXPECT_EQ(Count(out, "Choose the vpqex src 0~9(exit if >=10):\n"), 4u);
    // ... and a refused level ends it too; so does the end of input.
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetPQBypassLv, "4\n"), 0);
    // Set only now, after a run that was accepted, so both outcomes are in one journal.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_SetPQBypassLv", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetPQBypassLv, "4\n5\n"), 1);
    // One 4 from the accepted run and one from the refused run, as the journal was not reset
    // between them. The 5 is missing because the refusal ended the loop.
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetPQBypassLv", "Idx"), (std::vector<std::string>{"4", "4"}));

    // Host source takes up to 88; output gamma curve 0 or 1.
    q5m_standin_reset();
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SET_HOST_SOURCE, "88\n89\n1\n"), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SET_HOST_SOURCE", "source"), (std::vector<std::string>{"88"}));
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetOutputGammaSCurve, "1\n2\n0\n"), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetOutputGammaSCurve", "Idx"), (std::vector<std::string>{"1"}));

    // Pattern generator: 2 leaves; each colour below 16383.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SET_D_DOMAIN_PATTERN_GEN, "1\n0\n2\n1\n"), 0);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQEX_SET_D_DOMAIN_PATTERN_GEN");
    // The colour loop below would pass without checking anything if there were no calls, so the
    // count has to be right first.
    ASSERT_EQ(calls.size(), 2u);
    for (const char* p : {"red", "green", "blue"})
        for (const std::string& v : Args("Q5M_NHAL_VPQEX_SET_D_DOMAIN_PATTERN_GEN", p))
            EXPECT_LT(std::stol(v), 16383) << p;
    // The typed 1 and 0 are both sent, 2 leaves the loop, and the last 1 is not read.
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SET_D_DOMAIN_PATTERN_GEN", "enable"), (std::vector<std::string>{"1", "0"}));

    // CDS table: the current one in the prompt; above 5 leaves.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetCDSTable, "5\n6\n", &out), 0);
    // The journal knows this call as Set_CDSTable, with an underscore that the name of the test
    // function lacks.
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_Set_CDSTable", "table"), (std::vector<std::string>{"5"}));
    EXPECT_TRUE(Has(out, "Choose CDS Table 0~5: current = 0\n"));
    // The second prompt shows 5, so the current table is followed from one round to the next and
    // not kept from the start.
    EXPECT_TRUE(Has(out, "Choose CDS Table 0~5: current = 5\n"));
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_Get_LCTable", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetLCTable, "1\n"), 1);
}

TEST_F(VpqExt, GammaStepsAndTypedIndex) {
    // From the library's gamma number 2: '0' 3, '?' 7, '1' 6, then 12 is refused.
    std::string out;
    // The '?' key switches from single keys to a typed number and back, so the input mixes both:
    // "0?7" steps and then types 7, and "1?12" steps down to 6 and types 12. The refusal ends the
    // run before the last '0'.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetGamma, "0?7\n1?12\n0", &out), 1);
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetGamma", "gammaIndex"), (std::vector<std::string>{"2", "3", "7", "6", "12"}));
    EXPECT_TRUE(Has(out, "please input gamma Index Value\n"));
    EXPECT_TRUE(Has(out, "Set gamma Index = 6\n"));
    // End of input in the middle of the question sends nothing more.
    q5m_standin_reset();
    // The input stops right after '?'. The start value 0 and the step to 1 have been sent by then,
    // and an unanswered question is not a failure.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetDciType, "0?"), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetDciType", "u32DciType"), (std::vector<std::string>{"0", "1"}));
}

TEST_F(VpqExt, CallOnceAndResets) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_Init, "", &out), 0);
    EXPECT_TRUE(Has(out, "VPQ_FunctionTest_HAL_VPQEX_Init ok\n"));
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_MEMC_Initialize", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_MEMC_Initialize, "", &out), 1);
    EXPECT_TRUE(Has(out, "VPQ_FunctionTest_HAL_VPQ_MEMC_Initialize fail\n"));
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_ResetCurColorTempData", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_ResetCurColorTempData, "", &out), 1);
    EXPECT_TRUE(Has(out, "VPQ_FunctionTest_HAL_VPQ_ResetCurColorTempData = NG\n"));
    // The forced -1 belongs to the colour temperature reset alone, so the picture mode reset still
    // reports OK.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_ResetCurPicModeData, "", &out), 0);
    EXPECT_TRUE(Has(out, "VPQ_FunctionTest_HAL_VPQ_ResetCurPicModeData = OK\n"));
}

// Each shape's first call the verdict rests on, refused: FAIL in the report,
// with the shape's own line or the call and its result. (row, function, keys
// or answers, line)
TEST_F(VpqExt, ARefusedCallIsFailInTheReportInEveryShape) {
    // The line to expect depends on the shape. Most rows print the library call and its result,
    // the call-once row prints its own function name with "fail", and the reset row prints its
    // name with "= NG".
    const Refusal cases[] = {
        {1, "Q5M_NHAL_VPQ_GetBrightness", "", "Q5M_NHAL_VPQ_GetBrightness fail :: stat = -1\n"},        // show
        {2, "Q5M_NHAL_VPQ_SetBrightness", "q", "Q5M_NHAL_VPQ_SetBrightness fail :: stat = -1\n"},       // step
        {10, "Q5M_NHAL_VPQ_SetNR", "q", "Q5M_NHAL_VPQ_SetNR fail :: stat = -1\n"},                      // choose
        {59, "Q5M_NHAL_VPQEX_SetDCCMode", "q", "Q5M_NHAL_VPQEX_SetDCCMode fail :: stat = -1\n"},        // choose
        {68, "Q5M_NHAL_VPQEX_SetHDMIDataRange", "q", "Q5M_NHAL_VPQEX_SetHDMIDataRange fail :: stat = -1\n"},
        {41, "Q5M_NHAL_VPQ_SetSDR2HDR", "q", "Q5M_NHAL_VPQ_SetSDR2HDR fail :: stat = -1\n"},            // switch
        {47, "Q5M_NHAL_VPQ_SetHdr10Enable", "q", "Q5M_NHAL_VPQ_SetHdr10Enable fail :: stat = -1\n"},
        {27, "Q5M_NHAL_VPQ_SetGamma", "q", "Q5M_NHAL_VPQ_SetGamma fail :: stat = -1\n"},                // typed
        {80, "Q5M_NHAL_VPQEX_SetPQBypassLv", "4\n", "Q5M_NHAL_VPQEX_SetPQBypassLv fail :: stat = -1\n"},
        {63, "Q5M_NHAL_VPQEX_SetCurSource", "", "Q5M_NHAL_VPQEX_SetCurSource fail :: stat = -1\n"},
        {101, "Q5M_NHAL_VPQEX_Set_CDSTable", "3\n", "Q5M_NHAL_VPQEX_Set_CDSTable fail :: stat = -1\n"},
        {0, "Q5M_NHAL_VPQEX_Init", "", "VPQ_FunctionTest_HAL_VPQEX_Init fail\n"},                        // call once
        {60, "Q5M_NHAL_VPQ_ResetCurPicModeData", "", "VPQ_FunctionTest_HAL_VPQ_ResetCurPicModeData = NG\n"},
        {106, "Q5M_NHAL_VPQ_UPLOAD_VPQ_TABLE", "", "Q5M_NHAL_VPQ_UPLOAD_VPQ_TABLE fail :: stat = -1\n"},
        {18, "Q5M_NHAL_VPQ_SetColorTempExtend", "q", "Q5M_NHAL_VPQ_SetColorTempExtend fail :: stat = -1\n"},
        {57, "Q5M_NHAL_VPQ_SetColorTempRedGain", "q", "Q5M_NHAL_VPQ_SetColorTempRedGain fail :: stat = -1\n"},
        {73, "Q5M_NHAL_VPQEX_SetMagicColorTempOffset", "q",
         "Q5M_NHAL_VPQEX_SetMagicColorTempOffset fail :: stat = -1\n"},
        {74, "Q5M_NHAL_VPQEX_SetClarityDexoplan", "q", "Q5M_NHAL_VPQEX_SetClarityDexoplan fail :: stat = -1\n"},
    };
    for (const Refusal& c : cases) {
        // Adds the row's name to a failure, which would otherwise point only at the shared helper.
        SCOPED_TRACE(kRows[c.row]);
        ExpectFailInReport(Row(int(c.row)), c);
    }
}
