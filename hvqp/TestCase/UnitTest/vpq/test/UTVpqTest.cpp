// The picture-quality unit tests against the stand-in library: each row's
// head line and calls, the printed values against the journal, and the
// random draws replayed from the seed with plain loops.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "HvqpOs.h"
#include "TestCase.h"
#include "UTVpqLabels.h"
#include "UTVpqModule.h"
#include "q5mhal/q5m_hal.h"
#include "sha256.h"
#include "TestText.h"

using hvqp_test::Printed;
using utvpq_test::HalFunctionOf;
using utvpq_test::kLabels;
using utvpq_test::TestFunctionOf;

namespace {

using hvqp_test::CountOf;

class UTVpq : public hvqp_test::HalTest {};

TestCase* Leaf(int row) { return static_cast<TestCase*>(UTVpqModule::GetInstance()->GetUnitTestList(row)); }

struct Ran {
    int rc = -1;
    std::string out;
    std::vector<std::string> calls;  // journal lines without the process id
};

Ran RunRow(int row) {
    Ran r;
    q5m_standin_journal_clear();
    r.out = Printed([&] { r.rc = Leaf(row)->Run(); });
    for (const std::string& l : q5m_standin_journal()) r.calls.push_back(l.substr(l.find(' ') + 1));
    return r;
}

std::string FunctionOf(const std::string& call) { return call.substr(0, call.find('(')); }
// The arguments of a journal line: what lies between "name(" and ") = ".
std::string ArgsOf(const std::string& call) {
    size_t open = call.find('('), close = call.rfind(") = ");
    return call.substr(open + 1, close - open - 1);
}
std::vector<std::string> ArgsOfAll(const Ran& r) {
    std::vector<std::string> out;
    for (const std::string& c : r.calls) out.push_back(ArgsOf(c));
    return out;
}

// The numbers after each '=' of a text.
std::vector<long long> Numbers(const std::string& text) {
    std::vector<long long> out;
    for (size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1)) {
        size_t p = at + 1;
        while (p < text.size() && text[p] == ' ') ++p;
        size_t digits = p + (p < text.size() && text[p] == '-');
        size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > digits) out.push_back(std::stoll(text.substr(p, end - p)));
    }
    return out;
}

// What a range probe's line says after its label ("" when it is no such line).
std::string ProbeValues(const std::string& line) {
    for (const char* label : {"min value test : ", "max value test : ", "random value test : ", "boundary test : "})
        if (line.rfind(label, 0) == 0) return line.substr(strlen(label));
    return "";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::string Hex(const void* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
        s += b;
    }
    return s;
}
// How the journal shows an input block: whole up to 32 bytes, else by digest.
std::string Block(const void* p, size_t n) {
    if (n <= 32) return "hex:" + Hex(p, n);
    unsigned char digest[32];
    sha256sum(static_cast<const unsigned char*>(p), int(n), digest);
    return "sha256:" + Hex(digest, 8) + "/" + std::to_string(n);
}
template <class T>
std::string Block(const std::vector<T>& v) {
    return Block(v.data(), v.size() * sizeof(T));
}

// The seed the console draws from under the test clock.
void Replay() { srand(hvqp::os::RandomSeed()); }

}  // namespace

TEST_F(UTVpq, TheModuleListsItsRowsWithNamesAndLabels) {
    UTVpqModule* m = UTVpqModule::GetInstance();
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTVpq Function Test");
    EXPECT_STREQ(m->getModuleUnitTestDesc(), "for example ****");
    EXPECT_EQ(m->GetModuleId(), 81);
    for (int i = 0; i < 245; ++i) {
        Case* leaf = m->GetUnitTestList(i);
        ASSERT_NE(leaf, nullptr) << i;
        EXPECT_EQ(std::string(leaf->getName()), "UTVpq Test " + std::to_string(i));
        EXPECT_STREQ(leaf->getDescription(), kLabels[i]) << i;
    }
    EXPECT_EQ(m->GetUnitTestList(245), nullptr);
}

// Every row, in both null modes: its head line, only its own library
// function, PASS; the null probes refused (strict) or accepted (permissive).
// Under AddressSanitizer this is also the proof that no row makes the
// library read or write past what it was given.
TEST_F(UTVpq, EveryRowCallsOnlyItsFunctionAndPasses) {
    for (const char* mode : {"strict", "permissive"}) {
        for (int row = 0; row < 245; ++row) {
            q5m_standin_reset();
            ASSERT_EQ(q5m_standin_set("null", mode), 0);
            Ran r = RunRow(row);
            std::string where = std::string(mode) + " row " + std::to_string(row);
            EXPECT_EQ(r.rc, 0) << where;
            EXPECT_EQ(r.out.find("\n\x1b[1;31m UTVpqTestCase.cpp," + TestFunctionOf(row) + " ,"), 0u) << where;
            std::string fn = HalFunctionOf(row);
            EXPECT_EQ(r.calls.empty(), fn.empty()) << where;
            for (const std::string& c : r.calls) {
                EXPECT_EQ(FunctionOf(c), fn) << where;
                bool null = ArgsOf(c).find("NULL") != std::string::npos;
                if (!null) continue;
                bool mayBeNull = (fn == "Q5M_NHAL_VPQ_SetSaturationLUT" && ArgsOf(c).rfind("pLutA=NULL", 0) == 0 &&
                                  ArgsOf(c).find("pLutB=NULL") == std::string::npos) ||
                                 ((fn == "Q5M_NHAL_VPQ_SetTavrosk" || fn == "Q5M_NHAL_VPQ_SetBlackLevel") &&
                                  CountOf(ArgsOf(c), "NULL") == 1 && ArgsOf(c).find("pValue=NULL") != std::string::npos);
                if (mayBeNull) continue;
                EXPECT_NE(c.find(strcmp(mode, "strict") == 0 ? "= -1, null refused" : "= 0, null accepted"),
                          std::string::npos)
                    << where << ": " << c;
            }
        }
    }
}

TEST_F(UTVpq, RowsWithoutParametersCallTwiceAndRowsWithoutACallSaySo) {
    Ran r = RunRow(124);
    EXPECT_NE(r.out.find("No parameters need to be tested.\nboundary test : repeat call\n"), std::string::npos);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"Q5M_NHAL_VPQEX_Close() = 0", "Q5M_NHAL_VPQEX_Close() = 0"}));
    // Row 125 is built like row 124 and passes like it.
    r = RunRow(125);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(Leaf(125)->getResult(), 0);

    EXPECT_NE(RunRow(0).out.find("Just test basic api call.\n"), std::string::npos);
    for (int row : {103, 215}) {
        r = RunRow(row);
        EXPECT_NE(r.out.find("NHAL not implement yet.\n"), std::string::npos);
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST_F(UTVpq, NullRowsPrintTheParameterAndPassOnlyNulls) {
    Ran r = RunRow(5);
    EXPECT_NE(r.out.find("Null Pointer Check : pPicMode = NULL\n"), std::string::npos);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"Q5M_NHAL_VPQ_GetPicMode(pPicMode=NULL) = -1, null refused"}));
    // The name printed is the row's own, even where it is another parameter's.
    EXPECT_NE(RunRow(23).out.find("Null Pointer Check : pDrlevel = NULL\n"), std::string::npos);
    // The colour-temperature notice takes its level by value: 0 is sent.
    r = RunRow(238);
    EXPECT_NE(r.out.find("Null Pointer Check : pColorTempLevel = NULL\n"), std::string::npos);
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{"colorTempLevel=0"}));

    // Two-pointer rows: three calls, never two valid pointers; row 151
    // passes the null first.
    EXPECT_EQ(ArgsOfAll(RunRow(99)),
              (std::vector<std::string>{"pItems=ptr, pIDs=NULL", "pItems=NULL, pIDs=ptr", "pItems=NULL, pIDs=NULL"}));
    EXPECT_EQ(ArgsOfAll(RunRow(151)), (std::vector<std::string>{"pAplLow=NULL, pAplHigh=ptr", "pAplLow=ptr, pAplHigh=NULL",
                                                                "pAplLow=NULL, pAplHigh=NULL"}));
}

// Each range probe prints one line per call, and the values it prints are
// the ones the library received.
TEST_F(UTVpq, RangeRowsPrintTheValuesTheyPass) {
    int rangeRows = 0;
    for (int row = 1; row < 245; ++row) {
        Ran r = RunRow(row);
        std::vector<std::vector<long long>> printed;
        for (std::string l : Lines(r.out)) {
            if (l.rfind("\x1b[m", 0) == 0) l.erase(0, 3);  // the head line's colour ends here
            std::string values = ProbeValues(l);
            if (!values.empty() && values != "repeat call") printed.push_back(Numbers(values));
        }
        if (printed.empty()) continue;
        ++rangeRows;
        ASSERT_EQ(printed.size(), r.calls.size()) << "row " << row << "\n" << r.out;
        for (size_t i = 0; i < printed.size(); ++i)
            EXPECT_EQ(printed[i], Numbers(ArgsOf(r.calls[i]))) << "row " << row << " call " << i << ": " << r.calls[i];
    }
    EXPECT_EQ(rangeRows, 98);
}

TEST_F(UTVpq, RangeRowsTheirSpecialValues) {
    Ran r = RunRow(6);
    Replay();
    long long pic = rand() % 14;
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{"PicMode=0", "PicMode=13", "PicMode=" + std::to_string(pic),
                                                      "PicMode=14"}));
    EXPECT_NE(r.out.find("min value test : PicMode = 0\nmax value test : PicMode = 13\n"), std::string::npos);

    // A 32-bit parameter gets the full draw, whatever its range.
    r = RunRow(8);
    Replay();
    EXPECT_EQ(ArgsOfAll(r)[2], "Brightness=" + std::to_string(rand()));

    EXPECT_EQ(Numbers(ArgsOfAll(RunRow(78))[0]), std::vector<long long>{-3});
    r = RunRow(78);
    EXPECT_EQ(ArgsOfAll(r)[3], "Level=-4");
    EXPECT_EQ(ArgsOfAll(r)[4], "Level=4");

    r = RunRow(204);
    Replay();
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{"uCfVal=0", "uCfVal=3", "uCfVal=" + std::to_string(rand() & 0xFFFF),
                                                      "uCfVal=255"}));

    r = RunRow(127);
    Replay();
    int blur = rand() & 0xFF, judder = rand() & 0xFF, motion = rand();
    EXPECT_NE(r.out.find("random value test : blurLevel = " + std::to_string(blur) + ", judderLevel = " +
                         std::to_string(judder) + ", motion = " + std::to_string(motion) + "\n"),
              std::string::npos);

    r = RunRow(169);
    EXPECT_NE(r.out.find("max value test : lutTableIndex = 255\nrandom value test : wcgMode = "), std::string::npos);

    r = RunRow(61);
    EXPECT_EQ(Numbers(ArgsOfAll(r)[1]), std::vector<long long>{5});
    EXPECT_EQ(ArgsOfAll(r)[3], "enPictureMode=6");

    r = RunRow(234);
    EXPECT_NE(r.out.find("min value test : bOnOff = 0, uContrast = 0\n"), std::string::npos);
    EXPECT_EQ(r.calls[1], "Q5M_NHAL_VPQ_SetDolbyColor(bOnOff=1, uColor=255) = 0");

    r = RunRow(240);
    EXPECT_NE(r.out.find("force24to48 test : bonoff = 1\nforce24to48 test : bonoff = 0\n"), std::string::npos);
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{"bOnOff=1", "bOnOff=0"}));
}

// The rows that draw nothing and do not seed leave the sequence alone; the
// two-value rows that seed reset it.
TEST_F(UTVpq, UnseededRowsContinueTheSequence) {
    srand(77);
    int first = rand();
    srand(77);
    RunRow(207);
    EXPECT_EQ(rand(), first);
    srand(77);
    RunRow(47);
    Replay();
    int seeded = rand();
    srand(77);
    RunRow(47);
    EXPECT_EQ(rand(), seeded);

    // Row 102 draws without seeding: its values continue the caller's sequence.
    srand(5);
    uint32_t id = uint32_t(rand());
    int32_t value = rand();
    srand(5);
    Ran r = RunRow(102);
    Q5M_HAL_VPQ_ENG_ID_VALUE_T rec{id, value};
    ASSERT_GE(r.calls.size(), 3u);
    EXPECT_EQ(ArgsOf(r.calls[2]), "ID=" + Block(&rec, sizeof rec));
    rec = {4294967295u, 2147483647};
    EXPECT_EQ(ArgsOf(r.calls[1]), "ID=" + Block(&rec, sizeof rec));
    rec = {0, -2147483647 - 1};
    EXPECT_EQ(ArgsOf(r.calls[0]), "ID=" + Block(&rec, sizeof rec));
    EXPECT_EQ(ArgsOf(r.calls[3]), "ID=NULL");
}

TEST_F(UTVpq, RecordRowsDrawInTheirOrderAndKeepWhatTheyShould) {
    // Row 137: the region, then the fourth argument's halves, then the third's.
    Ran r = RunRow(137);
    Replay();
    uint32_t region = uint32_t(rand());
    uint32_t lo4 = rand() & 0xFFFF, hi4 = rand() & 0xFFFF, lo3 = rand() & 0xFFFF, hi3 = rand() & 0xFFFF;
    const uint32_t corner = 2160u << 16 | 3840u;
    EXPECT_EQ(ArgsOfAll(r),
              (std::vector<std::string>{
                  "bOnOff=0, region=0, topLeft=0, bottomRight=0",
                  "bOnOff=1, region=4, topLeft=" + std::to_string(corner) + ", bottomRight=" + std::to_string(corner),
                  "bOnOff=1, region=" + std::to_string(region) + ", topLeft=" + std::to_string(hi3 << 16 | lo3) +
                      ", bottomRight=" + std::to_string(hi4 << 16 | lo4)}));
    EXPECT_NE(r.out.find("min value test\nmax value test\nrandom value test\n"), std::string::npos);

    // Row 112: the first argument, the third, then the 21 bytes; the null
    // call sends 0 around the null record.
    r = RunRow(112);
    Replay();
    int on = rand() & 0xFF, level = rand();
    uint8_t hsi[21];
    for (uint8_t& b : hsi) b = uint8_t(rand() & 0xFF);
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(ArgsOf(r.calls[2]), "bOnOff=" + std::to_string(on) + ", pHsi=" + Block(hsi, 21) +
                                      ", level=" + std::to_string(level));
    EXPECT_EQ(ArgsOf(r.calls[3]), "bOnOff=0, pHsi=NULL, level=0");

    // Row 89: the boundary keeps the random second value between 11 and 21.
    r = RunRow(89);
    Replay();
    int color = rand(), index = rand(), value = rand();
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{
                                "color=0, index=0, value=-20", "color=2, index=10, value=20",
                                "color=" + std::to_string(color) + ", index=" + std::to_string(index) +
                                    ", value=" + std::to_string(value),
                                "color=11, index=" + std::to_string(index) + ", value=21"}));

    // Rows 114 and 196 keep a random value in their null call.
    r = RunRow(114);
    Replay();
    EXPECT_EQ(ArgsOf(r.calls.back()), "type=" + std::to_string(rand() & 0xFF) + ", pStatus=NULL");
    r = RunRow(196);
    Replay();
    rand();
    EXPECT_EQ(ArgsOf(r.calls.back()), "wId=0, bOnOff=" + std::to_string(rand()) + ", pValue=NULL");

    // Rows 143 and 164: four calls, the last two with the same record.
    for (int row : {143, 164}) {
        r = RunRow(row);
        Replay();
        uint8_t fill[12];
        memset(fill, rand() & 0xFF, sizeof fill);
        std::string name = row == 143 ? "Q5M_NHAL_VPQ_LED_Initialize" : "Q5M_NHAL_VPQ_LED_WCGInitialize";
        EXPECT_EQ(r.calls, (std::vector<std::string>{name + "(config=rec:000000000000000000000000) = 0",
                                                     name + "(config=rec:ffffffff0200000003000000) = 0",
                                                     name + "(config=rec:" + Hex(fill, 12) + ") = 0",
                                                     name + "(config=rec:" + Hex(fill, 12) + ") = 0"}));
        EXPECT_NE(r.out.find("random value test\nboundary test : repeat call\n"), std::string::npos);
    }

    // Row 24: six values and a seventh word that stays 0.
    r = RunRow(24);
    Replay();
    int32_t temp[7] = {};
    for (int i = 0; i < 6; ++i) temp[i] = rand();
    int32_t top[7] = {1023, 1023, 1023, 1023, 1023, 1023, 0}, past[7] = {1024, 1024, 1024, 1024, 1024, 1024, 0};
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{"pColorTemp=" + Block(std::vector<int32_t>(7, 0)),
                                                      "pColorTemp=" + Block(top, 28), "pColorTemp=" + Block(temp, 28),
                                                      "pColorTemp=NULL", "pColorTemp=" + Block(past, 28)}));
    EXPECT_NE(r.out.find("random value test\nNull Pointer Check\nboundary test\n"), std::string::npos);

    // Row 176: the 8-bit value stays 0 while the record goes 0, 0xFF, random.
    r = RunRow(176);
    Replay();
    uint8_t warm[6];
    memset(warm, rand() & 0xFF, sizeof warm);
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{
                                "pColorTemp=hex:000000000000, pValue=hex:00", "pColorTemp=hex:ffffffffffff, pValue=hex:00",
                                "pColorTemp=" + Block(warm, 6) + ", pValue=hex:00", "pColorTemp=NULL, pValue=hex:00",
                                "pColorTemp=" + Block(warm, 6) + ", pValue=NULL", "pColorTemp=NULL, pValue=NULL"}));

    // Rows 44 and 45: the boundary flag 2 with the value 255.
    Q5M_HAL_VPQ_MODULE_T flagged{255, 2, {0, 0, 0}};
    EXPECT_EQ(ArgsOfAll(RunRow(44)).back(), "pModule=" + Block(&flagged, 8));
    EXPECT_EQ(ArgsOfAll(RunRow(45)).back(), "pDemo=" + Block(&flagged, 8));
}

TEST_F(UTVpq, TableRowsFillTheirTablesAsDrawn) {
    // Row 105: index by index red, green, blue; then a count from 0 to 1024.
    Ran r = RunRow(105);
    Replay();
    std::vector<uint16_t> red(1024), green(1024), blue(1024);
    for (int i = 0; i < 1024; ++i) {
        red[i] = uint16_t(rand() & 0xFFFF);
        green[i] = uint16_t(rand() & 0xFFFF);
        blue[i] = uint16_t(rand() & 0xFFFF);
    }
    int count = rand() % 1025;
    std::vector<uint16_t> zero(1024, 0), top(1024, 1023);
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{
                                "pRed=" + Block(zero) + ", pGreen=" + Block(zero) + ", pBlue=" + Block(zero) + ", count=0",
                                "pRed=" + Block(top) + ", pGreen=" + Block(top) + ", pBlue=" + Block(top) + ", count=1024",
                                "pRed=" + Block(red) + ", pGreen=" + Block(green) + ", pBlue=" + Block(blue) +
                                    ", count=" + std::to_string(count),
                                "pRed=NULL, pGreen=NULL, pBlue=NULL, count=1024"}));

    // Row 110: the count, then 256 values.
    r = RunRow(110);
    Replay();
    std::vector<uint16_t> lut(257);
    for (uint16_t& v : lut) v = uint16_t(rand() & 0xFFFF);
    std::vector<uint16_t> lutTop(257, 1023);
    lutTop[0] = 256;
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{"pLut=" + Block(std::vector<uint16_t>(257, 0)),
                                                      "pLut=" + Block(lutTop), "pLut=" + Block(lut), "pLut=NULL"}));

    // Row 217: n / d per entry, d drawn first; never a division by zero.
    r = RunRow(217);
    Replay();
    float matrix[9];
    for (float& m : matrix) {
        int d = rand(), n = rand();
        m = d == 0 ? float(n) : float(n) / float(d);
    }
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(ArgsOf(r.calls[2]), "pMatrix=" + Block(matrix, 36));
    EXPECT_EQ(ArgsOf(r.calls[1]), "pMatrix=" + Block(std::vector<uint8_t>(36, 0xFF)));

    // Row 218: the first 14739 entries drawn, the other 26733 keep 0xFFFF.
    r = RunRow(218);
    Replay();
    std::vector<uint16_t> lut3d(41472, 0xFFFF);
    for (int i = 0; i < 14739; ++i) lut3d[i] = uint16_t(rand() & 0xFFFF);
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(ArgsOf(r.calls[2]), "pLut=" + Block(lut3d));

    // Row 198: one table as all three arguments; seven null calls in order.
    r = RunRow(198);
    Replay();
    std::vector<uint32_t> degamma(1024);
    for (uint32_t& v : degamma) v = uint32_t(rand());
    std::string t = Block(degamma);
    EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{
                                "pRed=" + Block(std::vector<uint32_t>(1024, 0)) + ", pGreen=" +
                                    Block(std::vector<uint32_t>(1024, 0)) + ", pBlue=" + Block(std::vector<uint32_t>(1024, 0)),
                                "pRed=" + Block(std::vector<uint32_t>(1024, 0xFFFFFFFFu)) + ", pGreen=" +
                                    Block(std::vector<uint32_t>(1024, 0xFFFFFFFFu)) + ", pBlue=" +
                                    Block(std::vector<uint32_t>(1024, 0xFFFFFFFFu)),
                                "pRed=" + t + ", pGreen=" + t + ", pBlue=" + t,
                                "pRed=" + t + ", pGreen=" + t + ", pBlue=NULL",
                                "pRed=" + t + ", pGreen=NULL, pBlue=" + t,
                                "pRed=NULL, pGreen=" + t + ", pBlue=" + t,
                                "pRed=" + t + ", pGreen=NULL, pBlue=NULL",
                                "pRed=NULL, pGreen=" + t + ", pBlue=NULL",
                                "pRed=NULL, pGreen=NULL, pBlue=" + t,
                                "pRed=NULL, pGreen=NULL, pBlue=NULL"}));

    // Row 200: the LUT behind its request, then no request, then a request
    // without its LUT.
    r = RunRow(200);
    Replay();
    std::vector<uint16_t> gamut(14739);
    for (uint16_t& v : gamut) v = uint16_t(rand() & 0xFFFF);
    ASSERT_EQ(r.calls.size(), 5u);
    EXPECT_NE(r.calls[2].find("lut=" + Block(gamut)), std::string::npos) << r.calls[2];
    EXPECT_EQ(ArgsOf(r.calls[3]), "pGamutLut=NULL");
    EXPECT_NE(r.calls[4].find("= -1, null refused"), std::string::npos) << r.calls[4];
    ASSERT_EQ(q5m_standin_set("null", "permissive"), 0);
    r = RunRow(200);
    ASSERT_EQ(r.calls.size(), 5u);
    EXPECT_NE(r.calls[4].find("= 0, null accepted"), std::string::npos) << r.calls[4];
}

TEST_F(UTVpq, PayloadRowsSendTheLengthsTheyHold) {
    // Row 219 carries length 0 throughout, row 220 4100, with the same payload size.
    for (int row : {219, 220}) {
        Ran r = RunRow(row);
        Replay();
        std::vector<uint32_t> curve(1025);
        for (uint32_t& v : curve) v = uint32_t(rand());
        std::string length = row == 219 ? "0" : "4100";
        std::string head = "pCurve={header=0, length=" + length;
        EXPECT_EQ(ArgsOfAll(r), (std::vector<std::string>{
                                    head + ", flag=0, payload=" + Block(std::vector<uint32_t>(1025, 0)) + "}",
                                    head + ", flag=1, payload=" + Block(std::vector<uint32_t>(1025, 0xFFFFFFFFu)) + "}",
                                    head + ", flag=0, payload=" + Block(curve) + "}", "pCurve=NULL",
                                    head + ", flag=0, payload=NULL}"}))
            << row;
    }
    // Rows 223 to 227 send a random first field and length; the library
    // reads only the payload it knows.
    Ran r = RunRow(226);
    Replay();
    uint32_t header = uint32_t(rand()), length = uint32_t(rand());
    std::vector<uint8_t> od(289);
    for (uint8_t& b : od) b = uint8_t(rand() & 0xFF);
    ASSERT_EQ(r.calls.size(), 5u);
    EXPECT_EQ(ArgsOf(r.calls[2]), "pOd={header=" + std::to_string(header) + ", length=" + std::to_string(length) +
                                      ", flag=0, payload=" + Block(od) + "}");
    EXPECT_EQ(ArgsOf(r.calls[0]), "pOd={header=0, length=289, flag=0, payload=" + Block(std::vector<uint8_t>(289, 0)) + "}");
}

// A replayed seed gives every row the same calls again (row 102, which does
// not seed, from the caller's seed).
TEST_F(UTVpq, AReplayedSeedReproducesEveryRowsCalls) {
    for (int row = 0; row < 245; ++row) {
        srand(123);
        Ran first = RunRow(row);
        srand(123);
        Ran again = RunRow(row);
        EXPECT_EQ(first.calls, again.calls) << "row " << row;
    }
}
