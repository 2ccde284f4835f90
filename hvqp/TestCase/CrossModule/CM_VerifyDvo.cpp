// The DVO verifier: the display video output's table of frames (text
// fields; frame state, pts and frame rate compared) against its golden
// table, synchronised on the golden's first checked frame.
//
// Skip rules (rows passed over, not compared):
//   golden | "EOS" rows                         | the end-of-stream marker holds no frame
//   golden | frames numbered below 120          | the pipeline's first frames differ from run to run
//   golden | frames below their frame rate/500  | the frames that settle after a rate change
//          (past the synchronisation these two only with the dump's row of their
//          frame: one the dump lacks, as a first frame of a numbering that starts
//          again, is missing, expected and not compared)
//   dump   | rows before the golden's first     | the dump starts wherever the driver was armed;
//          | frame (the synchronisation point)  | the golden table says where comparing starts
//   dump   | "EOS", its last row                | the end-of-stream marker holds no frame
//   dump   | the row of a frame the golden      | what the golden table passes over is not
//          | passes over after the              | compared on either side (a settling row, and
//          | synchronisation (same frame no.)   | the first frames of a numbering that starts again)
// After the synchronisation no dump row is passed over by its own fields:
// each is compared, passed over with the golden row of its frame, fails (a
// dropped frame, a frame the golden table has and the dump lacks, a frame
// compared already or one out of order), or, as a frame the golden table
// lacks, counts as not compared. A frame-rate difference ends the comparison
// in every golden frame state (a fail field only in state 2): the rows after
// it are not compared, and the verification fails by that.
#include <string>
#include <vector>

#include "CM_DumpVerify.h"
#include "CM_Seams.h"

void parseFields(const std::vector<std::string>& t, HVQP_DVO_FIELDS& row) {
  row = HVQP_DVO_FIELDS{t[0], t[1], t[19], t[12], t[1]};
}

int compareFields(const HVQP_DVO_FIELDS& G, const HVQP_DVO_FIELDS& D, CM_Verify_Result& r) {
  const int gf = CM_Atoi(G.frame_no);
  if (CM_Atoi(D.frame_state) < 0) {
    printf("[hvqp:%d] golden->frame_no:%s, but sampe->frame_no is being drop!!\n", 102, G.frame_no.c_str());
    r.addFailField(gf, 0, G.frame_no, D.frame_no);
    return 2;
  }
  int mask = 0;
  if (G.frame_no != D.frame_no) {
    r.addFailField(gf, 0, G.frame_no, D.frame_no);
    mask |= 8;
  }
  // A frame-rate difference is a mismatch in every golden frame state; the
  // state says only whether it is also recorded as a fail field.
  if (G.frame_rate != D.frame_rate) {
    if (G.frame_state == "2") r.addFailField(gf, 1, G.frame_rate, D.frame_rate);
    mask |= 4;
  }
  if (G.pts != D.pts) {
    r.addFailField(gf, 2, G.pts, D.pts);
    mask |= 2;
  }
  CM_Print_Field_Mask(gf, mask);
  return mask;
}

void reportMissingFields(const HVQP_DVO_FIELDS& G, CM_Verify_Result& r) {
  const int gf = CM_Atoi(G.frame_no);
  r.addFailField(gf, 0, G.frame_no, "-1");
  r.addFailField(gf, 1, G.frame_rate, "-1");
  r.addFailField(gf, 2, G.pts, "-1");
}

void reportRepeatFields(const HVQP_DVO_FIELDS& G, const HVQP_DVO_FIELDS& D, CM_Verify_Result& r) {
  const int gf = CM_Atoi(G.frame_no);
  r.addFailField(gf, 0, G.frame_no, D.frame_no);
  r.addFailField(gf, 1, G.frame_rate, D.frame_rate);
  r.addFailField(gf, 2, G.pts, D.pts);
}

namespace {

using Fields = std::vector<std::string>;

constexpr int kDvoFirstFrame = 120;
// The golden rows DVO reads alone before its first checked frame.
bool DvoEarly(const Fields& f) { return f[0] == "EOS" || CM_Atoi(f[0]) < kDvoFirstFrame; }

}  // namespace

CM_Verify_Result Verify_DVO(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_DVO);
  CM_Row_Lines lines("DVO");
  r.columnNames = {"frame_no", "frame_rate", "pts.L"};
  CM_Text_Reader g(golden, false, 20, {0, 1, 19}, true), d(dump, true, 20, {0, 1, 19}, true);
  if (!CM_Tables_Opened(r, g, d)) return r;
  CM_Settling_Rows settling("DVO");
  int phase = 0;  // 0 before the golden's first checked frame, 1 the dump searching it, 2 synchronised
  // The golden row passes over by its own fields (a first frame, a settling
  // row). Past the synchronisation it is passed over only with the dump's
  // row of its frame: one the dump lacks (the first frames of a numbering
  // that starts again) is expected and not compared.
  bool goldenSkips = false;
  g.zone = [&settling, &phase, &goldenSkips](const Fields& f, int) {
    goldenSkips = DvoEarly(f) || settling.Below(CM_Atoi(f[0]), f[19]);
    return f[0] == "EOS" || (phase < 2 && goldenSkips);
  };
  d.zone = [](const Fields& f, int) { return f[0] == "EOS"; };
  CM_Text_Pair t(g, d, {261, 267, 243, 251, true});
  t.Titles();
  int lastCompared = 0, lastGoldenRow = 0, fixedNo = 0, compared = 0;
  bool endedUnrecorded = false;
  std::string fixedText;
  CM_Read_State s = CM_Read_State::kBoth;
  while (t.Next(s)) {
    HVQP_DVO_FIELDS G, D;
    parseFields(g.Fields(), G);
    parseFields(d.Fields(), D);
    if (g.Eos() && lines.Show()) printf("[hvqp:%d] golden got EOS \n", 286);
    if (d.Eos()) {
      printf("[hvqp:%d] sample got EOS \n", 289);
      break;
    }
    const int gf = CM_Atoi(G.frame_no), df = CM_Atoi(D.frame_no);
    if (DvoEarly(g.Fields())) {
      // Past the synchronisation a golden row of the first frames (the
      // numbering started again) passes over the dump's row of its frame.
      if (phase == 2 && !g.Eos() && gf == df && G.frame_no == D.frame_no && g.Rows() != lastGoldenRow) {
        g.PassOver();
        d.PassOver();
        lastCompared = gf;
        lastGoldenRow = g.Rows();
        s = CM_Read_State::kBoth;
        continue;
      }
      s = CM_Read_State::kGoldenOnly;
      continue;
    }
    if (phase < 2) {
      if (phase == 0) {
        printf("[hvqp:%d] golden first check no:%d\n", 301, gf);
        fixedNo = gf;
        fixedText = G.frame_no;
      }
      phase = 1;
      if (!(df >= kDvoFirstFrame && df == fixedNo)) {
        d.PassOver();
        s = CM_Read_State::kDumpOnly;
        continue;
      }
      printf("[hvqp:%d] sample first check no:%d (%d %d)\n", 313, fixedNo, fixedNo, fixedNo);
      phase = 2;
    }
    const bool sameFrame = G.frame_no == D.frame_no || gf == df;
    // The golden row was compared already (its table ended and its last row
    // stays): this dump row repeats a compared frame.
    const bool goldenAgain = sameFrame && g.Rows() == lastGoldenRow;
    if (sameFrame && !goldenAgain) {
      lastCompared = gf;
      lastGoldenRow = g.Rows();
      if (goldenSkips) {  // a settling row: not compared, nor the dump's row of its frame
        g.PassOver();
        d.PassOver();
        s = CM_Read_State::kBoth;
        continue;
      }
      const size_t fails = r.failFields.size();
      const int mask = compareFields(G, D, r);
      if (mask == 0) ++compared;
      if (mask && r.failFields.size() == fails) {
        // A difference without a fail field (the rate, outside golden
        // state 2) still ends the comparison: what follows is not compared.
        printf("[hvqp] DVO: frame_no:%d frame_rate %s in the dump, %s in the golden table: the comparison ends there\n",
               gf, D.frame_rate.c_str(), G.frame_rate.c_str());
        endedUnrecorded = true;
      }
      if (mask) break;
      s = CM_Read_State::kBoth;
      continue;
    }
    if (gf < df && !goldenAgain) {
      if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but missing sampe. cur sample no:%d\n", 324, gf, df);
      reportMissingFields(G, r);
      const int64_t step = static_cast<int64_t>(df) - lastCompared;
      if (step != 0 && step != 1 && lines.Show()) puts("loss one line error");
      s = CM_Read_State::kGoldenOnly;
      continue;
    }
    if (df == lastCompared && CM_Atoi(D.frame_state) == 1) {
      if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is repeat!!\n", 338, gf, df);
      reportRepeatFields(G, D, r);
    } else if (df <= lastCompared) {
      // Frame numbers only grow: a second record of a compared frame, or an
      // empty one, is no frame the golden table lacks.
      if (lines.Show()) {
        printf("[hvqp] DVO: dump row %d, frame_no:%d state %s, not after the compared frame_no:%d\n", d.Rows(), df,
               D.frame_state.c_str(), lastCompared);
      }
      reportRepeatFields(G, D, r);
    }
    // Else a frame the golden table lacks: counted as not compared.
    s = CM_Read_State::kDumpOnly;
  }
  // A dump that never reached the golden's first checked frame compared
  // nothing: that frame is missing from it.
  if (phase == 1) r.addFailField(fixedNo, 0, fixedText, "-1");
  CM_Judge_Tables(r, "DVO", CM_Read_Out(compared, g, d));
  // However few rows were left after it, that row differed and the ones
  // after it were not compared.
  if (endedUnrecorded) r.addVerifyStatus(CM_STATUS_NOT_COVERED);
  return r;
}
