// The dump verifiers on small literal tables: pass, each failing field,
// drops, skip zones, title-only and empty tables, overlong tokens and lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>

#include "CM_DumpTableWriter.h"
#include "CM_DumpVerify.h"
#include "CM_Report.h"
#include "CM_Sandbox.h"
#include "CM_VoScaler.h"

namespace {

using Fields = std::vector<VerifyFailField>;

std::string Text(const Fields& f) {
  std::string out;
  for (const VerifyFailField& x : f)
    out += std::to_string(x.frameNo) + ":" + std::to_string(x.fieldIdx) + ":" + x.goldenText + "/" + x.dumpText + " ";
  return out;
}

class CMDump : public ::testing::Test {
 protected:
  std::string P(const char* name) { return box.Root() + "/" + name; }
  CM_Sandbox box;
};

// ---- Audio -------------------------------------------------------------------

// Audio rows i = 0..n-1, pts i * step; `edit` may change a row.
template <typename Edit>
DumpTableWriter Audio(int n, int step, Edit edit) {
  DumpTableWriter w(MODULE_AUDIO);
  for (int i = 0; i < n; ++i) {
    std::vector<long long> r = {i, 1000 + i, 48000, 2, 5000 + i, static_cast<long long>(i) * step, 7};
    edit(i, r);
    w.Nums(r);
  }
  return w;
}
DumpTableWriter Audio(int n, int step = 2000) {
  return Audio(n, step, [](int, std::vector<long long>&) {});
}
// Rows before the first with pts >= 90000, plus that one: the rows passed
// over at the start.
int SkippedAtStart(int step) { return (90000 + step - 1) / step + 1; }

TEST_F(CMDump, AudioPassesAndCountsTheComparedRows) {
  CM_Verify_Result r = Verify_Audio(Audio(100).To(P("g")), Audio(100).To(P("d")));
  EXPECT_EQ(r.moduleType, MODULE_AUDIO);
  EXPECT_EQ(r.columnNames.size(), 6u);
  EXPECT_TRUE(r.failFields.empty());
  EXPECT_EQ(r.verifyStatus, 0);
  EXPECT_EQ(r.verifiedFrames, 100 - SkippedAtStart(2000));
}

TEST_F(CMDump, AudioCrcAndRateDifferencesFromTwoSecondsOn) {
  auto edit = [](int i, std::vector<long long>& r) {
    if (r[5] >= 180000) r[4] = 0xabc;
    if (i == 95) r[2] = 44100;
  };
  CM_Verify_Result r = Verify_Audio(Audio(100).To(P("g")), Audio(100, 2000, edit).To(P("d")));
  int rows = 0;
  std::string expect;
  for (int i = 0; i < 100; ++i) {
    if (i * 2000 < 180000) continue;
    ++rows;
    char g[16];
    snprintf(g, sizeof g, "%x", 5000 + i);
    expect += std::to_string(i) + ":4:" + g + "/abc ";
    if (i == 95) expect += "95:2:bb80/ac44 ";
  }
  EXPECT_EQ(Text(r.failFields), expect);
  EXPECT_EQ(r.verifyStatus, CM_STATUS_AUDIO_FAILED);
  EXPECT_EQ(rows, 10);
}

TEST_F(CMDump, AudioPassesOverZeroPtsRowsAndResynchronises) {
  // The dump lacks golden rows 50..52 (its pts jump 3 rows ahead) and each
  // table has a pts-0 row after the first second. Long enough that the rows
  // compared reach the floor of 1000 although three are missing.
  DumpTableWriter g(MODULE_AUDIO), d(MODULE_AUDIO);
  for (int i = 0; i < 1100; ++i) {
    std::vector<long long> r = {i, 1000 + i, 48000, 2, 5000 + i, i * 2000LL, 7};
    g.Nums(r);
    if (i < 50 || i > 52) d.Nums(r);
    if (i == 60) g.Nums({0, 0, 8000, 1, 1, 0, 0});
    if (i == 70) d.Raw("0,0,8000,1,1,0,");
  }
  CM_Verify_Result r = Verify_Audio(g.To(P("g")), d.To(P("d")));
  EXPECT_TRUE(r.failFields.empty()) << Text(r.failFields);
  EXPECT_EQ(r.verifyStatus, 0);
  EXPECT_EQ(r.verifiedFrames, 1100 - SkippedAtStart(2000) - 3);
}

// A dump cut short compares only the rows it has, and a dump that runs on
// past its golden table compares only the golden's: more than 10 rows of
// either table left uncompared fail, with a line giving the counts.
TEST_F(CMDump, AudioCutShortFailsOnTooFewComparedRows) {
  struct Case {
    int golden, dump;
    bool pass;
  } cases[] = {{1200, 60, false},  {1200, 1045, false}, {1200, 1189, false}, {1200, 1190, true},
               {1200, 1200, true}, {300, 289, false},   {300, 290, true},    {6000, 1049, false},
               {300, 1200, false}, {1200, 1210, true}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    CM_Verify_Result r = Verify_Audio(Audio(c.golden).To(P("g")), Audio(c.dump).To(P("d")));
    const std::string out = testing::internal::GetCapturedStdout();
    const int g = c.golden - SkippedAtStart(2000), d = c.dump - SkippedAtStart(2000), compared = std::min(g, d);
    EXPECT_EQ(r.verifiedFrames, compared) << c.dump;
    EXPECT_TRUE(r.failFields.empty()) << c.dump;
    EXPECT_EQ(r.verifyStatus, c.pass ? 0 : CM_STATUS_AUDIO_FAILED | CM_STATUS_NOT_COVERED) << c.golden << " " << c.dump;
    const std::string line = "[hvqp] Audio: " + std::to_string(compared) + " rows compared, " +
                             std::to_string(std::max(g, d)) + " expected (golden " + std::to_string(g) + ", dump " +
                             std::to_string(d) + ")\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
}

TEST_F(CMDump, AudioVerdictNeedsMoreThanTenSkippedRowsOnBothSidesAndComparedRows) {
  struct Case {
    const char* what;
    int goldenStep, dumpStep, rows;
    int status;
  } cases[] = {
      {"eleven rows passed over on both sides", 9000, 9000, 30, 0},
      {"exactly ten on both sides", 10000, 10000, 30, CM_STATUS_AUDIO_FAILED},
      {"eleven in the golden table, three in the dump", 9000, 45000, 30, CM_STATUS_AUDIO_FAILED},
      {"nothing after the first second", 9000, 9000, 11, CM_STATUS_AUDIO_FAILED | CM_STATUS_NOTHING_COMPARED},
  };
  for (const Case& c : cases) {
    CM_Verify_Result r = Verify_Audio(Audio(c.rows, c.goldenStep).To(P("g")), Audio(c.rows, c.dumpStep).To(P("d")));
    EXPECT_EQ(r.verifyStatus, c.status) << c.what;
  }
  EXPECT_EQ(SkippedAtStart(9000), 11);
  EXPECT_EQ(SkippedAtStart(10000), 10);
}

TEST_F(CMDump, AudioEmptyTitleOnlyAndMissingTables) {
  DumpTableWriter title(MODULE_AUDIO);
  box.Write(P("empty"), "");
  const int nothing = CM_STATUS_AUDIO_FAILED | CM_STATUS_NOTHING_COMPARED;
  EXPECT_EQ(Verify_Audio(title.To(P("g")), title.To(P("d"))).verifyStatus, nothing);
  EXPECT_EQ(Verify_Audio(P("empty"), P("empty")).verifyStatus, nothing);
  EXPECT_EQ(Verify_Audio(P("none"), P("empty")).verifyStatus, CM_STATUS_NO_GOLDEN);
  EXPECT_EQ(Verify_Audio(P("empty"), P("none")).verifyStatus, CM_STATUS_NO_DUMP);
}

TEST_F(CMDump, AudioLines) {
  HVQP_CROSS_MODULE_CHECK_T row{};
  EXPECT_EQ(convert_to_data("1,2,3,4,5,6,7", row), 0);
  EXPECT_EQ(row.bufDelay, 7);
  EXPECT_EQ(convert_to_data("1,2,3,4,5,6,", row), 0);  // the buffer delay left out
  EXPECT_EQ(row.bufDelay, 0);
  EXPECT_EQ(row.pts, 6);
  EXPECT_EQ(convert_to_data("1,2,3,4,5,6", row), 1);
  EXPECT_EQ(convert_to_data("1,2,x,4,5,6,7", row), 1);
  EXPECT_EQ(convert_to_data("1,2,3,4,5,99999999999,7", row), 1);
  // A line over 1023 characters is refused whole, not read as two rows.
  std::string longLine = "1,2,3,4,5,6,7" + std::string(1100, ' ');
  box.Write(P("long"), longLine + "\n1,2,3,4,5,6,7\n");
  CM_File f = CM_Open_Table(P("long"));
  EXPECT_EQ(read_next_row(row, f.get()), 1);
  EXPECT_EQ(read_next_row(row, f.get()), 0);
  EXPECT_EQ(read_next_row(row, f.get()), 1);
}

// ---- OMX output and input ------------------------------------------------------

// OMX output rows 0..n-1 at 60 fps (frame_rate 60000); `edit` may change or
// drop (empty) a row.
template <typename Edit>
DumpTableWriter OmxOut(int n, Edit edit) {
  DumpTableWriter w(MODULE_OMXOUT);
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> f = {std::to_string(i), std::to_string(1000 + i), "1920", "1080", "0", "60000",
                                  std::to_string(i * 1500)};
    edit(i, f);
    if (!f.empty()) w.Fields(f);
  }
  return w;
}
DumpTableWriter OmxOut(int n) {
  return OmxOut(n, [](int, std::vector<std::string>&) {});
}

TEST_F(CMDump, OmxOutputEachField) {
  struct Case {
    const char* what;
    int field;
    std::string value;
    std::string expect;
  } cases[] = {
      {"same", 0, "", ""},
      {"width only warns", 2, "1280", ""},
      {"height is not compared", 3, "720", ""},
      {"hdrInfo", 4, "1", "150:4:0/1 "},
      {"frame rate within 6000", 5, "54000", ""},
      {"frame rate beyond 6000", 5, "53999", "150:5:60000/53999 "},
      {"pts", 6, "1", "150:6:225000/1 "},
  };
  std::string g = OmxOut(200).To(P("g"));
  for (const Case& c : cases) {
    auto edit = [&](int i, std::vector<std::string>& f) {
      if (i >= 150 && !c.value.empty()) f[c.field] = c.value;
    };
    // the comparison ends at the first mismatching row
    EXPECT_EQ(Text(Verify_OMX_Output(g, OmxOut(200, edit).To(P("d"))).failFields), c.expect) << c.what;
  }
}

TEST_F(CMDump, OmxOutputMissingFrameGivesSevenFieldsAndGoesOn) {
  auto drop = [](int i, std::vector<std::string>& f) {
    if (i == 200) f.clear();
    if (i == 250) f[4] = "2";
  };
  CM_Verify_Result r = Verify_OMX_Output(OmxOut(300).To(P("g")), OmxOut(300, drop).To(P("d")));
  EXPECT_EQ(Text(r.failFields),
            "200:0:200/-1 200:1:1200/-1 200:2:1920/-1 200:3:1080/-1 200:4:0/-1 200:5:60000/-1 200:6:300000/-1 "
            "250:4:0/2 ");
  EXPECT_EQ(r.verifyStatus, 0);
}

TEST_F(CMDump, OmxOutputFirst120RowsAndSettlingFramesAreNotCompared) {
  // Frame rate 60000: frames below 120 are settling frames; the first 120
  // rows of each table are passed over too.
  auto edit = [](int i, std::vector<std::string>& f) {
    if (i < 125) f[6] = "9";
  };
  auto frames = [](int i, std::vector<std::string>& f) { f[0] = std::to_string(i - 30); };
  EXPECT_EQ(Text(Verify_OMX_Output(OmxOut(200).To(P("g")), OmxOut(200, edit).To(P("d"))).failFields),
            "120:6:180000/9 ");
  // dump rows 120..149 hold frames 90..119, settling frames passed over; its
  // frame 120 is then compared with the golden one
  EXPECT_EQ(Text(Verify_OMX_Output(OmxOut(200).To(P("g")), OmxOut(200, frames).To(P("d"))).failFields),
            "120:6:180000/225000 ");
}

// A frame rate no stream has (60000000: a units error) passes no row over, so
// the rows are compared and the rate check runs; a verification whose skips
// cover the whole dump has compared nothing and fails.
TEST_F(CMDump, OmxOutputImpossibleRateIsComparedAndNothingComparedFails) {
  auto units = [](int, std::vector<std::string>& f) {
    f[5] = "60000000";
    f[6] = "1";
  };
  const std::string g = OmxOut(600).To(P("g"));
  CM_Verify_Result r = Verify_OMX_Output(g, OmxOut(600, units).To(P("d")));
  EXPECT_EQ(Text(r.failFields), "120:5:60000/60000000 120:6:180000/1 ");
  EXPECT_EQ(r.verifyStatus, 0);
  const std::string at240 = OmxOut(600, [](int, std::vector<std::string>& f) { f[5] = "240000"; }).To(P("g240"));
  r = Verify_OMX_Output(at240, OmxOut(600, [](int, std::vector<std::string>& f) { f[5] = "240000"; }).To(P("d")));
  EXPECT_TRUE(r.failFields.empty());  // 240 frames a second: frames below 480 settle
  EXPECT_EQ(r.verifyStatus, 0);
  // tables of 120 rows: all passed over at the start; 300 rows at 240 frames
  // a second: every frame lies in the settling rows
  const auto fast = [](int, std::vector<std::string>& f) { f[5] = "240000"; };
  const std::string g120 = OmxOut(120).To(P("g120")), g300 = OmxOut(300, fast).To(P("g300"));
  for (const std::string& t : {g120, g300}) {
    r = Verify_OMX_Output(t, t);
    EXPECT_TRUE(r.failFields.empty()) << t;
    EXPECT_EQ(r.verifyStatus, CM_STATUS_NOTHING_COMPARED) << t;
  }
}

TEST_F(CMDump, OmxTablesOutsideTheFormat) {
  // A token over 15 characters is cut to 15; a line over 127 characters is
  // cut, its rest never read as a row.
  auto longToken = [](int i, std::vector<std::string>& f) {
    if (i == 150) f[6] = "1234567890123456789";
  };
  EXPECT_EQ(Text(Verify_OMX_Output(OmxOut(200).To(P("g")), OmxOut(200, longToken).To(P("d"))).failFields),
            "150:6:225000/123456789012345 ");
  auto longLine = [](int, std::vector<std::string>& f) { f.back() += std::string(200, ' ') + "7, 7, 7"; };
  EXPECT_TRUE(Verify_OMX_Output(OmxOut(200).To(P("g")), OmxOut(200, longLine).To(P("d"))).failFields.empty());
  DumpTableWriter title(MODULE_OMXOUT);
  box.Write(P("empty"), "");
  EXPECT_TRUE(Verify_OMX_Output(title.To(P("g")), P("empty")).failFields.empty());
  EXPECT_EQ(Verify_OMX_Output(P("none"), P("none2")).verifyStatus, CM_STATUS_NO_GOLDEN | CM_STATUS_NO_DUMP);
}

DumpTableWriter OmxIn(int n, int skipFrame = -1, int sizeAt = -1) {
  DumpTableWriter w(MODULE_OMXIN);
  for (int i = 0; i < n; ++i) {
    if (i == skipFrame) continue;
    w.Fields({std::to_string(i), "77", i == sizeAt ? "999" : "4096", "0", std::to_string(i * 3000)});
  }
  return w;
}

TEST_F(CMDump, OmxInput) {
  const std::string g = OmxIn(50).To(P("g"));
  EXPECT_TRUE(Verify_OMX_Input(g, OmxIn(50, -1, 5).To(P("d"))).failFields.empty());  // first 10 rows passed over
  EXPECT_EQ(Text(Verify_OMX_Input(g, OmxIn(50, -1, 12).To(P("d"))).failFields), "12:2:4096/999 ");
  // a golden row the dump lacks is passed over silently
  EXPECT_EQ(Text(Verify_OMX_Input(g, OmxIn(50, 20, 30).To(P("d"))).failFields), "30:2:4096/999 ");
  // a dump row the golden lacks: five fields of the golden row met there,
  // and the comparison ends
  EXPECT_EQ(Text(Verify_OMX_Input(OmxIn(50, 20).To(P("g")), OmxIn(50, -1, 30).To(P("d"))).failFields),
            "21:0:21/-1 21:1:77/-1 21:2:4096/-1 21:3:0/-1 21:4:63000/-1 ");
}

TEST_F(CMDump, OmxInputEachField) {
  struct Case {
    int field;
    std::string expect;
  } cases[] = {{1, ""}, {2, "12:2:4096/x "}, {3, "12:3:0/x "}, {4, "12:4:36000/x "}};
  const std::string g = OmxIn(50).To(P("g"));
  for (const Case& c : cases) {
    DumpTableWriter d(MODULE_OMXIN);
    for (int i = 0; i < 50; ++i) {
      std::vector<std::string> f = {std::to_string(i), "77", "4096", "0", std::to_string(i * 3000)};
      if (i >= 12) f[static_cast<size_t>(c.field)] = "x";
      d.Fields(f);
    }
    EXPECT_EQ(Text(Verify_OMX_Input(g, d.To(P("d"))).failFields), c.expect) << c.field;
  }
}

// ---- DVO -------------------------------------------------------------------------

DumpTableWriter Dvo(int n, const std::function<void(int, std::string&, std::string&, std::string&)>& edit = {}) {
  DumpTableWriter w(MODULE_DVO);
  for (int i = 0; i < n; ++i) {
    std::string state = "1", pts = std::to_string(i * 1500), rate = "60000";
    if (edit) edit(i, state, pts, rate);
    w.Dvo(std::to_string(i), state, pts, rate);
  }
  return w;
}

TEST_F(CMDump, DvoRules) {
  const std::string g = Dvo(300).To(P("g"));
  EXPECT_TRUE(Verify_DVO(g, Dvo(300).To(P("d"))).failFields.empty());
  struct Case {
    const char* what;
    std::function<void(int, std::string&, std::string&, std::string&)> edit;
    std::string expect;
  } cases[] = {
      {"a dropped frame ends the comparison with one field",
       [](int i, std::string& s, std::string& p, std::string&) {
         if (i == 200) s = "-1";
         if (i == 250) p = "1";
       },
       "200:0:200/200 "},
      {"a rate change where the state is not 2 ends the comparison without a fail field",
       [](int i, std::string&, std::string& p, std::string& r) {
         if (i == 200) r = "50000";
         if (i == 250) p = "1";
       },
       ""},
      {"below frame 120 nothing counts",
       [](int i, std::string&, std::string& p, std::string&) {
         if (i < 120) p = "1";
       },
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Verify_DVO(g, Dvo(300, c.edit).To(P("d"))).failFields), c.expect) << c.what;
  // ... and fails by what it left uncompared, even in the last rows.
  for (int at : {200, 295, 299}) {
    auto rate = [at](int i, std::string&, std::string&, std::string& r) {
      if (i == at) r = "50000";
    };
    EXPECT_EQ(Verify_DVO(g, Dvo(300, rate).To(P("d"))).verifyStatus, CM_STATUS_NOT_COVERED) << at;
  }
  // where the state is 2 the rate counts
  auto state2 = [](int, std::string& s, std::string&, std::string&) { s = "2"; };
  auto rate2 = [](int i, std::string& s, std::string&, std::string& r) {
    s = "2";
    if (i == 200) r = "50000";
  };
  EXPECT_EQ(Text(Verify_DVO(Dvo(300, state2).To(P("g")), Dvo(300, rate2).To(P("d"))).failFields),
            "200:1:60000/50000 ");
}

TEST_F(CMDump, DvoDumpThatNeverReachesTheFirstGoldenFrameFails) {
  DumpTableWriter d(MODULE_DVO);
  for (int i = 0; i < 100; ++i) d.Dvo(std::to_string(i), "1", "0", "60000");
  CM_Verify_Result r = Verify_DVO(Dvo(300).To(P("g")), d.To(P("d")));
  EXPECT_EQ(Text(r.failFields), "120:0:120/-1 ");
  DumpTableWriter eos = Dvo(130);
  eos.Dvo("EOS", "1", "0", "0");
  EXPECT_TRUE(Verify_DVO(Dvo(300).To(P("g")), eos.To(P("d"))).failFields.empty());
}

// A stream of 120 frames leaves DVO no row past frame 120: nothing compared.
TEST_F(CMDump, DvoWithNoRowPastTheFirst120FramesFails) {
  CM_Verify_Result r = Verify_DVO(Dvo(120).To(P("g")), Dvo(120).To(P("d")));
  EXPECT_TRUE(r.failFields.empty());
  EXPECT_EQ(r.verifyStatus, CM_STATUS_NOTHING_COMPARED);
  EXPECT_EQ(Verify_DVO(Dvo(121).To(P("g")), Dvo(121).To(P("d"))).verifyStatus, 0);
}

// ---- Video decoder -----------------------------------------------------------------

DumpTableWriter Vdec(int n, int crcAt = -1, int ptsAt = -1) {
  DumpTableWriter w(MODULE_VDEC);
  for (int i = 0; i < n; ++i) {
    std::vector<long long> r(24, 0);
    r[0] = i;
    r[1] = 1920;
    r[2] = 1080;
    r[3] = i == crcAt ? 0xdead : 0x1234 + i;
    r[4] = 60;
    r[5] = i == ptsAt ? 1 : i * 1500;
    r[6] = i * 1500;
    w.Nums(r);
  }
  return w;
}

TEST_F(CMDump, VdecComparesEveryRowToTheEnd) {
  const std::string g = Vdec(20).To(P("g"));
  EXPECT_TRUE(Verify_VDEC(g, Vdec(20, -1, 4).To(P("d"))).failFields.empty());  // pts is not compared
  EXPECT_EQ(Text(Verify_VDEC(g, Vdec(20, 3).To(P("d"))).failFields), "3:3:1237/dead ");
  // a dump that ends early: the missing row is one field with "-1"
  EXPECT_EQ(Text(Verify_VDEC(g, Vdec(18, 3).To(P("d"))).failFields), "3:3:1237/dead 18:0:18/-1 ");
  box.Write(P("empty"), "");
  EXPECT_EQ(Text(Verify_VDEC(g, P("empty")).failFields), "0:0:0/-1 ");
  EXPECT_EQ(Text(Verify_VDEC(P("none"), g).failFields), "0:0:NULL/NULL ");
  EXPECT_EQ(Text(Verify_VDEC(g, P("none")).failFields), "0:0:NULL/NULL ");
}

// ---- Every verifier ---------------------------------------------------------------

// Video-output rows at 60 fps.
DumpTableWriter VoRows(int n) {
  DumpTableWriter w(MODULE_VO);
  for (int i = 0; i < n; ++i) {
    std::vector<long long> r(27, 0);
    r[0] = i, r[1] = 1, r[3] = 1920, r[6] = 60000, r[10] = 0x1000 + i;
    w.Nums(r);
  }
  return w;
}

// Scaler rows at 60 fps; `wrong`: every CRC deadbeef.
DumpTableWriter ScalerRows(int n, bool wrong) {
  DumpTableWriter w(MODULE_SCALER);
  for (int i = 0; i < n; ++i) {
    std::vector<long long> r(22, 0);
    r[0] = i, r[2] = 1920, r[3] = 1080, r[20] = 60000;
    for (int j = 4; j <= 18; ++j) r[j] = wrong ? 0xdeadbeefLL : 0x10000 * j + i;
    w.Nums(r);
  }
  return w;
}

// A verification that compared no row has measured nothing: it fails, in
// every verifier, whatever its tolerances and skips.
TEST_F(CMDump, EveryVerifierFailsWhenItComparedNoRow) {
  struct Case {
    const char* what;
    DumpTableWriter golden, dump;
    std::function<CM_Verify_Result(const std::string&, const std::string&)> verify;
  } cases[] = {
      {"audio: nothing after the first second", Audio(11, 9000), Audio(11, 9000), Verify_Audio},
      {"OMX input: the first 10 rows only", OmxIn(10), OmxIn(10), Verify_OMX_Input},
      {"OMX output: the first 120 rows only", OmxOut(120), OmxOut(120), Verify_OMX_Output},
      {"DVO: no frame from 120 on", Dvo(120), Dvo(120), Verify_DVO},
      {"video decoder: titles only", DumpTableWriter(MODULE_VDEC), DumpTableWriter(MODULE_VDEC), Verify_VDEC},
      {"video output: row 0 only, always tolerated", VoRows(1), VoRows(1), Verify_VO},
      // 120 frames at 60 fps: the scaler's 2 s debounce covers every row, so
      // CRCs that are all wrong were never compared.
      {"scaler: the debounce covers the table", ScalerRows(120, false), ScalerRows(120, true), Verify_Scaler},
  };
  for (Case& c : cases) {
    testing::internal::CaptureStdout();
    CM_Verify_Result r = c.verify(c.golden.To(P("g")), c.dump.To(P("d")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.failFields.empty()) << c.what << Text(r.failFields);
    EXPECT_TRUE(r.verifyStatus & CM_STATUS_NOTHING_COMPARED) << c.what << " status " << r.verifyStatus;
    EXPECT_NE(out.find(": no row compared, nothing verified"), std::string::npos) << c.what;
  }
}

// One rule for every verifier: past the rows it passes over by rule, at most
// 10 rows of either table may stay uncompared (what re-alignment skips).
TEST_F(CMDump, EveryVerifierLeavesAtMostTenRowsUncompared) {
  auto omxInWithout = [](int n, int from, int count) {
    DumpTableWriter w(MODULE_OMXIN);
    for (int i = 0; i < n; ++i) {
      if (i >= from && i < from + count) continue;
      w.Fields({std::to_string(i), "77", "4096", "0", std::to_string(i * 3000)});
    }
    return w;
  };
  // DVO: a golden table without `count` frames from 200 on (the dump's rows
  // there are frames the golden lacks: not compared).
  auto dvoWithout = [](int count) {
    DumpTableWriter w(MODULE_DVO);
    for (int i = 0; i < 300; ++i) {
      if (i < 200 || i >= 200 + count) w.Dvo(std::to_string(i), "1", std::to_string(i * 1500), "60000");
    }
    return w;
  };
  struct Case {
    const char* what;
    DumpTableWriter golden, dump;
    std::function<CM_Verify_Result(const std::string&, const std::string&)> verify;
    bool pass;
  } cases[] = {
      {"OMX input: 10 rows missing from the dump", OmxIn(200), omxInWithout(200, 50, 10), Verify_OMX_Input, true},
      {"OMX input: 11 rows missing from the dump", OmxIn(200), omxInWithout(200, 50, 11), Verify_OMX_Input, false},
      {"OMX input: a golden table cut at a row end", OmxIn(60), OmxIn(200), Verify_OMX_Input, false},
      {"DVO: 10 frames the golden table lacks", dvoWithout(10), Dvo(300), Verify_DVO, true},
      {"DVO: 11 frames the golden table lacks", dvoWithout(11), Dvo(300), Verify_DVO, false},
  };
  for (Case& c : cases) {
    testing::internal::CaptureStdout();
    CM_Verify_Result r = c.verify(c.golden.To(P("g")), c.dump.To(P("d")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.failFields.empty()) << c.what << Text(r.failFields);
    EXPECT_EQ(r.verifyStatus, c.pass ? 0 : CM_STATUS_NOT_COVERED) << c.what;
    EXPECT_NE(out.find(" rows compared, "), std::string::npos) << c.what;
  }
}

// A golden table that cannot be read to its end fails on its own, with a
// line naming the file and the row, however the rows before it compare.
TEST_F(CMDump, AGoldenTableUnreadablePartWayFails) {
  // Audio, 1200 rows, the dump's CRC wrong from row 400 on; the golden
  // spoilt at row 400 (row 401 of the table) in each way.
  auto golden = [](const std::function<void(int, std::string&)>& spoil) {
    std::string text = DumpTableWriter(MODULE_AUDIO).Text();
    for (int i = 0; i < 1200; ++i) {
      std::string row = std::to_string(i) + "," + std::to_string(1000 + i) + ",48000,2," + std::to_string(5000 + i) +
                        "," + std::to_string(i * 2000) + ",7\n";
      spoil(i, row);
      text += row;
    }
    return text;
  };
  auto crc = [](const char* value) {
    return [value](int i, std::string& row) {
      if (i == 400) row = "400,1400,48000,2," + std::string(value) + ",800000,7\n";
    };
  };
  const std::string wrongDump = Audio(1200, 2000, [](int i, std::vector<long long>& r) {
                                  if (i >= 400) r[4] = 1;
                                }).To(P("d"));
  struct Case {
    const char* what;
    std::function<void(int, std::string&)> spoil;
    bool unreadable;  // else it fails on what it compares
  } audio[] = {
      {"nan", crc("nan"), true},
      {"inf", crc("inf"), true},
      {"1e20", crc("1e20"), true},
      {"out of range", crc("99999999999"), true},
      {"NUL", [](int i, std::string& row) { if (i == 400) row.insert(3, 1, '\0'); }, true},
      {"binary", [](int i, std::string& row) { if (i == 400) row = "\x89PNG\x01\x02\xff\n"; }, true},
      {"blank row", [](int i, std::string& row) { if (i == 400) row = "\n" + row; }, true},
      {"cut inside a row", [](int i, std::string& row) { if (i == 400) row = "400,1400,48"; if (i > 400) row.clear(); }, true},
      {"dropped rows", [](int i, std::string& row) { if (i >= 400 && i < 1100) row.clear(); }, false},
      {"cut at a row end", [](int i, std::string& row) { if (i >= 400) row.clear(); }, false},
      {"duplicated rows", [](int i, std::string& row) { if (i >= 400) row = "399,1399,48000,2,5399,798000,7\n"; }, false},
      {"swapped rows",
       [](int i, std::string& row) {
         if (i == 400) row = "1199,2199,48000,2,6199,2398000,7\n";
         if (i == 1199) row = "400,1400,48000,2,5400,800000,7\n";
       },
       false},
  };
  for (const Case& c : audio) {
    box.Write(P("g"), golden(c.spoil));
    testing::internal::CaptureStdout();
    CM_Verify_Result r = Verify_Audio(P("g"), wrongDump);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.verifyStatus != 0 || !r.failFields.empty()) << c.what;
    EXPECT_EQ((r.verifyStatus & CM_STATUS_GOLDEN_UNREADABLE) != 0, c.unreadable) << c.what << " " << r.verifyStatus;
    if (c.unreadable) {
      EXPECT_NE(out.find("[hvqp] Audio: golden table " + P("g") + " unreadable at row 401"), std::string::npos)
          << c.what;
    }
    EXPECT_EQ(out.find("Audio Test Passed"), std::string::npos) << c.what;
  }

  // Every other verifier: the golden spoilt at one row, the dump whole.
  auto spoilLine = [](const std::string& text, int row, const std::function<void(std::string&)>& spoil) {
    size_t at = 0;
    for (int k = 0; k < row; ++k) at = text.find('\n', at) + 1;  // past the title and `row` - 1 rows
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    spoil(line);
    return text.substr(0, at) + line + text.substr(end);
  };
  auto setValue = [](int index, const char* value) {
    return [index, value](std::string& line) {
      size_t b = 0;
      for (int k = 0; k < index; ++k) b = line.find(',', b) + 1;
      while (line[b] == ' ') ++b;
      line.replace(b, line.find(',', b) == std::string::npos ? std::string::npos : line.find(',', b) - b, value);
    };
  };
  const std::string vdec = Vdec(40).Text(), vo = VoRows(200).Text(), sc = ScalerRows(200, false).Text();
  struct Other {
    const char* what;
    std::string golden, dump;
    std::function<CM_Verify_Result(const std::string&, const std::string&)> verify;
    const char* module;
    int row;
  } others[] = {
      {"OMX input: frame number nan", spoilLine(OmxIn(50).Text(), 31, setValue(0, "nan")), OmxIn(50).Text(),
       Verify_OMX_Input, "OMX input", 31},
      {"OMX output: frame rate inf", spoilLine(OmxOut(300).Text(), 151, setValue(5, "inf")), OmxOut(300).Text(),
       Verify_OMX_Output, "OMX output", 151},
      {"DVO: a row of ten values", spoilLine(Dvo(300).Text(), 201, [](std::string& l) { l = l.substr(0, 28); }),
       Dvo(300).Text(), Verify_DVO, "DVO", 201},
      {"video decoder: 1e20", spoilLine(vdec, 11, setValue(4, "1e20")), vdec, Verify_VDEC, "VDEC", 11},
      {"video output: nan", spoilLine(vo, 101, setValue(4, "nan")), vo, Verify_VO, "VO", 101},
      {"video output: 1e20", spoilLine(vo, 101, setValue(4, "1e20")), vo, Verify_VO, "VO", 101},
      {"scaler: cut inside a row", sc.substr(0, sc.find("150,") + 20), sc, Verify_Scaler, "Scaler", 151},
      {"scaler: a row of 21 values", spoilLine(sc, 121, [](std::string& l) { l = l.substr(0, l.rfind(',')); }), sc,
       Verify_Scaler, "Scaler", 121},
  };
  for (const Other& c : others) {
    box.Write(P("g"), c.golden);
    box.Write(P("d"), c.dump);
    testing::internal::CaptureStdout();
    CM_Verify_Result r = c.verify(P("g"), P("d"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.verifyStatus & CM_STATUS_GOLDEN_UNREADABLE) << c.what << " " << r.verifyStatus;
    const std::string line = std::string("[hvqp] ") + c.module + ": golden table " + P("g") + " unreadable at row " +
                             std::to_string(c.row) + " (";
    EXPECT_NE(out.find(line), std::string::npos) << c.what << "\n" << out.substr(0, 3000);
  }
}

// One reader per table: a line that holds no row (blank with rows after it,
// text from the driver, the title written again, NUL bytes) fails the
// verification wherever it stands, in the dump as in the golden table, with
// the file and the row named; it never switches the coverage count off.
struct Verifier {
  const char* module;
  std::string table;  // a whole table, which passes against itself
  std::function<CM_Verify_Result(const std::string&, const std::string&)> verify;
};
std::vector<Verifier> EveryVerifier() {
  return {
      {"Audio", Audio(100).Text(), Verify_Audio},
      {"OMX input", OmxIn(40).Text(), Verify_OMX_Input},
      {"OMX output", OmxOut(160).Text(), Verify_OMX_Output},
      {"DVO", Dvo(160).Text(), Verify_DVO},
      {"VDEC", Vdec(20).Text(), Verify_VDEC},
      {"VO", VoRows(40).Text(), Verify_VO},
      {"Scaler", ScalerRows(160, false).Text(), Verify_Scaler},
  };
}

TEST_F(CMDump, AStrayLineInEitherTableOfEveryVerifierFails) {
  // `line` put before data row `at` (0: the first), so that it is row at + 1.
  auto insert = [](const std::string& text, int at, const std::string& line) {
    size_t pos = text.find('\n') + 1;
    for (int k = 0; k < at; ++k) pos = text.find('\n', pos) + 1;
    return text.substr(0, pos) + line + "\n" + text.substr(pos);
  };
  for (const Verifier& v : EveryVerifier()) {
    const int rows = static_cast<int>(std::count(v.table.begin(), v.table.end(), '\n')) - 1;
    box.Write(P("g"), v.table);
    box.Write(P("d"), v.table);
    testing::internal::CaptureStdout();
    const CM_Verify_Result whole = v.verify(P("g"), P("d"));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(whole.failFields.empty() && whole.verifyStatus == 0) << v.module << " " << whole.verifyStatus;
    const struct {
      const char* what;
      std::string line;
    } kinds[] = {{"a blank line", ""},
                 {"a driver's message", "garbage line from the driver"},
                 {"the title again", v.table.substr(0, v.table.find('\n'))},
                 {"NUL bytes", std::string(8, '\0')}};
    for (const auto& kind : kinds) {
      // At the start, in the middle and at the end: the last line, or for a
      // blank one the line before the last row (blank lines after it end the
      // table: they hold no row and hide none).
      for (int at : {0, rows / 2, kind.line.empty() ? rows - 1 : rows}) {
        for (bool inDump : {false, true}) {
          const std::string spoilt = insert(v.table, at, kind.line);
          box.Write(P("g"), inDump ? v.table : spoilt);
          box.Write(P("d"), inDump ? spoilt : v.table);
          testing::internal::CaptureStdout();
          const CM_Verify_Result r = v.verify(P("g"), P("d"));
          const std::string out = testing::internal::GetCapturedStdout();
          const std::string what = std::string(v.module) + ": " + kind.what + " before row " + std::to_string(at) +
                                   " of the " + (inDump ? "dump" : "golden table");
          EXPECT_TRUE(r.verifyStatus & (inDump ? CM_STATUS_DUMP_UNREADABLE : CM_STATUS_GOLDEN_UNREADABLE))
              << what << ", status " << r.verifyStatus;
          const std::string line = std::string("[hvqp] ") + v.module + ": " + (inDump ? "dump" : "golden") +
                                   " table " + P(inDump ? "d" : "g") + " unreadable at row " +
                                   std::to_string(at + 1) + " (";
          EXPECT_NE(out.find(line), std::string::npos) << what << "\n" << out.substr(0, 3000);
          EXPECT_EQ(out.find("Audio Test Passed"), std::string::npos) << what;
        }
      }
    }
  }
}

// A table opens only as a regular file (a link to one will do), without
// blocking: a FIFO at its path would hang the verifier, a device or a
// directory would be read as a table. Anything else is a table that does
// not open, and nothing is judged as read from it.
TEST_F(CMDump, EveryVerifierOpensOnlyARegularFile) {
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  box.MakeDir(P("dir"));
  ASSERT_EQ(symlink("/dev/zero", P("zero").c_str()), 0);
  ASSERT_EQ(symlink(P("whole").c_str(), P("link").c_str()), 0);
  for (const char* name : {"fifo", "dir", "zero"}) EXPECT_FALSE(CM_Open_Table(P(name))) << name;
  for (const Verifier& v : EveryVerifier()) {
    box.Write(P("whole"), v.table);
    testing::internal::CaptureStdout();
    CM_Verify_Result r = v.verify(P("link"), P("link"));
    EXPECT_TRUE(r.failFields.empty() && r.verifyStatus == 0) << v.module;
    for (const char* name : {"fifo", "dir", "zero"}) {
      for (bool inDump : {false, true}) {
        r = v.verify(inDump ? P("whole") : P(name), inDump ? P(name) : P("whole"));
        EXPECT_FALSE(r.failFields.empty() && r.verifyStatus == 0) << v.module << " " << name << " " << inDump;
      }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(" rows compared, "), out.rfind(" rows compared, ")) << v.module << "\n" << out;
  }
}

// After a table ends its last row stays: a dump that runs on past the end of
// its golden table is compared with that row and fails, however few rows it
// adds; a stray line in it changes nothing of that.
TEST_F(CMDump, DvoDumpRowsPastTheGoldensEndFail) {
  auto wrongFrom = [](int end) {
    return [end](int i, std::string&, std::string& pts, std::string&) {
      if (i >= end) pts = "1";
    };
  };
  auto withLine = [](std::string text, int at, const std::string& line) {
    size_t pos = 0;
    for (int k = 0; k < at; ++k) pos = text.find('\n', pos) + 1;
    return text.insert(pos, line + "\n");
  };
  const struct {
    const char* what;
    int golden;
    std::string dump;
  } cases[] = {
      {"five wrong rows past the end", 200, Dvo(205, wrongFrom(200)).Text()},
      {"sixty wrong rows past the end and a line at the 4th row", 240,
       withLine(Dvo(300, wrongFrom(240)).Text(), 4, "garbage line from the driver")},
  };
  for (const auto& c : cases) {
    box.Write(P("d"), c.dump);
    testing::internal::CaptureStdout();
    const CM_Verify_Result r = Verify_DVO(Dvo(c.golden).To(P("g")), P("d"));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.failFields.empty() && r.verifyStatus == 0) << c.what;
  }
}

// ---- Cost ---------------------------------------------------------------------------

// A table's title and then one row `count` times (a driver stuck on one frame).
std::string Repeated(const std::string& path, MODULE_TYPE m, const std::string& row, int count) {
  FILE* f = fopen(path.c_str(), "w");
  const std::string title = DumpTableWriter(m).Text();
  fputs(title.c_str(), f);
  for (int i = 0; i < count; ++i) fputs(row.c_str(), f);
  fclose(f);
  return path;
}

// What verifying in a child process cost: its peak resident size, the bytes
// it printed, and whether the module passed (1), failed (0) or the child died.
struct Cost {
  long peakKiB;
  long long printed;
  int passed;
};

Cost VerifyInAChild(const std::function<CM_Verify_Result(const std::string&, const std::string&)>& verify,
                    const std::string& golden, const std::string& dump, const std::string& out) {
  const CM_Child_Cost cost = CM_Run_In_A_Child(
      [&] {
        CM_Verify_Result r = verify(golden, dump);
        // What the report does with it: counts, grouping, overview row, the
        // console's result.
        r.goldenFrameCount = CM_Count_Frames(golden);
        r.dumpFrameCount = CM_Count_Frames(dump);
        r.createWrongFrame();
        r.Data_Preprocessing();
        r.PrintSimpleTable(std::cout);
        Print_RWA_Verify_Result(&r);
        return r.failFields.empty() && r.verifyStatus == 0 ? 1 : 0;
      },
      out);
  return {cost.peakKiB, cost.printed, cost.status};
}

// The sanitizers keep freed memory aside, so a run's churn shows in its
// resident size there, and the emulator's own memory grows with the code it
// translates: the resident size is judged only where the code runs natively
// and unsanitized, and a shorter table does for the output there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(CM_TEST_UNDER_EMULATOR)
#define CM_JUDGE_RESIDENT_SIZE 1
constexpr int kManyRows = 200000;
#else
constexpr int kManyRows = 20000;
#endif

// Memory and output do not grow with the table: a table of a few hundred
// thousand repeated rows fails and costs what one of a thousand costs.
TEST_F(CMDump, ATableOfOneRepeatedRowCostsWhatASmallOneCosts) {
  const std::string omxRow = "400, 1400, 1920, 1080, 0, 60000, 600000\n";
  std::vector<std::string> dvo(20, "0");
  dvo[0] = "400", dvo[1] = "1", dvo[12] = "600000", dvo[19] = "60000";
  std::string dvoRow;
  for (size_t i = 0; i < dvo.size(); ++i) dvoRow += (i ? ", " : "") + dvo[i];
  dvoRow += "\n";
  struct Case {
    const char* what;
    std::function<CM_Verify_Result(const std::string&, const std::string&)> verify;
    std::function<std::pair<std::string, std::string>(int)> tables;  // golden, dump of n repeated rows
  } cases[] = {
      {"OMX output dump of one repeated row", Verify_OMX_Output,
       [&](int n) {
         return std::make_pair(OmxOut(600).To(P("g")), Repeated(P("d"), MODULE_OMXOUT, omxRow, n));
       }},
      {"DVO golden of one repeated row", Verify_DVO,
       [&](int n) { return std::make_pair(Repeated(P("g"), MODULE_DVO, dvoRow, n), Dvo(600).To(P("d"))); }},
  };
  for (Case& c : cases) {
    const auto small = c.tables(1000);
    const Cost little = VerifyInAChild(c.verify, small.first, small.second, P("out"));
    const auto large = c.tables(kManyRows);
    const Cost big = VerifyInAChild(c.verify, large.first, large.second, P("out"));
    EXPECT_EQ(little.passed, 0) << c.what;
    EXPECT_EQ(big.passed, 0) << c.what;
    // The same few findings and a count of the rest, however long the table.
    EXPECT_LT(big.printed, 64 * 1024) << c.what;
    EXPECT_LT(big.printed, little.printed + 1024) << c.what;
#ifdef CM_JUDGE_RESIDENT_SIZE
    EXPECT_LT(big.peakKiB - little.peakKiB, 8 * 1024) << c.what << ": " << little.peakKiB << " -> " << big.peakKiB;
#endif
  }
}

// ---- Readers -------------------------------------------------------------------------

TEST_F(CMDump, NumberReaderAsScanfReadsIt) {
  box.Write(P("n"), " 12,-7\nff,0x1A 99999999999 zz");
  CM_File f = CM_Open_Table(P("n"));
  int32_t v = 0;
  struct Step {
    bool hex;
    int ret;
    int32_t value;
  } steps[] = {{false, 1, 12}, {false, 1, -7}, {true, 1, 255}, {true, 1, 0x1a}, {false, 1, INT32_MAX}, {false, 0, 0}};
  for (const Step& s : steps) {
    v = 0;
    EXPECT_EQ(CM_Table_Number(f.get(), s.hex, v), s.ret);
    if (s.ret == 1) {
      EXPECT_EQ(v, s.value);
      CM_Table_Skip_Char(f.get());
    }
  }
}

TEST_F(CMDump, ADumpWithOnlyItsTitle) {
  // The formatted tables and DVO fail on the golden's first frame; audio
  // fails its verdict; OMX output and input compared nothing and fail.
  std::vector<long long> vo(27, 0), sc(22, 0), vd(24, 0);
  struct Case {
    const char* what;
    DumpTableWriter golden;
    std::function<CM_Verify_Result(const std::string&, const std::string&)> verify;
    std::string fields;
    int status;
  } cases[] = {
      {"video decoder", DumpTableWriter(MODULE_VDEC).Nums(vd), Verify_VDEC, "0:0:0/-1 ", 0},
      {"video output", DumpTableWriter(MODULE_VO).Nums(vo), Verify_VO, "0:0:0/-1 ", 0},
      {"scaler", DumpTableWriter(MODULE_SCALER).Nums(sc), Verify_Scaler, "0:0:0/-1 ", 0},
      {"audio", Audio(100), Verify_Audio, "", CM_STATUS_AUDIO_FAILED | CM_STATUS_NOTHING_COMPARED},
      {"OMX output", OmxOut(200), Verify_OMX_Output, "", CM_STATUS_NOTHING_COMPARED},
      {"OMX input", OmxIn(50), Verify_OMX_Input, "", CM_STATUS_NOTHING_COMPARED},
      {"DVO: the golden's first checked frame is missing", Dvo(300), Verify_DVO, "120:0:120/-1 ", 0},
  };
  for (Case& c : cases) {
    const std::string title = c.golden.Text().substr(0, c.golden.Text().find('\n') + 1);
    box.Write(P("d"), title);
    CM_Verify_Result r = c.verify(c.golden.To(P("g")), P("d"));
    EXPECT_EQ(Text(r.failFields), c.fields) << c.what;
    EXPECT_EQ(r.verifyStatus, c.status) << c.what;
    // title against title: nothing differs
    box.Write(P("g"), title);
    EXPECT_TRUE(c.verify(P("g"), P("d")).failFields.empty()) << c.what;
  }
}

}  // namespace
