/*
 * Builds a table as one string in memory: the constructor puts in the module's title line, and
 * each row method appends one line. The row methods return the writer itself, so calls can be
 * chained and rows stand in call order. Nothing reaches the disk until To writes the whole text.
 * Row width is not checked, so callers must pass as many values as the format has.
 */
#include "CM_DumpTableWriter.h"

#include <cstdio>
#include <fstream>

DumpTableWriter::DumpTableWriter(MODULE_TYPE m) : m_(m) {
  switch (m) {
    case MODULE_AUDIO: text_ = "frame_no,90k_counter,sample_rate,channel_no,pcm_data_crc,pts,buffer_delay\n"; break;
    case MODULE_OMXIN: text_ = "frame_no, 90k_counter, input_size, input_flags, pts.L\n"; break;
    case MODULE_OMXOUT: text_ = "frame_no, 90k_counter, width, height, hdrInfo, frame_rate, pts.L\n"; break;
    case MODULE_DVO: text_ = "frame_no, state, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, pts.L, ... fr\n"; break;
    case MODULE_VDEC:
      text_ = "Frm Width Height CRC Fr Pts 90k_counter HDR_type Pri_X1 Pri_X2 Pri_X3 Pri_Y1 Pri_Y2 Pri_Y3 "
              "White_X White_Y MaxDispLu MinDispLu TransChar MatrixCoef ColorPri FullRange MaxCll MaxFALL\n";
      break;
    case MODULE_VO:
      text_ = "frame_no,repeatCnt,misc_90k_counter,width,height,HDR_type,frame_rate,pts.H,pts.L,color_format,VO_CRC,"
              "Pri_X1,Pri_X2,Pri_X3,Pri_Y1,Pri_Y2,Pri_Y3,White_X,White_Y,MaxDispLu,MinDispLu,TransChar,MatrixCoef,"
              "FullRange,MaxCll,MaxFALL,VGIP_CRC\n";
      break;
    case MODULE_SCALER:
      text_ = "frame_no,90k_counter,width,height,crc_vgip,crc_rgb2yuv,crc_di_hzd,crc_di,crc_uzd_h,crc_uzd_v,"
              "crc_M_cap,crc_mem,crc_uzu,crc_sharp,crc_icm,crc_memc_in,crc_memc_out,crc_od,crc_panel_if,"
              "memc_cadence,frame_rate,color_fmt\n";
      break;
  }
}

// Columns count from 0: in a scaler row, column 4 is hexadecimal while a rate of 60000 in column
// 20 stays decimal.
bool DumpTableWriter::Hex(size_t c) const {
  switch (m_) {
    case MODULE_VDEC: return c == 3;
    case MODULE_VO: return c == 2 || c == 8 || c == 10 || c == 26;
    case MODULE_SCALER: return c == 1 || (c >= 4 && c <= 18);
    default: return false;
  }
}

DumpTableWriter& DumpTableWriter::Nums(const std::vector<long long>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    char buf[32];
    // The cast keeps the low 32 bits, so 0xdeadbeef is written as deadbeef.
    if (Hex(i)) snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v[i]));
    else snprintf(buf, sizeof buf, "%lld", v[i]);
    text_ += buf;
    // The last value gets a comma here too: 1 and 2 give "1,2,", elsewhere "1,2".
    if (m_ == MODULE_VDEC) text_ += ",";
    else if (i + 1 < v.size()) text_ += ",";
  }
  text_ += "\n";
  return *this;
}

DumpTableWriter& DumpTableWriter::Fields(const std::vector<std::string>& f) {
  for (size_t i = 0; i < f.size(); ++i) text_ += (i ? ", " : "") + f[i];
  text_ += "\n";
  return *this;
}

DumpTableWriter& DumpTableWriter::Dvo(const std::string& frame, const std::string& state, const std::string& pts,
                                      const std::string& rate) {
  std::vector<std::string> f(20, "0");
  f[0] = frame;
  f[1] = state;
  f[12] = pts;
  f[19] = rate;
  return Fields(f);
}

DumpTableWriter& DumpTableWriter::Drop() { return Raw("-1"); }

DumpTableWriter& DumpTableWriter::Raw(const std::string& line) {
  text_ += line + "\n";
  return *this;
}

std::string DumpTableWriter::To(const std::string& path) const {
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // caller opens the returned path.
  std::ofstream(path, std::ios::binary) << text_;
  return path;
}
