// The video integration table: the six video modules' mismatches frame by
// frame, with the stream's timing changes taken from the golden OMX-output
// table of the current case.
#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <vector>

#include "CM_DumpVerify.h"
#include "CM_Playback.h"
#include "CM_Report.h"
#include "CM_ReportText.h"
#include "CM_Seams.h"
#include "CM_TestCaseList.h"

using namespace cmsgr;
using std::setw;

namespace {
constexpr const char* kOp = "Print_Video_Integration_Table";
constexpr int kVideoModules = 6;
// Frames the timing tables hold; rows of the golden table numbered outside
// 0 .. kTimingFrames-1 are not stored.
constexpr int kTimingFrames = 5000;
constexpr size_t kTimingLineMax = 1023;

struct Timing {
  std::vector<int> width = std::vector<int>(kTimingFrames, 0);
  std::vector<int> height = std::vector<int>(kTimingFrames, 0);
  std::vector<int> hdr = std::vector<int>(kTimingFrames, 0);
  std::vector<int> rate = std::vector<int>(kTimingFrames, 0);  // thousandths of a frame per second

  bool Changed(int f) const {
    return width[f] != width[f - 1] || height[f] != height[f - 1] || hdr[f] != hdr[f - 1] || rate[f] != rate[f - 1];
  }
};

// Reads the golden OMX-output table; returns the frame number of its last
// row (0 when it cannot be read).
int ReadTiming(const std::string& path, Timing& t) {
  int last = 0;
  CM_File f = CM_Open_Table(path);
  if (!f) return last;
  std::string line;
  while (CM_Table_Line(f.get(), line, kTimingLineMax)) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 6) {
      const size_t comma = line.find(',', at);
      fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    fields.resize(6);
    const int frame = CM_Atoi(fields[0]);  // the title row reads as frame 0
    last = frame;
    if (frame < 0 || frame >= kTimingFrames) continue;
    t.width[frame] = CM_Atoi(fields[2]);
    t.height[frame] = CM_Atoi(fields[3]);
    t.hdr[frame] = CM_Atoi(fields[4]);
    t.rate[frame] = CM_Atoi(fields[5]);
  }
  return last;
}

// The wrong-frame row of frame f, or null outside the module's table.
const wrongFrameRow* Row(const CM_Verify_Result& r, int f) {
  if (f < 0 || static_cast<size_t>(f) >= r.wrongFrameTable.size()) return nullptr;
  return &r.wrongFrameTable[static_cast<size_t>(f)];
}

// Index in failFields of the k-th mismatch of frame f; -1 when there is none
// (a frame that came back later in the list counts runs that may end early).
int Mismatch(const CM_Verify_Result& r, int f, int k) {
  const wrongFrameRow* row = Row(r, f);
  if (row == nullptr || static_cast<int64_t>(row->failCount) <= k) return -1;
  const uint64_t e = static_cast<uint64_t>(row->firstIndex) + static_cast<uint64_t>(k);
  return e < r.failFields.size() ? static_cast<int>(e) : -1;
}

int Count(const CM_Verify_Result& r, int f) {
  const wrongFrameRow* row = Row(r, f);
  return row == nullptr ? 0 : static_cast<int>(std::min<uint32_t>(row->failCount, INT32_MAX));
}
}  // namespace

void Print_Video_Integration_Table(std::ostream& s) {
  if (gModuleList.size() < static_cast<size_t>(kVideoModules)) return;
  const CM_TestCase* tc = Get_Current_TestCase();
  const bool console = CM_Is_Console(s);
  CM_Verify_Result* video[kVideoModules];
  for (int v = 0; v < kVideoModules; ++v) video[v] = gModuleList[static_cast<size_t>(v)].verifyResult;

  Timing timing;
  const int last = ReadTiming(Get_Golden_Path(tc, MODULE_OMXOUT), timing);

  // Every video module must hold a row for every frame up to last; the first
  // frame one lacks is reported (frames rising, modules in list order).
  if (last >= 0) {
    int shortest = -1;
    for (int v = 0; v < kVideoModules; ++v) {
      if (last >= video[v]->wrongFrameRows && (shortest < 0 || video[v]->wrongFrameRows < video[shortest]->wrongFrameRows)) {
        shortest = v;
      }
    }
    if (shortest >= 0) {
      const CM_Verify_Result& r = *video[shortest];
      CM_Say(kOp) << "ERROR: Array size too small!   fremeNo:" << (r.wrongFrameRows < 0 ? 0 : r.wrongFrameRows)
                  << ", wrongFrameBufSize:" << r.wrongFrameRows << ", module:" << static_cast<int>(r.moduleType)
                  << '\n';
      return;
    }
  }
  const size_t frames = last >= 0 ? static_cast<size_t>(last) + 1 : 0;
  std::vector<int> mask(frames, 0);
  int total = 0;
  for (size_t j = 0; j < frames; ++j) {
    for (int v = 0; v < kVideoModules; ++v) {
      if (Count(*video[v], static_cast<int>(j)) != 0) mask[j] |= video[v]->moduleType;
    }
    if (mask[j] != 0) ++total;
  }

  s << kMagenta;
  s.fill(' ');
  s << setw(93) << "" << "Total Wrong Frame: " << kBoldMagenta << setw(4) << total << kMagenta << "  (Dump/Golen)" << '\n';
  s << kMagenta;
  CM_Frame_Title(s, 30, CM_Case_Title("VideoResult"), 78);
  gPrintToFile = console ? 0 : 1;

  int width[kVideoModules];
  for (int v = 0; v < kVideoModules; ++v) {
    if (console) width[v] = v < 4 ? 14 : 25;
    else width[v] = video[v]->failFields.empty() ? 9 : 35;
  }
  static const char* const kLabels[kVideoModules] = {"[OMXIN]", "[OMXOUT]", "[VDEC]", "[DVO]", "[VO]", "[Scaler]"};
  s << kBoldMagenta << setw(12) << " ";
  for (int v = 0; v < kVideoModules; ++v) s << setw(width[v]) << kLabels[v];
  s << kReset << '\n';

  // Frames of the first two seconds, by the rate of frame 1, are not listed.
  const int listedFrom = 2 * (timing.rate[1] / 1000);
  int rowsWritten = 0, processed = 0;
  bool armed = false;
  for (int f = 0; f <= last; ++f) {
    if (f < kTimingFrames && (f == 0 || timing.Changed(f))) {
      s << kGrey;
      s.fill(' ');
      s << setw(6) << "frame" << setw(5) << f << "<[Timing]" << "[" << setw(4) << timing.width[f] << "*" << setw(4)
        << timing.height[f] << "][" << setw(2) << timing.rate[f] / 1000 << "]" << "["
        << (timing.hdr[f] == 1 ? "HDR" : "SDR") << "]";
      s.fill('-');
      s << setw(70) << "";
      s.fill(' ');
      s << "[Timing]>" << kReset << '\n';
    }
    if (mask[static_cast<size_t>(f)] == 0 || f < listedFrom) continue;
    int rows = 0;
    for (int v = 0; v < kVideoModules; ++v) rows = std::max(rows, Count(*video[v], f));
    for (int k = 0; k < rows; ++k) {
      if (k == 0) s << kMagenta << "frame " << setw(6) << f << kReset;
      else s << setw(12) << "  ";
      if (++rowsWritten == 25) armed = true;
      for (int v = 0; v < kVideoModules; ++v) {
        CM_Verify_Result& r = *video[v];
        const int e = Mismatch(r, f, k);
        if (e < 0) {
          s << kGrey << setw(width[v]) << (k == 0 ? "-----" : "     ") << kReset;
          continue;
        }
        const VerifyFailField& field = r.failFields[static_cast<size_t>(e)];
        if ((r.moduleType == MODULE_DVO || r.moduleType == MODULE_VO) && field.fieldIdx == 0) {
          s << kDarkRed << setw(width[v]) << "-  FrameDrop" << kReset;
          continue;
        }
        s << (k == 0 ? kReset : kGrey) << setw(2) << field.fieldIdx << " " << kReset
          << setw(r.moduleType == MODULE_SCALER ? 13 : 11) << r.Column_Name(field.fieldIdx);
        if (!console || r.moduleType == MODULE_VO || r.moduleType == MODULE_SCALER) r.Print_Dump_Golden_Value(e, s);
      }
      s << '\n';
    }
    ++processed;
    const int remaining = total - processed;
    if (!armed || !console || remaining <= 15) continue;
    CM_Say(kOp) << "There are other more " << remaining << " frame, continune to print ? (1)Yes (2)No  ";
    int answer = 2;
    std::string word;
    if (gAutoMode != 0) {
      s << '\n';
      CM_Say(kOp) << "Your are in Auto Mode, ignore to print more " << remaining << " frame... " << '\n';
    } else if (CM_Read_Word(word)) {
      answer = CM_Atoi(word);
    } else {
      s << '\n';  // no operator left to answer: stop listing
    }
    if (answer == 2) break;
    if (answer != 1) CM_Say(kOp) << "Can not recognize your selection!" << '\n';
    armed = false;
  }

  s << kMagenta;
  s.fill('=');
  CM_Rule(s, 130);
  s << kReset << '\n' << '\n' << '\n';
  CM_Format_Reset(s);
}
