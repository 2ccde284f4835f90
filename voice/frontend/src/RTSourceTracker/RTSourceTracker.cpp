// The tracker object: set-up, parameter interface and the order of one block.
#include "RTSourceTracker.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "JwInit.h"
#include "QvdIppRules.h"
#include "QvdIppSpectrum.h"
#include "QvdIppStats.h"
#include "ST_Phase.h"
#include "ScalarHelpers.h"
#include "myMalloc.h"
#include "qvd_types.h"

namespace {

constexpr ULONG kTagObject = QvdTag('S', 'A', '0', '0');
constexpr ULONG kTagHist = QvdTag('S', 'A', '0', '1');
constexpr ULONG kTagSteer = QvdTag('S', 'A', '0', '2');
constexpr ULONG kTagGeom = QvdTag('S', 'A', '0', '3');
// Alignment of the object's allocation.
constexpr int kObjectAlign = 8;
// Speed of sound, millimetres per second.
constexpr float kSoundMmPerSec = 343000.0f;
// Pairs of a linear array that PhaseScale can describe.
constexpr int kMaxLinearMics = RTSourceTrackerState::kMaxPairs + 1;

void Fill(float* p, int n, float v) {
  for (int i = 0; i < n; ++i) p[i] = v;
}

// A row table and one zeroed block holding rows of rowBytes each.
template <typename T>
T** AllocRows(int rows, int rowElems, ULONG tag) {
  // The rows lie back to back in one block that starts at table[0]. FreeRows depends on this, so
  // the row pointers must not be reordered or replaced. If the second allocation fails, the table
  // is given back and nothing is held.
  T** table = static_cast<T**>(RTCallocWithTag(static_cast<size_t>(rows), sizeof(T*), NonPagedPool, tag));
  if (table == nullptr) return nullptr;
  T* block = static_cast<T*>(RTCallocWithTag(static_cast<size_t>(rows) * static_cast<size_t>(rowElems), sizeof(T),
                                             NonPagedPool, tag));
  if (block == nullptr) {
    RTFree(table);
    return nullptr;
  }
  for (int i = 0; i < rows; ++i) table[i] = block + static_cast<size_t>(i) * static_cast<size_t>(rowElems);
  return table;
}

template <typename T>
void FreeRows(T**& table) {
  if (table == nullptr) return;
  // The block is reached through the table, so it has to go first. Setting the caller's pointer to
  // null afterwards makes a repeated call do nothing.
  RTFree(table[0]);
  RTFree(table);
  table = nullptr;
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Half the FFT size plus one: 1024 points give 513 bins, 512 give 257 and 256 give 129. The values
// must agree with NumBins as Init derives it; an unknown method gives 0.
int RTSourceTrackerSpectrumBins(int method) {
  switch (method) {
    case 0:
      return 513;
    case 1:
      return 257;
    case 2:
    case 3:
    case 4:
    case 5:
      return 129;
    default:
      return 0;
  }
}

RTSourceTracker::RTSourceTracker() {
  Para = DefaultStPara;
  for (int d = 0; d < 360; ++d) PhaseTab[d] = Ipp32fc{ST_PhaseCos[d], -ST_PhaseSin[d]};
}

RTSourceTracker::~RTSourceTracker() { ReleaseResources(); }

// Runs from the destructor, at the start of Init and Lock, and on Lock's later failures, so it
// must cope with partly built tables; each pointer is therefore nulled once freed. The scratch
// memory belongs to the caller and is not freed here. Clearing Locked stops LocalizeOneBlock from
// touching the missing tables.
void RTSourceTracker::ReleaseResources() {
  for (float** t : {&AzSteer, &ElSteer}) {
    RTFree(*t);
    *t = nullptr;
  }
  RTFree(GeomId);
  GeomId = nullptr;
  RTFree(Terms);
  Terms = nullptr;
  AzSteerRows = GeomValues = 0;
  FreeRows(Steer);
  FreeRows(Geom);
  FreeRows(BeamHist);
  BeamHistRows = 0;
  Locked = 0;
}

// Starts from the shared defaults and overrides by Method, so Method must be set first. Method 0
// receives both its own values and those it shares with method 1, while methods 2 and 3 keep the
// defaults unchanged.
void RTSourceTracker::DefaultPara(StPara* p) const {
  *p = DefaultStPara;
  if (Method == 0 || Method == 1) {
    p->CandExcessThr = 20.0f;
    p->ElGroupFeatureThr = 10.0f;
  }
  if (Method == 0) {
    p->UseLowCut = 0.0f;
    p->SectorMargin = 8.2f;
    p->StrengthShare = 27.8f;
    p->UpdateDist = 13.0f;
    p->HoldSeconds = 50.0f;
    p->FeatureMargin = 6.0f;
    p->FeatWinBlocks = 23.0f;
    p->GroupMode = 0.0f;
    p->FloorResetHold2ch = 10.0f;
    p->FloorResetRatio2ch = 127.0f;
  } else if (Method == 4 || Method == 5) {
    p->FeatureMargin = 13.9f;
  }
}

// A non-zero geometry goes with methods 1 to 3, zero with methods 0, 4 and 5. These refusals come
// before anything is released, so a refused call leaves the tracker as it was. A successful one
// drops the tables, and Lock has to be called again.
int RTSourceTracker::Init(int method, int geometry, int distanceMm) {
  if (method < 0 || method > 5) return 0;
  if (geometry != 0 && !(method >= 1 && method <= 3)) return 0;
  if (geometry == 0 && !(method == 0 || method == 4 || method == 5)) return 0;
  JwInit();
  ReleaseResources();
  Method = method;
  Is3D = geometry;
  MicDist[0] = distanceMm;
  FftSize = method == 0 ? 1024 : (method == 1 ? 512 : 256);
  NumBins = FftSize / 2 + 1;
  DefaultPara(&Para);

  const float n = static_cast<float>(FftSize);
  // The band limits are shares of the FFT size, so they stay at the same frequencies for every
  // method: BandBinLo is bin 16 of 256 points, 32 of 512 and 64 of 1024.
  RegionBinLo = RoundToInt(n * 0.00975f);
  RegionBinHi = RoundToInt(n * 0.05275f);
  BandBinLo = RoundToInt(n * 0.0625f);
  BandBinHi = RoundToInt(n * 0.125f);
  LowBin = RoundToInt(n * 0.00625f);
  // Method 0 scans bins 32 to 480 of its 1024 points; a 256-point method gets 13 and 80. Lock may
  // widen the upper limit again for methods 4 and 5.
  MidBin = RoundToInt(n * (method == 0 ? 0.03125f : 0.05f));
  HighBin = RoundToInt(n * (method == 0 ? 0.46875f : 0.3125f));
  LowCutBin = 2;
  MidBandBin = 16;
  HighBandBin = 24;
  ElLimitIdx = 4;

  // State.
  const float f0 = static_cast<float>(HighBin - MidBin) / 6.0f;
  const float floor0 = Is3D ? 1.0f : 0.001f;
  for (float* v : {AzPowerHist1, AzPowerHist2, AzPowerHighHist1, AzPowerHighHist2, AzPower, AzPowerHigh, LockMap}) {
    Fill(v, kGrid, 0.0f);
  }
  for (float* v :
       {AzFeature, AzFeaturePrev, AzFeatureFloor, AzFeatMaxPrev, AzFeatMinPrev, AzFeatMaxCur, AzFeatMinCur}) {
    // The features and their tracked extremes share one starting level, a sixth of the scanned
    // band's width: (80 - 13) / 6, about 11.2, for 256 points. A different start for one of them
    // would show up as a false contrast in the first blocks.
    Fill(v, kGrid, f0);
  }
  Fill(AzPowerHighLocalMin, kGrid, 1.0f);
  Fill(AzPowerFloor, kGrid, floor0);
  Fill(AzPowerHighFloor, kGrid, floor0);
  AzFloorCount = 0;
  LockAz = RegionLockOn = LockConfirmed = LockCount = 0;
  for (float* v : {ElFeature, ElFeaturePrev, ElFeatureFloor, ElPower, ElPowerHist1, ElPowerHist2, ElSin}) {
    Fill(v, kElevations, 0.0f);
  }
  Fill(ElPowerFloor, kElevations, 1.0f);
  ResetHoldCount2ch = 0;
  FeatDiffSmooth = 0.0f;
  FeatDiffFloor = 15.0f;
  VoiceProb = 0.0f;
  PeakSmooth = 0.0f;
  PeakWinCount = 0;
  PeakWinMinCur = PeakWinMin = 0.0f;
  PeakFloor = 1.0f;
  Fill(NearFieldW1, kLineGrid, 0.0f);
  Fill(NearFieldW2, kLineGrid, 0.0f);
  Fill(PhaseScale, kMaxPairs, 0.0f);
  MaxBin2ch = 0;
  AzFloorPeak = 0.0f;
  AzPeakIdx = AzHighPeakIdx = ElPeakIdx = AzFloorPeakIdx = 0;
  BlockCount = 0;
  ChirpPeak = ChirpPeakPrev = ChirpRun = ChirpFlag = 0;
  FloorRange = FloorRangePrev = 1.0f;
  const bool circular = method >= 1 && method <= 3;
  for (int i = 0; i < kSlots; ++i) {
    SlotStrength[i] = 0.0f;
    SlotAz[i] = -1.0f;
    SlotActive[i] = 0;
    ElSlotStrength[i] = 0.0f;
    ElSlotEl[i] = circular ? -1.0f : 0.0f;
    ElSlotAz[i] = circular ? -1.0f : 0.0f;
    ElSlotActive[i] = 0;
  }
  for (int i = 0; i < kMaxBeams; ++i) {
    BeamAz[i] = BeamEl[i] = BeamAzRef[i] = BeamElRef[i] = 0.0f;
    BeamState[i] = IdleBlocks[i] = 0;
    InterfRatio[i] = InterfFlag[i] = BeamPower[i] = BeamMeasure[i] = BeamPeakCredit[i] = BeamTrust[i] = 0.0f;
    RegionEdge[i] = 0.0f;
  }
  if (method == 3 || method == 5) {
    for (int i = 0; i < kMaxBeams; ++i) {
      BeamAz[i] = BeamAzRef[i] = static_cast<float>(kHalfGrid);
      BeamEl[i] = BeamElRef[i] = 4.0f;
      BeamTrust[i] = 1.0f;
    }
    HoldBlocks = 62;
  } else {
    BeamAz[0] = BeamAzRef[0] = static_cast<float>(GridSize() / 2);  // straight ahead
    // Row 4 reads out as 50 degrees, because GetValue returns 90 - 10 * 4.
    BeamEl[0] = BeamElRef[0] = 4.0f;
    HoldBlocks = 0;
  }
  BeamHistPos = 0;
  HoldCount = FollowOn = FollowSlot = 0;
  HistLen = 0;
  RecallAz = 9.0f;
  RecallCount = 0;
  GainBiasFeat = GainBiasPower = 0.0f;
  SpatialGain = 1.0f;
  InRegionPower = OutRegionPower = BandPower = BandPowerFloor = 0.0f;
  Scratch0 = Scratch1 = Scratch2 = nullptr;
  return 1;
}

// Builds the tables for a microphone count on a tracker that Init has prepared, since it relies on
// Method, NumBins and FftSize. The scratch block is borrowed and must stay valid for as long as
// blocks are processed. The history length is capped at 6 seconds, and a value of zero or less
// gives a HistLen of 0.
int RTSourceTracker::Lock(int sampleRate, int micCount, void* scratch, int scratchBytes, int beamCount,
                          float historySeconds) {
  JwInit();
  // Every refusal, also of a tracker locked before, leaves it initialised
  // without tables.
  ReleaseResources();
  if (sampleRate != kSampleRate || micCount < 2) return 0;
  switch (Method) {
    case 0:
      if (micCount != 2 && micCount != 4) return 0;
      break;
    case 4:
      break;
    case 5:
      break;
    default:
      if (micCount < 3) return 0;
      break;
  }
  if (micCount == 2 && Is3D) return 0;
  // A linear array has one phase scale per pair, seven at most.
  if (!Is3D && micCount > kMaxLinearMics) return 0;
  if (Method == 3 || Method == 5) {
    if (beamCount < 2 || beamCount > kMaxBeams) return 0;
  } else if (beamCount < 0 || beamCount > 1) {
    return 0;
  }
  // Three float arrays of r entries each take 12 * r bytes, with r the bin count rounded up to a
  // multiple of 4. For 129 bins r is 132 and the need is 1584 + 208 = 1792 bytes; for 257 bins it
  // is 3120, for 513 bins 6192.
  const int r = (NumBins + 3) / 4 * 4;
  const int need = 12 * r + (FftSize == 256 ? 208 : 0);
  if (scratch == nullptr || scratchBytes < need) return 0;

  NumMics = micCount;
  NumBeams = beamCount;
  // Set both ways, so that a tracker locked again with another microphone
  // count scans the band of its new count.
  if (Method == 4 || Method == 5) {
    // Two microphones scan up to bin 120 of 256, more of them up to bin 80.
    HighBin = RoundToInt(static_cast<float>(FftSize) * (micCount == 2 ? 0.46875f : 0.3125f));
  }
  Scratch0 = static_cast<float*>(scratch);
  Scratch1 = Scratch0 + r;
  Scratch2 = Scratch0 + 2 * r;

  const float sec = qvd::MinNum(historySeconds, 6.0f);
  HistLen = sec > 0.0f ? RoundToInt(sec * kRateHz / kHop / static_cast<float>(kHistoryStride)) : 0;

  if (Method != 0) {
    // At least one row of at least one entry, whatever the beam count and
    // history length, so that the oldest entry of beam 0 always exists.
    BeamHistRows = NumBeams > 0 ? NumBeams : 1;
    // Rounded up to an even number of entries, so a length of 7 takes 8.
    const int len = (HistRowLen() + 1) / 2 * 2;
    BeamHist = AllocRows<float>(BeamHistRows, len, kTagHist);
    if (BeamHist == nullptr) {
      ReleaseResources();
      return 0;
    }
  }
  Steer = AllocRows<Ipp32fc>(NumMics, GridSize(), kTagSteer);
  // A linear array's rows keep one entry beyond the half plane.
  Geom = Steer ? AllocRows<float>(NumMics, Is3D ? kGrid : kLineGrid + 1, kTagGeom) : nullptr;
  if (Steer == nullptr || Geom == nullptr) {
    ReleaseResources();
    return 0;
  }
  // Has to come first, because the steering tables are derived from PhaseScale and Geom. It also
  // calls the two fill functions itself, but at that point AllocSteerTables has not run, which is
  // why both are called again below.
  MicDistParaInit();
  if (!AllocSteerTables()) {
    ReleaseResources();
    return 0;
  }
  FillAzimuthSteer();
  FillElevationSteer();
  // Must precede the history fill, which copies each beam's starting azimuth into its whole row;
  // otherwise the rows would hold the positions from before the beams were spread.
  if (Method == 3 || Method == 5) MultiBeamInit();
  if (Method != 0) {
    BeamHistPos = 0;
    for (int i = 0; i < BeamHistRows; ++i) Fill(BeamHist[i], HistRowLen(), BeamAz[i]);
  }
  Locked = 1;
  return 1;
}

void RTSourceTracker::StParaInit() {
  const int lim = (Is3D && NumMics >= 3) ? 179 : 90;
  // On the circle the upper limit is 179, because 180 is the same direction as -180.
  const int low = (Is3D && NumMics >= 3) ? -180 : -90;
  Para.AzimuthStart = ClampInt(Para.AzimuthStart, low, lim);
  Para.AzimuthEnd = ClampInt(Para.AzimuthEnd, low, lim);
  Para.ElevationLimit = ClampInt(Para.ElevationLimit, 0, 90);
  // Rows run downwards in steps of 10 degrees and the last one is the horizon, so a limit of 30
  // degrees lies three rows above the last.
  ElLimitIdx = kElevations - 1 - RoundToInt(static_cast<float>(Para.ElevationLimit) * 0.1f);
  if (Method == 3) {
    for (int i = 0; i < kMaxBeams; ++i) BeamEl[i] = BeamElRef[i] = static_cast<float>(ElLimitIdx);
  }
  const float n = static_cast<float>(FftSize);
  HoldBlocks = RoundToInt(Para.HoldSeconds * kRateHz / kHop);
  LowCutBin = RoundToInt(Para.LowCutHz * n / kRateHz);
  MidBandBin = RoundToInt(Para.MidBandHz * n / kRateHz);
  HighBandBin = RoundToInt(Para.HighBandHz * n / kRateHz);
  FillAzimuthSteer();  // its elevation may have changed
  // The multi-beam methods stop here: their azimuths come from MultiBeamInit, and the sector
  // centre below suits a single beam.
  if (Method == 3 || Method == 5) return;
  const int a = Para.AzimuthStart, b = Para.AzimuthEnd;
  // The beam starts at the sector's centre, and an end below the start means that the sector
  // wraps. On the circle, 150 to -170 has a mean of -10, which becomes 350, grid position 35, or
  // 170 degrees. For 170 to -150 the mean of 10 is already right: position 1 is -170 degrees.
  float c = static_cast<float>(a + b) / 2.0f;
  if (Is3D) {
    if (b >= a) {
      c += 180.0f;
    } else if (c < 0.0f) {
      c += 360.0f;
    }
  } else {
    if (b >= a) {
      c += 90.0f;
    } else if (c < 0.0f) {
      c += 180.0f;
    }
  }
  BeamAz[0] = BeamAzRef[0] = c * 0.1f;
}

void RTSourceTracker::MicDistParaInit() {
  const float n = static_cast<float>(FftSize);
  // Phase in radians per bin for sound arriving along the array axis: 2 pi times the travel time
  // between the microphones times the bin width in Hz. A spacing of 343 mm is a travel time of one
  // millisecond.
  PhaseScale[0] = static_cast<float>(MicDist[0]) * 6.2831855f / kSoundMmPerSec * kRateHz / n;
  if (!Is3D && NumMics >= 3) {
    for (int k = 1; k <= NumMics - 2 && k < kMaxPairs; ++k) {
      // Without a second distance the array counts as evenly spaced: with MicDist[0] = 35, the
      // next microphones are taken at 70 and 105 mm. Otherwise each entry is used as a distance
      // from the same first microphone, not as a gap to its neighbour.
      PhaseScale[k] = MicDist[1] < 1 ? static_cast<float>(k + 1) * PhaseScale[0]
                                     : static_cast<float>(MicDist[k]) * 6.2831855f / kSoundMmPerSec * kRateHz / n;
    }
  }
  if (Method == 0) {
    const int d = ClampInt(MicDist[0], 40, 62);
    // The constant is the general formula worked out for d = 62 at 16000 Hz: 343000 / 62 * 0.4 /
    // 16000 = 0.1383, which is bin 142 of 1024. Closer microphones allow a higher bin.
    MaxBin2ch = d >= 62 ? RoundToInt(n * 0.13830645f)
                        : RoundToInt(n * kSoundMmPerSec / static_cast<float>(d) * 0.4f / kRateHz);
  }
  if (Geom != nullptr) {
    if (!Is3D) {
      for (int m = 0; m <= NumMics - 2; ++m) {
        for (int a = 0; a < kLineGrid; ++a) {
          // Grid position a stands for 10 * a - 90 degrees, wrapped so that the table index is not
          // negative: a = 0 gives 270, a = 8 gives 350 and a = 9 gives 0.
          const int idx = 10 * a < 90 ? 10 * a + 270 : 10 * a - 90;
          Geom[m][a] = ST_PhaseSin[idx] * PhaseScale[m];
        }
      }
    } else {
      for (int i = 0; i < NumMics; ++i) {
        for (int a = 0; a < kGrid; ++a) {
          const float az = static_cast<float>((a - kHalfGrid) * 10);
          // The angle between the grid direction and microphone i, with the microphones spread
          // evenly round the circle. For six of them, i = 1 and a direction of 0 degrees, t is
          // -60, then 300, and the entry is 1 - 0.5 = 0.5.
          float t = az - static_cast<float>(i) * 360.0f / static_cast<float>(NumMics);
          while (t < 0.0f) t += 360.0f;
          int d = RoundToInt(t);
          if (d >= 360) d -= 360;  // 359.5 degrees and up is 0
          Geom[i][a] = 1.0f - ST_PhaseCos[d];
        }
      }
    }
  }
  if (Is3D) {
    for (int e = 0; e < kElevations - 1; ++e) ElSin[e] = ST_PhaseSin[90 - 10 * e];
    ElSin[kElevations - 1] = 0.0f;
  }
  // A locked tracker's phases follow new distances (its circular rows of
  // Geom, and so the elevation rows' names, do not change).
  FillAzimuthSteer();
  FillElevationSteer();
  if (Method == 0) {
    const float h = static_cast<float>(MicDist[0]) / 2.0f;
    // Models a source 500 mm from the middle of the pair. By the law of cosines D + u and D - u
    // are its squared distances to the two microphones, and q is their ratio. The weights satisfy
    // W1 * W1 + W2 * W2 = 1; straight ahead q is 1 and both are 0.7071.
    const float D = h * h + 250000.0f;
    for (int a = 0; a < kLineGrid; ++a) {
      const float s = std::sin(static_cast<float>((a - kLineGrid / 2) * 10) / 180.0f * 3.1415927f);
      const float u = 2.0f * h * 500.0f * s;
      const float q = (D + u) / (D - u);
      NearFieldW1[a] = 1.0f / std::sqrt(q + 1.0f);
      NearFieldW2[a] = std::sqrt(q) * NearFieldW1[a];
    }
  }
}

void RTSourceTracker::MultiBeamInit() {
  const int G = GridSize();
  const int B = NumBeams;
  if (B < 1) return;
  const float g = static_cast<float>(G);
  // Equal limits mean the whole grid. With 36 positions and 4 beams the step is 9: the beams stand
  // at 0, 9, 18 and 27, and the edges at 4.5, 13.5, 22.5 and 31.5, halfway to the next beam.
  if (Para.AzimuthStart == Para.AzimuthEnd) {
    const float step = g / static_cast<float>(B);
    RegionEdge[0] = step / 2.0f;
    for (int k = 1; k < B; ++k) RegionEdge[k] = RegionEdge[k - 1] + step;
    for (int i = 0; i < B; ++i) BeamAz[i] = BeamAzRef[i] = step * static_cast<float>(i);
  } else {
    int span = Para.AzimuthEnd - Para.AzimuthStart;
    // A wrapping sector gets a full turn added: 150 to -150 gives -300 + 360 = 60 degrees. For two
    // beams on the circle the step is 3, the beams stand at 33 and 0, and the edges at 34.5 and
    // 1.5.
    if (Para.AzimuthEnd <= Para.AzimuthStart) span += 360;
    const float base = static_cast<float>(Para.AzimuthStart + (Is3D ? 180 : 90));
    const float step = static_cast<float>(span) * 0.1f / static_cast<float>(B);
    RegionEdge[0] = base * 0.1f + step / 2.0f;
    if (RegionEdge[0] >= g) RegionEdge[0] -= g;
    for (int k = 1; k < B; ++k) {
      RegionEdge[k] = RegionEdge[k - 1] + step;
      if (RegionEdge[k] >= g) RegionEdge[k] -= g;
    }
    for (int i = 0; i < B; ++i) {
      float az = base * 0.1f + step * static_cast<float>(i);
      if (az >= g) az -= g;
      BeamAz[i] = BeamAzRef[i] = az;
    }
  }
  for (int i = 0; i < B; ++i) BeamEl[i] = BeamElRef[i] = static_cast<float>(ElLimitIdx);
}

// Distances must be positive and rising. Each entry is judged against its predecessor in the input
// and stored on its own, so a result of 0 can still mean that some distances changed: of 40, 30,
// 50 the first and third are stored. The phase tables are rebuilt in either case; a bad count or
// null array returns before any change.
int RTSourceTracker::SetNonUniformMicDist(int* distMm, int count) {
  if (count > kMaxPairs) return 0;
  if (count > 0 && distMm == nullptr) return 0;
  int ok = 1;
  for (int i = 0; i < count; ++i) {
    if (distMm[i] >= 1 && (i == 0 || distMm[i] > distMm[i - 1])) {
      MicDist[i] = distMm[i];
    } else {
      ok = 0;
    }
  }
  MicDistParaInit();
  return ok;
}

void RTSourceTracker::SetValue(int id, void* data) {
  if (data == nullptr) return;
  switch (id) {
    case 0:
      std::memcpy(&Enable, data, sizeof(int));
      break;
    case 1: {
      StPara p;
      std::memcpy(&p, data, sizeof(StPara));
      // The low-cut bin starts the feature scans: a negative (or NaN)
      // frequency would start them before the spectrum.
      if (!(p.LowCutHz >= 0.0f)) return;
      // Assigned after the check, so a refused record leaves the previous parameters whole.
      // StParaInit then clamps the angles and derives the bins from them.
      Para = p;
      StParaInit();
      break;
    }
    case 2:
      std::memcpy(&SpatialGainOn, data, sizeof(int));
      break;
    case 3:
      std::memcpy(&MultiBeamOpt, data, sizeof(int));
      break;
    case 4:
      // NumMics is set by Lock, so this switch has to be sent after locking with six microphones;
      // with another count it is ignored.
      if (NumMics == 6) std::memcpy(&AltMicOn, data, sizeof(int));
      break;
    default:
      break;
  }
}

// Identifiers 1, 2 and 4 to 7 write one value per beam, so the caller needs room for NumBeams
// entries and receives nothing with zero beams. Identifier 0 gives the method's defaults, not the
// parameters in use.
void RTSourceTracker::GetValue(int id, void* dst) {
  if (dst == nullptr) return;
  const int B = NumBeams;
  float* out = static_cast<float*>(dst);
  switch (id) {
    case 0: {
      StPara p;
      DefaultPara(&p);
      std::memcpy(dst, &p, sizeof(StPara));
      break;
    }
    case 1:
      // Grid positions become degrees with straight ahead at 0: position 9 on a line and position
      // 18 on the circle.
      for (int i = 0; i < B; ++i) out[i] = 10.0f * BeamAz[i] - (Is3D ? 180.0f : 90.0f);
      break;
    case 2:
      for (int i = 0; i < B; ++i) out[i] = 90.0f - 10.0f * BeamEl[i];
      break;
    case 3:
      out[0] = SpatialGainOn ? SpatialGain : 1.0f;
      break;
    case 4:
      std::memcpy(dst, BeamState, static_cast<size_t>(B > 0 ? B : 0) * sizeof(int));
      break;
    case 5:
      for (int i = 0; i < B; ++i) out[i] = InterfFlag[i];
      break;
    case 6:
      for (int i = 0; i < B; ++i) out[i] = BeamPower[i];
      break;
    case 7:
      for (int i = 0; i < B; ++i) out[i] = BeamMeasure[i];
      break;
    default:
      break;
  }
}

void RTSourceTracker::ChirpDetection(const Ipp32fc* spectrum, int bins) {
  const int n = bins - 2;
  if (n < 1) return;
  ARM_qvdPowerSpectr_32fc(spectrum + 2, Scratch1, n);
  float pm;
  int j = 0;
  ARM_qvdMaxIndx_32f(Scratch1, n, &pm, &j);
  // The run grows while the strongest bin falls or briefly stays. A rise, a peak in the first bin
  // searched, or the same peak three times in a row resets it. Starting from 0, peaks of 40, 38
  // and 35 give runs of 0, 1 and 2. The search skips bins 0 and 1, so j counts from bin 2.
  if (j < 1 || j > ChirpPeak || (ChirpPeak == ChirpPeakPrev && ChirpPeak == j)) {
    ChirpRun = 0;
  } else if (ChirpRun < INT_MAX) {
    ++ChirpRun;
  }
  ChirpFlag = ChirpRun > static_cast<int>(Para.ChirpRunThr) ? 1 : 0;
  ChirpPeakPrev = ChirpPeak;
  ChirpPeak = j;
}

void RTSourceTracker::LocalizeOneBlock(Ipp32fc** X) {
  if (!Enable) return;
  // Before a successful Lock there are no tables and no scratch memory.
  if (!Locked || X == nullptr) return;
  if (!SpatialGainOn) ChirpDetection(X[0], HighBin);
  if (Method == 0) {
    // With four microphones the pair starts at channel 1 instead of channel 0.
    SourceTracking2ch_FFT1024(NumMics == 4 ? X + 1 : X);
  } else {
    SourceTrackingGrid(X);
  }
  // Runs after tracking because it reads this block's features and powers. The multi-beam methods
  // skip it.
  if (SpatialGainOn && Method != 3 && Method != 5) {
    SpatialGlobalGain(AzFeature, AzFeatureFloor, AzPower, AzPowerHigh, AzPowerFloor, &SpatialGain);
  }
  // Warm-up counts blocks whose first bin has a non-zero real part, so all-zero input does not use
  // it up. The count stops at kWarmUpBlocks.
  if (BlockCount < kWarmUpBlocks && X[0][0].re != 0.0f) ++BlockCount;
}

void RTSourceTracker::LocalizeOneBlock(float** /*channels*/) {}

// The block's azimuth feature, its largest value and the grid positions of
// the feature's, the high band's and the feature floor's peaks.
RTSourceTracker::AzimuthPeaks RTSourceTracker::AzimuthFeaturesAndPeaks(Ipp32fc** X, int G) {
  AzimuthPeaks pk{0.0f, 0.0f, 0};
  float dummy = 0.0f;
  // Fills the arrays searched below, so it must run first. The floor's peak is taken here, before
  // AzimuthFloorEst has worked on this block.
  AzimuthFeatureGen(X, &pk.maxPow, &pk.peakBin, G);
  ARM_qvdMaxIndx_32f(AzFeature, G, &pk.fmax, &AzPeakIdx);
  ARM_qvdMaxIndx_32f(AzPowerHigh, G, &dummy, &AzHighPeakIdx);
  ARM_qvdMaxIndx_32f(AzFeatureFloor, G, &AzFloorPeak, &AzFloorPeakIdx);
  return pk;
}

// The block's candidate directions, grouped into the tracked slots.
void RTSourceTracker::GroupCandidates(float fmax, int peakBin, int G) {
  // Sized for one candidate per grid position, the most a grid can yield.
  int n = 0, c[kGrid];
  float r[kGrid], x[kGrid];
  CandidateEst(fmax, &n, c, r, x, G);
  AzimuthGrouping(n, c, r, x, peakBin, G);
}

// Methods 1 to 5: the grid of the array's geometry, with elevations on the
// circle, and one beam or several.
void RTSourceTracker::SourceTrackingGrid(Ipp32fc** X) {
  const int G = GridSize();
  const AzimuthPeaks pk = AzimuthFeaturesAndPeaks(X, G);
  float emax = 0.0f;
  if (Is3D) {
    ElevationFeatureGen(X);
    ARM_qvdMaxIndx_32f(ElFeature, kElevations, &emax, &ElPeakIdx);
  }
  VoiceProbEst(pk.maxPow, pk.peakBin, G);
  AzimuthFloorEst(pk.fmax, G);
  if (Is3D) ElevationFloorEst(emax);
  // Grouping waits until the floors have been updated for this block, and the beam updates come
  // last because they follow the grouped slots.
  GroupCandidates(pk.fmax, pk.peakBin, G);
  if (Is3D) {
    // The version is a float compared exactly, so any value other than 1 selects the first
    // variant.
    if (Para.ElGroupingVersion == 1.0f) {
      ElevationGrouping_v2();
    } else {
      ElevationGrouping_v1(pk.peakBin);
    }
  }
  if (Method == 3 || Method == 5) {
    MultiBeamUpdt(G);
  } else {
    SingleBeamUpdt(pk.peakBin, G);
  }
}

// Method 0's counterpart of SourceTrackingGrid, in the same order but without elevation. It always
// works on the line grid, and its floor estimate also takes the peak bin.
void RTSourceTracker::SourceTracking2ch_FFT1024(Ipp32fc** X) {
  const int G = kLineGrid;
  float maxPow = 0.0f, fmax = 0.0f, dummy = 0.0f;
  int peakBin = 0;
  AzimuthFeatureGen2ch(X, &maxPow, &peakBin);
  ARM_qvdMaxIndx_32f(AzFeature, G, &fmax, &AzPeakIdx);
  ARM_qvdMaxIndx_32f(AzPowerHigh, G, &dummy, &AzHighPeakIdx);
  VoiceProbEst(maxPow, peakBin, G);
  AzimuthFloorEst2ch(peakBin, fmax);
  GroupCandidates(fmax, peakBin, G);
  SingleBeamUpdt2ch(peakBin);
}

// The object comes back initialised but not locked, so LocalizeOneBlock does nothing until Lock
// has succeeded.
RTSourceTrackerAPI* CreateRTSourceTracker(int method, int geometry, int distanceMm) {
  JwInit();
  return qvd::KeepIfSetUp(new (NonPagedPool, kTagObject, kObjectAlign) RTSourceTracker(), [&](RTSourceTracker& t) {
    return t.Init(method, geometry, distanceMm) == 1;
  });
}
