// The verification result's rules: frame counting, grouping of mismatches,
// the overview row, and the module list.
#include <gtest/gtest.h>

#include <fstream>

#include "CM_DataModel.h"
#include "CM_Sandbox.h"

namespace {

// Terminal colour codes that the expected rows below hold byte for byte, so any change to the
// printed layout or colour order shows up here. In DRED the later 31 (red) overrides the 32 before
// it.
const std::string R = "\x1b[m", GREY = "\x1b[1;30m", RED = "\x1b[1;31m", DRED = "\x1b[0;32;31m",
                  GREEN = "\x1b[1;32m";
// Padding as a count: a right-aligned ten-character column holding "d" is written B(9) + "d", one
// holding "d3" is B(8) + "d3".
std::string B(size_t n) { return std::string(n, ' '); }

TEST(CMModel, FrameCountRules) {
  CM_Sandbox box;
  std::string upto299 = "frame_no,crc\n";
  for (int i = 0; i <= 299; ++i) upto299 += std::to_string(i) + ",x\n";
  // A row counts when its frame number is above the last one. In the -1 case 1 and 2 count, -1
  // counts too and becomes the last, so 0 and 1 count again: 5. In the 120 case 5 counts once, 120
  // replaces the count with 120, and 121 makes it 121.
  struct Row {
    const char* what;
    std::string text;
    int count;
  } rows[] = {
      {"frames 0..299", upto299, 299},
      {"title and frame 0", "frame_no,crc\n0,x\n", 0},
      {"a -1 row counts and lowers the last", "t\n0\n1\n2\n-1\n0\n1\n", 5},
      {"120 sets the count", "t\n0\n5\n120\n121\n", 121},
      {"rows that do not rise", "t\n0\n1\n1\n2\n2\n3\n", 3},
      {"no comma", "1\n2\n3", 3},
  };
  for (const Row& r : rows) {
    box.Write(box.Root() + "/t.txt", r.text);
    EXPECT_EQ(CM_Count_Frames(box.Root() + "/t.txt"), r.count) << r.what;
  }
  // A file that cannot be opened gives 0, the same count as a table holding only frame 0.
  EXPECT_EQ(CM_Count_Frames(box.Root() + "/missing.txt"), 0);
}

// Builds a result without running a verifier: the caller adds failFields itself. The dump count
// comes before the golden count here, while a fail field's texts come golden first.
CM_Verify_Result Result(MODULE_TYPE m, int dump, int golden, int columns) {
  CM_Verify_Result r(m);
  r.dumpFrameCount = dump;
  r.goldenFrameCount = golden;
  for (int i = 0; i < columns; ++i) r.columnNames.push_back("c" + std::to_string(i));
  return r;
}

TEST(CMModel, GroupingByFrameFillsTheWrongFrameTable) {
  CM_Sandbox box;
  CM_Verify_Result r = Result(MODULE_VDEC, 5, 4, 3);
  // Each entry is frame number, column index, golden text, dump text. Frame 2 comes in two
  // separate runs to show that grouping looks at neighbouring entries only.
  r.failFields = {{2, 1, "g", "d"}, {2, 2, "g", "d"}, {4, 1, "g", "d"}, {2, 1, "g", "d"}};
  EXPECT_EQ(r.createWrongFrame(), 1);
  // A second call makes no new table and says so with 0; the rows of the first stay. Counts 5 and
  // 4 give 6 rows, so frames 0 to 5 can each be used directly as an index.
  EXPECT_EQ(r.createWrongFrame(), 0);
  EXPECT_EQ(r.wrongFrameRows, 6);
  EXPECT_EQ(r.Data_Preprocessing(), 3);  // frame 2 comes back after frame 4: counted again
  EXPECT_EQ(r.wrongFrameCount, 3);
  EXPECT_EQ(r.wrongFrameTable[2].failCount, 3u);
  // The second run of frame 2 starts at entry 3 and overwrites firstIndex, while failCount keeps
  // adding across both runs: 2 + 1 = 3.
  EXPECT_EQ(r.wrongFrameTable[2].firstIndex, 3u);
  EXPECT_EQ(r.wrongFrameTable[4].failCount, 1u);
  EXPECT_EQ(r.wrongFrameTable[4].firstIndex, 2u);
  EXPECT_EQ(r.verifyStatus, 0);
  EXPECT_EQ(r.deleteWrongFrame(), 1);
  EXPECT_EQ(r.wrongFrameRows, 0);
  EXPECT_EQ(r.deleteWrongFrame(), 0);
}

TEST(CMModel, ColumnIndexOutsideTheNamesIsReportedAndMovedToZero) {
  CM_Sandbox box;
  CM_Verify_Result r = Result(MODULE_VDEC, 10, 10, 24);
  // With 24 names the valid indexes are 0 to 23, so 40 and -1 lie just outside the rule on either
  // side and 23 is the last that must stay untouched.
  r.failFields = {{7, 40, "g", "d"}, {8, -1, "g", "d"}, {9, 23, "g", "d"}};
  r.createWrongFrame();
  EXPECT_EQ(r.Data_Preprocessing(), 3);
  const std::string p = CM_Prefix("Data_Preprocessing");
  // The message shows the index as it was, 40 or -1, so it has to be printed before the entry is
  // changed to 0.
  EXPECT_EQ(box.Console(),
            p + "ERROR: fieldName.size() too small!!   fieldName.size()= 24\n" + p + "idx=0 frame     7,field:   40,dump:" +
                B(9) + "d,golden:" + B(9) + "g, change fieldIdx to 0\n" + p +
                "ERROR: fieldName.size() too small!!   fieldName.size()= 24\n" + p + "idx=1 frame     8,field:   -1,dump:" +
                B(9) + "d,golden:" + B(9) + "g, change fieldIdx to 0\n");
  EXPECT_EQ(r.failFields[0].fieldIdx, 0);
  EXPECT_EQ(r.failFields[1].fieldIdx, 0);
  EXPECT_EQ(r.failFields[2].fieldIdx, 23);
}

TEST(CMModel, FrameNumbersOutsideTheTableStopTheGrouping) {
  struct Row {
    int firstFrame, dump, golden, expectCount;
  } rows[] = {
      {-1, 5, 5, 1},  // equals the start value of "previous": still no row -1
      {-7, 5, 5, 1},
      {6, 5, 5, 1},   // rows 0..5
      {0, 0, 0, 0 + 1},
  };
  for (const Row& row : rows) {
    CM_Sandbox box;
    CM_Verify_Result r = Result(MODULE_VDEC, row.dump, row.golden, 3);
    // The first entry already lies outside the table. Frame 1 at the end would raise the count in
    // the cases with 6 rows, so a count of 1 shows that grouping stopped at the bad entry.
    r.failFields = {{row.firstFrame, 1, "g", "d"}, {row.firstFrame, 2, "g", "d"}, {1, 1, "g", "d"}};
    // Counts of 0 still give a table with row 0, so frame 0 would be valid there; 1000 puts the
    // entry outside it.
    if (row.firstFrame == 0) r.failFields[0].frameNo = 1000;
    r.createWrongFrame();
    EXPECT_EQ(r.Data_Preprocessing(), row.expectCount) << row.firstFrame;
    EXPECT_EQ(r.verifyStatus & 8, 8);
    EXPECT_NE(box.Console().find("ERROR: Array size too small!   fremeNo:" + std::to_string(r.failFields[0].frameNo) +
                                 ", module:VDEC\n"),
              std::string::npos);
  }
  // Without a table every frame lies beyond it.
  CM_Sandbox box;
  // createWrongFrame() is left out on purpose: with no rows even frame 0 is out of range, and bit
  // 8 is the only status set.
  CM_Verify_Result r = Result(MODULE_DVO, 3, 3, 3);
  r.failFields = {{0, 1, "g", "d"}};
  EXPECT_EQ(r.Data_Preprocessing(), 1);
  EXPECT_EQ(r.verifyStatus, 8);
}

TEST(CMModel, LineEndsAreCutFromTheTexts) {
  CM_Sandbox box;
  CM_Verify_Result r = Result(MODULE_VO, 3, 3, 3);
  // The character after a lone line end goes with it: "x\ny" leaves "x", and "a\rb\rc" loses b and
  // c as well. In "ab\r\ncd" the pair \r\n goes and "cd" stays.
  r.failFields = {{1, 1, "x\ny", "ab\r\ncd"}, {1, 2, "12\n", "a\rb\rc"}};
  r.createWrongFrame();
  r.Data_Preprocessing();
  EXPECT_EQ(r.failFields[0].dumpText, "abcd");
  EXPECT_EQ(r.failFields[0].goldenText, "x");
  EXPECT_EQ(r.failFields[1].dumpText, "a");
  EXPECT_EQ(r.failFields[1].goldenText, "12");
}

// Runs the steps in the order printing depends on: table, grouping, then the row. The result is
// taken by value, so the caller's copy keeps its original fail fields and has no table.
std::string Row(CM_Verify_Result r, int* fail) {
  CM_Sandbox box;
  r.createWrongFrame();
  r.Data_Preprocessing();
  std::ostringstream s;
  *fail = r.PrintSimpleTable(s);
  return s.str();
}

TEST(CMModel, OverviewRows) {
  const std::string vdec = R + "  [VDEC]  ";
  int fail = -1;

  EXPECT_EQ(Row(Result(MODULE_VDEC, 299, 299, 3), &fail), vdec + GREEN + "    PASS" + GREY + "  299/  299\t   \n");
  EXPECT_EQ(fail, 0);

  // Zero frames on both sides is reported as no data and does not count as a failure.
  EXPECT_EQ(Row(Result(MODULE_VDEC, 0, 0, 3), &fail), vdec + GREY + B(9) + "(no---data)" + R + "\n");
  EXPECT_EQ(fail, 0);

  // Audio may differ in frame count, 100 against 90, and still pass; the video decoder below fails
  // on a difference of one.
  EXPECT_EQ(Row(Result(MODULE_AUDIO, 100, 90, 3), &fail), R + "  [Audio] " + GREEN + "    PASS" + GREY + "  100/   90\t   \n");
  EXPECT_EQ(fail, 0);

  EXPECT_EQ(Row(Result(MODULE_VDEC, 298, 299, 3), &fail),
            vdec + RED + "   FAIL!" + R + DRED + "  298" + R + "/  299" + DRED + " frame-count-error" + R + GREY + B(23) +
                "0/0" + B(11) + "-" + B(12) + "-" + "-" + R + "\n");
  EXPECT_EQ(fail, 1);

  CM_Verify_Result drop = Result(MODULE_VDEC, 10, 10, 2);
  // A dump text of -1 in column 0 is shown as FrameDrop in place of the column name and both
  // values.
  drop.failFields = {{5, 0, "5", "-1"}};
  EXPECT_EQ(Row(drop, &fail), vdec + RED + "   FAIL!" + R + GREY + "   10/   10" + B(18) + R + B(23) + "1/1" +
                                  "frame      5" + "FrameDrop\n");
  EXPECT_EQ(fail, 1);

  // "1/2" is wrong frames over fail fields. The second mismatch gets its own line, indented by the
  // width of everything before the first column name: 10 + 8 + 11 + 18 + 23 + 3 + 12 = 85.
  CM_Verify_Result two = Result(MODULE_VDEC, 20, 20, 0);
  two.columnNames = {"frame_no", "a", "b", "crc", "d", "pts"};
  two.failFields = {{12, 3, "g3", "d3"}, {12, 5, "g5", "d5"}};
  EXPECT_EQ(Row(two, &fail), vdec + RED + "   FAIL!" + R + GREY + "   20/   20" + B(18) + R + B(23) + "1/2" +
                                 "frame     12" + B(10) + "crc" + DRED + B(8) + "d3" + R + "/" + R + B(8) + "g3" + R + "\n" +
                                 B(85) + B(10) + "pts" + DRED + B(8) + "d5" + R + "/" + B(8) + "g5" + "\n");

  // Both faults in one row. " frame-count-error" is 18 characters, the same as the B(18) printed
  // when the counts agree, so the later columns stay aligned.
  CM_Verify_Result counts = Result(MODULE_SCALER, 9, 10, 2);
  counts.failFields = {{3, 1, "g", "d"}};
  EXPECT_EQ(Row(counts, &fail), R + "  [Scaler]" + RED + "   FAIL!" + R + DRED + "    9" + R + "/   10" + DRED +
                                    " frame-count-error" + R + B(23) + "1/1" + "frame      3" + B(11) + "c1" + DRED + B(9) +
                                    "d" + R + "/" + R + B(9) + "g" + R + "\n");
}

TEST(CMModel, VerifierStatusFailsTheRowAndNotesFollowIt) {
  int fail = -1;
  // Audio passes different frame counts, but not a failed comparison.
  CM_Verify_Result audio = Result(MODULE_AUDIO, 100, 100, 6);
  audio.verifyStatus = 15;
  EXPECT_EQ(Row(audio, &fail), R + "  [Audio] " + RED + "   FAIL!" + R + GREY + "  100/  100" + B(18) + R + GREY + B(23) +
                                   "0/0" + B(11) + "-" + B(6) + "status:15" + R + "\n");
  EXPECT_EQ(fail, 1);
  CM_Verify_Result vo = Result(MODULE_VO, 10, 10, 2);
  // A note is printed on its own line below the row and leaves the verdict at PASS.
  vo.notes = {"Golden file set by x: /g"};
  EXPECT_EQ(Row(vo, &fail), R + "  [VO]    " + GREEN + "    PASS" + GREY + "   10/   10\t   \n" + GREY + B(10) +
                                "Golden file set by x: /g" + R + "\n");
  EXPECT_EQ(fail, 0);
}

TEST(CMModel, ValuePrintByColumnName) {
  CM_Sandbox box;
  CM_Verify_Result r = Result(MODULE_VO, 3, 3, 0);
  r.columnNames = {"frame_no", "crc_main", "pts.L", "width"};
  r.failFields = {{1, 1, "g", "d"}, {1, 2, "g", "d"}, {1, 3, "g", "d"}};
  // Prints one fail field by its index in failFields, not by frame; index 7 is past the three
  // entries and prints nothing.
  auto print = [&](int i) {
    std::ostringstream s;
    r.Print_Dump_Golden_Value(i, s);
    return s.str();
  };
  const std::string W = "\x1b[0;37m";
  EXPECT_EQ(print(0), DRED + B(8) + "CRC" + W);
  EXPECT_EQ(print(1), DRED + B(7) + "erro" + W);
  EXPECT_EQ(print(2), GREY + B(4) + "d" + W + GREY + "/" + GREY + "g" + B(4) + W);
  EXPECT_EQ(print(7), "");
  // With this global set, a CRC column prints its dump and golden values instead of the bare word
  // "CRC".
  gPrintToFile = 1;
  EXPECT_EQ(print(0), GREY + B(9) + "d" + W + GREY + "/" + GREY + "g" + B(9) + W);
}

TEST(CMModel, ColumnListWrapsAfterSixColumns) {
  CM_Sandbox box;
  CM_Verify_Result r = Result(MODULE_DVO, 0, 0, 7);
  std::ostringstream s;
  EXPECT_EQ(r.Print_Column_Name(s), 0);
  std::string expect = " [DVO]   ";
  for (int i = 0; i < 7; ++i) {
    // The continuation line is indented by 9, the width of " [DVO]   ", so the seventh column
    // starts under the first.
    if (i == 6) expect += "\n" + B(9);
    expect += " " + std::to_string(i) + ":" + GREY + B(11) + "c" + std::to_string(i) + R + " ";
  }
  EXPECT_EQ(s.str(), expect + "\n");
}

TEST(CMModel, ModuleListPairsByTypeDespiteTheConstructionOrder) {
  CM_Sandbox box;
  Init_Module_List();
  // The second call must leave seven entries, not fourteen.
  Init_Module_List();
  const struct {
    MODULE_TYPE type;
    const char* dump;
  } expect[] = {{MODULE_OMXIN, "dump_omx_input.txt"}, {MODULE_OMXOUT, "dump_omx_output.txt"}, {MODULE_VDEC, "dump_vdec.txt"},
                {MODULE_DVO, "dump_dvo.txt"},         {MODULE_VO, "dump_vo.txt"},              {MODULE_SCALER, "dump_scaler.txt"},
                {MODULE_AUDIO, "dump_audio.txt"}};
  ASSERT_EQ(gModuleList.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(gModuleList[i].moduleType, expect[i].type);
    // Each entry must point to the result of its own type; a mix-up would file one module's
    // verdict under another.
    EXPECT_EQ(gModuleList[i].verifyResult->moduleType, expect[i].type);
    EXPECT_EQ(*gModuleList[i].dumpPath, box.Root() + "/tmp/cross_module/" + expect[i].dump);
  }
  EXPECT_EQ(Get_Module_by_ID(MODULE_VO), &gModuleList[4]);
  EXPECT_EQ(Get_Module_by_ID(static_cast<MODULE_TYPE>(64)), nullptr);
  EXPECT_EQ(box.Console(), CM_Prefix("Get_Module_by_ID") + "Error! Can not find the module with ID:64\n");
  // Module types are single bits that can be combined: 4 | 32 selects VDEC and Scaler, and each
  // module not selected leaves a padded dash in its place.
  EXPECT_EQ(Module_Type_Inte_To_String(4 | 32),
            "-" + B(6) + "-" + B(7) + "VDEC  " + "-" + B(4) + "-" + B(3) + "Scaler  " + "-" + B(6));
  EXPECT_EQ(Module_Type_To_String(static_cast<MODULE_TYPE>(64)), "[other] ");
  EXPECT_TRUE(CM_Nothing_Compared());
  // One module with a golden frame count is enough to say that something was compared.
  gModuleList[6].verifyResult->goldenFrameCount = 5;
  EXPECT_FALSE(CM_Nothing_Compared());
}

}  // namespace
