/*
 * Runs one block of the adaptive echo canceller's core: it checks the filter's health, estimates
 * the residual echo per bin, derives a step ratio from it and finally has the filter updated. The
 * detectors and estimators are separate objects that exchange results through the shared LtSysPara
 * and LtPows records, so their order within a block matters. Time signals are kept as sliding
 * frames of N samples and transformed once per hop. Init must succeed before anything else is
 * called, because the other methods use the rows and sub-objects without testing them.
 */
#include "LtAdaptiveCore_One_v5.h"

#include <cmath>
#include <cstring>
#include <new>

#include "AecReduce.h"
#include "FarEndSTDet_v6.h"
#include "LtDTD_Tarvik.h"
#include "LtEPCD_Tarvik.h"
#include "LtUpdateFilter_prop_v3.h"
#include "QvdIppRules.h"
#include "ReEchoEs_v4.h"

namespace {

const ULONG kTag = QvdTag('D', 'E', 'D', 'C');
const ULONG kRowTag = QvdTag('I', 'C', 'A', '0');
const ULONG kTableTag = QvdTag('A', 'C', 'E', '0');

// Rows padded to an even count of values.
int Even(int n) { return (n + 1) & ~1; }

// A length of zero or less still requests one element, so a null result can be read as a failed
// allocation.
template <typename T>
T* HeapRow(int n, ULONG tag) {
  return static_cast<T*>(iRTAlignCalloc(sizeof(T) * (n > 0 ? n : 1), NonPagedPool, tag));
}

// Turns N real samples into N/2 + 1 complex bins, so dst needs room for N + 2 floats.
void Fwd(const float* src, Ipp32fc* dst, const IppsFFTSpec_R_32f* spec) {
  ARM_qvdFFTFwd_RToCCS_32f(src, reinterpret_cast<Ipp32f*>(dst), spec, nullptr);
}

}  // namespace

// Equals a * s + (1 - a) * x with a single multiplication. With s = 4, x = 8 and a = 0.75 the
// result is 0.75 * (4 - 8) + 8 = 5; a = 1 freezes s and a = 0 copies x.
void LtAdaptiveCore_One_v5::FirstOrderRecursion(float* s, float a, const float* x, int n) {
  for (int k = 0; k < n; ++k) s[k] = a * (s[k] - x[k]) + x[k];
}

void LtAdaptiveCore_One_v5::FirstOrderRecursionC(Ipp32fc* s, float a, const Ipp32fc* x, int n) {
  for (int k = 0; k < n; ++k) {
    s[k].re = a * (s[k].re - x[k].re) + x[k].re;
    s[k].im = a * (s[k].im - x[k].im) + x[k].im;
  }
}

// Drops the oldest hop samples and appends the new ones; keep + hop must equal the frame length.
// The kept part overlaps its destination when keep exceeds hop, hence memmove.
void LtAdaptiveCore_One_v5::ShiftIn(float* frame, const float* x, int keep, int hop) {
  std::memmove(frame, frame + hop, sizeof(float) * keep);
  std::memcpy(frame + keep, x, sizeof(float) * hop);
}

// Can be called again, since it starts by releasing the earlier set-up. Rows carved from cursor
// belong to the caller's buffer, and a failure here does not move the cursor back.
NTSTATUS LtAdaptiveCore_One_v5::Init(unsigned filterLen, unsigned N, unsigned hop, unsigned fs, unsigned P,
                                     unsigned M, unsigned mics, void*& cursor, int& bytesLeft,
                                     SharedTmpBuf tmp) {
  UnInit();
  // The dimensions index every array below; the frame has checked them, this
  // keeps the core safe on its own.
  if (N < 4 || N > 1024 || (N & (N - 1)) != 0 || hop == 0 || (N / 2) % hop != 0 || P < 2 || P > 4096 ||
      M < 1 || M > 4 || mics < 1 || mics > 6 || fs / N == 0)
    return STATUS_UNSUCCESSFUL;
  filterLen_ = static_cast<int>(filterLen);
  N_ = static_cast<int>(N);
  half_ = N_ / 2;
  bins_ = half_ + 1;
  hop_ = static_cast<int>(hop);
  // Number of hops in one filter partition of N/2 samples. With N = 512 and a hop of 128, q_ is 2,
  // overlap_ 384 and halfMinusHop_ 128.
  q_ = half_ / hop_;
  overlap_ = N_ - hop_;
  halfMinusHop_ = half_ - hop_;
  fs_ = static_cast<int>(fs);
  P_ = static_cast<int>(P);
  M_ = static_cast<int>(M);
  mics_ = static_cast<int>(mics);
  order_ = 0;
  while ((1 << (order_ + 1)) <= N_) ++order_;
  par_ = DefaultLiteAecPar.Aco;

  const float h = static_cast<float>(hop_), f = static_cast<float>(fs_);
  // a1_ and a2_ together make up 1 - exp(-h / (0.125 f)), split one to two, so REE can move its
  // smoothing factor between 1 and a 125 ms decay. With a hop of 128 at 16000 Hz they are about
  // 0.0207 and 0.0413.
  a1_ = (1.0f - expf(-h / (f * 0.125f))) / 3.0f;
  a2_ = 2.0f * a1_;
  lambdaE_ = expf(-h / (f * 0.012f));

  // Eight bands; the last takes what remains and must keep at least one bin.
  const int B = static_cast<int>(static_cast<float>(fs_ / 16) / static_cast<float>(fs_ / N_));
  // At 16000 Hz and N = 512, B = 1000 / 31 truncated = 32; seven bands take 224 of the 257 bins
  // and the last gets 33. A very small N gives B = 0 and is refused.
  if (B < 1 || 7 * B >= bins_) return STATUS_UNSUCCESSFUL;
  for (int b = 0; b < 8; ++b) {
    bandStart_[b] = b * B;
    bandWidth_[b] = b < 7 ? B : bins_ - 7 * B;
  }

  const int be = Even(bins_);
  for (int r = 0; r < 2; ++r) {
    sxx_[r].reset(HeapRow<float>(be, kRowTag));
    sxx2_[r].reset(HeapRow<float>(be, kRowTag));
    sex_[r].reset(HeapRow<Ipp32fc>(be, kRowTag));
    if (!sxx_[r] || !sxx2_[r] || !sex_[r]) {
      UnInit();
      return STATUS_UNSUCCESSFUL;
    }
  }
  see_.reset(HeapRow<float>(be, kTag + 1));
  stepRatio_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  Y_ = AssignBuffer_32fc(bins_, cursor, bytesLeft);
  D_ = AssignBuffer_32fc(bins_, cursor, bytesLeft);
  errFrame_.reset(HeapRow<float>(N_, kTag + 2));
  echoFrame_.reset(HeapRow<float>(N_, kTag + 3));
  micFrame_.reset(HeapRow<float>(N_, kTag + 4));
  partTable_.reset(HeapRow<Ipp32fc*>(P_, kTableTag));
  tmp_ = tmp;
  // The transform set-up stands last in the chain, so it is attempted only once every buffer is
  // known to exist.
  if (!see_ || !stepRatio_ || !Y_ || !D_ || !errFrame_ || !echoFrame_ || !micFrame_ || !partTable_ ||
      !tmp.ErrSpec || !tmp.TmpSpec || !tmp.ReePow || !tmp.TmpFrame || !tmp.RefRows ||
      ARM_qvdFFTInitAlloc_R_32f(&fft_, order_, IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) != ippStsNoErr) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  // Each object is created only if the one before it exists, so testing festd_ at the end covers
  // the whole chain. The sequence also fixes the order in which uf_, ree_ and festd_ receive the
  // cursor.
  if (sc_ == nullptr) sc_.reset(CreateLtSoundnessCheck2(hop));
  if (sc_ != nullptr && bssc_ == nullptr) bssc_.reset(CreateLtREBSSC_v2(filterLen, hop, N));
  if (bssc_ != nullptr && dtd_ == nullptr) dtd_.reset(CreateLtDTD_Tarvik(hop, P, fs));
  if (dtd_ != nullptr && epcd_ == nullptr) epcd_.reset(CreateLtEPCD_Tarvik(hop, fs));
  if (epcd_ != nullptr && uf_ == nullptr)
    uf_.reset(CreateLtUpdateFilter_v3(filterLen, N, hop, fs, P, M, mics, cursor, bytesLeft, tmp));
  if (uf_ != nullptr && ree_ == nullptr) ree_.reset(CreateReEchoEs_v4(N, hop, fs, cursor, bytesLeft));
  if (ree_ != nullptr && festd_ == nullptr) festd_.reset(CreateFarEndSTDet_v6(hop, N, P, fs, cursor, bytesLeft));
  if (festd_ == nullptr) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  ResetAco();
  return STATUS_SUCCESS;
}

// Works on a partly built object too, which is why Init calls it on its failure paths. Carved
// pointers are only cleared, not freed.
void LtAdaptiveCore_One_v5::UnInit() {
  for (int r = 0; r < 2; ++r) {
    sxx_[r].reset();
    sxx2_[r].reset();
    sex_[r].reset();
  }
  see_.reset();
  errFrame_.reset();
  echoFrame_.reset();
  micFrame_.reset();
  partTable_.reset();
  if (fft_ != nullptr) ARM_qvdFFTFree_R_32f(fft_);
  fft_ = nullptr;
  sc_.reset();
  bssc_.reset();
  dtd_.reset();
  if (epcd_ != nullptr) epcd_->UnInit();
  epcd_.reset();
  uf_.reset();
  ree_.reset();
  festd_.reset();
  stepRatio_ = nullptr;
  Y_ = D_ = nullptr;
  tmp_ = {};
}

void LtAdaptiveCore_One_v5::ResetAco() {
  const int be = Even(bins_);
  for (int r = 0; r < 2; ++r) {
    std::memset(sxx_[r].get(), 0, sizeof(float) * be);
    std::memset(sxx2_[r].get(), 0, sizeof(float) * be);
    std::memset(sex_[r].get(), 0, sizeof(Ipp32fc) * be);
  }
  std::memset(see_.get(), 0, sizeof(float) * be);
  std::memset(errFrame_.get(), 0, sizeof(float) * N_);
  std::memset(echoFrame_.get(), 0, sizeof(float) * N_);
  std::memset(micFrame_.get(), 0, sizeof(float) * N_);
}

// Leaves sc_, bssc_ and festd_ untouched.
void LtAdaptiveCore_One_v5::Reset() {
  epcd_->Reset();
  dtd_->Reset();
  uf_->Reset();
  ree_->Reset();
  ResetAco();
}

// Clears only what depends on the filter's output. The reference powers sxx_ and sxx2_ and the
// microphone frame stay valid when the filter is discarded, so they are kept.
void LtAdaptiveCore_One_v5::Reset_ByFilterDiverge() {
  epcd_->Reset_ByFilterDiverge();
  dtd_->Reset_ByFilterDiverge();
  uf_->Reset_ByFilterDiverge();
  ree_->Reset_ByFilterDiverge();
  const int be = Even(bins_);
  std::memset(sex_[0].get(), 0, sizeof(Ipp32fc) * be);
  std::memset(sex_[1].get(), 0, sizeof(Ipp32fc) * be);
  std::memset(see_.get(), 0, sizeof(float) * be);
  std::memset(errFrame_.get(), 0, sizeof(float) * N_);
  std::memset(echoFrame_.get(), 0, sizeof(float) * N_);
}

void LtAdaptiveCore_One_v5::Process(float* mixedRef, float* avgErr, float* avgEcho, float* avgMic, float** echo,
                                    float** micHist, float** err, float** reEcho, Ipp32fc*** X,
                                    Ipp32fc**** W, LtPows* pows, LtSysPara* para) {
  // Read before the soundness check, so REE uses this partition for the current block even if the
  // branch below sets DomPartition to 0.
  const int d = para->DomPartition;
  const int s = sc_->Process(pows, para);
  para->Soundness = s;
  if (s == 2) {
    Reset_ByFilterDiverge();
    for (int i = 0; i < mics_; ++i)
      for (int j = 0; j < M_; ++j)
        for (int k = 0; k < P_; ++k) std::memset(W[i][j][k], 0, sizeof(Ipp32fc) * bins_);
    // A filter of zeros estimates no echo, so the error is the microphone signal itself; the
    // powers set below follow the same reasoning.
    for (int i = 0; i < mics_; ++i) {
      std::memcpy(err[i], micHist[i], sizeof(float) * half_);
      std::memset(echo[i], 0, sizeof(float) * half_);
    }
    para->DtdConverged = 0;
    para->DomPartition = 0;
    pows->EchoPow = 0.0f;
    pows->CrossPow = 0.0f;
    pows->ErrPow = pows->MicPow;
  }
  // X[0] holds one spectrum per hop while partitions lie q_ hops apart: with q_ = 2 the table
  // points to entries 0, 2, 4 and so on. X[0] therefore needs at least (P_ - 1) * q_ + 1 entries.
  for (int k = 0; k < P_; ++k) partTable_[k] = X[0][k * q_];

  dtd_->Process(pows, para);
  epcd_->Process(pows, para);

  // avgErr lives in the residual-echo block: take it before that is written.
  ShiftIn(errFrame_.get(), avgErr, overlap_, hop_);
  // E is shared scratch that REE and festd_ still read further down, so nothing in between may
  // overwrite it.
  Ipp32fc* E = tmp_.ErrSpec;
  Fwd(errFrame_.get(), E, fft_);

  float* re = reEcho[0];
  // The echo spectrum is needed by both features, so the transform is skipped only when both are
  // off. With the detector alone enabled, Y_ is still computed and the residual output is zeroed.
  if (par_.EnableFestd == 0 && par_.EnableReEcho == 0) {
    std::memset(re, 0, sizeof(float) * hop_);
  } else {
    ShiftIn(echoFrame_.get(), avgEcho, overlap_, hop_);
    Fwd(echoFrame_.get(), Y_, fft_);
    if (par_.EnableReEcho != 0) {
      ree_->Process(Y_, E, 0.0f, 0.0f, pows->RefPow, para);
      // Both offsets select the newest hop: with N = 512 and a hop of 128, samples 128 to 255 of
      // the echo and 384 to 511 of the reference.
      ree_->GetReEchoEs(echo[par_.ReEchoMic] + halfMinusHop_, mixedRef + overlap_, re, hop_);
    } else {
      std::memset(re, 0, sizeof(float) * hop_);
    }
  }

  REE(d, para);
  float* ree = tmp_.ReePow;
  // Residual echo is part of the error, so its estimate may not exceed the smoothed error power.
  // REE has to run first, as it fills both rows.
  for (int k = 0; k < bins_; ++k) ree[k] = qvd::MinNum(ree[k], see_[k]);

  for (int b = 0; b < 8; ++b) {
    const int st = bandStart_[b], w = bandWidth_[b];
    // The result comes back in para->StepRatio, which the next band overwrites, so it is copied to
    // the band's bins at once.
    bssc_->Process(see_.get() + st, ree + st, w, para);
    const float v = para->StepRatio;
    for (int k = st; k < st + w; ++k) stepRatio_[k] = v;
  }
  // Replaces the last band's value with one figure for the whole spectrum before the detector and
  // the filter update receive para.
  para->StepRatio = aec::LaneMean(stepRatio_, bins_);

  if (par_.EnableFestd != 0) {
    ShiftIn(micFrame_.get(), avgMic, overlap_, hop_);
    Fwd(micFrame_.get(), D_, fft_);
    festd_->Process(partTable_.get(), D_, Y_, E, pows, para);
  }

  // Runs last so that the update sees this block's step ratios and the decisions the detectors
  // left in para.
  uf_->Process(W, X, err, stepRatio_, para);
}

// Estimates residual echo power per bin from how strongly the error correlates with two
// neighbouring reference partitions. Averages belong to the row, not the partition, so after
// DomPartition changes the old history fades out gradually.
void LtAdaptiveCore_One_v5::REE(int d, LtSysPara* para) {
  const float epc = qvd::MinNum(para->EpcRatio, 1.0f);
  const float g = para->DtdMeasure;
  // With g and epc at 0 the factor is 1 and the correlations stand still; with both at 1 it
  // reaches the 125 ms decay. For a1_ = 0.0207, a2_ = 0.0413, g = 0.5 and epc = 0.2 it is about
  // 0.9866. Capping epc at 1 keeps a large ratio from pushing it lower.
  const float lambdaV = 1.0f - a1_ * (g * g) - a2_ * epc;
  const Ipp32fc* E = tmp_.ErrSpec;
  float* P = tmp_.TmpFrame;  // N + 2 floats of scratch, bins used
  aec::PowerSpectrum(E, P, bins_);
  FirstOrderRecursion(see_.get(), lambdaE_, P, bins_);
  // DomPartition never exceeds A - 2 and P is at least 2, so d + 1 exists; a
  // restored or corrupted value is kept inside the table all the same.
  int d0 = d < 0 ? 0 : (d > P_ - 2 ? P_ - 2 : d);
  Ipp32fc* C = tmp_.TmpSpec;
  for (int row = 0; row < 2; ++row) {
    const Ipp32fc* Xp = partTable_[d0 + row];
    aec::PowerSpectrum(Xp, P, bins_);
    // sxx_ shares its factor with sex_ so that their quotient is a consistent gain, while sxx2_
    // shares the fast factor of see_ so that the result can be compared with the error power.
    FirstOrderRecursion(sxx_[row].get(), lambdaV, P, bins_);
    FirstOrderRecursion(sxx2_[row].get(), lambdaE_, P, bins_);
    for (int k = 0; k < bins_; ++k) {
      // Error times the conjugate of the reference, so a steady phase relation builds up in the
      // average while unrelated signals tend to cancel.
      C[k].re = E[k].re * Xp[k].re + E[k].im * Xp[k].im;
      C[k].im = E[k].im * Xp[k].re - E[k].re * Xp[k].im;
    }
    FirstOrderRecursionC(sex_[row].get(), lambdaV, C, bins_);
  }
  float* out = tmp_.ReePow;
  for (int k = 0; k < bins_; ++k) {
    float acc = 0.0f;
    for (int row = 0; row < 2; ++row) {
      const float sx = sxx_[row][k];
      // A bin without reference power adds nothing and would otherwise give 0 / 0.
      if (sx == 0.0f) continue;
      const float c2 = sex_[row][k].re * sex_[row][k].re + sex_[row][k].im * sex_[row][k].im;
      // Squared gain times recent reference power: c2 = 4, sx = 4 and sxx2_ = 8 add 4 / 16 * 8 =
      // 2.
      acc += c2 / (sx * sx) * sxx2_[row][k];
    }
    out[k] = acc;
  }
}

// ReEchoMic indexes echo[] in Process, so it is limited to the microphones given to Init, and the
// corrected record is written back to p.
void LtAdaptiveCore_One_v5::SetAcoPar(AdaptiveCore_One_v5_Par* p) {
  AdaptiveCore_One_v5_Par r = LoadRecord<AdaptiveCore_One_v5_Par>(p);
  r.ReEchoMic = ClampPar(r.ReEchoMic, 0, mics_ - 1);
  par_ = r;
  StoreRecord(p, r);
}

void LtAdaptiveCore_One_v5::SetAecPar(AdaptiveCore_One_v5_Par* aco, FarEndSTDet_v6_Par* festd,
                                      VoiceActDet_v6_Par* vad, Vad_NearEndLowFreq_v1_Par* vnelf,
                                      ReEchoEs_v4_Par* ree, UpdateFilter_prop_v3_Par* ufp, DTD_Tarvik_Par* dtd,
                                      UsingFilterCoeff_v1_Par* ufc) {
  SetAcoPar(aco);
  ree_->SetReePar(ree);
  festd_->SetAecPar(festd, vad, vnelf);
  uf_->SetAecPar(ufp, ufc);
  dtd_->SetAecPar(dtd);
}

int LtAdaptiveCore_One_v5::GetStateOfAec() { return festd_->GetStateOfAec(); }
int LtAdaptiveCore_One_v5::GetFevad() { return festd_->GetFevad(); }
int LtAdaptiveCore_One_v5::GetNevad() { return festd_->GetNevad(); }
void LtAdaptiveCore_One_v5::SetFestdAggresive(float* p, int n) { festd_->SetFestdAggresive(p, n); }
void LtAdaptiveCore_One_v5::SetNoisePowerSpectrum(float* psd) { festd_->SetNoisePowerSpectrum(psd); }
void LtAdaptiveCore_One_v5::GetReEchoEs(float* src, float* ref, float* dst, int n) {
  ree_->GetReEchoEs(src, ref, dst, n);
}

int LtAdaptiveCore_One_v5::QueryParameterSize() {
  return sc_->QueryParameterSize() + dtd_->QueryParameterSize() + epcd_->QueryParameterSize() +
         festd_->QueryParameterSize() + uf_->QueryParameterSize();
}

// The blocks follow each other with no separators, each starting where the last one's returned
// size ends. SetParameters must therefore read them in the same order.
int LtAdaptiveCore_One_v5::GetParameters(unsigned char* dst) {
  unsigned char* p = dst;
  p += dtd_->GetParameters(p);
  p += epcd_->GetParameters(p);
  p += uf_->GetParameters(p);
  p += festd_->GetParameters(p);
  return static_cast<int>(p - dst);
}

int LtAdaptiveCore_One_v5::SetParameters(unsigned char* src) {
  unsigned char* p = src;
  p += dtd_->SetParameters(p);
  p += epcd_->SetParameters(p);
  p += uf_->SetParameters(p);
  p += festd_->SetParameters(p);
  return static_cast<int>(p - src);
}

// cursor and bytesLeft are captured by reference, so what Init carves moves the caller's own
// position on.
LtAdaptiveCore_One_v5* CreateLtAdaptiveCore_One_v5(unsigned filterLen, unsigned N, unsigned hop, unsigned fs,
                                                    unsigned P, unsigned M, unsigned mics, void*& cursor,
                                                    int& bytesLeft, SharedTmpBuf tmp) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) LtAdaptiveCore_One_v5(), [&](LtAdaptiveCore_One_v5& c) {
    return c.Init(filterLen, N, hop, fs, P, M, mics, cursor, bytesLeft, tmp) == STATUS_SUCCESS;
  });
}
