// The AV-sync analysis: for every marker picture at the scaler, the time
// between the picture at the video output and its beep in the sound.
#include "CM_AVsync.h"

#include <climits>
#include <cstdlib>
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

// Where a video list stops: the frame of its last sample of a frame shown
// (drop samples hold -1).
int64_t LastFrame(const std::vector<AV_Sync_Field>& L) {
  for (size_t k = L.size(); k-- > 0;) {
    if (L[k].frameNo != -1) return L[k].frameNo;
  }
  return INT64_MIN;  // no frame at all: it reaches none
}

// The gap between two 90k times, in wrap-around arithmetic.
int64_t TimeGap(uint32_t a, uint32_t b) { return std::abs(static_cast<int64_t>(static_cast<int32_t>(a - b))); }

// The runs of samples of one frame number in a video list, told apart by
// their 90k times: after a numbering that started again a number is shown
// once per segment. A run is one picture shown on one or more samples in a
// row: a sample goes on the run before it only when it shows the same
// picture (the same frame number, pts and CRCs: at the video output pts.L
// and VGIP_CRC; the scaler's pts is 0, its crc_vgip and crc_panel_if
// decide). A numbering that starts again shows a new picture, so
// a run ends there whatever the numbers: a one-frame numbering beside the
// next one's frame 0, a numbering whose frame 0 a list lacks, one that does
// not start at 0. A frame 0 shown again is one run.
class FrameRuns {
 public:
  struct Run {
    size_t first, last;  // first == List().size(): none
    size_t at;           // its sample nearest the time asked for
  };
  explicit FrameRuns(const std::vector<AV_Sync_Field>& L) : L_(L) {
    for (size_t k = 0; k < L.size(); ++k) of_[L[k].frameNo].push_back(k);
  }
  // The run of `frame` holding the sample whose time lies nearest t (the
  // earlier sample when two lie as near).
  Run Nearest(int frame, uint32_t t) const {
    Run run{L_.size(), L_.size(), L_.size()};
    const auto found = of_.find(frame);
    if (found == of_.end()) return run;
    int64_t nearest = INT64_MAX;
    for (size_t k : found->second) {
      const int64_t gap = TimeGap(L_[k].time_90k, t);
      if (gap < nearest) {
        nearest = gap;
        run.at = k;
      }
    }
    run.first = run.last = run.at;
    while (GoesOn(run.first)) --run.first;
    while (run.last + 1 < L_.size() && GoesOn(run.last + 1)) ++run.last;
    return run;
  }
  const std::vector<AV_Sync_Field>& List() const { return L_; }

 private:
  // Sample k lies in the run of sample k - 1: it shows the same picture.
  bool GoesOn(size_t k) const {
    if (k == 0) return false;
    const AV_Sync_Field &a = L_[k - 1], &b = L_[k];
    return b.frameNo == a.frameNo && b.pts == a.pts && b.crc == a.crc && b.crcPanel == a.crcPanel;
  }

  const std::vector<AV_Sync_Field>& L_;
  std::unordered_map<int, std::vector<size_t>> of_;
};

// Where the end of `list` lies in `other`, by position: each of the last
// CM_COVERAGE_SLACK + 1 frames `list` shows, from its end, is looked for in
// `other` as the run of its number nearest its time, and taken when the two
// runs are each other's nearest (a number shown again in another segment of
// a numbering that started over is the nearest of neither); the first one
// found gives the position in `other` after which `other` goes on.
// other.size() + 1 when none is found: the end of `list` lies nowhere in
// `other`.
size_t EndIn(const FrameRuns& list, const FrameRuns& other) {
  const std::vector<AV_Sync_Field>& L = list.List();
  int looked = 0;
  for (size_t k = L.size(); k-- > 0 && looked <= CM_COVERAGE_SLACK;) {
    if (L[k].frameNo == -1) continue;
    ++looked;
    const FrameRuns::Run there = other.Nearest(L[k].frameNo, L[k].time_90k);
    if (there.first == other.List().size()) continue;
    const FrameRuns::Run back = list.Nearest(L[k].frameNo, other.List()[there.at].time_90k);
    if (back.first <= k && k <= back.last) return there.last + 1;
  }
  return other.List().size() + 1;
}

int64_t ShownFrom(const std::vector<AV_Sync_Field>& L, size_t from) {
  int64_t n = 0;
  for (size_t p = from; p < L.size(); ++p) n += L[p].frameNo != -1;
  return n;
}

// The samples of frames shown in `other` that lie past the end of `list`,
// by position from both ends (EndIn). When the end of `list` lies nowhere
// near the end of `other` but that of `other` lies within `list`, `list`
// goes on past `other`: nothing of `other` lies after it. When neither end
// lies in the other list, every sample of `other` counts as after it.
int64_t FramesAfter(const FrameRuns& list, const FrameRuns& other) {
  const size_t at = EndIn(list, other);
  if (at <= other.List().size()) return ShownFrom(other.List(), at);
  if (EndIn(other, list) <= list.List().size()) return 0;
  return ShownFrom(other.List(), 0);
}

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

// Where the sound stops on the video's clock: its last period is heard its
// buffer delay after its counter was taken, as the measurement takes it.
uint32_t HeardEnd(const std::vector<AV_Sync_Field>& A) { return A.back().time_90k + A.back().buf_delay; }

// Says and returns whether the scaler and the sound cover one another in
// 90k time (32-bit counts that wrap, compared as their signed difference):
// their ends lie within one search window of each other, either way. Two
// drivers' dumps of one playback end up to a few hundred ms apart; no more
// than one marker's search spans lies past either end, and a scaler marker
// there whose beep the sound lacks is measured as no data. An empty list
// has no end: it covers no more of the other than the verifiers' slack.
bool TimesCover(const AV_Sync_Info& sc, const AV_Sync_Info& au, std::ostream& S) {
  const std::vector<AV_Sync_Field>&C = sc.avFields, &A = au.avFields;
  if (C.empty() || A.empty()) {
    return Covers(au, "90k time", INT64_MIN, sc, static_cast<int64_t>(C.size()), S) &&
           Covers(sc, "90k time", INT64_MIN, au, static_cast<int64_t>(A.size()), S);
  }
  const uint32_t scEnd = C.back().time_90k, auEnd = HeardEnd(A);
  const int64_t gap = static_cast<int32_t>(auEnd - scEnd);  // > 0: the sound ends later
  if (gap >= -static_cast<int64_t>(kAVsyncWindow) && gap <= static_cast<int64_t>(kAVsyncWindow)) return true;
  const AV_Sync_Info& shorter = gap < 0 ? au : sc;
  const AV_Sync_Info& longer = gap < 0 ? sc : au;
  S << cmsgr::kDarkRed << Module_Type_To_String_Simple(shorter.moduleType) << " dump not read whole (ends at 90k time "
    << (gap < 0 ? auEnd : scEnd) << ", " << (gap < 0 ? -gap : gap) << " ticks before the "
    << Module_Type_To_String_Simple(longer.moduleType) << "'s end at " << (gap < 0 ? scEnd : auEnd)
    << "): not analysed" << cmsgr::kWhite << '\n';
  return false;
}

// The lists cover one another: the video output and the scaler the same
// frames, from their ends; the sound and the scaler the same time.
bool CoverOneAnother(const AV_Sync_Info& vo, const AV_Sync_Info& sc, const AV_Sync_Info& au, std::ostream& S) {
  const std::vector<AV_Sync_Field>&V = vo.avFields, &C = sc.avFields;
  const FrameRuns vRuns(V), cRuns(C);
  bool ok = Covers(vo, "frame", LastFrame(V), sc, FramesAfter(vRuns, cRuns), S);
  ok = Covers(sc, "frame", LastFrame(C), vo, FramesAfter(cRuns, vRuns), S) && ok;
  return TimesCover(sc, au, S) && ok;
}

// The video-output sample a scaler sample of frame `frame` at 90k time `t`
// is measured on: the first sample of the run of that frame's samples whose
// time lies nearest t, in wrap-around arithmetic (the earlier run when two
// lie as near). A frame number shown once gives the first sample of its
// frame; one shown again after the numbering started over is taken where
// the scaler shows it, never where it was shown before.
class VoFrames {
 public:
  explicit VoFrames(const std::vector<AV_Sync_Field>& V) : runs_(V) {}
  // V.size() when the video output shows no such frame.
  size_t SampleOf(int frame, uint32_t t) const { return runs_.Nearest(frame, t).first; }

 private:
  FrameRuns runs_;
};

// A scaler marker is measured on the video-output sample of its frame
// (VoFrames::SampleOf) or on a marker picture among the samples this far
// before it.
constexpr size_t kLookBack = 10;

// The scaler list holds every marker the video output shows: each marker
// picture at the video output (the first sample of a run of marker
// samples) lies among the samples a scaler marker is measured on. A scaler
// list that lost a marker (its row, or its panel CRC), or holds it on
// another frame, would leave that picture unmeasured, or measure the marker
// on a picture that is not it, while the rest passes.
bool EveryVoMarkerHeld(const AV_Sync_Info& vo, const AV_Sync_Info& sc, std::ostream& S) {
  const std::vector<AV_Sync_Field>&V = vo.avFields, &C = sc.avFields;
  const VoFrames frames(V);
  std::vector<bool> held(V.size(), false);
  for (const AV_Sync_Field& c : C) {
    if (!IsScalerMarker(c.crcPanel)) continue;
    const size_t m = frames.SampleOf(c.frameNo, c.time_90k);
    if (m == V.size()) continue;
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
  const VoFrames voFrames(V);
  int n = 0, result = whole ? 0 : 1;
  for (const AV_Sync_Field& s : whole ? C : kNone) {
    if (!IsScalerMarker(s.crcPanel)) continue;
    ++n;
    const int frame = s.frameNo;
    const uint32_t t = s.time_90k;
    // The marker's picture at the video output: the sample of its frame,
    // or a marker picture among the ten before it.
    const size_t m = voFrames.SampleOf(frame, t);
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
