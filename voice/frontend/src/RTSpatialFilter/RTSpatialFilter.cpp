#include "RTSpatialFilter.h"

#include <cmath>
#include <cstring>

#include "JwInit.h"
#include "QvdIppComplexArith.h"
#include "QvdIppFill.h"
#include "QvdIppRealArith.h"
#include "QvdIppRules.h"
#include "QvdIppSpectrum.h"
#include "QvdIppStats.h"
#include "ScalarHelpers.h"

const SfPara DefaultSfPara = {
    2.0f,     // WeightBound
    0.5f,     // CohFloorGate
    3000.0f,  // CohBandLowHz
    7500.0f,  // CohBandHighHz
    0.5f,     // NormSmooth
    0.2f,     // StepSize
    0.03125f, // TargetStepScale
    0.1f,     // RtfDevLow
    0.6f,     // RtfDevHigh
    0.0078f,  // FloorSmooth
    0.0f,     // SmallRoomMode
    1.0f,     // UpdateRule
    1.0f,     // SplitScaleOn
    3000.0f,  // SplitHz
    0.0f,     // CohSmoothOn
    0.0625f,  // CohSmooth
    0.45f,    // SmallRoomReLimit
    1.2f,     // SmallRoomImLimit
};

namespace {
constexpr int kN = RTSpatialFilter::kBins;
constexpr int kV = RTSpatialFilter::kPadded;
constexpr int kW = RTSpatialFilter::kWorkFloats;
constexpr int64_t kS = kSfSteerStride;  // bytes per steering / spectrum slot
static_assert(kS == kV * 8, "a slot holds the padded vector");

// The work area of the scratch, after the two outputs: three float arrays
// (the complex work vector Tmp spans the first two), followed by one
// transfer-function slot per blocking signal.
struct WorkArea {
  float w1[kW];
  float w2[kW];
  float w3[kW];
};
constexpr int64_t kWorkBytes = sizeof(WorkArea);
static_assert(kWorkBytes == 3 * sizeof(float) * kW, "the work arrays follow each other");
static_assert(2 * sizeof(float) * kW >= sizeof(Ipp32fc) * kN, "Tmp fits in the first two work arrays");

// State at Lock: canceller and fixed weights, and the powers (small, so
// that the first divisions by them stay finite).
constexpr float kStartWeight = 0.25f;
constexpr float kStartPower = 1e-9f;
constexpr float kStartCohFloor = 0.2f;
// Blocks after Lock in which the tracking variants keep refreshing their
// fixed weights from the steering vectors.
constexpr int kRefreshBlocks = 30;

// Six microphones with only the even ones: microphones 2 and 4 join
// microphone 0 in the beam, which takes a third of each.
constexpr float kEvenBeamMics = 2.0f;
constexpr float kEvenBeamGain = 0.3333f;
// A blocking signal is half the difference of its pair (below the split; the
// pairs share it above).
constexpr float kBlockScale = 0.5f;

// Fixed-weight tracking: the gate opens when the coherence stands this far
// above its floor and the output's band tilt exceeds kGateTilt. With the
// high-band reference above the low one, a coherence above kTiltCoh sets the
// tilt to kTiltAboveGate, past the gate.
constexpr float kGateCohMargin = 0.2f;
constexpr float kGateTilt = 4.0f;
constexpr float kTiltCoh = 0.5f;
constexpr float kTiltAboveGate = 5.0f;
// Output analysis over the bins below 4 kHz: the minima restart at this
// count, and a mean magnitude this many times the minimum counts as speech.
constexpr float kAnalysisHz = 4000.0f;
constexpr int kMinRestart = 201;
constexpr float kSpeechMagRatio = 3.0f;

// Small-room detection: the real parts from 1218 Hz, and the level the mean
// parts of a weight must pass.
constexpr float kSmallRoomLowHz = 1218.0f;
constexpr float kSmallRoomLevel = 1.2f;

inline ULONG Tag(char last) { return QvdTag('F', 'A', '0', last); }

// Frequency to bin, limited to the bins that exist (0..N; band and split
// edges are exclusive upper limits, so N itself is a valid edge).
inline int BinOf(float hz, float rate, float fftSize) {
  const int b = RoundToInt(hz / rate * fftSize);
  return b < 0 ? 0 : (b > kN ? kN : b);
}

inline Ipp32fc Cplx(float re) { return Ipp32fc{re, 0.0f}; }

// Sum of n values over a range, divided by its length; an empty range gives 0.
inline float RangeMean(float sum, int count) { return count > 0 ? sum / static_cast<float>(count) : 0.0f; }
}  // namespace

RTSpatialFilter::RTSpatialFilter()
    : Enable(0),
      SampleRate(0),
      IOBlockLength(0),
      FftSize(0),
      NumBins(0),
      BlockCount(0),
      BlockLimit(kRefreshBlocks),
      NumMics(4),
      NumPairs(4),
      RefMode(1),
      Variant(0),
      BeamAverage(1),
      AncOn(1),
      EvenMicsOnly(0),
      Para(DefaultSfPara),
      SteerReset(0),
      NoiseHintOn(0),
      NoiseHint(0.0f),
      FixedW(nullptr),
      TargetPow(nullptr),
      TargetXs(nullptr),
      AncW(nullptr),
      CohFloor(kStartCohFloor),
      NormPow(nullptr),
      BandLo(0),
      BandHi(0),
      SplitBin(0),
      Coh(0.0f),
      CohOut(0.0f),
      CohDeficit(0.0f),
      SmallRoom(0),
      SmallRoomCount(0),
      SmallRoomBins(0),
      SmallRoomAlpha(0.0f),
      FixedStep(0.0f),
      MagMean(0.0f),
      MagSmooth(0.0f),
      MagMin1(0.0f),
      MagMin2(0.0f),
      MinCount(kMinRestart),  // the first analysed block initialises the minima
      MinWindow(0),
      MagRatio(0.0f),
      SpeechProb(0.0f),
      ProbSmooth(0.0f),
      AdaptFactor(0.0f),
      BaseSmooth(0.0f),
      HiBandSmooth(0.0f),
      LoBandSmooth(0.0f),
      HiBandRef(0.0f),
      LoBandRef(0.0f),
      TiltRatio(0.0f),
      Out0(nullptr),
      Out1(nullptr),
      Work1(nullptr),
      Work2(nullptr),
      Work3(nullptr),
      Tmp(nullptr),
      Locked(false) {
  std::memset(Pairs, 0, sizeof(Pairs));
  for (int m = 0; m < kMaxMics; ++m) Steer[m] = Block[m] = Rtf[m] = nullptr;
}

RTSpatialFilter::~RTSpatialFilter() { ReleaseResources(); }

float RTSpatialFilter::myComplexMagFast(float re, float im) {
  if (re == 0.0f && im == 0.0f) return 0.0f;
  const float a = std::fabs(re);
  const float b = std::fabs(im);
  if (a > b) return a + 0.414f * b;
  if (a == b) return 1.414f * a;
  return b + 0.414f * a;
}

void RTSpatialFilter::ReleaseResources() {
  if (FixedW) iAlignFree(FixedW[0]);
  RTFree(FixedW);
  FixedW = nullptr;
  iAlignFree(TargetPow);
  TargetPow = nullptr;
  if (TargetXs) iAlignFree(TargetXs[0]);
  RTFree(TargetXs);
  TargetXs = nullptr;
  if (AncW) iAlignFree(AncW[0]);
  RTFree(AncW);
  AncW = nullptr;
  iAlignFree(NormPow);
  NormPow = nullptr;
  Locked = false;
}

int RTSpatialFilter::Init(int geometry, int variant) {
  (void)geometry;  // the geometry is the steering vectors' business
  JwInit();
  Para = DefaultSfPara;
  if (variant < 0 || variant > 2) return 0;
  Variant = variant;
  CohFloor = kStartCohFloor;
  SmallRoom = SmallRoomCount = 0;
  Coh = CohOut = CohDeficit = 0.0f;
  SteerReset = 0;
  NoiseHint = 0.0f;
  return 1;
}

void RTSpatialFilter::ComputeBins() {
  BandLo = BinOf(Para.CohBandLowHz, static_cast<float>(kRate), static_cast<float>(kFftSize));
  BandHi = BinOf(Para.CohBandHighHz, static_cast<float>(SampleRate), static_cast<float>(FftSize));
  SplitBin = BinOf(Para.SplitHz, static_cast<float>(SampleRate), static_cast<float>(FftSize));
}

int64_t RTSpatialFilter::ScratchPlan(int numMics, int refMode, const int* pairs, int numPairs,
                                     int64_t* blockOffset, int64_t* outOffset) {
  const int M = numMics;
  if (M < 2 || M > kMaxMics || (refMode != 1 && refMode != 2)) return 0;
  const int P = refMode == 2 ? M - 1 : numPairs;
  if (P < 1 || P > M) return 0;
  // The published sizes: the work area, two slots per microphone and two
  // more, and one slot more per microphone where the blocking signals
  // always take slots of their own.
  int64_t g = 0;
  int64_t required = 0;
  int64_t offs[kMaxMics] = {};
  if (refMode == 2) {
    for (int i = 0; i < P; ++i) offs[i] = i * kS;
    g = (M - 1) * kS;
    required = kWorkBytes + 2 * (M + 1) * kS;
  } else if (M == 6 && P == 3) {
    // The blocking signals take the steering slots of the unpaired
    // microphones; those that find none get a slot of their own after the
    // steering slots.
    if (pairs == nullptr) return 0;
    bool paired[kMaxMics] = {};
    for (int i = 0; i < 2 * P; ++i) {
      if (pairs[i] < 0 || pairs[i] >= M) return 0;
      paired[pairs[i]] = true;
    }
    int k = 0;
    for (int m = 0; m < M && k < P; ++m) {
      if (!paired[m]) offs[k++] = m * kS;
    }
    int own = 0;
    for (; k < P; ++k) offs[k] = (M + own++) * kS;
    g = (M + own) * kS;
    // The published size; it also covers three buffers of their own.
    required = kWorkBytes + 2 * (M + 1) * kS;
  } else {
    for (int i = 0; i < P; ++i) offs[i] = (M + i) * kS;
    g = (M + P) * kS;
    required = kWorkBytes + 2 * (M + 1) * kS + M * kS;
  }
  if (blockOffset) {
    for (int i = 0; i < P; ++i) blockOffset[i] = offs[i];
  }
  if (outOffset) *outOffset = g;
  return required;
}

int RTSpatialFilter::Lock(int rate, int blockLen, int fftSize, int numMics, int refMode, int* pairs,
                          int numPairs, void* mem, int memSize) {
  JwInit();
  // A repeated Lock starts from nothing, so that a refusal cannot leave the
  // buffers of one configuration behind the counts of another.
  ReleaseResources();
  if (rate != kRate) return 0;
  SampleRate = kRate;
  if (blockLen != kBlockLen) return 0;
  IOBlockLength = kBlockLen;
  if (fftSize != kFftSize) return 0;
  FftSize = kFftSize;
  NumBins = kN;
  ComputeBins();
  // Steer, Pairs and the blocking-signal arrays have eight entries.
  if (numMics < 2 || numMics > kMaxMics) return 0;
  NumMics = numMics;
  if (refMode != 1 && refMode != 2) return 0;
  RefMode = refMode;
  if (refMode == 1) {
    if (numPairs < 1 || numPairs > numMics || pairs == nullptr) return 0;
    NumPairs = numPairs;
    std::memcpy(Pairs, pairs, sizeof(int) * 2 * numPairs);
    for (int i = 0; i < 2 * numPairs; ++i) {
      if (pairs[i] < 0 || pairs[i] >= numMics) return 0;
    }
  } else {
    NumPairs = numMics - 1;
  }
  int64_t blockOff[kMaxMics] = {};
  int64_t outOff = 0;
  const int64_t required = ScratchPlan(NumMics, RefMode, &Pairs[0][0], NumPairs, blockOff, &outOff);
  if (mem == nullptr || required <= 0 || memSize < required) return 0;

  const int M = NumMics;
  const int P = NumPairs;
  char* base = static_cast<char*>(mem);
  auto slot = [base](int64_t offset) { return reinterpret_cast<Ipp32fc*>(base + offset); };
  for (int m = 0; m < kMaxMics; ++m) Steer[m] = Block[m] = Rtf[m] = nullptr;
  for (int m = 0; m < M; ++m) Steer[m] = slot(m * kS);
  for (int i = 0; i < P; ++i) Block[i] = slot(blockOff[i]);
  Out0 = slot(outOff);
  Out1 = slot(outOff + kS);
  const int64_t workOff = outOff + 2 * kS;
  WorkArea* work = reinterpret_cast<WorkArea*>(base + workOff);
  Work1 = work->w1;
  Work2 = work->w2;
  Work3 = work->w3;
  Tmp = reinterpret_cast<Ipp32fc*>(work->w1);
  for (int i = 0; i < P; ++i) Rtf[i] = slot(workOff + kWorkBytes + i * kS);

  const size_t vecBytes = sizeof(Ipp32fc) * kV;
  FixedW = static_cast<Ipp32fc**>(RTCallocWithTag(M, sizeof(Ipp32fc*), NonPagedPool, Tag('1')));
  if (FixedW) FixedW[0] = static_cast<Ipp32fc*>(iAlignCallocTag(vecBytes * M, Tag('1')));
  TargetPow = static_cast<float*>(iAlignCallocTag(sizeof(float) * kN, Tag('2')));
  TargetXs = static_cast<Ipp32fc**>(RTCallocWithTag(M, sizeof(Ipp32fc*), NonPagedPool, Tag('3')));
  if (TargetXs) TargetXs[0] = static_cast<Ipp32fc*>(iAlignCallocTag(vecBytes * M, Tag('3')));
  AncW = static_cast<Ipp32fc**>(RTCallocWithTag(P, sizeof(Ipp32fc*), NonPagedPool, Tag('4')));
  if (AncW) AncW[0] = static_cast<Ipp32fc*>(iAlignCallocTag(vecBytes * P, Tag('4')));
  NormPow = static_cast<float*>(iAlignCallocTag(sizeof(float) * kN, Tag('5')));
  if (!FixedW || !FixedW[0] || !TargetPow || !TargetXs || !TargetXs[0] || !AncW || !AncW[0] || !NormPow) {
    ReleaseResources();
    return 0;
  }
  for (int m = 1; m < M; ++m) {
    FixedW[m] = FixedW[0] + m * kV;
    TargetXs[m] = TargetXs[0] + m * kV;
  }
  for (int i = 1; i < P; ++i) AncW[i] = AncW[0] + i * kV;

  ARM_qvdSet_32fc(Cplx(kStartWeight), FixedW[0], M * kV);
  ARM_qvdSet_32fc(Cplx(kStartWeight), AncW[0], P * kV);
  ARM_qvdSet_32f(kStartPower, TargetPow, kN);
  ARM_qvdSet_32f(kStartPower, NormPow, kN);
  for (int m = 0; m + 1 < M; ++m) ARM_qvdSet_32fc(Cplx(kStartPower), TargetXs[m], kN);
  Locked = true;
  return 1;
}

int RTSpatialFilter::ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) {
  if (in == nullptr || out == nullptr) return 0;
  if (in != out) {
    for (int m = 0; m < NumMics; ++m) ARM_qvdCopy_32fc(in[m], out[m], kN);
  }
  if (Enable == 0 || !Locked) return 0;
  MultiGSC(in);
  ARM_qvdCopy_32fc(Out0, out[0], kN);
  ARM_qvdCopy_32fc(Out1, out[1], kN);
  if (BlockCount < BlockLimit && out[0][0].re != 0.0f) ++BlockCount;
  return BlockCount;
}

void RTSpatialFilter::SetValue(int id, void* data) {
  if (data == nullptr) return;
  switch (id) {
    case kSfEnable:
      Enable = *static_cast<int*>(data);
      break;
    case kSfPara:
      std::memcpy(&Para, data, sizeof(SfPara));
      ComputeBins();
      break;
    case kSfBeamAverage:
      BeamAverage = *static_cast<int*>(data);
      break;
    case kSfAncOn:
      AncOn = *static_cast<int*>(data);
      break;
    case kSfSteerVectors: {
      const Ipp32fc* src = *static_cast<Ipp32fc**>(data);
      if (Locked && src != nullptr && src != Steer[0]) {
        std::memmove(Steer[0], src, sizeof(Ipp32fc) * kV * NumMics);
      }
      break;
    }
    case kSfSteerReset:
      SteerReset = *static_cast<int*>(data);
      break;
    case kSfNoiseHintOn:
      NoiseHintOn = *static_cast<int*>(data);
      break;
    case kSfNoiseHint:
      NoiseHint = NoiseHintOn != 0 ? *static_cast<float*>(data) : 0.0f;
      break;
    case kSfEvenMicsOnly:
      if (NumMics == 6) EvenMicsOnly = *static_cast<int*>(data);
      break;
    default:
      break;
  }
}

void RTSpatialFilter::GetValue(int id, void* out) {
  if (out == nullptr) return;
  if (id == 0) {
    std::memcpy(out, &DefaultSfPara, sizeof(SfPara));
  } else if (id == kSfCoherence) {
    std::memcpy(out, &CohOut, sizeof(float));
  }
}

int RTSpatialFilter::QueryParameterSize() { return 4 + NumPairs * (kV - kSfSavedFirstBin) * 8; }

int RTSpatialFilter::GetParameters(unsigned char* dst) {
  if (dst == nullptr || !Locked) return 0;
  const uint32_t magic = kSfStateMagic;
  std::memcpy(dst, &magic, 4);
  const size_t bytes = sizeof(Ipp32fc) * (kV - kSfSavedFirstBin);
  for (int p = 0; p < NumPairs; ++p) std::memcpy(dst + 4 + p * bytes, AncW[p] + kSfSavedFirstBin, bytes);
  return NumPairs;
}

int RTSpatialFilter::SetParameters(unsigned char* src) {
  if (src == nullptr) return 0;
  uint32_t word = 0;
  std::memcpy(&word, src, 4);
  if (word != kSfStateMagic) return static_cast<int>(word);
  if (!Locked) return 0;  // no weights to restore yet
  const size_t bytes = sizeof(Ipp32fc) * (kV - kSfSavedFirstBin);
  for (int p = 0; p < NumPairs; ++p) std::memcpy(AncW[p] + kSfSavedFirstBin, src + 4 + p * bytes, bytes);
  return NumPairs;
}

// One block: the fixed beam towards the steered direction and the block's
// coherence, the normalisation power, the tracking variants' fixed weights,
// then (canceller on) the blocking signals, the cancellation and the weight
// update; without averaging the output is then limited to microphone 0's
// power, and the tracking variants analyse the output.
void RTSpatialFilter::MultiGSC(Ipp32fc** in) {
  const bool smooth = Para.CohSmoothOn != 0.0f;
  const Ipp32fc* X0 = in[0];
  const BeamMics beam = BeamMicrophones();
  const int L = BandHi - BandLo;
  const BlockCoherence bc = FollowCoherence(AlignMicrophones(in, beam, L), L);
  const float c = bc.block;
  ScaleFixedBeam(X0);
  // The canceller's gating coherence.
  const float cg = smooth ? c : Coh;
  const float t = TargetStep();
  FollowNormPower(in, beam, t, c);

  if (Variant != 0) {
    TrackFixedWeights(in, t, cg);
    if (RefMode == 2) FixedBeam(in, beam);
  }

  if (!AncOn) {
    ARM_qvdCopy_32fc(Out0, Out1, kN);
  } else {
    FormBlockingSignals(in);
    Cancel();
    Adapt(c, bc.deficit);
  }

  if (!BeamAverage) LimitToMic0Power(X0);

  if (Variant != 0) {
    AnalyseOutput(cg);
    if (Variant == 2 && !Refresh()) AdaptFixedWeights(in, cg);
  }
}

RTSpatialFilter::BeamMics RTSpatialFilter::BeamMicrophones() const {
  BeamMics beam{};
  const int step = EvenMicsOnly ? 2 : 1;
  for (int m = step; m < NumMics; m += step) beam.mic[beam.count++] = m;
  return beam;
}

// The beam's gain: the mean of the microphones, or a third with the even
// microphones of six.
float RTSpatialFilter::BeamGain() const { return EvenMicsOnly ? kEvenBeamGain : 1.0f / static_cast<float>(NumMics); }

// Aligns each beam microphone to microphone 0 by the steering vectors, adds
// it to the beam in Out0 (averaging on) and sums the real part of its
// normalised cross-spectrum with microphone 0 over the coherence band of L
// bins. Without smoothing the block's sum builds up in Coh and the returned
// sum is the last microphone's; with smoothing it is the block's sum.
float RTSpatialFilter::AlignMicrophones(Ipp32fc** in, const BeamMics& beam, int L) {
  const int N = kN;
  const bool smooth = Para.CohSmoothOn != 0.0f;
  Ipp32fc* Y0 = Out0;
  Ipp32fc* Y1 = Out1;  // microphone 0's band, conjugated
  const Ipp32fc* X0 = in[0];
  if (!smooth) Coh = 0.0f;
  if (L > 0) ARM_qvdConj_32fc(X0 + BandLo, Y1, L);
  if (BeamAverage) ARM_qvdCopy_32fc(X0, Y0, N);
  float s = 0.0f;
  for (int b = 0; b < beam.count; ++b) {
    const int m = beam.mic[b];
    if (RefMode == 1) {
      ARM_qvdMulConj_32fc(Steer[0], Steer[m], Tmp, N);
    } else {
      ARM_qvdConj_32fc(Steer[m - 1], Tmp, N);
    }
    ARM_qvdMul_32fc_I(in[m], Tmp, N);
    if (BeamAverage) ARM_qvdAdd_32fc_I(Tmp, Y0, N);
    if (L > 0) {
      ARM_qvdMul_32fc(Y1, Tmp + BandLo, Tmp, L);
      ARM_qvdMagnitude_32fc(Tmp, Work3, L);
      if (!smooth) s = 0.0f;
      for (int k = 0; k < L; ++k) {
        if (Work3[k] > 0.0f) s = s + Tmp[k].re / Work3[k];
      }
      if (!smooth) Coh = Coh + s;
    }
  }
  return s;
}

// The block's coherence from the band sums (mean or recursively smoothed),
// the coherence floor it is gated against and, in update rule 2, its deficit
// below the floor.
RTSpatialFilter::BlockCoherence RTSpatialFilter::FollowCoherence(float s, int L) {
  const bool smooth = Para.CohSmoothOn != 0.0f;
  // An empty band (or no beam microphone) leaves nothing to average: the
  // coherence is then 0 rather than 0 / 0.
  const float Q = EvenMicsOnly ? static_cast<float>(L) * kEvenBeamMics
                               : static_cast<float>(L) * static_cast<float>(NumMics - 1);
  float c;
  if (!smooth) {
    Coh = Q > 0.0f ? Coh / Q : 0.0f;
    CohOut = Coh;
    c = Coh;
  } else {
    c = Q > 0.0f ? s / Q : 0.0f;
    Coh = (1.0f - Para.CohSmooth) * Coh + Para.CohSmooth * c;
    CohOut = c;
  }
  if (Coh < Para.CohFloorGate) CohFloor = (1.0f - Para.FloorSmooth) * CohFloor + Para.FloorSmooth * Coh;
  float d = 0.0f;
  if (Para.UpdateRule == 2.0f) {
    d = qvd::MaxNum(CohFloor - Coh, 0.0f);
    CohDeficit = Para.FloorSmooth * d + (1.0f - Para.FloorSmooth) * CohDeficit;
  }
  return BlockCoherence{c, d};
}

// The fixed beam: the aligned sum scaled by the beam's gain, or microphone 0
// itself without averaging.
void RTSpatialFilter::ScaleFixedBeam(const Ipp32fc* X0) {
  if (!BeamAverage) {
    ARM_qvdCopy_32fc(X0, Out0, kN);
  } else {
    ARM_qvdMulC_32fc_I(Cplx(BeamGain()), Out0, kN);
  }
}

// Variant 1 tracks the target power while the coherence stands above its
// floor, at a rate growing with the distance (none with the no-target hint).
float RTSpatialFilter::TargetStep() const {
  const float v = NoiseHint;
  float t = 0.0f;
  if (Variant == 1 && Coh > CohFloor && CohFloor > 0.0f) t = (Coh - CohFloor) * Para.TargetStepScale * (1.0f - v);
  return t;
}

// Normalisation power: the largest microphone power per bin (scaled by the
// pair count below the split), followed unless the smoothed coherence rises.
// Variant 1 first moves its target power towards microphone 0's by t.
void RTSpatialFilter::FollowNormPower(Ipp32fc** in, const BeamMics& beam, float t, float c) {
  const int N = kN;
  const bool smooth = Para.CohSmoothOn != 0.0f;
  const float Pf = static_cast<float>(NumPairs);
  ARM_qvdPowerSpectr_32fc(in[0], Work1, N);
  if (Variant == 1) {
    for (int k = 0; k < N; ++k) TargetPow[k] = TargetPow[k] + t * (Work1[k] - TargetPow[k]);
  }
  for (int b = 0; b < beam.count; ++b) {
    ARM_qvdPowerSpectr_32fc(in[beam.mic[b]], Work2, N);
    ARM_qvdMaxEvery_32f_I(Work2, Work1, N);
  }
  if (Para.SplitScaleOn != 0.0f && SplitBin > 0) ARM_qvdMulC_32f_I(Pf, Work1, SplitBin);
  if (!smooth || c > Coh) {
    const float a = Para.NormSmooth;
    for (int k = 0; k < N; ++k) NormPow[k] = NormPow[k] + a * (Work1[k] - NormPow[k]);
  }
}

// Blocking signals: the steered direction cancels in each. Each is halved
// below the split and shared among the pairs above it (everywhere without
// the split).
void RTSpatialFilter::FormBlockingSignals(Ipp32fc** in) {
  const int N = kN;
  const float Pf = static_cast<float>(NumPairs);
  const Ipp32fc* X0 = in[0];
  Ipp32fc* Y1 = Out1;  // a work vector here
  for (int i = 0; i < NumPairs; ++i) {
    Ipp32fc* B = Block[i];
    if (RefMode == 1) {
      const int a = Pairs[i][0];
      const int bm = Pairs[i][1];
      if (!BeamAverage) {
        ARM_qvdMulConj_32fc(Steer[a], Steer[bm], B, N);
        ARM_qvdMul_32fc_I(in[bm], B, N);
        ARM_qvdSub_32fc_I(in[a], B, N);
      } else if (Variant == 0) {
        ARM_qvdMul_32fc(in[bm], Steer[a], Y1, N);
        ARM_qvdMul_32fc(in[a], Steer[bm], B, N);
        ARM_qvdSub_32fc(B, Y1, B, N);
      } else {
        ARM_qvdMul_32fc(in[a], FixedW[i], B, N);
        ARM_qvdSub_32fc(B, in[bm], B, N);
      }
    } else {
      const int m = i + 1;
      if (!BeamAverage) {
        ARM_qvdMulConj_32fc(in[m], Steer[i], B, N);
        ARM_qvdSub_32fc_I(X0, B, N);
      } else if (Variant == 0) {
        ARM_qvdMul_32fc(X0, Steer[i], B, N);
        ARM_qvdSub_32fc(B, in[m], B, N);
      } else {
        ARM_qvdMul_32fc(X0, FixedW[i], B, N);
        ARM_qvdSub_32fc(B, in[m], B, N);
      }
    }
    const float hi = kBlockScale / Pf;
    if (Para.SplitScaleOn != 0.0f) {
      if (SplitBin > 0) ARM_qvdMulC_32fc_I(Cplx(kBlockScale), B, SplitBin);
      if (SplitBin < N) ARM_qvdMulC_32fc_I(Cplx(hi), B + SplitBin, N - SplitBin);
    } else {
      ARM_qvdMulC_32fc_I(Cplx(hi), B, N);
    }
  }
}

// Cancellation: the weighted blocking signals are the noise reference (Out1,
// scaled like a blocking signal without averaging); the beam loses them.
void RTSpatialFilter::Cancel() {
  const int N = kN;
  const float Pf = static_cast<float>(NumPairs);
  Ipp32fc* Y0 = Out0;
  Ipp32fc* Y1 = Out1;
  ARM_qvdMulConj_32fc(Block[0], AncW[0], Y1, N);
  for (int i = 1; i < NumPairs; ++i) {
    ARM_qvdMulConj_32fc(Block[i], AncW[i], Tmp, N);
    ARM_qvdAdd_32fc_I(Tmp, Y1, N);
  }
  ARM_qvdSub_32fc_I(Y1, Y0, N);
  if (!BeamAverage) ARM_qvdMulC_32fc_I(Cplx(kBlockScale / Pf), Y1, N);
}

// Without averaging, the output never has more power than microphone 0.
void RTSpatialFilter::LimitToMic0Power(const Ipp32fc* X0) {
  Ipp32fc* Y0 = Out0;
  for (int k = 0; k < kN; ++k) {
    const float px = X0[k].re * X0[k].re + X0[k].im * X0[k].im;
    const float py = Y0[k].re * Y0[k].re + Y0[k].im * Y0[k].im;
    if (px < py) Y0[k] = X0[k];
  }
}

// Fixed weight of pair i from the steering vectors: the relative vector of
// microphone i + 1 (refMode 2) or Sb conj(Sa) of the pair (refMode 1).
void RTSpatialFilter::SteerWeight(int i, Ipp32fc* dst) const {
  if (RefMode == 2) {
    ARM_qvdCopy_32fc(Steer[i], dst, kN);
  } else {
    ARM_qvdMulConj_32fc(Steer[Pairs[i][1]], Steer[Pairs[i][0]], dst, kN);
  }
}

// The tracking variants move their fixed weights only while the talker
// speaks clearly: coherence well above its floor and a speech-like tilt.
bool RTSpatialFilter::FixedWeightGateOpen(float cg) const {
  return cg > CohFloor + kGateCohMargin && TiltRatio > kGateTilt;
}

void RTSpatialFilter::TrackFixedWeights(Ipp32fc** in, float t, float cg) {
  const int N = kN;
  const int P = NumPairs;
  if (Refresh()) {
    // Start again from the steering direction.
    if (Variant == 1) ARM_qvdMaxEvery_32f_I(NormPow, TargetPow, N);
    for (int i = 0; i < P; ++i) {
      SteerWeight(i, FixedW[i]);
      if (Variant == 1) ARM_qvdMul_32f32fc(TargetPow, FixedW[i], TargetXs[i], N);
    }
    return;
  }
  if (Variant != 1) return;
  // Transfer-function estimate of each pair and its deviation from the
  // steering vector.
  float dev[kMaxMics];
  for (int i = 0; i < P; ++i) {
    const int a = RefMode == 2 ? 0 : Pairs[i][0];
    const int b = RefMode == 2 ? i + 1 : Pairs[i][1];
    Ipp32fc* D = Rtf[i];
    Ipp32fc* X = TargetXs[i];
    ARM_qvdMulConj_32fc(in[b], in[a], D, N);
    for (int k = 0; k < N; ++k) {
      X[k].re = (1.0f - t) * X[k].re + t * D[k].re;
      X[k].im = (1.0f - t) * X[k].im + t * D[k].im;
    }
    ARM_qvdDiv_32f32fc(TargetPow, X, D, N);
    if (RefMode == 2) {
      ARM_qvdConj_32fc(Steer[i], Tmp, N);
    } else {
      ARM_qvdMulConj_32fc(Steer[a], Steer[b], Tmp, N);
    }
    ARM_qvdMul_32fc_I(D, Tmp, N);
    ARM_qvdMagnitude_32fc(D, Work3, N);
    for (int k = 0; k < N; ++k) Work3[k] = std::fabs(Tmp[k].re / Work3[k] - 1.0f);
    ARM_qvdMean_32f(Work3, N, &dev[i], ippAlgHintNone);
  }
  if (!FixedWeightGateOpen(cg)) return;
  float mx = dev[0];
  for (int i = 1; i < P; ++i) mx = qvd::MaxNum(mx, dev[i]);
  if (mx < Para.RtfDevLow) {
    for (int i = 0; i < P; ++i) {
      Ipp32fc* W = FixedW[i];
      const Ipp32fc* D = Rtf[i];
      for (int k = 0; k < N; ++k) {
        W[k].re = 0.5f * W[k].re + 0.5f * D[k].re;
        W[k].im = 0.5f * W[k].im + 0.5f * D[k].im;
      }
    }
  } else if (mx > Para.RtfDevHigh) {
    for (int i = 0; i < P; ++i) SteerWeight(i, FixedW[i]);
  }
}

// Fixed beam of the tracking variants in refMode 2: the microphones aligned
// by the fixed weights, averaged whatever BeamAverage says.
void RTSpatialFilter::FixedBeam(Ipp32fc** in, const BeamMics& beam) {
  const int N = kN;
  Ipp32fc* Y0 = Out0;
  ARM_qvdCopy_32fc(in[0], Y0, N);
  for (int b = 0; b < beam.count; ++b) {
    const int m = beam.mic[b];
    ARM_qvdMulConj_32fc(in[m], FixedW[m - 1], Tmp, N);
    ARM_qvdAdd_32fc_I(Tmp, Y0, N);
  }
  ARM_qvdMulC_32fc_I(Cplx(BeamGain()), Y0, N);
}

// Band magnitudes of the output against their noise references: the tilt
// ratio that gates the fixed-weight updates.
void RTSpatialFilter::AnalyseOutput(float cg) {
  const int J = RoundToInt(kAnalysisHz / static_cast<float>(SampleRate) * static_cast<float>(FftSize));
  // The low band from an eighth of the analysed bins, the high band its upper half.
  const int lo = J / 8 - 1;
  const int mid = J / 2;
  ARM_qvdMagnitude_32fc(Out0, Work1, J);
  float m = 0.0f;
  ARM_qvdMean_32f(Work1, J, &m, ippAlgHintNone);
  MagMean = (1.0f - MagSmooth) * m + MagSmooth * MagMean;
  if (MinCount >= kMinRestart) {
    MagMin1 = MagMin2 = MagMean;
    HiBandSmooth = LoBandSmooth = 0.0f;
    MinCount = 0;
  } else if (MinCount < MinWindow) {
    MinCount += 1;
    MagMin1 = qvd::MinNum(MagMin1, MagMean);
    MagMin2 = qvd::MinNum(MagMin2, MagMean);
  } else {
    MinCount = 0;
    MagMin1 = qvd::MinNum(MagMin2, MagMean);
    MagMin2 = MagMean;
  }
  MagRatio = MagMin1 > 0.0f ? MagMean / MagMin1 : 0.0f;
  SpeechProb = ProbSmooth * SpeechProb + (1.0f - ProbSmooth) * (MagRatio > kSpeechMagRatio ? 1.0f : 0.0f);
  AdaptFactor = BaseSmooth + (1.0f - BaseSmooth) * SpeechProb;
  float sLo = 0.0f, sHi = 0.0f;
  ARM_qvdSum_32f(Work1 + lo, mid - lo, &sLo, ippAlgHintNone);
  ARM_qvdSum_32f(Work1 + mid, J - mid, &sHi, ippAlgHintNone);
  HiBandSmooth = AdaptFactor * HiBandSmooth + (1.0f - AdaptFactor) * sHi;
  LoBandSmooth = AdaptFactor * LoBandSmooth + (1.0f - AdaptFactor) * sLo;
  if (NoiseHint > 0.0f) {
    LoBandRef = sLo;
    HiBandRef = sHi;
  } else if (cg < CohFloor - kGateCohMargin) {
    HiBandRef = HiBandSmooth;
    LoBandRef = LoBandSmooth;
  }
  if (cg > kTiltCoh && HiBandRef > LoBandRef) {
    TiltRatio = kTiltAboveGate;
  } else {
    // No reference yet (or a silent high band): no evidence of a tilt, so
    // the gate stays shut rather than opening on an infinite ratio.
    const float den = sHi * LoBandRef;
    TiltRatio = den != 0.0f ? (sLo * HiBandRef) / den : 0.0f;
  }
}

// Variant 2: move each fixed weight towards the block's transfer-function
// estimate by FixedStep.
void RTSpatialFilter::AdaptFixedWeights(Ipp32fc** in, float cg) {
  const int N = kN;
  const int P = NumPairs;
  const bool open = FixedWeightGateOpen(cg);
  // Scratch for the step Q and the agreement R. With two microphones in
  // refMode 2 there is no second blocking-signal slot (its place is Out0,
  // the output of this block), so R then uses the work vector as in refMode 1.
  Ipp32fc* Q = Block[0];
  Ipp32fc* R = (RefMode == 2 && P >= 2) ? Block[1] : Tmp;
  for (int i = 0; i < P; ++i) {
    const int a = RefMode == 2 ? 0 : Pairs[i][0];
    const int b = RefMode == 2 ? i + 1 : Pairs[i][1];
    Ipp32fc* W = FixedW[i];
    ARM_qvdPowerSpectr_32fc(in[a], Work1, N);
    ARM_qvdMulConj_32fc(in[b], in[a], Q, N);
    for (int k = 0; k < N; ++k) {
      if (Work1[k] > 0.0f) {
        Q[k].re = Q[k].re / Work1[k];
        Q[k].im = Q[k].im / Work1[k];
      }
      Q[k].re = (Q[k].re - W[k].re) * FixedStep;
      Q[k].im = (Q[k].im - W[k].im) * FixedStep;
    }
    ARM_qvdMulConj_32fc(in[b], in[a], R, N);
    ARM_qvdMulConj_32fc(R, W, R, N);
    if (!open) continue;
    for (int k = 0; k < N; ++k) {
      if (-1.0f < Q[k].re && Q[k].re < 1.0f && -1.0f < Q[k].im && Q[k].im < 1.0f && R[k].re > 0.0f) {
        W[k].re = W[k].re + Q[k].re;
        W[k].im = W[k].im + Q[k].im;
      }
    }
  }
}

void RTSpatialFilter::Adapt(float c, float deficitNow) {
  const int N = kN;
  const bool smooth = Para.CohSmoothOn != 0.0f;
  const bool r = Para.UpdateRule == 2.0f && deficitNow > CohDeficit;
  const float cg = smooth ? c : Coh;
  const float v = NoiseHint;
  // Learn only while the coherence says the talker is absent (or the caller
  // says so).
  if (cg >= CohFloor && v != 1.0f) return;

  const float mode = Para.SmallRoomMode;
  if (mode == 0.0f) {
    SmallRoom = 0;
  } else if (mode == 1.0f) {
    SmallRoom = 1;
  } else if (mode == 2.0f) {
    if (SmallRoom == 0) {
      SmallRoomDetection();
    } else if (SmallRoom == 1 && SmallRoomCount > SampleRate) {
      SmallRoomCount = 0;
      SmallRoomDetection();
    }
  }

  const float bound = Para.WeightBound;
  const float step = Para.StepSize;
  const bool fullRule = Para.UpdateRule > 0.0f;
  const bool full = fullRule && (cg < 0.0f || r || v == 1.0f);
  for (int i = 0; i < NumPairs; ++i) {
    Ipp32fc* A = AncW[i];
    ARM_qvdMulConj_32fc(Block[i], Out0, Tmp, N);
    ARM_qvdDiv_32f32fc_I(NormPow, Tmp, N);
    for (int k = 0; k < N; ++k) {
      const Ipp32fc G = Tmp[k];
      const float ur = A[k].re + G.re;
      const float ui = A[k].im + G.im;
      if (!(-bound < ur && ur < bound && -bound < ui && ui < bound)) continue;
      if (full) {
        A[k].re = ur;
        A[k].im = ui;
      } else {
        A[k].re = A[k].re + step * G.re;
        A[k].im = A[k].im + step * G.im;
      }
    }
    if (SmallRoom != 0) {
      SmallRoomCount += 1;
      const int K = SmallRoomBins;
      const float alpha = SmallRoomAlpha;
      if (K > 0 && 2 * K < kV) {
        Ipp32fc z = {0.0f, 0.0f};
        for (int k = 2 * K; k >= K + 1; --k) {
          z.re = (1.0f - alpha) * z.re + alpha * A[k].re;
          z.im = (1.0f - alpha) * z.im + alpha * A[k].im;
        }
        for (int k = 0; k < K; ++k) A[k] = z;
      }
    }
  }
}

void RTSpatialFilter::SmallRoomDetection() {
  const int P = NumPairs;
  const int K = SmallRoomBins < 0 ? 0 : (SmallRoomBins > kV / 2 ? kV / 2 : SmallRoomBins);
  const int m1 = RoundToInt(kSmallRoomLowHz / static_cast<float>(SampleRate) * static_cast<float>(FftSize));
  float* R1 = Work1;
  float* R2 = Work2;
  float* R3 = Work3;
  SmallRoom = 0;
  if (P <= 0) return;
  for (int j = 0; j < P; ++j) R1[j] = R2[j] = R3[j] = 0.0f;
  for (int j = 0; j < P; ++j) {
    const Ipp32fc* A = AncW[j];
    float s1 = 0.0f;
    for (int k = m1; k < 2 * K; ++k) s1 = s1 + A[k].re;
    R1[j] = 2 * K > m1 ? RangeMean(s1, 2 * K - m1) : 0.0f;
    float s2 = 0.0f;
    for (int k = K / 4; k < K / 2; ++k) s2 = s2 + A[k].re;
    R2[j] = RangeMean(s2, K / 2 - K / 4);
    float s3 = 0.0f;
    for (int k = 0; k < K; ++k) s3 = s3 + A[k].im;
    R3[j] = RangeMean(s3, K);
    const float lv = kSmallRoomLevel;
    if (SmallRoom == 0 && ((R3[j] > lv && R2[j] > lv) || (R2[j] < -lv && R3[j] < -lv))) SmallRoom = 1;
  }
  for (int j = 0; j < P; ++j) {
    R1[j] = std::fabs(R1[j]);
    R3[j] = std::fabs(R3[j]);
  }
  if (SmallRoom == 0) return;
  for (int j = 0; j < P; ++j) {
    if (!(R1[j] < Para.SmallRoomReLimit && R3[j] > Para.SmallRoomImLimit)) {
      SmallRoom = 0;
      return;
    }
  }
}

RTSpatialFilterAPI* CreateRTSpatialFilter(int geometry, int variant) {
  JwInit();
  return qvd::KeepIfSetUp(new (NonPagedPool, QvdTag('F', 'A', '0', '0'), 8) RTSpatialFilter(), [&](RTSpatialFilter& p) {
    return p.Init(geometry, variant) == 1;
  });
}
