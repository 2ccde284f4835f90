/*
 * Cancels echo block by block with partitioned frequency-domain filters. Process_32f scales and
 * stores the new samples, judges the reference, mixes it down to the modelled channels and hands
 * over to BlockCore, which predicts each microphone's echo, subtracts it and lets the adaptive
 * core update the filters. Both the output and the residual echo are read straight from working
 * buffers, so they hold only until the next block. Init must succeed first: nearly every entry
 * point checks ready_, and a failed set-up releases everything.
 */
#include "LtOnePathAEC_v7.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "AecReduce.h"
#include "JwInit.h"
#include "LtAdaptiveCore_One_v5.h"
#include "QvdIppConvert.h"
#include "ScalarHelpers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const ULONG kTag = QvdTag('D', 'E', 'D', 'C');
const ULONG kOuterTag = QvdTag('I', 'C', 'A', '1');
const ULONG kRowTag = QvdTag('I', 'C', 'A', '0');
const ULONG kTableTag = QvdTag('A', 'C', 'E', '0');

// Largest partition count: keeps every table and the saved-state size (an
// int) far from overflow.
constexpr uint64_t kMaxPartitions = 4096;

// Rounds up to an even count, 257 to 258 for example, so that each spectrum of 8-byte values
// starts a multiple of 16 bytes into its block.
int Even(int n) { return (n + 1) & ~1; }

// A count of zero still asks for one element, so a null result can be read as a failed allocation.
template <typename T>
T* Heap(size_t n, ULONG tag) {
  return static_cast<T*>(iRTAlignCalloc(sizeof(T) * (n > 0 ? n : 1), NonPagedPool, tag));
}

// rows x count spectra of bins complex values: a row table per outer entry
// and one data block behind it.
bool AllocSpectra(Ipp32fc*** table, Ipp32fc** data, int rows, int count, int bins) {
  // On failure the pieces already obtained stay in table and data, where ReleaseMem finds them.
  const int be = Even(bins);
  for (int r = 0; r < rows; ++r) {
    table[r] = Heap<Ipp32fc*>(static_cast<size_t>(count), kRowTag);
    if (table[r] == nullptr) return false;
    data[r] = Heap<Ipp32fc>(static_cast<size_t>(count) * be, kRowTag);
    if (data[r] == nullptr) return false;
    // Rows are reached through pointers, which lets RotateD reorder spectra without moving their
    // data.
    for (int k = 0; k < count; ++k) table[r][k] = data[r] + static_cast<size_t>(k) * be;
  }
  return true;
}

void FreeSpectra(Ipp32fc*** table, Ipp32fc** data, int rows) {
  for (int r = 0; r < rows; ++r) {
    iRTAlignFree(table[r]);
    iRTAlignFree(data[r]);
    table[r] = nullptr;
    data[r] = nullptr;
  }
}

void FreeRows(float**& rows, int count) {
  if (rows == nullptr) return;
  for (int i = 0; i < count; ++i) iRTAlignFree(rows[i]);
  iRTAlignFree(rows);
  rows = nullptr;
}

float AbsSum(const float* x, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += std::fabs(x[i]);
  return s;
}

}  // namespace

NTSTATUS LtOnePathAEC_v7::Init(unsigned tail, unsigned fft, unsigned hop, unsigned mics, unsigned refs,
                               unsigned refsModelled, unsigned fs, void* scratch, int scratchSize) {
  JwInit();
  // Everything the block flow indexes or divides by is checked before it is
  // used: the transform must be one the buffers are sized for, the hop must
  // tile half a transform, every channel count must be at least 1, and the
  // rate must leave whole bins per band.
  if (fft < 4 || fft > 1024 || (fft & (fft - 1)) != 0 || hop == 0) return STATUS_UNSUCCESSFUL;
  const int N = static_cast<int>(fft);
  const int half = N / 2;
  if (static_cast<unsigned>(half) % hop != 0) return STATUS_UNSUCCESSFUL;
  if (mics > 6 || refs > 4) return STATUS_UNSUCCESSFUL;
  if (mics == 0 || refs == 0 || refsModelled == 0 || fs / fft == 0) return STATUS_UNSUCCESSFUL;
  // Rounds the tail up to whole partitions of half a transform. With fft 512, hop 128 and a tail
  // of 1000, this is (1000 + 255) / 256 = 4 partitions, so the filter covers 1024 samples and q_
  // becomes 2. The 64-bit sum cannot wrap for a huge tail.
  uint64_t P = (static_cast<uint64_t>(tail) + static_cast<uint64_t>(half) - 1) / static_cast<uint64_t>(half);
  if (P < 2) P = 2;
  if (P > kMaxPartitions) return STATUS_UNSUCCESSFUL;

  // This has to run before the dimensions below are overwritten, because it walks the old tables
  // with the old M_ and mics_. Arguments refused above leave an existing set-up untouched.
  ReleaseMem();
  N_ = N;
  half_ = half;
  bins_ = half + 1;
  hop_ = static_cast<int>(hop);
  q_ = half_ / hop_;
  P_ = static_cast<int>(P);
  filterLen_ = P_ * half_;
  mics_ = static_cast<int>(mics);
  refs_ = static_cast<int>(refs);
  M_ = static_cast<int>(refsModelled < refs ? refsModelled : refs);
  fs_ = static_cast<int>(fs);
  order_ = GetLowerOrder(N_);
  echoSuppressType_ = 3;
  maxDelay_ = static_cast<int>(static_cast<float>(fs_) * 0.256f) - hop_;

  // Cursor and remaining size are passed by reference through both allocators and on into the
  // core, so each carve starts where the previous one stopped.
  void* cursor = scratch;
  int left = scratchSize;
  if (AllocRefSide(cursor, left) != STATUS_SUCCESS || AllocMicSide(cursor, left) != STATUS_SUCCESS) {
    ReleaseMem();
    return STATUS_UNSUCCESSFUL;
  }
  // SetNsHopLen allocates only when ready_ is set, and returns early when the length is unchanged;
  // setting the flag and zeroing nsHop_ makes it build the window for certain.
  ready_ = true;
  nsHop_ = 0;
  if (SetNsHopLen(hop_) != STATUS_SUCCESS) {
    ReleaseMem();
    return STATUS_UNSUCCESSFUL;
  }
  ResetDelayBufs();
  for (int i = 0; i < mics_; ++i) ResetFilterCoeff(i);
  ResetSp();
  par_ = DefaultLiteAecPar;
  // Fills work_, from which SetSp takes the partition limit and smoothing factor, so the two calls
  // cannot be swapped.
  SetOpaecPar(&par_, OpaecDims{fs_, hop_, M_, mics_}, &work_);
  SetSp();
  return STATUS_SUCCESS;
}

NTSTATUS LtOnePathAEC_v7::AllocRefSide(void*& cursor, int& bytesLeft) {
  refIn_ = AssignBuffer_32f(refs_, bins_, cursor, bytesLeft);
  if (refIn_ == nullptr) return STATUS_NO_MEMORY;
  X_ = Heap<Ipp32fc**>(static_cast<size_t>(M_), kOuterTag);
  // A new spectrum is taken every hop while partitions lie half a transform apart, so each
  // partition needs q_ spectra of history.
  if (X_ == nullptr || !AllocSpectra(X_, xData_, M_, P_ * q_, bins_)) return STATUS_NO_MEMORY;
  refHist_ = Heap<float*>(static_cast<size_t>(M_), kTableTag);
  if (refHist_ == nullptr) return STATUS_NO_MEMORY;
  for (int j = 0; j < M_; ++j) {
    refHist_[j] = Heap<float>(static_cast<size_t>(N_), kTag + 1);
    if (refHist_[j] == nullptr) return STATUS_NO_MEMORY;
  }
  return STATUS_SUCCESS;
}

NTSTATUS LtOnePathAEC_v7::AllocMicSide(void*& cursor, int& bytesLeft) {
  echo_ = AssignBuffer_32f(mics_, half_, cursor, bytesLeft);
  if (echo_ == nullptr) return STATUS_NO_MEMORY;
  err_ = AssignBuffer_32f(mics_, half_, cursor, bytesLeft);
  if (err_ == nullptr) return STATUS_NO_MEMORY;
  reEcho_ = AssignBuffer_32f(1, hop_, cursor, bytesLeft);
  if (reEcho_ == nullptr) return STATUS_NO_MEMORY;
  // N_ + 2 floats are exactly bins_ complex values, so this buffer can hold either a time frame or
  // a spectrum.
  mixedRef_ = AssignBuffer_32f(N_ + 2, cursor, bytesLeft);
  avgEcho_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  avgMic_ = AssignBuffer_32f(hop_, cursor, bytesLeft);
  spec0_ = AssignBuffer_32fc(bins_, cursor, bytesLeft);
  spec1_ = AssignBuffer_32fc(bins_, cursor, bytesLeft);
  if (!mixedRef_ || !avgEcho_ || !avgMic_ || !spec0_ || !spec1_) return STATUS_NO_MEMORY;

  W_ = Heap<Ipp32fc***>(static_cast<size_t>(mics_), kOuterTag);
  if (W_ == nullptr) return STATUS_NO_MEMORY;
  for (int i = 0; i < mics_; ++i) {
    W_[i] = Heap<Ipp32fc**>(static_cast<size_t>(M_), kOuterTag);
    if (W_[i] == nullptr || !AllocSpectra(W_[i], wData_[i], M_, P_, bins_)) return STATUS_NO_MEMORY;
  }
  micHist_ = Heap<float*>(static_cast<size_t>(mics_), kTableTag);
  if (micHist_ == nullptr) return STATUS_NO_MEMORY;
  for (int i = 0; i < mics_; ++i) {
    micHist_[i] = Heap<float>(static_cast<size_t>(half_), kTag + 2);
    if (micHist_[i] == nullptr) return STATUS_NO_MEMORY;
  }
  outPtr_ = Heap<float*>(static_cast<size_t>(mics_), kTableTag);
  if (outPtr_ == nullptr) return STATUS_NO_MEMORY;
  // The output is the newest hop of each error buffer, not a copy. These pointers own nothing, so
  // only the table itself is freed.
  for (int i = 0; i < mics_; ++i) outPtr_[i] = err_[i] + (half_ - hop_);
  if (ARM_qvdFFTInitAlloc_R_32f(&fft_, order_, IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) != ippStsNoErr)
    return STATUS_NO_MEMORY;
  resEchoPwr_ = Heap<float>(static_cast<size_t>(Even(bins_)), kTag + 3);
  if (resEchoPwr_ == nullptr) return STATUS_NO_MEMORY;
  // The core borrows these buffers as work space. Nothing may be expected to survive in them
  // across core_->Process, including the averaged echo and the mixed reference.
  SharedTmpBuf tmp = {spec0_, spec1_, avgEcho_, mixedRef_, refIn_};
  core_ = CreateLtAdaptiveCore_One_v5(static_cast<unsigned>(filterLen_), static_cast<unsigned>(N_),
                                      static_cast<unsigned>(hop_), static_cast<unsigned>(fs_),
                                      static_cast<unsigned>(P_), static_cast<unsigned>(M_),
                                      static_cast<unsigned>(mics_), cursor, bytesLeft, tmp);
  if (core_ == nullptr) return STATUS_NO_MEMORY;
  // The spectrum may have been set before the core existed, so a newly created core is given the
  // remembered pointer.
  if (noisePsd_ != nullptr) core_->SetNoisePowerSpectrum(noisePsd_);
  return STATUS_SUCCESS;
}

// Also cleans up after a partly finished Init, which is why outer tables are checked before they
// are walked. Calling it again is harmless, as the pointers are nulled.
void LtOnePathAEC_v7::ReleaseMem() {
  ready_ = false;
  // Reference side.
  if (X_ != nullptr) {
    FreeSpectra(X_, xData_, M_);
    iRTAlignFree(X_);
    X_ = nullptr;
  }
  if (W_ != nullptr) {
    for (int i = 0; i < mics_; ++i) {
      if (W_[i] == nullptr) continue;
      FreeSpectra(W_[i], wData_[i], M_);
      iRTAlignFree(W_[i]);
    }
    iRTAlignFree(W_);
    W_ = nullptr;
  }
  FreeRows(refHist_, M_);
  FreeBuffer_32f(refIn_);
  delete core_;
  core_ = nullptr;
  // Microphone side.
  FreeBuffer_32f(echo_);
  FreeBuffer_32f(err_);
  FreeBuffer_32f(reEcho_);
  iRTAlignFree(outPtr_);
  outPtr_ = nullptr;
  FreeRows(micHist_, mics_);
  if (fft_ != nullptr) ARM_qvdFFTFree_R_32f(fft_);
  fft_ = nullptr;
  iRTAlignFree(resEchoPwr_);
  resEchoPwr_ = nullptr;
  // These were carved from the caller's scratch memory, so the pointers are dropped without
  // freeing.
  mixedRef_ = avgEcho_ = avgMic_ = nullptr;
  spec0_ = spec1_ = nullptr;
  ReleaseMem_Ns();
}

NTSTATUS LtOnePathAEC_v7::AllocateMem_Ns() {
  if (anaWin_ == nullptr) anaWin_ = CreateAnaWin(N_, nsHop_, fs_, HannWindow);
  return anaWin_ != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void LtOnePathAEC_v7::ReleaseMem_Ns() {
  delete anaWin_;
  anaWin_ = nullptr;
}

// Rebuilds the analysis window for a sub-block length that must divide the hop: with a hop of 128,
// 64 is accepted and 48 is refused. A refused length or failed allocation releases the whole
// canceller, so Init is needed before it can be used again.
NTSTATUS LtOnePathAEC_v7::SetNsHopLen(int h) {
  if (h == nsHop_) return STATUS_SUCCESS;
  // AllocateMem_Ns keeps a window that already exists, so the one built for the old length must go
  // first.
  ReleaseMem_Ns();
  nsHop_ = h;
  if (ready_ && h > 0 && hop_ % h == 0 && AllocateMem_Ns() == STATUS_SUCCESS) return STATUS_SUCCESS;
  ReleaseMem();
  return STATUS_UNSUCCESSFUL;
}

void LtOnePathAEC_v7::ResetDelayBufs() {
  if (!ready_) return;
  InitD();
  for (int i = 0; i < refs_; ++i) std::memset(refIn_[i], 0, sizeof(float) * bins_);
  for (int j = 0; j < M_; ++j) std::memset(refHist_[j], 0, sizeof(float) * N_);
  for (int i = 0; i < mics_; ++i) {
    std::memset(micHist_[i], 0, sizeof(float) * half_);
    std::memset(err_[i], 0, sizeof(float) * half_);
  }
  std::memset(reEcho_[0], 0, sizeof(float) * hop_);
}

void LtOnePathAEC_v7::InitD() {
  // Clears the data block as a whole, which works whatever order RotateD has left the row pointers
  // in.
  for (int j = 0; j < M_; ++j) std::memset(xData_[j], 0, sizeof(Ipp32fc) * Even(bins_) * P_ * q_);
}

// Moves the oldest spectrum's storage to the front, where BlockCore overwrites it with the newest.
// Afterwards X_[j][n] is n hops old, so with q_ = 2 entries 0, 2 and 4 lie half a transform apart
// and belong to partitions 0, 1 and 2.
void LtOnePathAEC_v7::RotateD() {
  const int n = P_ * q_;
  for (int j = 0; j < M_; ++j) {
    Ipp32fc* oldest = X_[j][n - 1];
    std::memmove(X_[j] + 1, X_[j], sizeof(Ipp32fc*) * (n - 1));
    X_[j][0] = oldest;
  }
}

void LtOnePathAEC_v7::ResetFilterCoeff(int i) {
  if (!ready_ || i < 0 || i >= mics_) return;
  for (int j = 0; j < M_; ++j)
    for (int k = 0; k < P_; ++k) std::memset(W_[i][j][k], 0, sizeof(Ipp32fc) * bins_);
}

// Clears the detector results and the step ratio only; the step sizes and partition limit come
// from SetSp.
void LtOnePathAEC_v7::ResetSp() {
  sys_.DtdConverged = 0;
  sys_.DomPartition = 0;
  sys_.DtdMeasure = 0.0f;
  sys_.EpcRatio = 0.0f;
  sys_.DtdState = 0;
  sys_.StepRatio = 0.0f;
  sys_.Soundness = 0;
}

void LtOnePathAEC_v7::SetSp() {
  ComputeSysStepSizes(&sys_, P_, half_, work_.MaxActivePartitions, work_.SmoothLenFactor);
}

void LtOnePathAEC_v7::ResetOpaec() {
  ResetDelayBufs();
  for (int i = 0; i < mics_; ++i) ResetFilterCoeff(i);
  ResetSp();
}

void LtOnePathAEC_v7::Reset() {
  if (!ready_) return;
  core_->Reset();
  if (anaWin_ != nullptr) anaWin_->Reset();
  ResetOpaec();
}

void LtOnePathAEC_v7::Reset_ByFilterDiverge() {
  if (ready_) core_->Reset_ByFilterDiverge();
}

int LtOnePathAEC_v7::SetAecPar(LiteAecPar* p) {
  if (!ready_ || p == nullptr) return 0;
  // The copy is taken before p goes to the other setters, some of which may write corrected values
  // back into it.
  std::memcpy(&par_, p, sizeof(LiteAecPar));
  SetOpaecPar(p, OpaecDims{fs_, hop_, M_, mics_}, &work_);
  SetSp();
  unsigned char* b = reinterpret_cast<unsigned char*>(p);
  core_->SetAecPar(reinterpret_cast<AdaptiveCore_One_v5_Par*>(b + offsetof(LiteAecPar, Aco)),
                   reinterpret_cast<FarEndSTDet_v6_Par*>(b + offsetof(LiteAecPar, Festd)),
                   reinterpret_cast<VoiceActDet_v6_Par*>(b + offsetof(LiteAecPar, Vad)),
                   reinterpret_cast<Vad_NearEndLowFreq_v1_Par*>(b + offsetof(LiteAecPar, Vnelf)),
                   reinterpret_cast<ReEchoEs_v4_Par*>(b + offsetof(LiteAecPar, Ree)),
                   reinterpret_cast<UpdateFilter_prop_v3_Par*>(b + offsetof(LiteAecPar, Ufp)),
                   reinterpret_cast<DTD_Tarvik_Par*>(b + offsetof(LiteAecPar, Dtd)),
                   reinterpret_cast<UsingFilterCoeff_v1_Par*>(b + offsetof(LiteAecPar, Ufc)));
  return 0;
}

void LtOnePathAEC_v7::SetNoisePowerSpectrum(float* psd) {
  // Keeps the pointer rather than a copy, so the array must outlive this object or be replaced.
  noisePsd_ = psd;
  if (core_ != nullptr) core_->SetNoisePowerSpectrum(psd);
}

void LtOnePathAEC_v7::SetFestdAggresive(float* p, int n) {
  if (core_ != nullptr) core_->SetFestdAggresive(p, n);
}

int LtOnePathAEC_v7::GetStateOfAEC() {
  // State 1 needs both the core's verdict and a recently active reference. Type 3, the one Init
  // sets, reports 2 for references that differ, type 2 gives the same answers negated, and type 1
  // reports 0 once the detector has converged.
  const int s = (coreState_ == 1 && refActive_ != 0) ? 1 : 2;
  int r;
  switch (echoSuppressType_) {
    case 3: r = refType_ == 2 ? 2 : s; break;
    case 2: r = refType_ == 2 ? -2 : -s; break;
    case 1: r = latch_ != 0 ? 0 : s; break;
    default: r = s; break;
  }
  coreState_ = r;
  return r;
}

int LtOnePathAEC_v7::GetStepSize(int) {
  // Returns the bit pattern of the float, not its rounded value: a ratio of 1.0 comes back as
  // 0x3F800000, and the caller has to reinterpret it.
  int32_t bits;
  std::memcpy(&bits, &sys_.StepRatio, 4);
  return bits;
}

// Power spectrum of the k-th sub-block of the residual echo. With a hop of 128 and sub-blocks of
// 64, k may be 0 or 1; k = 2 would end at sample 192 and gives null. The next call overwrites the
// returned array, and spec1_ is used on the way.
float* LtOnePathAEC_v7::GetResEchoPwr(int, int k) {
  if (!ready_ || anaWin_ == nullptr || nsHop_ <= 0 || k < 0 ||
      (static_cast<int64_t>(k) + 1) * nsHop_ > hop_)
    return nullptr;
  anaWin_->Analysis(reEcho_[0] + static_cast<int64_t>(k) * nsHop_, spec1_);
  aec::PowerSpectrum(spec1_, resEchoPwr_, bins_);
  return resEchoPwr_;
}

unsigned LtOnePathAEC_v7::ReadOutputBuffer(short* dst, unsigned maxLen, unsigned ch, int scaleFactor) {
  if (!ready_ || dst == nullptr || ch >= static_cast<unsigned>(mics_)) return 0;
  // At most one hop is delivered, whatever maxLen allows; the return value tells how many samples
  // were written.
  const unsigned n = maxLen < static_cast<unsigned>(hop_) ? maxLen : static_cast<unsigned>(hop_);
  if (n == 0) return 0;
  ARM_qvdConvert_32f16s_Sfs(outPtr_[ch], dst, static_cast<int>(n), ippRndZero, scaleFactor);
  return n;
}

unsigned LtOnePathAEC_v7::ReadOutputBuffer(float* dst, unsigned maxLen, unsigned ch) {
  if (!ready_ || dst == nullptr || ch >= static_cast<unsigned>(mics_)) return 0;
  const unsigned n = maxLen < static_cast<unsigned>(hop_) ? maxLen : static_cast<unsigned>(hop_);
  std::memcpy(dst, outPtr_[ch], sizeof(float) * n);
  return n;
}

float* LtOnePathAEC_v7::GetOutputBuffer(unsigned* len, unsigned ch) {
  if (!ready_ || ch >= static_cast<unsigned>(mics_)) return nullptr;
  if (len != nullptr) *len = static_cast<unsigned>(hop_);
  return outPtr_[ch];
}

float** LtOnePathAEC_v7::GetOutputBuffer(unsigned* chans, unsigned* len) {
  if (!ready_) return nullptr;
  if (chans != nullptr) *chans = static_cast<unsigned>(mics_);
  if (len != nullptr) *len = static_cast<unsigned>(hop_);
  return outPtr_;
}

// There is one residual-echo signal, averaged over the microphones, so the channel argument is
// ignored.
float* LtOnePathAEC_v7::GetReEchoBuffer(unsigned* len, unsigned) {
  if (!ready_) return nullptr;
  if (len != nullptr) *len = static_cast<unsigned>(hop_);
  return reEcho_[0];
}

float** LtOnePathAEC_v7::GetReEchoBuffer(unsigned* chans, unsigned* len) {
  if (!ready_) return nullptr;
  if (chans != nullptr) *chans = 1;
  if (len != nullptr) *len = static_cast<unsigned>(hop_);
  return reEcho_;
}

int LtOnePathAEC_v7::QueryParameterSize() {
  if (!ready_) return 0;
  // Each filter bin takes 8 bytes: 257 bins, 4 partitions, one reference and one microphone need
  // 8224 bytes before the core's and the window's own state.
  return bins_ * 8 * P_ * M_ * mics_ + core_->QueryParameterSize() +
         (anaWin_ != nullptr ? anaWin_->QueryParameterSize() : 0);
}

int LtOnePathAEC_v7::GetParameters(unsigned char* dst) {
  if (!ready_ || dst == nullptr) return 0;
  // Filters go first, by microphone, reference and partition, then the core, then the window. Rows
  // are written without their padding, so the state fits only an object with the same dimensions.
  for (int i = 0; i < mics_; ++i)
    for (int j = 0; j < M_; ++j)
      for (int k = 0; k < P_; ++k, dst += sizeof(Ipp32fc) * bins_)
        std::memcpy(dst, W_[i][j][k], sizeof(Ipp32fc) * bins_);
  dst += core_->GetParameters(dst);
  if (anaWin_ == nullptr) return 0;
  anaWin_->GetParameters(dst);
  return anaWin_->QueryParameterSize();
}

int LtOnePathAEC_v7::SetParameters(unsigned char* src) {
  if (!ready_ || src == nullptr) return 0;
  for (int i = 0; i < mics_; ++i)
    for (int j = 0; j < M_; ++j)
      for (int k = 0; k < P_; ++k, src += sizeof(Ipp32fc) * bins_)
        std::memcpy(W_[i][j][k], src, sizeof(Ipp32fc) * bins_);
  src += core_->SetParameters(src);
  if (anaWin_ == nullptr) return 0;
  anaWin_->SetParameters(src);
  return anaWin_->QueryParameterSize();
}

// Reduces the refs_ inputs to M_ modelled channels inside refIn_. With equal counts, two channels
// become half-sum and half-difference, which separates what they share from what differs;
// combinations without a branch leave the first M_ inputs as they are.
void LtOnePathAEC_v7::MixReferences() {
  float** r = refIn_;
  const int n = hop_;
  const int mode = work_.RefMixMode;
  auto sumDiff = [&](float* a, float* b) {
    for (int t = 0; t < n; ++t) {
      // Both inputs are read before either is written, since the result replaces them: 0.6 and 0.2
      // become 0.4 and 0.2.
      const float x0 = a[t], x1 = b[t];
      a[t] = (x0 + x1) / 2.0f;
      b[t] = (x0 - x1) / 2.0f;
    }
  };
  if (refs_ == 1) return;
  if (M_ == 1) {
    if (mode == 0) {
      const float c = static_cast<float>(refs_);
      for (int t = 0; t < n; ++t) {
        float s = r[0][t];
        for (int i = 1; i < refs_; ++i) s += r[i][t];
        r[0][t] = s / c;
      }
    } else if (mode == 2) {
      // At least two references exist here, because a single one returned above.
      std::memcpy(r[0], r[1], sizeof(float) * n);
    }
    return;
  }
  if (refs_ == 4) {
    if (M_ == 4) {
      sumDiff(r[0], r[1]);
      sumDiff(r[2], r[3]);
    } else if (M_ == 3) {
      sumDiff(r[0], r[1]);
      for (int t = 0; t < n; ++t) r[2][t] = (r[2][t] + r[3][t]) / 2.0f;
    } else {
      for (int t = 0; t < n; ++t) {
        const float x0 = r[0][t], x1 = r[1][t], x2 = r[2][t], x3 = r[3][t];
        r[0][t] = (x0 + x1 + x2 + x3) / 4.0f;
        r[1][t] = (x0 - x1 + x2 - x3) / 4.0f;
      }
    }
  } else if (refs_ == 3) {
    if (M_ == 3) {
      sumDiff(r[0], r[1]);
    } else if (mode == 1) {
      for (int t = 0; t < n; ++t) {
        const float x0 = r[0][t], x1 = r[1][t], x2 = r[2][t];
        r[0][t] = (x0 + x1 + x2) / 4.0f;
        r[1][t] = (x0 - x1 + x2) / 4.0f;
      }
    } else if (mode == 0) {
      sumDiff(r[0], r[1]);
    }
  } else if (refs_ == 2 && mode == 0) {
    sumDiff(r[0], r[1]);
  }
}

// Takes one hop for each of refs_ references and mics_ microphones; the tables must have that many
// valid rows.
void LtOnePathAEC_v7::Process_32f(float** ref, float** mic) {
  if (!ready_ || ref == nullptr || mic == nullptr) return;
  const int n = hop_;
  for (int i = 0; i < refs_; ++i)
    for (int t = 0; t < n; ++t) refIn_[i][t] = ref[i][t] * work_.RefScale;
  const int keep = half_ - hop_;
  for (int i = 0; i < mics_; ++i) {
    float* h = micHist_[i];
    // The ranges overlap, hence memmove. When the hop is half a transform, keep is 0 and the
    // history is simply replaced.
    std::memmove(h, h + hop_, sizeof(float) * keep);
    for (int t = 0; t < n; ++t) h[keep + t] = mic[i][t] * work_.MicScale;
  }

  bool active = false;
  // The threshold applies per sample, so it is multiplied by the hop to compare with a sum of
  // magnitudes.
  const float thr = work_.RefActiveThreshold * static_cast<float>(hop_);
  for (int i = 0; i < refs_ && !active; ++i) active = AbsSum(refIn_[i], n) >= thr;
  if (active) {
    refActive_ = 1;
  } else if (refActive_ != 0) {
    // Activity is held through short pauses: at 16 kHz with a hop of 128 it takes 125 quiet
    // blocks, about one second, to release it.
    if (++releaseCount_ >= fs_ / hop_) {
      refActive_ = 0;
      releaseCount_ = 0;
    }
  }

  // This has to look at the raw channels, because MixReferences below turns them into sum and
  // difference. A silent first reference leaves the last refType_ standing.
  if (refs_ >= 2) {
    float D = 0.0f;
    for (int t = 0; t < n; ++t) D += std::fabs(refIn_[0][t] - refIn_[1][t]);
    const float S = AbsSum(refIn_[0], n);
    if (S > 0.0f) refType_ = D > work_.RefStereoThreshold * static_cast<float>(hop_) ? 2 : 1;
  }

  MixReferences();
  for (int j = 0; j < M_; ++j) {
    float* h = refHist_[j];
    std::memmove(h, h + hop_, sizeof(float) * (N_ - hop_));
    std::memcpy(h + (N_ - hop_), refIn_[j], sizeof(float) * n);
  }

  BlockCore();

  // Undoes the input scaling in place. The gain does not build up, because BlockCore recomputes
  // the whole error buffer and the residual echo on every block.
  if (work_.InvMicScale != 1.0f) {
    const float g = work_.InvMicScale;
    for (int i = 0; i < mics_; ++i)
      for (int t = 0; t < n; ++t) outPtr_[i][t] *= g;
    for (int t = 0; t < n; ++t) reEcho_[0][t] *= g;
  }
}

namespace {

#if defined(__SSE2__)
inline void LoadSplit4(const Ipp32fc* p, __m128& re, __m128& im) {
  const float* f = reinterpret_cast<const float*>(p);
  const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4);
  // Gathers the real parts of four interleaved values in one register and the imaginary parts in
  // the other, so the complex products need no further shuffling.
  re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void StoreInterleaved4(Ipp32fc* p, __m128 re, __m128 im) {
  float* f = reinterpret_cast<float*>(p);
  _mm_storeu_ps(f, _mm_unpacklo_ps(re, im));
  _mm_storeu_ps(f + 4, _mm_unpackhi_ps(re, im));
}

// s += x * w for four bins in split form.
inline void Mac4(__m128 xr, __m128 xi, const Ipp32fc* w, __m128& sr, __m128& si) {
  __m128 wr, wi;
  LoadSplit4(w, wr, wi);
  // Complex product in split form: (1 + 2i)(3 + 4i) adds 3 - 8 = -5 to the real sum, and the next
  // line adds 4 + 6 = 10 to the imaginary one.
  sr = _mm_add_ps(sr, _mm_sub_ps(_mm_mul_ps(xr, wr), _mm_mul_ps(xi, wi)));
  si = _mm_add_ps(si, _mm_add_ps(_mm_mul_ps(xr, wi), _mm_mul_ps(xi, wr)));
}
#endif

}  // namespace

// Every bin sums its products from 0 over the references j and, inside, the
// partitions k, in that order; four bins at a time, so that the running sums
// stay in registers while the partitions stream past (on the host for two
// microphones at once, which then share each reference load).
void LtOnePathAEC_v7::EchoSpectrum(int i, int count, int A, Ipp32fc** Y) const {
  int b = 0;
  for (; b + 4 <= bins_; b += 4) {
#if defined(__SSE2__)
    if (count == 2) {
      __m128 ar = _mm_setzero_ps(), ai = _mm_setzero_ps(), br = _mm_setzero_ps(), bi = _mm_setzero_ps();
      for (int j = 0; j < M_; ++j) {
        Ipp32fc* const* xrow = X_[j];
        Ipp32fc* const* w0 = W_[i][j];
        Ipp32fc* const* w1 = W_[i + 1][j];
        for (int k = 0; k < A; ++k) {
          __m128 xr, xi;
          // Partition k meets the spectrum k * q_ hops back, which is k half transforms, because
          // each partition models half a transform of echo path.
          LoadSplit4(xrow[k * q_] + b, xr, xi);
          Mac4(xr, xi, w0[k] + b, ar, ai);
          Mac4(xr, xi, w1[k] + b, br, bi);
        }
      }
      StoreInterleaved4(Y[0] + b, ar, ai);
      StoreInterleaved4(Y[1] + b, br, bi);
      continue;
    }
    __m128 sr = _mm_setzero_ps(), si = _mm_setzero_ps();
    for (int j = 0; j < M_; ++j) {
      Ipp32fc* const* xrow = X_[j];
      Ipp32fc* const* wrow = W_[i][j];
      for (int k = 0; k < A; ++k) {
        __m128 xr, xi;
        LoadSplit4(xrow[k * q_] + b, xr, xi);
        Mac4(xr, xi, wrow[k] + b, sr, si);
      }
    }
    StoreInterleaved4(Y[0] + b, sr, si);
#else
    for (int c = 0; c < count; ++c) {
      float sr[4] = {0.0f, 0.0f, 0.0f, 0.0f}, si[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int j = 0; j < M_; ++j) {
        Ipp32fc* const* xrow = X_[j];
        Ipp32fc* const* wrow = W_[i + c][j];
        for (int k = 0; k < A; ++k) {
          const Ipp32fc* x = xrow[k * q_] + b;
          const Ipp32fc* w = wrow[k] + b;
          for (int l = 0; l < 4; ++l) {
            sr[l] += x[l].re * w[l].re - x[l].im * w[l].im;
            si[l] += x[l].re * w[l].im + x[l].im * w[l].re;
          }
        }
      }
      for (int l = 0; l < 4; ++l) {
        Y[c][b + l].re = sr[l];
        Y[c][b + l].im = si[l];
      }
    }
#endif
  }
  // Picks up the bins that do not fill a group of four. With 257 bins, 64 groups leave just the
  // last one.
  for (; b < bins_; ++b) {
    for (int c = 0; c < count; ++c) {
      float sr = 0.0f, si = 0.0f;
      for (int j = 0; j < M_; ++j) {
        for (int k = 0; k < A; ++k) {
          const Ipp32fc& x = X_[j][k * q_][b];
          const Ipp32fc& w = W_[i + c][j][k][b];
          sr += x.re * w.re - x.im * w.im;
          si += x.re * w.im + x.im * w.re;
        }
      }
      Y[c][b].re = sr;
      Y[c][b].im = si;
    }
  }
}

void LtOnePathAEC_v7::BlockCore() {
  // The rotation comes first so that the transform below lands in the slot of the oldest spectrum
  // and not in one still needed.
  RotateD();
  for (int j = 0; j < M_; ++j)
    ARM_qvdFFTFwd_RToCCS_32f(refHist_[j], reinterpret_cast<Ipp32f*>(X_[j][0]), fft_, nullptr);

  // The active count comes from the step-size settings, so it is capped at the partitions that
  // were allocated.
  const int A = sys_.ActivePartitions < P_ ? sys_.ActivePartitions : P_;
  // Two microphones' spectra at a time: the second goes to spec0_, free until
  // the adaptive core runs.
  for (int i = 0; i < mics_; i += 2) {
    const int count = i + 1 < mics_ ? 2 : 1;
    Ipp32fc* Ys[2] = {spec1_, spec0_};
    EchoSpectrum(i, count, A, Ys);
    for (int c = 0; c < count; ++c) {
      float* y = reinterpret_cast<float*>(Ys[c]);
      ARM_qvdFFTInv_CCSToR_32f(y, y, fft_, nullptr);
      // Only the last half of the inverse transform is a true linear convolution; the first half
      // carries circular wrap-around and is dropped.
      std::memcpy(echo_[i + c], y + (N_ - half_), sizeof(float) * half_);
      // The full half transform is redone, so the older samples also get an error that matches the
      // current filters.
      for (int t = 0; t < half_; ++t) err_[i + c][t] = micHist_[i + c][t] - echo_[i + c][t];
    }
  }

  float* mixed = mixedRef_;
  if (refs_ == 3 && M_ == 3) {
    // Channel 0 already holds (x0 + x1) / 2, so these weights give (x0 + x1 + x2) / 4.
    for (int t = 0; t < N_; ++t) mixed[t] = 0.5f * refHist_[0][t] + 0.25f * refHist_[2][t];
  } else if (refs_ == 4 && (M_ == 3 || M_ == 4)) {
    // Channels 0 and 2 are each the mean of one pair, so their mean is the mean of all four
    // inputs.
    for (int t = 0; t < N_; ++t) mixed[t] = (refHist_[0][t] + refHist_[2][t]) / 2.0f;
  } else {
    std::memcpy(mixed, refHist_[0], sizeof(float) * N_);
  }

  // Averages over the microphones of the newest hop samples; the averaged
  // error goes into the residual-echo block.
  const int off = half_ - hop_;
  float* avgErr = reEcho_[0];
  // Row by row (each sum still adds the microphones in turn, then divides),
  // so that every pass runs over contiguous samples.
  std::memcpy(avgErr, err_[0] + off, sizeof(float) * hop_);
  std::memcpy(avgEcho_, echo_[0] + off, sizeof(float) * hop_);
  std::memcpy(avgMic_, micHist_[0] + off, sizeof(float) * hop_);
  for (int i = 1; i < mics_; ++i) {
    const float* e = err_[i] + off;
    const float* y = echo_[i] + off;
    const float* m = micHist_[i] + off;
    for (int t = 0; t < hop_; ++t) {
      avgErr[t] += e[t];
      avgEcho_[t] += y[t];
      avgMic_[t] += m[t];
    }
  }
  if (mics_ > 1) {
    const float c = static_cast<float>(mics_);
    for (int t = 0; t < hop_; ++t) {
      avgErr[t] /= c;
      avgEcho_[t] /= c;
      avgMic_[t] /= c;
    }
  }
  // Powers are sums over the hop, not means, and must be taken before the core runs, since it
  // overwrites the averaged error and may reuse the averaged echo and the mix.
  pows_.CrossPow = aec::LaneDot(avgEcho_, avgErr, hop_);
  pows_.MicPow = aec::LaneDot(avgMic_, avgMic_, hop_);
  const float* newest = mixed + (N_ - hop_);
  pows_.RefPow = aec::LaneDot(newest, newest, hop_);
  pows_.ErrPow = aec::LaneDot(avgErr, avgErr, hop_);
  pows_.EchoPow = aec::LaneDot(avgEcho_, avgEcho_, hop_);

  core_->Process(mixed, avgErr, avgEcho_, avgMic_, echo_, micHist_, err_, reEcho_, X_, W_, &pows_, &sys_);

  coreState_ = core_->GetStateOfAec();
  fevad_ = core_->GetFevad();
  nevad_ = core_->GetNevad();
  // Remembers that the detector converged at least once; it stays set when ResetSp later clears
  // DtdConverged.
  if (latch_ == 0 && sys_.DtdConverged == 1) latch_ = 1;
}

LtGeneralAEC_v2* CreateLtGeneralAEC_v2(enum_AEC_Type type, unsigned tail, unsigned fft, unsigned hop,
                                       unsigned mics, unsigned refs, unsigned refsModelled, unsigned fs,
                                       void* scratch, int scratchSize) {
  // Type 9 is the only kind built here; any other request gives null, as does a failed Init.
  if (type != 9) return nullptr;
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) LtOnePathAEC_v7(), [&](LtOnePathAEC_v7& a) {
    return a.Init(tail, fft, hop, mics, refs, refsModelled, fs, scratch, scratchSize) == STATUS_SUCCESS;
  });
}
