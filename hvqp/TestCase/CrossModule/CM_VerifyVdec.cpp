// The video decoder's verifier: its table of 24 numbers per frame against
// the golden table, row by row to the end of either.
//
// Skip rules: none, in either table (the title words only). pts and
// 90k_counter are read and not compared: they depend on when the run
// started.
#include <string>

#include "CM_DumpVerify.h"

namespace {
const char* const kVdecTitle[24] = {"Frm",     "Width",     "Height",    "CRC",       "Fr",         "Pts",
                                    "90k_counter", "HDR_type", "Pri_X1",  "Pri_X2",    "Pri_X3",     "Pri_Y1",
                                    "Pri_Y2",  "Pri_Y3",    "White_X",   "White_Y",   "MaxDispLu",  "MinDispLu",
                                    "TransChar", "MatrixCoef", "ColorPri", "FullRange", "MaxCll",   "MaxFALL"};
bool VdecHex(int j) { return j == 3; }
}  // namespace

CM_Verify_Result Verify_VDEC(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_VDEC);
  CM_Row_Lines lines("VDEC");
  r.columnNames = {"frame_no",   "width",       "height",     "crc",       "frame_rate",  "pts",
                   "90k_counter", "hdrInfo",    "pri_x1",     "pri_x2",    "pri_x3",      "pri_y1",
                   "pri_y2",     "pri_y3",      "white_x",    "white_y",   "max_disp_lu", "min_disp_lu",
                   "trans_char", "matrix_coef", "color_pri",  "full_range", "max_c_cll",  "max_fall"};
  using Layout = CM_Number_Reader::Layout;
  CM_Number_Reader g(golden, false, Layout::kDecoder, 24, VdecHex);
  if (!g.Opened()) {
    puts("Dump_Info(VDEC) - open text file1 fail");
    r.addFailField(0, 0, "NULL", "NULL");
    return r;
  }
  CM_Number_Reader d(dump, true, Layout::kDecoder, 24, VdecHex);
  if (!d.Opened()) {
    puts("Dump_Info(VDEC) - open text file2 fail");
    r.addFailField(0, 0, "NULL", "NULL");
    return r;
  }
  printf("%s", g.Title().c_str());
  puts("DumpInfo(VDEC) - File1 title string end!");
  printf("%s", d.Title().c_str());
  puts("DumpInfo(VDEC) - File2 title string end!");

  int frame = 0, diffs = 0, compared = 0;
  for (;;) {
    const bool gRow = g.Next();
    const bool dRow = d.Next();
    bool end = !gRow || !dRow;
    for (int j = 0; j < 24; ++j) {
      const bool hex = j == 3;
      const bool gOk = j < g.Available(), dOk = j < d.Available();
      const int32_t gv = gOk ? g.Value(j) : 0, dv = dOk ? d.Value(j) : 0;
      if (!gOk || !dOk) {
        // A row ends early on one side: the other side's value is missing
        // there, and nothing after it is in step any more.
        if (gOk || dOk) {
          const int at = gOk ? (j == 0 ? gv : frame) : (j == 0 ? dv : frame);
          r.addFailField(at, j, gOk ? (hex ? CM_Hex(gv) : CM_Dec(gv)) : "-1",
                         dOk ? (hex ? CM_Hex(dv) : CM_Dec(dv)) : "-1");
          if (lines.Show()) {
            printf("vdec info compare fail in frame %d, %s ,val=%x %x \n", at, kVdecTitle[j],
                   static_cast<unsigned>(gv), static_cast<unsigned>(dv));
          }
          ++diffs;
        }
        end = true;
        break;
      }
      if (j == 0) frame = gv;
      if (j == 5 || j == 6 || gv == dv) continue;
      if (lines.Show()) {
        printf("vdec info compare fail in frame %d, %s ,val=%x %x \n", frame, kVdecTitle[j],
               static_cast<unsigned>(gv), static_cast<unsigned>(dv));
      }
      r.addFailField(frame, j, hex ? CM_Hex(gv) : CM_Dec(gv), hex ? CM_Hex(dv) : CM_Dec(dv));
      ++diffs;
    }
    if (gRow && dRow) ++compared;  // a whole row of each
    if (end) break;
  }
  if (diffs) printf("vdec info compare frame %d Fail %d item !!!\n", frame, diffs);
  else printf("vdec info compare frame %d PASS !!!\n", frame);
  CM_Judge_Tables(r, "VDEC", CM_Read_Out(compared, g, d));
  return r;
}
