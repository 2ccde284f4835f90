// The video-output and scaler comparators: debounce from the frame rate,
// masks and the settings file, drops, short tables, missing files.
#include <gtest/gtest.h>

#include <functional>

#include "CM_DumpTableWriter.h"
#include "CM_Paths.h"
#include "CM_Sandbox.h"
#include "CM_VoScaler.h"

namespace {

std::string Text(const std::vector<VerifyFailField>& f) {
  std::string out;
  for (const VerifyFailField& x : f)
    out += std::to_string(x.frameNo) + ":" + std::to_string(x.fieldIdx) + ":" + x.goldenText + "/" + x.dumpText + " ";
  return out;
}

using Edit = std::function<void(int, std::vector<long long>&)>;

// Video-output rows 0..n-1 at the given frame rate (milli-frames per second).
DumpTableWriter Vo(int n, int rate, const Edit& edit = {}) {
  DumpTableWriter w(MODULE_VO);
  for (int i = 0; i < n; ++i) {
    std::vector<long long> r(27, 0);
    r[0] = i;
    r[1] = 1;
    r[2] = 0xa000 + i * 1500;
    r[3] = 1920;
    r[4] = 1080;
    r[6] = rate;
    r[8] = i * 1500;
    r[10] = 0x1000 + i;
    r[26] = 0x2000 + i;
    if (edit) edit(i, r);
    if (r[0] == -1) w.Drop();
    else w.Nums(r);
  }
  return w;
}

class CMVo : public ::testing::Test {
 protected:
  std::string P(const char* name) { return box.Root() + "/" + name; }
  void Settings(const std::string& text) { box.Write(box.P(cmlit::kVoutSetting), text); }
  CM_Sandbox box;
};

TEST_F(CMVo, SyncDebounceFromTheFrameZeroRow) {
  // fps = (rate + 100) / 1000; with sync tolerance 2 a repeat-count
  // difference is tolerated in the first 2 x fps rows.
  struct Case {
    int rate;
    int rows;  // tolerated rows
  } cases[] = {{59900, 120}, {59899, 118}, {24000, 48},
               // a rate no stream has gives no debounce: row 0 alone is tolerated
               {300000, 1}, {2000000000, 1}, {-60000, 1}};
  for (const Case& c : cases) {
    const std::string g = Vo(200, c.rate).To(P("g"));
    for (int at : {c.rows - 1, c.rows}) {
      Edit edit = [&](int i, std::vector<long long>& r) {
        if (i == at) r[1] = 2;
      };
      const std::string expect = at < c.rows ? "" : std::to_string(at) + ":1:1/2 ";
      EXPECT_EQ(Text(Verify_VO(g, Vo(200, c.rate, edit).To(P("d"))).failFields), expect) << c.rate << " row " << at;
    }
  }
  // Error tolerance 0: a width difference fails from row 1 on, never in row 0.
  Edit width = [](int i, std::vector<long long>& r) {
    if (i <= 1) r[3] = 1280;
  };
  EXPECT_EQ(Text(Verify_VO(Vo(5, 60000).To(P("g")), Vo(5, 60000, width).To(P("d"))).failFields), "1:3:1920/1280 ");
}

TEST_F(CMVo, MaskedColumnNeverFailsButIsCounted) {
  Edit crc = [](int i, std::vector<long long>& r) {
    if (i >= 150 && i < 160) r[10] = 0xbad;
  };
  const std::string g = Vo(200, 60000).To(P("g")), d = Vo(200, 60000, crc).To(P("d"));
  EXPECT_EQ(Verify_VO(g, d).failFields.size(), 10u);
  EXPECT_EQ(Verify_VO(g, d).failFields[0].goldenText, "1096");  // hexadecimal column
  Settings("Golden default\nDump default\nerrToler 0\nsyncToler 2\nmaskItem 10 1\n");
  testing::internal::CaptureStdout();
  CM_Verify_Result r = Verify_VO(g, d);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.failFields.empty());
  EXPECT_NE(out.find("[VOUT] VO_CRC :10\n"), std::string::npos);
  EXPECT_NE(out.find("Api_vout_info_compare result: PASS"), std::string::npos);
  EXPECT_TRUE(r.notes.empty());
}

TEST_F(CMVo, SettingsKeysCountOnlyInTheirOrder) {
  _VOUT_INFO_COMPARE_SETTING set;
  set.golden = "g";
  set.dump = "d";
  box.Write(P("conf"),
            "errToler 5 Golden /other/golden.txt Dump default errToler x syncToler 3 maskItem 10 1 maskItem 27 1 "
            "maskItem -1 1 maskItem 3 1 maskItem 3 0 maskItem 5 7 maskItem 6");
  EXPECT_TRUE(CM_Apply_Vout_Settings(P("conf"), set));
  EXPECT_EQ(set.golden, "/other/golden.txt");
  EXPECT_EQ(set.dump, "d");
  EXPECT_EQ(set.errTolerance, 0);  // passed over on the way to "Golden", then refused
  EXPECT_EQ(set.syncTolerance, 3);
  for (int i = 0; i < kVoutFields; ++i) EXPECT_EQ(set.mask[i], i == 10 ? 1 : 0) << i;
  EXPECT_FALSE(CM_Apply_Vout_Settings(P("none"), set));
}

TEST_F(CMVo, RedirectedFilesAreNamedInTheResult) {
  const std::string real = Vo(10, 60000).To(P("real"));
  Settings("Golden " + real + " Dump default");
  CM_Verify_Result r = Verify_VO(P("missing"), real);
  EXPECT_TRUE(r.failFields.empty());
  EXPECT_EQ(r.verifyStatus, 0);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], "Golden file set by " + box.P(cmlit::kVoutSetting) + ": " + real);
  // redirected to a file that is not there: the module fails
  Settings("Golden " + P("gone") + " Dump default");
  EXPECT_EQ(Verify_VO(real, real).verifyStatus, 1);
  Settings("");
  EXPECT_EQ(Verify_VO(real, P("gone")).verifyStatus, 2);
}

TEST_F(CMVo, DropsAndShortTables) {
  const std::string g = Vo(200, 60000).To(P("g"));
  Edit drop = [](int i, std::vector<long long>& r) {
    if (i == 150) r[0] = -1;
  };
  // the dropped row's frame number fails; its other fields are not compared
  EXPECT_EQ(Text(Verify_VO(g, Vo(200, 60000, drop).To(P("d"))).failFields), "150:0:150/-1 ");
  EXPECT_TRUE(Verify_VO(Vo(200, 60000, drop).To(P("g2")), Vo(200, 60000, drop).To(P("d2"))).failFields.empty());
  // A dump cut inside its last row, and one row short: each failure leaves a
  // fail field.
  std::string text = Vo(200, 60000).Text();
  box.Write(P("cut"), text.substr(0, text.size() - 30));
  EXPECT_EQ(Text(Verify_VO(g, P("cut")).failFields), "199:14:0/-1 ");
  EXPECT_EQ(Text(Verify_VO(g, Vo(199, 60000).To(P("short"))).failFields), "199:0:199/-1 ");
}

// ---- Scaler --------------------------------------------------------------------------

DumpTableWriter Scaler(int n, int rate, const Edit& edit = {}) {
  DumpTableWriter w(MODULE_SCALER);
  for (int i = 0; i < n; ++i) {
    std::vector<long long> r(22, 0);
    r[0] = i;
    r[1] = 0xabc0 + i;  // hexadecimal 90k counter
    r[2] = 1920;
    r[3] = 1080;
    for (int j = 4; j <= 18; ++j) r[j] = 0x10000 * j + i;
    r[20] = rate;
    if (edit) edit(i, r);
    if (r[0] == -1) w.Drop();
    else w.Nums(r);
  }
  return w;
}

TEST_F(CMVo, ScalerToleratesTheFirstTwoSecondsOnly) {
  // fps = (rate + 50) / 1000 = 60; error tolerance 0, sync 2: 120 rows. A rate
  // no stream has (above 240 fps, or below 0) sets no debounce: the start
  // value of 100 rows stays.
  struct Case {
    int rate;
    int rows;  // tolerated rows
  } cases[] = {{59950, 120}, {300000, 100}, {2000000000, 100}, {-60000, 100}};
  for (const Case& c : cases) {
    const std::string g = Scaler(200, c.rate).To(P("g"));
    for (int at : {c.rows - 1, c.rows}) {
      Edit edit = [&](int i, std::vector<long long>& r) {
        if (i == at) r[7] = 0x77;
      };
      char expect[64] = "";
      if (at >= c.rows) snprintf(expect, sizeof expect, "%d:7:0x%x/0x77 ", at, 0x70000 + at);
      EXPECT_EQ(Text(Verify_Scaler(g, Scaler(200, c.rate, edit).To(P("d"))).failFields), expect) << c.rate << " " << at;
    }
  }
  const std::string g = Scaler(200, 59950).To(P("g"));
  Edit drop = [](int i, std::vector<long long>& r) {
    if (i == 150) r[0] = -1;
  };
  EXPECT_EQ(Text(Verify_Scaler(g, Scaler(200, 59950, drop).To(P("d"))).failFields), "150:0:150/-1 ");
  EXPECT_EQ(Text(Verify_Scaler(g, Scaler(199, 59950).To(P("d"))).failFields), "199:0:199/-1 ");
}

TEST_F(CMVo, ScalerMissingFileKeepsBothPathsWhole) {
  const std::string g = Scaler(3, 60000).To(P("golden_of_a_long_name.txt"));
  CM_Verify_Result r = Verify_Scaler(g, P("dump_of_a_long_name.txt"));
  EXPECT_EQ(Text(r.failFields), "0:0:" + g + "/" + P("dump_of_a_long_name.txt") + " ");
  EXPECT_EQ(r.columnNames.size(), 22u);
}

}  // namespace
