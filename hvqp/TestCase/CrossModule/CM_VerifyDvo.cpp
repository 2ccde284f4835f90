// The DVO verifier: the display video output's table of frames (text
// fields; frame state, pts and frame rate compared) against its golden
// table, synchronised on the golden's first checked frame.
#include <string>
#include <vector>

#include "CM_DumpVerify.h"
#include "CM_Seams.h"

namespace {

using Fields = std::vector<std::string>;

// Kept fields: frame number (token 0), frame state (1), pts.L (12), frame
// rate (19).
struct DvoRow {
  std::string frame, state, pts, rate;
};
DvoRow Kept(const Fields& f) { return DvoRow{f[0], f[1], f[12], f[19]}; }

// What DVO passes over in each table: "EOS" rows, frames numbered below 120,
// and the settling rows after them (frame numbers below frame rate / 500).
// In a dump "EOS" is the last row.
constexpr int kDvoFirstFrame = 120;
bool DvoEarly(const Fields& f) { return f[0] == "EOS" || CM_Atoi(f[0]) < kDvoFirstFrame; }

}  // namespace

CM_Verify_Result Verify_DVO(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_DVO);
  CM_Row_Lines lines("DVO");
  r.columnNames = {"frame_no", "frame_rate", "pts.L"};
  CM_Text_Reader g(golden, false, 20, {0, 1, 19}, true), d(dump, true, 20, {0, 1, 19}, true);
  if (!CM_Tables_Opened(r, g, d)) return r;
  CM_Settling_Rows settling("DVO");
  g.zone = d.zone = [&settling](const Fields& f, int) {
    return DvoEarly(f) || settling.Below(CM_Atoi(f[0]), f[19]);
  };
  CM_Text_Pair t(g, d, {261, 267, 243, 251, true});
  t.Titles();
  int lastCompared = 0, phase = 0, fixedNo = 0, compared = 0;
  std::string fixedText;
  CM_Read_State s = CM_Read_State::kBoth;
  while (t.Next(s)) {
    const DvoRow G = Kept(g.Fields()), D = Kept(d.Fields());
    if (g.Eos() && lines.Show()) printf("[hvqp:%d] golden got EOS \n", 286);
    if (d.Eos()) {
      printf("[hvqp:%d] sample got EOS \n", 289);
      break;
    }
    const int gf = CM_Atoi(G.frame), df = CM_Atoi(D.frame);
    if (DvoEarly(g.Fields())) {
      s = CM_Read_State::kGoldenOnly;
      continue;
    }
    if (phase < 2) {
      if (phase == 0) {
        printf("[hvqp:%d] golden first check no:%d\n", 301, gf);
        fixedNo = gf;
        fixedText = G.frame;
      }
      phase = 1;
      if (!(df >= kDvoFirstFrame && df == fixedNo)) {
        s = CM_Read_State::kDumpOnly;
        continue;
      }
      printf("[hvqp:%d] sample first check no:%d (%d %d)\n", 313, fixedNo, fixedNo, fixedNo);
      phase = 2;
    }
    if (G.frame != D.frame && gf != df) {
      if (gf < df) {
        if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but missing sampe. cur sample no:%d\n", 324, gf, df);
        r.addFailField(gf, 0, G.frame, "-1");
        r.addFailField(gf, 1, G.rate, "-1");
        r.addFailField(gf, 2, G.pts, "-1");
        const int64_t step = static_cast<int64_t>(df) - lastCompared;
        if (step != 0 && step != 1 && lines.Show()) puts("loss one line error");
        s = CM_Read_State::kGoldenOnly;
      } else {
        if (df == lastCompared && CM_Atoi(D.state) == 1) {
          if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is repeat!!\n", 338, gf, df);
          r.addFailField(gf, 0, G.frame, D.frame);
          r.addFailField(gf, 1, G.rate, D.rate);
          r.addFailField(gf, 2, G.pts, D.pts);
        }
        s = CM_Read_State::kDumpOnly;
      }
      continue;
    }
    lastCompared = gf;
    int mask = 0;
    if (g.PassedOver()) {
      // a settling row: not compared
    } else if (CM_Atoi(D.state) < 0) {
      printf("[hvqp:%d] golden->frame_no:%s, but sampe->frame_no is being drop!!\n", 102, G.frame.c_str());
      r.addFailField(gf, 0, G.frame, D.frame);
      mask = 2;
    } else {
      ++compared;
      if (G.frame != D.frame) {
        r.addFailField(gf, 0, G.frame, D.frame);
        mask |= 8;
      }
      // A frame-rate change counts only where the frame state says the rate
      // applies; elsewhere it is exempt and the comparison goes on.
      if (G.rate != D.rate && G.state == "2") {
        r.addFailField(gf, 1, G.rate, D.rate);
        mask |= 4;
      }
      if (G.pts != D.pts) {
        r.addFailField(gf, 2, G.pts, D.pts);
        mask |= 2;
      }
      CM_Print_Field_Mask(gf, mask);
    }
    if (mask) break;
    s = CM_Read_State::kBoth;
  }
  // A dump that never reached the golden's first checked frame compared
  // nothing: that frame is missing from it.
  if (phase == 1) r.addFailField(fixedNo, 0, fixedText, "-1");
  CM_Judge_Tables(r, "DVO", CM_Read_Out(compared, g, d));
  return r;
}
