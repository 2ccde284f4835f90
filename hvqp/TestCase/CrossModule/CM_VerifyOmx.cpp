// The OMX verifiers: the OMX layer's input and output tables (text fields,
// one row per buffer) against their golden tables, matched by frame number.
#include <string>
#include <vector>

#include "CM_DumpVerify.h"
#include "CM_Seams.h"

void parseFields(const std::vector<std::string>& t, HVQP_OMX_INPUT_FIELDS& row) {
  row = HVQP_OMX_INPUT_FIELDS{t[0], t[1], t[2], t[3], t[4]};
}

void parseFields(const std::vector<std::string>& t, OMX_HVQP_FIELDS& row) {
  row = OMX_HVQP_FIELDS{t[0], t[1], t[2], t[3], t[4], t[5], t[6]};
}

void reportMissingFields(const HVQP_OMX_INPUT_FIELDS& G, CM_Verify_Result& r) {
  const int gf = CM_Atoi(G.frame_no);
  int i = 0;
  for (const std::string* f : {&G.frame_no, &G.counter90k, &G.input_size, &G.input_flags, &G.pts})
    r.addFailField(gf, i++, *f, "-1");
}

void reportMissingFields(const OMX_HVQP_FIELDS& G, CM_Verify_Result& r) {
  const int gf = CM_Atoi(G.frame_no);
  int i = 0;
  for (const std::string* f : {&G.frame_no, &G.counter90k, &G.width, &G.height, &G.hdrInfo, &G.frame_rate, &G.pts})
    r.addFailField(gf, i++, *f, "-1");
}

// 90k_counter is not compared.
int compareFields(const HVQP_OMX_INPUT_FIELDS& G, const HVQP_OMX_INPUT_FIELDS& D, CM_Verify_Result& r) {
  const int gf = CM_Atoi(G.frame_no);
  int mask = 0;
  if (G.frame_no != D.frame_no) {
    r.addFailField(gf, 0, G.frame_no, D.frame_no);
    mask |= 0x20;
  }
  if (G.input_size != D.input_size) {
    r.addFailField(gf, 2, G.input_size, D.input_size);
    mask |= 8;
  }
  if (G.input_flags != D.input_flags) {
    r.addFailField(gf, 3, G.input_flags, D.input_flags);
    mask |= 4;
  }
  if (G.pts != D.pts) {
    r.addFailField(gf, 4, G.pts, D.pts);
    mask |= 2;
  }
  CM_Print_Field_Mask(gf, mask);
  return mask;
}

// 90k_counter and height are not compared, a width change only warns and a
// frame rate counts only beyond 6 frames per second.
int compareFields(const OMX_HVQP_FIELDS& G, const OMX_HVQP_FIELDS& D, CM_Verify_Result& r, CM_Row_Lines& lines) {
  const int gf = CM_Atoi(G.frame_no);
  int mask = 0;
  if (G.frame_no != D.frame_no) {
    r.addFailField(gf, 0, G.frame_no, D.frame_no);
    mask |= 0x80;
  }
  if (G.width != D.width && lines.Show()) {
    printf("[hvqp] warning frame_no:%d golden_width:%d, sample_width:%d \n", gf, CM_Atoi(G.width), CM_Atoi(D.width));
  }
  if (G.hdrInfo != D.hdrInfo) {
    r.addFailField(gf, 4, G.hdrInfo, D.hdrInfo);
    mask |= 8;
  }
  if (G.frame_rate != D.frame_rate) {
    const int gr = CM_Atoi(G.frame_rate), dr = CM_Atoi(D.frame_rate);
    if (lines.Show()) printf("[hvqp] warning frame_no:%d golden_fps:%d, sample_fps:%d \n", gf, gr, dr);
    const int64_t diff = static_cast<int64_t>(gr) - dr;
    if (diff > 6000 || diff < -6000) {
      r.addFailField(gf, 5, G.frame_rate, D.frame_rate);
      mask |= 4;
    }
  }
  if (G.pts != D.pts) {
    r.addFailField(gf, 6, G.pts, D.pts);
    mask |= 2;
  }
  CM_Print_Field_Mask(gf, mask);
  return mask;
}

namespace {

using Fields = std::vector<std::string>;

// OMX input's skip rules (rows passed over, not compared):
//   golden | the first 10 rows | the buffers queued before the decoder runs differ from run to run
//   dump   | the first 10 rows | likewise; both tables are read side by side there
// Every other dump row is compared or ends the comparison.
bool OmxInFirst(int row) { return row <= 10; }

// OMX output's skip rules (rows passed over, not compared):
//   golden | the first 120 rows                  | the decoder's first frames differ from run to run
//   golden | frame numbers below frame rate/500  | the frames that settle after a rate change
//   dump   | the first 120 rows                  | likewise; both tables are read side by side there
//   dump   | frame numbers below its frame rate/500 | the module's rule: likewise a dump row (a rate
//          |                                        | outside 0..240 fps passes nothing over)
// Every other dump row is compared, fails, or counts as not compared.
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
    HVQP_OMX_INPUT_FIELDS G, D;
    parseFields(g.Fields(), G);
    parseFields(d.Fields(), D);
    const int gf = CM_Atoi(G.frame_no), df = CM_Atoi(D.frame_no);
    if (G.frame_no != D.frame_no && gf != df) {
      if (gf < df) {
        s = CM_Read_State::kGoldenOnly;
        continue;
      }
      reportMissingFields(G, r);
      printf("[hvqp:%d] golden->frame_no:%d, but missing sampe. cur sample no:%d\n", 275, gf, df);
      break;
    }
    ++compared;
    if (compareFields(G, D, r)) break;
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
    OMX_HVQP_FIELDS G, D;
    parseFields(g.Fields(), G);
    parseFields(d.Fields(), D);
    const int gf = CM_Atoi(G.frame_no), df = CM_Atoi(D.frame_no);
    if (G.frame_no != D.frame_no && gf != df) {
      reportMissingFields(G, r);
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
    if (compareFields(G, D, r, lines)) break;
  }
  CM_Judge_Tables(r, "OMX output", CM_Read_Out(compared, g, d));
  return r;
}
