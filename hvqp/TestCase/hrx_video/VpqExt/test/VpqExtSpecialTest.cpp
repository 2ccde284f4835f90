// The extension tests with flows of their own, against the stand-in: the
// timed updates on the virtual clock, the engineering menu's sizes, fixed
// fields printed within their bounds, and the clamps of the colour keys.
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "HvqpOs.h"
#include "VpqExtFixture.h"
#include "VpqExtTestCase.h"
#include "q5mhal/q5m_hal.h"

using vpqext_test::VpqExt;

namespace {

void SleepOnTheConsoleClock(uint32_t us) { hvqp::os::Usleep(us); }

void MakeFile(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/'));
    for (size_t at = 1; (at = dir.find('/', at)) != std::string::npos; ++at) mkdir(dir.substr(0, at).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    std::ofstream(path) << "table";
}

class VpqExtSpecial : public VpqExt {
protected:
    void TearDown() override {
        q5m_standin_set_sleeper(nullptr);
        VpqExt::TearDown();
    }
};

}  // namespace

TEST_F(VpqExtSpecial, UpdateTimeIsTheLibrarysDelay) {
    q5m_standin_set_sleeper(SleepOnTheConsoleClock);
    // (delay the library takes, test, name it is given); the time is whole
    // milliseconds on each side, so the virtual clock gives it exactly.
    struct Case {
        const char* delay;
        THAL_TEST_FUNC fn;
        const char* name;
        const char* line;
        double ms;
    } cases[] = {
        {"1500", VPQ_FunctionTest_HAL_VPQEX_UpdatePQBin, "Q5M_vip_default_pq.bin", "unit_test time 1500.000000 ms.\n",
         1500},
        {"250", VPQ_FunctionTest_HAL_VPQEX_UpdateHDRlz4, "Q5M_vip_default_hdr.bin.lz4",
         "unit_test time 250.000000 ms.\n", 250},
        {"0", VPQ_FunctionTest_HAL_VPQEX_UpdateLDBin, "Q5M_vip_default_ld.bin", "unit_test time 0.000000 ms.\n", 0},
    };
    for (const Case& c : cases) {
        q5m_standin_reset();
        ASSERT_EQ(q5m_standin_set("vpq.update_ms", c.delay), 0);
        std::string out;
        // The result does not count: no file is there, the update fails and the test passes.
        EXPECT_EQ(Run(c.fn, "", &out), 0) << c.name;
        EXPECT_TRUE(Has(out, c.line)) << out;
        EXPECT_EQ(g_VpqExtUpdateTimeMs, c.ms);
        std::vector<std::string> calls = Calls(c.fn == VPQ_FunctionTest_HAL_VPQEX_UpdateHDRlz4
                                                   ? "Q5M_NHAL_VPQEX_Update_PQlz4"
                                                   : "Q5M_NHAL_VPQEX_Update_PQbin");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(Has(calls[0], std::string("name=\"") + c.name + "\")")) << calls[0];
        EXPECT_FALSE(Has(out, "VPQ_FunctionTest_HAL_VPQEX_Update\n"));
    }
}

TEST_F(VpqExtSpecial, PanelTablesLoadOrFail) {
    const char* path = "/tmp/factory/bin_panel/PanelParam/vip_default.bin";
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_LoadOnePanelTables, "", &out), 1);
    EXPECT_TRUE(Has(out, std::string("HAL_VPQEX_LoadOnePanelTables load ") + path + " begin\n"));
    EXPECT_TRUE(Has(out, std::string("Q5M_NHAL_VPQEX_LoadOnePanelTables load ") + path + " fail\n")) << out;
    MakeFile(Sandboxed(path));
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_LoadOnePanelTables, "", &out), 0);
    EXPECT_TRUE(Has(out, std::string("Q5M_NHAL_VPQEX_LoadOnePanelTables load ") + path + " success\n")) << out;
    unlink(Sandboxed(path).c_str());
}

TEST_F(VpqExtSpecial, EngineeringMenuSizes) {
    const std::string equals(54, '=');
    std::string out;
    // No entries: the two lines of '=' and nothing between them.
    ASSERT_EQ(q5m_standin_load(std::string("vpq.engmenu.items = 0\nvpq.engmenu.ids = 0").c_str()), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetENGMENU, "", &out), 0);
    EXPECT_TRUE(Has(out, "vvvvvvvvvvv\nENGMENU itemsize=0,\tIDsize=0\n" + equals + "\n" + equals + "\n")) << out;

    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_load(std::string("vpq.engmenu.items = 3\nvpq.engmenu.ids = 5").c_str()), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetENGMENU, "", &out), 0);
    EXPECT_TRUE(Has(out, "ENGMENU itemsize=3,\tIDsize=5\n")) << out;
    EXPECT_EQ(Count(out, "\titem_name=ITEM_"), 3u);
    EXPECT_TRUE(Has(out, "i 2,\titem_ID = 2,\t\titem_name=ITEM_2\n" + equals + "\n")) << out;
    EXPECT_EQ(Count(out, ", ID_name=ID_"), 5u);
    EXPECT_TRUE(Has(out, "item_ID 1, ID = 4, ID_name=ID_4, ID_type=0,\trenge=0,255, combobox=off,on\n")) << out;

    // Names that fill their fields: at most 20 and 100 characters are printed.
    q5m_standin_reset();
    const std::string longName(120, 'N');
    ASSERT_EQ(q5m_standin_load(std::string("vpq.engmenu.items = 1\nvpq.engmenu.ids = 1\nvpq.engmenu.name = " + longName).c_str()), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetENGMENU, "", &out), 0);
    EXPECT_TRUE(Has(out, "\titem_name=" + std::string(20, 'N') + "\n")) << out;
    EXPECT_TRUE(Has(out, ", ID_name=" + std::string(20, 'N') + ", ID_type")) << out;
    EXPECT_TRUE(Has(out, ", combobox=" + std::string(100, 'N') + "\n")) << out;

    // A size past the limit is not allocated nor read: the test says so and fails.
    for (const char* sizes : {"vpq.engmenu.items = 200000000\nvpq.engmenu.ids = 5",
                              "vpq.engmenu.items = 3\nvpq.engmenu.ids = 2147483647",
                              "vpq.engmenu.items = 1025\nvpq.engmenu.ids = 0"}) {
        q5m_standin_reset();
        ASSERT_EQ(q5m_standin_load(std::string(sizes).c_str()), 0);
        EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetENGMENU, "", &out), 1) << sizes;
        EXPECT_TRUE(Has(out, "ENGMENU size too large: itemsize=")) << out;
        EXPECT_TRUE(Calls("Q5M_NHAL_VPQ_GetENGMENU").empty());
    }
    // 1024 entries each is within it.
    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_load(std::string("vpq.engmenu.items = 1024\nvpq.engmenu.ids = 1024").c_str()), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetENGMENU, "", &out), 0);
    EXPECT_EQ(Count(out, ", ID_name=ID_"), 1024u);
}

TEST_F(VpqExtSpecial, EngineeringValuesReadWrittenAndReadAgain) {
    ASSERT_EQ(q5m_standin_set("vpq.engmenu.ids", "3"), 0);
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_ENG_ID, "", &out), 0);
    // An ID not yet set reads as its number; each is then set to 2.
    EXPECT_TRUE(Has(out, "ENGMENU ID=0,\tID_value=0\nENGMENU ID=1,\tID_value=1\nENGMENU ID=2,\tID_value=2\n"
                         "========================\n"
                         "ENGMENU ID=0,\tID_value=2\nENGMENU ID=1,\tID_value=2\nENGMENU ID=2,\tID_value=2\n"
                         "========================\n"
                         "ENGMENU ID=0,\tID_value=2\nENGMENU ID=1,\tID_value=2\nENGMENU ID=2,\tID_value=2\n"))
        << out;
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_GetENG_ID").size(), 6u);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_SetENG_ID").size(), 3u);
    // A size past the limit is walked up to it.
    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_set("vpq.engmenu.ids", "2147483647"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_ENG_ID, "", &out), 0);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQ_SetENG_ID").size(), 1024u);
}

TEST_F(VpqExtSpecial, VersionFieldsPrintedWithinTheirBounds) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_GET_VerMiscInfo, "", &out), 0);
    EXPECT_TRUE(Has(out, "Q5M_vip_default_pq info\nvipver VIP_1.0.0\nCustomerName CORVANE\nProjectName Q5M_TV\n"
                         "ModelNameQ5M_55\nPCBVersion PCB_A1\n=====================\n"))
        << out;
    EXPECT_TRUE(Has(out, "Q5M_vip_default_icm info\nvipver ICM_1.0.0\n=====================\n"));
    EXPECT_TRUE(Has(out, "Q5M_vip_default_blpf info\nvipver BLPF_1.0.0\n"));
    // Texts as long as their fields carry no terminator (the sanitizer build
    // would catch a read past a buffer's end).
    const std::string v(64, 'V'), icm(512, 'I'), ld(600, 'L');
    ASSERT_EQ(q5m_standin_load(std::string("vpq.version = " + v + "\nvpq.version.icm = " + icm + "\nvpq.version.ld = " + ld).c_str()), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_GET_VerMiscInfo, "", &out), 0);
    EXPECT_TRUE(Has(out, "\nvipver " + v + "\nCustomerName CORVANE\n")) << out;
    EXPECT_TRUE(Has(out, "\nvipver " + icm + "\n")) << out;
    EXPECT_TRUE(Has(out, "\nvipver " + std::string(512, 'L') + "\n")) << out;
    // A failed read prints nothing of its buffer.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_GetLDVerinfo", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_GET_VerMiscInfo, "", &out), 0);
    EXPECT_FALSE(Has(out, "Q5M_vip_default_ld info"));
}

TEST_F(VpqExtSpecial, PanelPathAndNameWithinTheirBuffers) {
    const std::string name(64, 'P');
    ASSERT_EQ(q5m_standin_set("vpq.panel_pq_name", name.c_str()), 0);
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetPanelPqName, "", &out), 0);
    EXPECT_TRUE(Has(out, "\n" + name + "\n")) << out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetPanelPqPath, "", &out), 0);
    EXPECT_TRUE(Has(out, "\n/tmp/factory/bin_panel/PanelParam/vip_default.bin\n")) << out;
}

TEST_F(VpqExtSpecial, MagicOffsetsClampAndIndexWraps) {
    // Index 1 holds red 20 and green -20: 'R' and 'g' stay there.
    ASSERT_EQ(Q5M_NHAL_VPQEX_SetMagicColorTempOffset(0, 1, 20), 0);
    ASSERT_EQ(Q5M_NHAL_VPQEX_SetMagicColorTempOffset(1, 1, -20), 0);
    q5m_standin_journal_clear();
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetMagicColorTempOffset, "RgB" + std::string(10, 's') + "bq", &out), 0);
    EXPECT_EQ(Calls("Q5M_NHAL_VPQEX_GetMagicColorTempByIndex").size(), 33u);
    std::vector<std::string> calls = Calls("Q5M_NHAL_VPQEX_SetMagicColorTempOffset");
    ASSERT_EQ(calls.size(), 15u) << out;
    auto sent = [&](size_t i) { return calls[i].substr(0, calls[i].find(')') + 1); };
    EXPECT_EQ(sent(3), "Q5M_NHAL_VPQEX_SetMagicColorTempOffset(color=0, index=1, value=20)");
    EXPECT_EQ(sent(7), "Q5M_NHAL_VPQEX_SetMagicColorTempOffset(color=1, index=1, value=-20)");
    EXPECT_EQ(sent(11), "Q5M_NHAL_VPQEX_SetMagicColorTempOffset(color=2, index=1, value=1)");
    // Ten 's' from index 1 reach 0 without a send; 'b' then lowers blue there.
    EXPECT_TRUE(Has(out, "Set Index = 10\n")) << out;
    EXPECT_TRUE(Has(out, "Set Index = 0\nCurrent R_Offset = 0, G_Offset = 0, B_Offset = 0\n")) << out;
    EXPECT_EQ(sent(14), "Q5M_NHAL_VPQEX_SetMagicColorTempOffset(color=2, index=0, value=-1)");
    // 'q' moves on like 's' before it leaves.
    EXPECT_TRUE(Has(out, "Set Index = 1\nCurrent R_Offset = 20, G_Offset = -20, B_Offset = 1\n")) << out;

    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_GetMagicColorTempByIndex", "ok*5, -1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetMagicColorTempOffset, "q"), 1);
}

TEST_F(VpqExtSpecial, GainsAndOffsetsClampAndProbes) {
    ASSERT_EQ(Q5M_NHAL_VPQ_SetColorTempBlueGain(0), 0);
    ASSERT_EQ(Q5M_NHAL_VPQ_SetColorTempBlueOffset(1023), 0);
    q5m_standin_journal_clear();
    std::string out;
    // 'b' at 0 stays 0; after 's' the offsets: 'B' at 1023 stays 1023; a probe
    // sends its own values and redraws nothing.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorTempGainOffset, "bsB<Rq", &out), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetColorTempBlueGain", "Gain"), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetColorTempBlueOffset", "Offset"),
              (std::vector<std::string>{"1023", "1023", "1023", "0", "1023"}));
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetColorTempRedOffset", "Offset"),
              (std::vector<std::string>{"512", "512", "512", "0", "513"}));
    EXPECT_TRUE(Has(out, "Now in Gain adjust mode\n"));
    EXPECT_TRUE(Has(out, "Now in Offset adjust mode\n"));
    EXPECT_TRUE(Has(out, "Set Min value test\n"));
    EXPECT_EQ(Count(out, "Use 's' to switch Gain or Offset , 'q' to exit\n"), 4u);
    // Leaving names the other group.
    EXPECT_EQ(out.substr(out.size() - 24), "Now in Gain adjust mode\n");
    EXPECT_TRUE(Calls("Q5M_NHAL_VPQ_Initialize").empty());

    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQ_GetColorTempGainOffset", "-1"), 0);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetColorTempGainOffset, ""), 1);
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorTempGainOffset, "q"), 1);
}

TEST_F(VpqExtSpecial, ClarityResolutionBoundsAndMode) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SetSR, "-+2x", &out), 0);
    // The resolution before every prompt: start, '-', '+', '2'.
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetClarityResolution", "Value"), (std::vector<std::string>{"0", "0", "1", "1"}));
    EXPECT_EQ(Args("Q5M_NHAL_VPQEX_SetClarityDexoplan", "Mode"), (std::vector<std::string>{"1", "1", "1", "2"}));
    EXPECT_TRUE(Has(out, "Set Resolution = 0\n"));
    EXPECT_TRUE(Has(out, "Set Dexoplan = manual\nCurrent Dexoplan = 2, Resolution = 1\n")) << out;
}

TEST_F(VpqExtSpecial, ColorTempRecordTypedAndSent) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_SetColorTempExtend, "xy1\n2\n3\n4\n5\n6\ny7\n", &out), 0);
    std::vector<std::string> sent = Args("Q5M_NHAL_VPQ_SetColorTempExtend", "pColorTemp");
    ASSERT_EQ(sent.size(), 2u) << out;
    // Six little-endian ints 1..6 and the unused seventh.
    EXPECT_EQ(sent[1], "hex:01000000020000000300000004000000050000000600000000000000");
    EXPECT_TRUE(Has(out, "please set ColorTemp.blueOffset\nSet ColorTemp.blueOffset=6\n")) << out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_GetColorTemp, "", &out), 0);
    EXPECT_TRUE(Has(out, "redGain = 1,greenGain = 2,blueGain = 3,redOffset = 4,greenOffset = 5,blueOffset = 6\n"))
        << out;
}

TEST_F(VpqExtSpecial, DataAccessMotionCompensationAndFakePictureMode) {
    std::string out;
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_GetDataAccess, "39q", &out), 0);
    // The stand-in answers type x 100 + x, type x 100 + y, x + y.
    EXPECT_TRUE(Has(out, "type = 3,\t(x, y)=(50, 50)\nread data H = 350\nread data S = 350\nread data I = 100\n"))
        << out;
    EXPECT_EQ(Calls("Q5M_NHAL_VPQEX_GetDataAccess").size(), 1u);

    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_MEMC_setLevel, "2q", &out), 0);
    std::vector<std::string> memc = Calls("Q5M_NHAL_VPQ_MEMC_SetMotionComp");
    ASSERT_EQ(memc.size(), 1u);
    EXPECT_TRUE(Has(memc[0], "(blurLevel=94, judderLevel=94, motion=2)")) << memc[0];
    EXPECT_TRUE(Has(out, "Set MEMC level = 2\n"));

    // Probe keys are ignored here; '3' gives brightness and contrast 45, saturation 50.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQ_Fake_SetPicMode, "<3q"), 0);
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetContrast", "Contrast"), (std::vector<std::string>{"50", "45"}));
    EXPECT_EQ(Args("Q5M_NHAL_VPQ_SetSaturation", "Saturation"), (std::vector<std::string>{"50", "50"}));
    EXPECT_TRUE(Calls("Q5M_NHAL_VPQ_Initialize").empty());
}

TEST_F(VpqExtSpecial, DeContourRecordAndFailure) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VPQEX_SET_DeContour", "ok, -1"), 0);
    std::string out;
    // The refusal is printed, the test goes on and fails when it ends.
    EXPECT_EQ(Run(VPQ_FunctionTest_HAL_VPQEX_SET_DeContour, "0x1q", &out), 1);
    std::vector<std::string> sent = Args("Q5M_NHAL_VPQEX_SET_DeContour", "pDeContour");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "hex:0000000001000000093f342c241e18120c0804020100000000000000");
    EXPECT_EQ(sent[1], "hex:0100000001000000093f342c241e18120c0804020100000000000000");
    EXPECT_EQ(Count(out, "API not ok!! Please check HAL_VPQEX had been initial.\n"), 1u);
    EXPECT_TRUE(Has(out, " VPQ_FunctionTest_HAL_VPQEX_SET_DeContour \n"));
}
