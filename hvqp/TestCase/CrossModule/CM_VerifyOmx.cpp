// The OMX verifiers: the OMX layer's input and output tables (text fields,
// one row per buffer) against their golden tables, matched by frame number.
#include <string>
#include <vector>

#include "CM_DumpVerify.h"
#include "CM_Seams.h"

namespace {

using Fields = std::vector<std::string>;

void reportMissingFields(CM_Verify_Result& r, const Fields& g, int frame, size_t count) {
  for (size_t i = 0; i < count; ++i) r.addFailField(frame, static_cast<int>(i), g[i], "-1");
}

// What OMX input passes over: the first 10 rows of each table, read side by
// side.
bool OmxInFirst(int row) { return row <= 10; }

// What OMX output passes over: the first 120 rows of each table, read side
// by side, and after them the settling rows (frame numbers below frame rate
// / 500) of either.
constexpr int kOmxOutFirstRows = 120;
bool OmxOutFirst(int row) { return row <= kOmxOutFirstRows; }

}  // namespace

CM_Verify_Result Verify_OMX_Input(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_OMXIN);
  r.columnNames = {"frame_no", "90k_counter", "input_size", "input_flags", "pts.L"};
  CM_Text_Reader g(golden, false, 5, {0}), d(dump, true, 5, {0});
  if (!CM_Tables_Opened(r, g, d)) return r;
  g.zone = d.zone = [](const Fields&, int row) { return OmxInFirst(row); };
  CM_Text_Pair t(g, d, {234, 240, 218, 218, true});
  t.Titles();
  CM_Read_State s = CM_Read_State::kBoth;
  int compared = 0;
  while (t.Next(s)) {
    s = CM_Read_State::kBoth;
    if (OmxInFirst(g.Rows()) && OmxInFirst(d.Rows())) continue;
    const Fields& G = g.Fields();
    const Fields& D = d.Fields();
    const int gf = CM_Atoi(G[0]), df = CM_Atoi(D[0]);
    if (G[0] != D[0] && gf != df) {
      if (gf < df) {
        s = CM_Read_State::kGoldenOnly;
        continue;
      }
      reportMissingFields(r, G, gf, 5);
      printf("[hvqp:%d] golden->frame_no:%d, but missing sampe. cur sample no:%d\n", 275, gf, df);
      break;
    }
    ++compared;
    int mask = 0;
    if (G[0] != D[0]) {
      r.addFailField(gf, 0, G[0], D[0]);
      mask |= 0x20;
    }
    if (G[2] != D[2]) {
      r.addFailField(gf, 2, G[2], D[2]);
      mask |= 8;
    }
    if (G[3] != D[3]) {
      r.addFailField(gf, 3, G[3], D[3]);
      mask |= 4;
    }
    if (G[4] != D[4]) {
      r.addFailField(gf, 4, G[4], D[4]);
      mask |= 2;
    }
    CM_Print_Field_Mask(gf, mask);
    if (mask) break;
  }
  CM_Judge_Tables(r, "OMX input", CM_Read_Out(compared, g, d));
  return r;
}

CM_Verify_Result Verify_OMX_Output(const std::string& golden, const std::string& dump) {
  CM_Verify_Result r(MODULE_OMXOUT);
  CM_Row_Lines lines("OMX output");
  r.columnNames = {"frame_no", "90k_counter", "width", "height", "hdrInfo", "frame_rate", "pts.L"};
  CM_Text_Reader g(golden, false, 7, {0, 5}), d(dump, true, 7, {0, 5});
  if (!CM_Tables_Opened(r, g, d)) return r;
  CM_Settling_Rows settling("OMX output");
  g.zone = d.zone = [&settling](const Fields& f, int row) {
    return OmxOutFirst(row) || settling.Below(CM_Atoi(f[0]), f[5]);
  };
  CM_Text_Pair t(g, d, {281, 287, 265, 273, false});
  t.Titles();
  CM_Read_State s = CM_Read_State::kBoth;
  int compared = 0;
  while (t.Next(s)) {
    s = CM_Read_State::kBoth;
    if (OmxOutFirst(g.Rows()) && OmxOutFirst(d.Rows())) continue;
    if (g.PassedOver()) {
      s = CM_Read_State::kGoldenOnly;
      continue;
    }
    if (d.PassedOver()) {
      s = CM_Read_State::kDumpOnly;
      continue;
    }
    const Fields& G = g.Fields();
    const Fields& D = d.Fields();
    const int gf = CM_Atoi(G[0]), df = CM_Atoi(D[0]);
    if (G[0] != D[0] && gf != df) {
      reportMissingFields(r, G, gf, 7);
      if (gf < df) {
        if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is larger!!\n", 329, gf, df);
        s = CM_Read_State::kGoldenOnly;
      } else {
        if (lines.Show()) printf("[hvqp:%d] golden->frame_no:%d, but sampe->frame_no:%d is less!!\n", 342, gf, df);
        s = CM_Read_State::kDumpOnly;
      }
      continue;
    }
    ++compared;
    int mask = 0;
    if (G[0] != D[0]) {
      r.addFailField(gf, 0, G[0], D[0]);
      mask |= 0x80;
    }
    if (G[2] != D[2] && lines.Show()) {
      printf("[hvqp] warning frame_no:%d golden_width:%d, sample_width:%d \n", gf, CM_Atoi(G[2]), CM_Atoi(D[2]));
    }
    if (G[4] != D[4]) {
      r.addFailField(gf, 4, G[4], D[4]);
      mask |= 8;
    }
    if (G[5] != D[5]) {
      const int gr = CM_Atoi(G[5]), dr = CM_Atoi(D[5]);
      if (lines.Show()) printf("[hvqp] warning frame_no:%d golden_fps:%d, sample_fps:%d \n", gf, gr, dr);
      const int64_t diff = static_cast<int64_t>(gr) - dr;
      if (diff > 6000 || diff < -6000) {
        r.addFailField(gf, 5, G[5], D[5]);
        mask |= 4;
      }
    }
    if (G[6] != D[6]) {
      r.addFailField(gf, 6, G[6], D[6]);
      mask |= 2;
    }
    CM_Print_Field_Mask(gf, mask);
    if (mask) break;
  }
  CM_Judge_Tables(r, "OMX output", CM_Read_Out(compared, g, d));
  return r;
}
