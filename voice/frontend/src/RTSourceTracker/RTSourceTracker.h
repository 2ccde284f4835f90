// The sound-source tracker object; callers outside the module see only
// RTSourceTrackerAPI. Its state between blocks is an RTSourceTrackerState,
// which diagnostic tools may read through State(); the module's tests set it
// up and run single steps through RTSourceTrackerTestPeer (tracker_peer.h).
#pragma once
#include <cstdint>

#include "RTSourceTrackerAPI.h"
#include "ipp_types.h"

// Sorts v[0..n-1] descending (exchange sort, equal values keep their order),
// carrying idx; keep 0 first sets idx[i] = i.
void StSort(float* v, int* idx, int n, int keep);

// Wrapped distance of two azimuth grid positions (formula of the full
// circle, also used on the half plane).
float StWrapDist(float x, float y);

// What the tracker keeps from one block to the next: tables, per-direction
// statistics, slots and beams. Angles are grid positions: azimuths 10 degrees
// apart (kGrid on the circle, kLineGrid on the half plane of a linear array),
// elevations 10 degrees apart.
struct RTSourceTrackerState {
  static constexpr int kSlots = 8;         // tracked azimuth (and elevation) slots
  static constexpr int kMaxBeams = 8;      // beams of the multi-beam methods
  static constexpr int kGrid = 36;         // points of the azimuth circle, 10 degrees apart
  static constexpr int kHalfGrid = kGrid / 2;  // half a turn of the circle
  static constexpr int kLineGrid = 19;     // points of the half plane, 0 to 180 degrees
  static constexpr int kElevations = 10;   // elevation points; the last one has no phase difference
  static constexpr int kMaxPairs = 7;      // distances and phase scales of a linear array
  static constexpr int kWarmUpBlocks = 10; // blocks with signal before the floors and candidates settle

  int Enable = 0;
  int IOBlockLength = 256;
  StPara Para;
  int FftSize = 256, NumBins = 129;
  int Method = 3, Is3D = 1, NumMics = 4, NumBeams = 3;
  int MicDist[kMaxPairs] = {50, 0, 0, 0, 0, 0, 0};
  int SpatialGainOn = 0, MultiBeamOpt = 0, AltMicOn = 0;
  int Locked = 0;

  float AzPowerHist1[kGrid], AzPowerHist2[kGrid], AzPowerHighHist1[kGrid], AzPowerHighHist2[kGrid],
      AzPowerHighLocalMin[kGrid];
  float AzFeature[kGrid], AzFeaturePrev[kGrid], AzPower[kGrid], AzPowerHigh[kGrid], AzPowerFloor[kGrid],
      AzPowerHighFloor[kGrid];
  float AzFeatureFloor[kGrid], AzFeatMaxPrev[kGrid], AzFeatMinPrev[kGrid], AzFeatMaxCur[kGrid],
      AzFeatMinCur[kGrid];
  int AzFloorCount = 0;

  float LockMap[kGrid];
  int LockAz = 0, RegionLockOn = 0, LockConfirmed = 0, LockCount = 0;

  float ElFeature[kElevations], ElFeaturePrev[kElevations], ElFeatureFloor[kElevations], ElPower[kElevations],
      ElPowerFloor[kElevations], ElPowerHist1[kElevations], ElPowerHist2[kElevations];

  int ResetHoldCount2ch = 0;
  float FeatDiffSmooth = 0, FeatDiffFloor = 15.0f, VoiceProb = 0, PeakSmooth = 0;
  int PeakWinCount = 0;
  float PeakWinMinCur = 0, PeakWinMin = 0, PeakFloor = 1.0f;

  float NearFieldW2[kLineGrid], NearFieldW1[kLineGrid];
  int MaxBin2ch = 0;
  float PhaseScale[kMaxPairs], ElSin[kElevations];

  float AzFloorPeak = 0;
  int AzPeakIdx = 0, AzHighPeakIdx = 0, ElPeakIdx = 0, AzFloorPeakIdx = 0;
  int LowBin = 0, MidBin = 0, HighBin = 0;
  int BlockCount = 0;

  Ipp32fc** Steer = nullptr;
  float** Geom = nullptr;

  // The steering values of the scans depend only on the set-up and the bin:
  // Lock computes them once from PhaseTab (e^(-j d degrees)), each row as
  // its real parts, then its imaginary parts. Azimuth scan:
  // AzSteer[bin][row][2 G], bins 0 to HighBin - 1, a row per microphone
  // (circular) or per steered pair (linear). Elevation scan (circular):
  // ElSteer[bin - MidBin][value][2 kElevations], a row per distinct value of
  // Geom, the unsteered point last; GeomId[m * kGrid + a] names the value of
  // Geom[m][a].
  Ipp32fc PhaseTab[360];
  float* AzSteer = nullptr;
  int AzSteerRows = 0;
  uint16_t* GeomId = nullptr;
  float* ElSteer = nullptr;
  int GeomValues = 0;
  // One bin's steered microphones: spectrum value and steering row.
  struct SteerTerm {
    Ipp32fc x;
    const float* w;
  };
  SteerTerm* Terms = nullptr;

  int ChirpPeak = 0, ChirpPeakPrev = 0, ChirpRun = 0, ChirpFlag = 0;

  float FloorRange = 1.0f, FloorRangePrev = 1.0f;
  float SlotStrength[kSlots], SlotAz[kSlots];
  int SlotActive[kSlots];
  float ElSlotStrength[kSlots], ElSlotEl[kSlots], ElSlotAz[kSlots];
  int ElSlotActive[kSlots];

  float BeamAz[kMaxBeams], BeamEl[kMaxBeams], BeamAzRef[kMaxBeams], BeamElRef[kMaxBeams];
  int BeamState[kMaxBeams], IdleBlocks[kMaxBeams];
  float InterfRatio[kMaxBeams], InterfFlag[kMaxBeams], BeamPower[kMaxBeams], BeamMeasure[kMaxBeams],
      BeamPeakCredit[kMaxBeams], BeamTrust[kMaxBeams];
  float** BeamHist = nullptr;
  int BeamHistRows = 0;
  int BeamHistPos = 0;
  float RegionEdge[kMaxBeams];
  int HoldBlocks = 0;

  int HoldCount = 0, FollowOn = 0, FollowSlot = 0;
  int ElLimitIdx = 4, LowCutBin = 2, MidBandBin = 16, HighBandBin = 24, HistLen = 0;
  float RecallAz = 9.0f;
  int RecallCount = 0;

  float GainBiasFeat = 0, GainBiasPower = 0, SpatialGain = 1.0f, InRegionPower = 0, OutRegionPower = 0,
        BandPower = 0, BandPowerFloor = 0;
  int RegionBinLo = 0, RegionBinHi = 0, BandBinLo = 0, BandBinHi = 0;

  float* Scratch0 = nullptr;
  float* Scratch1 = nullptr;
  float* Scratch2 = nullptr;

  int GridSize() const { return Is3D ? kGrid : kLineGrid; }
  // Rows actually held per beam history: at least one entry, so that a zero
  // history length still has an oldest entry to read.
  int HistRowLen() const { return HistLen > 0 ? HistLen : 1; }
};

// The state is a private base rather than a member, so that the steps name
// its fields directly; outside the class only State() and the test peer
// reach it.
class RTSourceTracker : public RTSourceTrackerAPI, private RTSourceTrackerState {
 public:
  using RTSourceTrackerState::kGrid;
  using RTSourceTrackerState::kLineGrid;
  using RTSourceTrackerState::kMaxBeams;
  using RTSourceTrackerState::kSlots;

  RTSourceTracker();
  ~RTSourceTracker() override;

  int Init(int method, int geometry, int distanceMm) override;
  int Lock(int sampleRate, int micCount, void* scratch, int scratchBytes, int beamCount,
           float historySeconds) override;
  int SetNonUniformMicDist(int* distMm, int count) override;
  int GetMethodType() override { return Method; }
  int GetIOBlockLength() override { return IOBlockLength; }
  int GetEnable() override { return Enable; }
  void LocalizeOneBlock(Ipp32fc** spectra) override;
  void LocalizeOneBlock(float** channels) override;
  void SetValue(int id, void* data) override;
  void GetValue(int id, void* dst) override;

  // The state between blocks, read-only (for diagnostic tools).
  const RTSourceTrackerState& State() const { return *this; }

 private:
  friend struct RTSourceTrackerTestPeer;

  void ReleaseResources();
  void StParaInit();
  void MicDistParaInit();
  void MultiBeamInit();
  void ChirpDetection(const Ipp32fc* spectrum, int bins);
  void SourceTracking2ch_FFT1024(Ipp32fc** X);
  void SourceTrackingGrid(Ipp32fc** X);
  void DefaultPara(StPara* p) const;

  // Direction features.
  void OnlinePhaseGen(int mode, int index, int k, int step, Ipp32fc** rows);
  template <typename Put>
  void ForEachSteerPhase(int mode, int index, int k, int step, Put put) const;
  bool AllocSteerTables();
  void FillAzimuthSteer();
  void FillElevationSteer();
  void AzimuthFeatureGen(Ipp32fc** X, float* maxPow, int* peakBin, int G);
  void AzimuthFeatureGen2ch(Ipp32fc** X, float* maxPow, int* peakBin);
  void ElevationFeatureGen(Ipp32fc** X);
  void UpdateBandFloor(float sIn, float sOut, float sBand);

  // Floors and voice probability.
  void VoiceProbEst(float maxPow, int peakBin, int G);
  void AzimuthFloorEst(float fmax, int G);
  void AzimuthFloorEst2ch(int peakBin, float fmax);
  void ElevationFloorEst(float emax);

  void SpatialGlobalGain(float* feature, float* featureFloor, float* power, float* powerHigh, float* powerFloor,
                         float* gain);

  // Candidates and grouping.
  void CandidateEst(float fmax, int* n, int* c, float* r, float* x, int G);
  void AzimuthGrouping(int n, int* c, float* r, float* x, int peakBin, int G);
  void ElevationGrouping_v1(int peakBin);
  void ElevationGrouping_v2();

  // Beam updates.
  int UpdtDetectMch(int c, int m, float mean, float maxC);
  int UpdtDetect2ch_v1(int c, int m);
  int UpdtDetect2ch_v2(int c, int m);
  void SingleBeamUpdt(int peakBin, int G);
  float AzimuthUpdt(float cur, float target);
  void SingleBeamRegionLock(int cand, int cur, int peakBin, int G);
  void SingleBeamUpdt2ch(int peakBin);
  void MultiBeamUpdt(int G);
  void Interference(int beam, int G, bool multi);
  void ShiftHistory();

  // The one sample rate Lock accepts, and the hop of a block.
  static constexpr int kSampleRate = 16000;
  static constexpr float kRateHz = 16000.0f;
  static constexpr float kHop = 256.0f;
  // Blocks between two shifts of the beam histories.
  static constexpr int kHistoryStride = 15;
  // A beam set by a chirp holds this many blocks.
  static constexpr int kChirpHoldBlocks = 10;
  // Blocks with a clear lock-map peak before the region lock is confirmed.
  static constexpr int kLockConfirmBlocks = 39;
  // Preset ranges up to this wide (degrees) pull the beam into them.
  static constexpr int kNarrowRegionDeg = 60;

  // One block's azimuth feature and its peaks.
  struct AzimuthPeaks {
    float maxPow;  // largest steered peak power of the block
    float fmax;    // largest direction feature
    int peakBin;   // bin of the largest steered peak power
  };
  AzimuthPeaks AzimuthFeaturesAndPeaks(Ipp32fc** X, int G);
  void GroupCandidates(float fmax, int peakBin, int G);

  // The spatial gain's sums of one block (see StFeatures.cpp).
  struct SpatialSums;
  SpatialSums StartSpatialSums() const;
  void SmoothAzimuthFeatures(const float* count, const float* low, const float* high, int G);

  // The per-direction statistics the detectors compare, by short names.
  struct DetectorView {
    const float* F;   // feature
    const float* Ff;  // feature floor
    const float* P;   // steered power
    const float* Pf;  // power floor
    const float* C;   // high-band power
    const float* Cf;  // high-band floor
  };
  DetectorView Detectors() const;
  void ShiftHistoryRow(int beam);

  // Multi-beam update steps; the scratch struct views Scratch0 for one call.
  struct MultiBeamScratch {
    float* slotUsed;     // per slot: taken by a beam this block
    float* beamMoved;    // per beam: moved this block
    float* nearestBeam;  // per slot: nearest beam, -1 when inactive
    float* slotOfBeam;   // per beam: candidate slot, -1 when none
    float* slotDist;     // per slot: distance to its nearest beam
  };
  bool InSearchRegion(float x) const;
  bool InBeamSector(int i, float x) const;
  bool OthersFar(int i, int k) const;
  void MoveBeamToSlot(const MultiBeamScratch& s, int i, int k);
  void PickCandidateSlots(const MultiBeamScratch& s, int G);
  void FindNearestBeams(const MultiBeamScratch& s, int G);
  void FollowCandidateSlots(const MultiBeamScratch& s);
  void ClaimFreeSlots(const MultiBeamScratch& s);
  void ClaimFreeSlotsDetector(const MultiBeamScratch& s, int G);
  void SeparateCloseBeams(int G);
  void AdvanceIdleAndHistory(const MultiBeamScratch& s);
  void UpdateBeamState(int i);
  void FollowElevationSlots(int G);
  void UpdateBeamReadouts(int G);

  // The azimuth range the single-beam updates search for slots.
  struct SearchRegion {
    int a, b;  // the preset's azimuth range
    int l, h;  // the searched range in degrees from the grid's start
    bool wraps;
    bool Contains(float p) const;  // p in degrees from the grid's start
  };

  // Single-beam update steps (methods 1, 2 and 4).
  struct AcceptedSlot {
    bool ok;
    float az;  // the accepted slot's azimuth
  };
  SearchRegion MakeSearchRegion() const;
  void ChirpJump(const SearchRegion& region);
  void TrackFloorRange(int G);
  AcceptedSlot AcceptSlot(const float* H, const int* o, int M, float mean, float maxC);
  void FollowElevationSlot(float az, int G);
  void RecallStoredDirection(int M, bool accepted, bool near, float mean);
  void PullIntoNarrowRegion();

  // Two-microphone beam update steps (method 0).
  SearchRegion MakeSearchRegion2ch() const;
  void FollowHeldSlot2ch();
  void SearchSlotToFollow2ch(const SearchRegion& region, const float* H, const int* o, float V2, int peakBin);
  void NewTalkerCheck2ch(float V2, int peakBin);

  // Azimuth grouping steps; the scratch struct views Scratch1 and Scratch2.
  struct GroupingScratch {
    int* slotCand;  // per slot: nearest candidate within the match distance, -1 when none
    int* candSlot;  // per candidate: nearest slot within the match distance, -1 when none
    int* used;      // per candidate: taken by its slot this block
    float* taken;   // per slot: the ratio of the candidate it took, 0 when none
  };
  struct GroupingLevels {
    float maxPower, maxHigh, meanFeature;
  };
  void MatchCandidatesToSlots(const GroupingScratch& g, int n, const int* c, const float* r, int G);
  void FollowSlotStrengths(const GroupingScratch& g);
  GroupingLevels TrackGroupingLevels(int G);
  void OpenNewSlots(const GroupingScratch& g, const GroupingLevels& lv, int n, const int* c, const float* r,
                    const float* x, int peakBin, int G);
  void DropWeakSlots();
};
