// The sound-source tracker object. Its state is kept in plain public fields so
// that the module's tests can set up and inspect single steps; callers outside
// the module see only RTSourceTrackerAPI.
#pragma once
#include "RTSourceTrackerAPI.h"
#include "ipp_types.h"

// Sorts v[0..n-1] descending (exchange sort, equal values keep their order),
// carrying idx; keep 0 first sets idx[i] = i.
void StSort(float* v, int* idx, int n, int keep);

// Wrapped distance of two azimuth grid positions (36-point circle formula,
// also used on the half plane).
float StWrapDist(float x, float y);

class RTSourceTracker : public RTSourceTrackerAPI {
 public:
  static constexpr int kSlots = 8;  // tracked azimuth (and elevation) slots
  static constexpr int kGrid = 36;  // points of the azimuth circle, 10 degrees apart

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

  void ReleaseResources();
  void StParaInit();
  void MicDistParaInit();
  void MultiBeamInit();
  void ChirpDetection(const Ipp32fc* spectrum, int bins);
  void SourceTracking2ch_FFT1024(Ipp32fc** X);
  void SourceTracking1D(Ipp32fc** X);
  void SourceTracking3D(Ipp32fc** X);
  void DefaultPara(StPara* p) const;

  // Direction features.
  void OnlinePhaseGen(int mode, int index, int k, int step, Ipp32fc** rows);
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

  int GridSize() const { return Is3D ? 36 : 19; }
  // Rows actually held per beam history: at least one entry, so that a zero
  // history length still has an oldest entry to read.
  int HistRowLen() const { return HistLen > 0 ? HistLen : 1; }

  int Enable = 0;
  int IOBlockLength = 256;
  StPara Para;
  int FftSize = 256, NumBins = 129;
  int Method = 3, Is3D = 1, NumMics = 4, NumBeams = 3;
  int MicDist[7] = {50, 0, 0, 0, 0, 0, 0};
  int SpatialGainOn = 0, MultiBeamOpt = 0, AltMicOn = 0;
  int Locked = 0;

  float AzPowerHist1[36], AzPowerHist2[36], AzPowerHighHist1[36], AzPowerHighHist2[36], AzPowerHighLocalMin[36];
  float AzFeature[36], AzFeaturePrev[36], AzPower[36], AzPowerHigh[36], AzPowerFloor[36], AzPowerHighFloor[36];
  float AzFeatureFloor[36], AzFeatMaxPrev[36], AzFeatMinPrev[36], AzFeatMaxCur[36], AzFeatMinCur[36];
  int AzFloorCount = 0;

  float LockMap[36];
  int LockAz = 0, RegionLockOn = 0, LockConfirmed = 0, LockCount = 0;

  float ElFeature[10], ElFeaturePrev[10], ElFeatureFloor[10], ElPower[10], ElPowerFloor[10], ElPowerHist1[10],
      ElPowerHist2[10];

  int ResetHoldCount2ch = 0;
  float FeatDiffSmooth = 0, FeatDiffFloor = 15.0f, VoiceProb = 0, PeakSmooth = 0;
  int PeakWinCount = 0;
  float PeakWinMinCur = 0, PeakWinMin = 0, PeakFloor = 1.0f;

  float NearFieldW2[19], NearFieldW1[19];
  int MaxBin2ch = 0;
  float PhaseScale[7], ElSin[10];

  float AzFloorPeak = 0;
  int AzPeakIdx = 0, AzHighPeakIdx = 0, ElPeakIdx = 0, AzFloorPeakIdx = 0;
  int LowBin = 0, MidBin = 0, HighBin = 0;
  int BlockCount = 0;

  Ipp32fc** Steer = nullptr;
  float** Geom = nullptr;

  int ChirpPeak = 0, ChirpPeakPrev = 0, ChirpRun = 0, ChirpFlag = 0;

  float FloorRange = 1.0f, FloorRangePrev = 1.0f;
  float SlotStrength[8], SlotAz[8];
  int SlotActive[8];
  float ElSlotStrength[8], ElSlotEl[8], ElSlotAz[8];
  int ElSlotActive[8];

  float BeamAz[8], BeamEl[8], BeamAzRef[8], BeamElRef[8];
  int BeamState[8], IdleBlocks[8];
  float InterfRatio[8], InterfFlag[8], BeamPower[8], BeamMeasure[8], BeamPeakCredit[8], BeamTrust[8];
  float** BeamHist = nullptr;
  int BeamHistRows = 0;
  int BeamHistPos = 0;
  float RegionEdge[8];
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

 private:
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
  void UpdateBeamStates();
  void FollowElevationSlots(int G);
  void UpdateBeamReadouts(int G);

  // Two-microphone beam update steps (method 0).
  struct SearchRegion2ch {
    int a, b;  // the preset's azimuth range
    int l, h;  // the searched range in degrees from 0 to 180
    bool wraps;
    bool Contains(float p) const;
  };
  SearchRegion2ch MakeSearchRegion2ch() const;
  void FollowHeldSlot2ch();
  void SearchSlotToFollow2ch(const SearchRegion2ch& region, const float* H, const int* o, float V2, int peakBin);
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
