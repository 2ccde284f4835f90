// The AV-sync analysis: for every marker picture at the scaler, the time
// between the picture at the video output and its beep in the sound.
#include "CM_AVsync.h"

#include <climits>
#include <iomanip>
#include <unordered_map>

#include "CM_Seams.h"
#include "CM_TableReader.h"

namespace {

const char* const kPurple = "\x1b[0;35m";
const char* const kBrightPurple = "\x1b[1;35m";

bool IsScalerMarker(const std::string& crcPanel) { return crcPanel == "1e82234e" || crcPanel == "4830d127"; }
bool IsVoMarker(const std::string& crc) { return crc == "1b184f64" || crc == "c5b6c53"; }

void FormatReset(std::ostream& s) { s.copyfmt(gCoutFormat); }

bool IsBeep(const AV_Sync_Field& a) { return CM_Atoi(a.crc) > 1000000; }

// Where a list stops: the frame of its last sample of a frame shown (drop
// samples hold -1), or the 90k time of its last sample.
int64_t LastFrame(const std::vector<AV_Sync_Field>& L) {
  for (size_t k = L.size(); k-- > 0;) {
    if (L[k].frameNo != -1) return L[k].frameNo;
  }
  return INT64_MIN;  // no frame at all: it reaches none
}
int64_t LastTime(const std::vector<AV_Sync_Field>& L) { return L.empty() ? INT64_MIN : L.back().time_90k; }

// The samples of frames shown in `other` that lie past the end of `list`,
// by position from both ends: after `other`'s last sample of the last frame
// of `list` that `other` holds (all of them when the two share no frame).
// Frame numbers are matched, never ordered: a numbering that starts again
// puts lower numbers after higher ones.
int64_t FramesAfter(const std::vector<AV_Sync_Field>& list, const std::vector<AV_Sync_Field>& other) {
  std::unordered_map<int, size_t> lastOf;
  for (size_t p = 0; p < other.size(); ++p) {
    if (other[p].frameNo != -1) lastOf[other[p].frameNo] = p;
  }
  size_t from = 0;
  for (size_t k = list.size(); k-- > 0;) {
    if (list[k].frameNo == -1) continue;
    const auto at = lastOf.find(list[k].frameNo);
    if (at == lastOf.end()) continue;
    from = at->second + 1;
    break;
  }
  int64_t n = 0;
  for (size_t p = from; p < other.size(); ++p) n += other[p].frameNo != -1;
  return n;
}

// Times of the 90 kHz clock are 32-bit counts that wrap: a time lies after
// another when their difference, taken as a signed 32-bit number, is above 0.
bool TimeAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// The analysis's start in the audio list: samples before it are never read.
constexpr size_t kFirstAudioSample = 100;

// Says and returns whether `list` was read whole: its fetch reached the
// clean end of its dump and kept every sample.
bool ReadWhole(const AV_Sync_Info& list, std::ostream& S) {
  const std::string m = Module_Type_To_String_Simple(list.moduleType);
  if (list.samplesOver != 0) {
    S << cmsgr::kDarkRed << m << " dump holds " << list.avFields.size() + list.samplesOver << " samples, more than "
      << CM_AVsync_Sample_Bound() << ": not analysed" << cmsgr::kWhite << '\n';
  }
  if (list.unreadRow != 0) {
    S << cmsgr::kDarkRed << m << " dump not read whole (row " << list.unreadRow << ": " << list.unreadWhy
      << "): not analysed" << cmsgr::kWhite << '\n';
  }
  return list.samplesOver == 0 && list.unreadRow == 0;
}

// Says and returns whether `list`, which stops at `end`, covers the `after`
// samples of `other` that lie past it, within the verifiers' slack.
bool Covers(const AV_Sync_Info& list, const char* unit, int64_t end, const AV_Sync_Info& other, int64_t after,
            std::ostream& S) {
  if (after <= CM_COVERAGE_SLACK) return true;
  S << cmsgr::kDarkRed << Module_Type_To_String_Simple(list.moduleType) << " dump not read whole (";
  if (end == INT64_MIN) S << "no " << unit;
  else S << "ends at " << unit << " " << end;
  S << ", " << after << " " << Module_Type_To_String_Simple(other.moduleType)
    << " samples after it): not analysed" << cmsgr::kWhite << '\n';
  return false;
}

// The samples of `L` whose 90k time lies after `end` (all of them when
// there is no end).
int64_t TimesAfter(const std::vector<AV_Sync_Field>& L, int64_t end) {
  if (end == INT64_MIN) return static_cast<int64_t>(L.size());
  int64_t n = 0;
  for (const AV_Sync_Field& f : L) n += TimeAfter(f.time_90k, static_cast<uint32_t>(end));
  return n;
}

// The lists cover one another: the video output and the scaler the same
// frames, from their ends; the sound and the scaler the same time, each
// reaching the other's end.
bool CoverOneAnother(const AV_Sync_Info& vo, const AV_Sync_Info& sc, const AV_Sync_Info& au, std::ostream& S) {
  const std::vector<AV_Sync_Field>&V = vo.avFields, &C = sc.avFields, &A = au.avFields;
  const int64_t scTime = LastTime(C), auTime = LastTime(A);
  bool ok = Covers(vo, "frame", LastFrame(V), sc, FramesAfter(V, C), S);
  ok = Covers(sc, "frame", LastFrame(C), vo, FramesAfter(C, V), S) && ok;
  ok = Covers(au, "90k time", auTime, sc, TimesAfter(C, auTime), S) && ok;
  return Covers(sc, "90k time", scTime, au, TimesAfter(A, scTime), S) && ok;
}

// A scaler marker is measured on the first video-output sample of its
// frame or on a marker picture among the samples this far before it.
constexpr size_t kLookBack = 10;

// The scaler list holds every marker the video output shows: each marker
// picture at the video output (the first sample of a run of marker
// samples) lies among the samples a scaler marker is measured on. A scaler
// list that lost a marker (its row, or its panel CRC), or holds it on
// another frame, would leave that picture unmeasured, or measure the marker
// on a picture that is not it, while the rest passes.
bool EveryVoMarkerHeld(const AV_Sync_Info& vo, const AV_Sync_Info& sc, std::ostream& S) {
  const std::vector<AV_Sync_Field>&V = vo.avFields, &C = sc.avFields;
  // The first video-output sample of each frame, as the measurement finds it.
  std::unordered_map<int, size_t> firstOf;
  for (size_t k = 0; k < V.size(); ++k) firstOf.emplace(V[k].frameNo, k);
  std::vector<bool> held(V.size(), false);
  for (const AV_Sync_Field& c : C) {
    if (!IsScalerMarker(c.crcPanel)) continue;
    const auto at = firstOf.find(c.frameNo);
    if (at == firstOf.end()) continue;
    const size_t m = at->second;
    for (size_t k = m >= kLookBack ? m - kLookBack : 0; k <= m; ++k) held[k] = true;
  }
  for (size_t k = 0; k < V.size(); ++k) {
    if (!IsVoMarker(V[k].crc) || (k > 0 && IsVoMarker(V[k - 1].crc)) || held[k]) continue;
    S << cmsgr::kDarkRed << Module_Type_To_String_Simple(sc.moduleType) << " dump not read whole (the "
      << Module_Type_To_String_Simple(vo.moduleType) << " marker picture of frame " << V[k].frameNo << " is no "
      << Module_Type_To_String_Simple(sc.moduleType) << " marker's): not analysed" << cmsgr::kWhite << '\n';
    return false;
  }
  return true;
}

}  // namespace

int AVsync_Find_Audio_Frame_By_Time(uint32_t t, uint32_t w, AV_Sync_Info* audio) {
  if (!audio) return 0;
  const std::vector<AV_Sync_Field>& a = audio->avFields;
  const size_t n = a.size();
  if (n <= kFirstAudioSample) return 0;  // samples 0..99 are never considered
  // The clock wraps: "at least" is a wrap-around comparison, so a window
  // that reaches across 2^32 holds the samples on both sides of it.
  const uint32_t lo = t - w, hi = t + w;
  auto before = [](uint32_t x, uint32_t bound) { return static_cast<int32_t>(x - bound) < 0; };
  size_t i = kFirstAudioSample;
  while (i < n && before(a[i].time_90k, lo)) ++i;
  size_t j = i;
  while (j < n && before(a[j].time_90k, hi)) ++j;
  for (size_t k = i; k < j; ++k) {
    if (IsBeep(a[k])) return static_cast<int>(k);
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

  // A list that is not its whole dump (cut at its bound, ended at a row
  // that could not be read, or stopping short of the lists it is judged
  // against) would hide the markers past its end: nothing is measured.
  static const AV_Sync_Info kNoVo(MODULE_VO), kNoScaler(MODULE_SCALER), kNoAudio(MODULE_AUDIO);
  const AV_Sync_Info& vl = vo ? *vo : kNoVo;
  const AV_Sync_Info& cl = scaler ? *scaler : kNoScaler;
  const AV_Sync_Info& al = audio ? *audio : kNoAudio;
  bool whole = ReadWhole(vl, S);
  whole = ReadWhole(cl, S) && whole;
  whole = ReadWhole(al, S) && whole;
  whole = whole && CoverOneAnother(vl, cl, al, S);
  whole = whole && EveryVoMarkerHeld(vl, cl, S);
  // Each marker's beep, searched once.
  std::vector<int> beepOf;
  for (const AV_Sync_Field& s : whole ? C : kNone) {
    if (IsScalerMarker(s.crcPanel)) beepOf.push_back(AVsync_Find_Audio_Frame_By_Time(s.time_90k, kAVsyncWindow, audio));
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
    const bool haveVo = m < V.size() && m >= kLookBack;
    size_t e = m;
    if (haveVo) {
      for (size_t k = m - kLookBack; k < m; ++k) {
        if (IsVoMarker(V[k].crc)) {
          e = k;
          break;
        }
      }
    }
    const int a = beepOf[static_cast<size_t>(n - 1)];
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
