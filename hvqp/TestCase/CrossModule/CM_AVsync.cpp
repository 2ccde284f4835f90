// The AV-sync analysis: for every marker picture at the scaler, the time
// between the picture at the video output and its beep in the sound.
#include "CM_AVsync.h"

#include <iomanip>

#include "CM_Seams.h"

namespace {

const char* const kPurple = "\x1b[0;35m";
const char* const kBrightPurple = "\x1b[1;35m";

bool IsScalerMarker(const std::string& crcPanel) { return crcPanel == "1e82234e" || crcPanel == "4830d127"; }
bool IsVoMarker(const std::string& crc) { return crc == "1b184f64" || crc == "c5b6c53"; }

void FormatReset(std::ostream& s) { s.copyfmt(gCoutFormat); }

}  // namespace

int AVsync_Find_Audio_Frame_By_Time(uint32_t t, uint32_t w, AV_Sync_Info* audio) {
  if (!audio) return 0;
  const std::vector<AV_Sync_Field>& a = audio->avFields;
  const size_t n = a.size();
  if (n <= 100) return 0;  // samples 0..99 are never considered
  const uint32_t lo = t - w, hi = t + w;  // unsigned: wraps as the board's code does
  size_t i = 100;
  while (i < n && a[i].time_90k < lo) ++i;
  size_t j = i;
  while (j < n && a[j].time_90k < hi) ++j;
  for (size_t k = i; k < j; ++k) {
    if (CM_Atoi(a[k].crc) > 1000000) return static_cast<int>(k);
  }
  return 0;
}

int Print_AVsync_Anayze_Result(AV_Sync_Info* vo, AV_Sync_Info* scaler, AV_Sync_Info* audio, std::ostream& S) {
  static const std::vector<AV_Sync_Field> kNone;
  const std::vector<AV_Sync_Field>& V = vo ? vo->avFields : kNone;
  const std::vector<AV_Sync_Field>& C = scaler ? scaler->avFields : kNone;
  const std::vector<AV_Sync_Field>& A = audio ? audio->avFields : kNone;

  CM_Say("Print_AVsync_Anayze_Result") << "List the AV Sync Result:" << '\n';
  CM_Out() << '\n';

  S << std::setfill('=') << kPurple << std::setw(30) << "" << kBrightPurple << "[AV Sync Result]" << kPurple
    << std::setw(84) << "" << '\n';
  FormatReset(S);
  S << kBrightPurple << std::setw(6) << "beep" << std::setw(13) << "Frame" << std::setw(11) << "TimeDiff"
    << std::setw(15) << "Result"
    << "Posision" << cmsgr::kWhite << '\n';

  // A list cut at its bound is not the whole dump: nothing is measured.
  bool whole = true;
  for (const AV_Sync_Info* list : {vo, scaler, audio}) {
    if (list == nullptr || list->samplesOver == 0) continue;
    whole = false;
    S << cmsgr::kDarkRed << Module_Type_To_String_Simple(list->moduleType) << " dump holds "
      << list->avFields.size() + list->samplesOver << " samples, more than " << CM_AVsync_Sample_Bound()
      << ": not analysed" << cmsgr::kWhite << '\n';
  }
  const uint32_t t0 = C.empty() ? 0 : C[0].time_90k;
  int n = 0, result = whole ? 0 : 1;
  for (const AV_Sync_Field& s : whole ? C : kNone) {
    if (!IsScalerMarker(s.crcPanel)) continue;
    ++n;
    const int frame = s.frameNo;
    const uint32_t t = s.time_90k;
    // The marker's picture at the video output: the first sample of its
    // frame, or a marker picture among the ten before it.
    size_t m = V.size();
    for (size_t k = 0; k < V.size(); ++k) {
      if (V[k].frameNo == frame) {
        m = k;
        break;
      }
    }
    const bool haveVo = m < V.size() && m >= 10;
    size_t e = m;
    if (haveVo) {
      for (size_t k = m - 10; k < m; ++k) {
        if (IsVoMarker(V[k].crc)) {
          e = k;
          break;
        }
      }
    }
    const int a = AVsync_Find_Audio_Frame_By_Time(t, kAVsyncWindow, audio);
    // No beep found (index 0) is no measurement either: sample 0 lies
    // outside every search.
    const bool haveAudio = a > 0;

    S << kPurple << std::setw(4) << n << "| " << cmsgr::kWhite << "frame " << std::setw(7) << frame;
    if (!haveVo || !haveAudio) {
      S << " " << std::setw(4) << "-" << "ms    " << cmsgr::kDarkRed << std::setw(15) << "no data";
      result = 1;
    } else {
      const AV_Sync_Field& As = A[static_cast<size_t>(a)];
      const uint32_t diff = As.pts - V[e].pts + t - As.time_90k - As.buf_delay;
      int64_t D = static_cast<int64_t>(static_cast<int32_t>(diff)) / 90 + gAVsyncOffsetMs;
      if (D > INT32_MAX) D = INT32_MAX;
      if (D < INT32_MIN) D = INT32_MIN;
      if (D >= 1) {
        S << "+" << std::setw(4) << D << "ms    ";
        if (D <= 20) {
          S << cmsgr::kGreen << std::setw(15) << "PASS";
        } else {
          S << cmsgr::kDarkRed << "FAIL(+" << std::setw(3) << (D - 20) << "ms)   ";
          result = 1;
        }
      } else {
        S << " " << std::setw(4) << D << "ms    ";
        if (D >= -30) {
          S << cmsgr::kGreen << std::setw(15) << "PASS";
        } else {
          S << cmsgr::kDarkRed << "FAIL: (" << std::setw(3) << (D + 30) << "ms)  ";
          result = 1;
        }
      }
    }
    const float position = static_cast<float>(t - t0) / 90.0f / 1000.0f;
    S << cmsgr::kWhite << std::fixed << std::setprecision(1) << std::setw(6) << position << "s" << cmsgr::kWhite
      << '\n';
    if (gDebugLevel != 0) {
      S << cmsgr::kGrey << "       [Scaler]" << s << '\n';
      if (m < V.size()) S << cmsgr::kGrey << "       [VO]    " << V[e] << '\n';
      if (haveAudio) S << cmsgr::kGrey << "       [Audio] " << A[static_cast<size_t>(a)] << '\n';
    }
  }

  if (n == 0 && whole) {
    // Not one marker measured: nothing shows that picture and sound agree.
    S << cmsgr::kDarkRed << "no marker measured" << cmsgr::kWhite << '\n';
    result = 1;
  }
  S << '\n';
  S << kPurple << " *AV sync tolerance:" << kBrightPurple << "(+20ms)" << kPurple << " ~ " << kBrightPurple
    << "(-30ms)" << kPurple
    << "                         (TimeDiff = videoTime - audioTime,    +:audio ahead  -:audio delay)" << '\n';
  S << kPurple << std::setfill('=') << std::setw(130) << "" << '\n' << '\n' << '\n';
  FormatReset(S);
  return result;
}
