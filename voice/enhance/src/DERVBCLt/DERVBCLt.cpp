/*
 * Reduces reverberation in up to six channels of 257-bin spectra by predicting each bin from
 * delayed past blocks and subtracting the prediction. Init borrows a work block, Lock checks the
 * property record, derives the layout and allocates state, and SetProperty picks the reference
 * channels; until the last two have succeeded, ProcessOneBlock just copies input to output. Each
 * processed block goes into a per-bin ring, adapts the filters of one bin group by recursive least
 * squares, and is then filtered over the whole bin range. The channels share one matrix P per bin,
 * while each has its own filter in G_.
 */
#include "DERVBCLt.h"

#include <cmath>
#include <cstring>

#include "JwInit.h"
#include "QvdIppFill.h"
#include "QvdIppStats.h"
#include "ScalarHelpers.h"

namespace {
constexpr float kLambda = 0.998f;
constexpr float kPowerFloor = 1e-6f;
// Owned blocks are sized in 64 bits and refused beyond this, so that no size
// wraps on the 32-bit target.
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFFu;

inline ULONG Tag(char last) { return QvdTag('V', 'C', '0', last); }
// Rows are stored one after another, each starting at its diagonal entry. Order 4 takes 4 * 5 / 2
// = 10 entries: row 0 fills 0 to 3, so (1, 2) lies at 1 * 4 - 0 + 1 = 5.
inline int Packed(int n) { return n * (n + 1) / 2; }
// Index of entry (a, b), a <= b, of a packed upper triangle of order n.
inline int PackedIndex(int n, int a, int b) { return a * n - a * (a - 1) / 2 + (b - a); }

// Nearest bin of a frequency, as ((f << 8) * 2) / 16000 in single precision.
int BinOf(INT f) {
  // Widening to 64 bits keeps f * 256 from overflowing. A bin is 31.25 Hz wide, so 1000 Hz gives
  // bin 32 and 8000 Hz gives bin 256.
  const float x = static_cast<float>(static_cast<int64_t>(f) * 256) * 2.0f / 16000.0f;
  return RoundToInt(x);
}

inline Ipp32fc CMul(Ipp32fc a, Ipp32fc b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Ipp32fc CMulConjB(Ipp32fc a, Ipp32fc b) { return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im}; }

// k = P h for a packed Hermitian P of order n (P(a, b) = conj(P(b, a))).
void PackedMulVec(const Ipp32fc* P, int n, const Ipp32fc* h, Ipp32fc* k) {
  for (int a = 0; a < n; ++a) {
    Ipp32fc s = {0.0f, 0.0f};
    for (int b = 0; b < n; ++b) {
      Ipp32fc p;
      if (a <= b) {
        p = P[PackedIndex(n, a, b)];
      } else {
        // Just the upper triangle is stored, so an entry below the diagonal is read at its mirror
        // position and conjugated.
        const Ipp32fc q = P[PackedIndex(n, b, a)];
        p = {q.re, -q.im};
      }
      const Ipp32fc m = CMul(p, h[b]);
      s.re += m.re;
      s.im += m.im;
    }
    k[a] = s;
  }
}

// Outer product k k^H into packed form, then P = (P - O / q) / lambda and the
// diagonal made real.
void PackedUpdate(Ipp32fc* P, Ipp32fc* O, int n, const Ipp32fc* k, float q, float lambda) {
  for (int a = 0; a < n; ++a) {
    for (int b = a; b < n; ++b) O[PackedIndex(n, a, b)] = CMulConjB(k[a], k[b]);
  }
  const int np = Packed(n);
  // Dividing by lambda, which is below 1, lets P grow again, so older blocks gradually lose
  // weight.
  for (int i = 0; i < np; ++i) {
    P[i].re = (P[i].re - O[i].re / q) / lambda;
    P[i].im = (P[i].im - O[i].im / q) / lambda;
  }
  // A Hermitian matrix has a real diagonal; clearing the imaginary parts stops rounding errors
  // from building up there.
  for (int a = 0; a < n; ++a) P[PackedIndex(n, a, a)].im = 0.0f;
}
}  // namespace

const DERVBCLt_PROP DefaultDERVBCLtProp = {
    4, 0, 2, 240, 4, {1000, 2000, 3000, 5000, 8000}, {7, 6, 4, 4, 3}, 30, 8000, 1.0f, 4, 1, 0, {0}};

const DERVBCLt_PROP_Ind DefaultDERVBCLtProp_Ind = {1, 1, 40000.0f, 4, 0, {0, 1, 2, 3, 0, 0, 0, 0}, {0}};

DERVBCLt::~DERVBCLt() { Release(); }

// Runs from the destructor and at the start of a Lock. Nulling the pointers keeps a later call
// from freeing a block twice. propSet_ and ind_ survive, so a record set earlier still applies
// after the next Lock.
void DERVBCLt::Release() {
  iRTAlignFree(ring_);
  iRTAlignFree(P_);
  iRTAlignFree(G_);
  iRTAlignFree(skipBin_);
  iRTAlignFree(lambda_);
  iRTAlignFree(outer_);
  iRTAlignFree(sigmaHeld_);
  ring_ = P_ = G_ = outer_ = nullptr;
  skipBin_ = nullptr;
  lambda_ = sigmaHeld_ = nullptr;
  locked_ = false;
  active_ = false;
}

NTSTATUS DERVBCLt::Init(void* workMem, int workBytes) {
  JwInit();
  // The work block holds floats and complex floats.
  if (workMem == nullptr || workBytes < kWorkBytes || (reinterpret_cast<uintptr_t>(workMem) & 3u) != 0) {
    return STATUS_UNSUCCESSFUL;
  }
  // The block stays the caller's: it is never freed here, and Lock carves scratch arrays from it,
  // so it must outlive the processing.
  work_ = workMem;
  workBytes_ = workBytes;
  return STATUS_SUCCESS;
}

const char* DERVBCLtFloatWordRefused(const DERVBCLt_PROP& p, float* value) {
  const char* word = nullptr;
  float v = 0.0f;
  // The finiteness test is needed because a NaN makes the magnitude comparison false and would
  // slip through.
  if (!std::isfinite(p.Set_CM_Delta) || std::fabs(p.Set_CM_Delta) > kDervbMaxCMDelta) {
    word = "Set_CM_Delta";
    v = p.Set_CM_Delta;
  }
  for (int i = 0; i < 10 && !word; ++i) {
    if (!std::isfinite(p.Set_Rev1[i])) {
      word = "Set_Rev1";
      v = p.Set_Rev1[i];
    }
  }
  if (word && value) *value = v;
  return word;
}

const char* DERVBCLtFloatWordRefused(const DERVBCLt_PROP_Ind& r, float* value) {
  if (std::isfinite(r.Rev1)) return nullptr;
  if (value) *value = r.Rev1;
  return "Rev1";
}

// Works on the caller's copy and writes no member, so a refusal leaves prop_ as it was. The limits
// below are what the fixed-size scratch arrays and the index arithmetic of the other methods rely
// on.
NTSTATUS DERVBCLt::CheckRules(int channels, const DERVBCLt_PROP& p) const {
  if (DERVBCLtFloatWordRefused(p, nullptr)) return STATUS_UNSUCCESSFUL;
  if (p.Set_Derevb_nCh < 1 || p.Set_Derevb_nCh > 6) return STATUS_UNSUCCESSFUL;
  if (p.Set_SpVarMed != 0) return STATUS_UNSUCCESSFUL;
  if (p.Set_PredictDelay < 1) return STATUS_UNSUCCESSFUL;
  const int S = p.Set_BlkShfInFrm;
  if (S < 1 || S > 20) return STATUS_UNSUCCESSFUL;
  // A negative warm-up would bring the frame counter, which picks the bin
  // group, below 1.
  if (p.Set_BlkLenInFrm < 0 || p.Set_BlkLenInFrm % S != 0 || p.Set_BlkLenInFrm >= 20000 * S) {
    return STATUS_UNSUCCESSFUL;
  }
  if (p.Set_SubbandFreq[0] < 80 || p.Set_SubbandFreq[3] > 8000 || p.Set_SubbandFreq[4] != 8000) {
    return STATUS_UNSUCCESSFUL;
  }
  for (int b = 1; b < 5; ++b) {
    if (p.Set_SubbandFreq[b] < p.Set_SubbandFreq[b - 1]) return STATUS_UNSUCCESSFUL;
  }
  if (p.Set_DelNum < 1 || p.Set_DelNum > 6) return STATUS_UNSUCCESSFUL;
  if ((p.Set_CirMode != 0 && p.Set_CirMode != 1) || (p.Set_CorMatType != 0 && p.Set_CorMatType != 1)) {
    return STATUS_UNSUCCESSFUL;
  }
  const int M = p.Set_Derevb_nCh < channels ? p.Set_Derevb_nCh : channels;
  const int L = p.Set_DelNum < M ? p.Set_DelNum : M;
  const int D = p.Set_PredictDelay;
  for (int b = 0; b < 5; ++b) {
    // Of the tap blocks in the ring, the newest D are skipped by the prediction, so at least one
    // more is needed to predict from.
    if (p.Set_SubbandTap[b] <= D) return STATUS_UNSUCCESSFUL;
    const int K = p.Set_SubbandTap[b] - D;
    // K * L is the filter length, and the scratch vectors gConj_, k_ and prod_ hold 36 values.
    // With 7 taps, delay 2 and 4 references it is 5 * 4 = 20.
    if (K > kMaxTaps || K * L > kMaxTaps || (K * L) % 2 != 0) return STATUS_UNSUCCESSFUL;
  }
  const int lo = BinOf(p.Set_MinFreqCh), hi = BinOf(p.Set_MaxFreqCh);
  if (lo < 0 || lo >= hi || hi > 256) return STATUS_UNSUCCESSFUL;
  // The block-diagonal form in ring mode takes 2 or 4 references after limiting to the channel
  // count: asking for 4 with 3 channels gives L = 3 and is refused.
  if (p.Set_CirMode == 1 && p.Set_CorMatType == 1 && L != 2 && L != 4) return STATUS_UNSUCCESSFUL;
  return STATUS_SUCCESS;
}

// Entries past the first L_ are not used for processing and may hold anything.
bool DERVBCLt::IndicesValid() const {
  for (int i = 0; i < L_; ++i) {
    if (ind_.ChIndex[i] < 0 || ind_.ChIndex[i] >= M_) return false;
  }
  return true;
}

// The arguments are checked before Release, so a call refused on the rate or channel count leaves
// an earlier lock in force. A failure further down leaves the object unlocked.
NTSTATUS DERVBCLt::Lock(int fs, int channels, void* prop) {
  JwInit();
  if (fs != 16000 || channels < 1 || channels > kMaxCh || prop == nullptr || work_ == nullptr) {
    return STATUS_UNSUCCESSFUL;
  }
  // A repeated Lock starts over; after a refused property record the object
  // passes its channels through.
  Release();
  channels_ = channels;
  DERVBCLt_PROP p;
  std::memcpy(&p, prop, sizeof(p));
  if (CheckRules(channels, p) != STATUS_SUCCESS) return STATUS_UNSUCCESSFUL;
  prop_ = p;
  M_ = p.Set_Derevb_nCh < channels ? p.Set_Derevb_nCh : channels;
  L_ = p.Set_DelNum < M_ ? p.Set_DelNum : M_;
  // A record set before the first Lock was stored with its indices unchecked, because M_ and L_
  // are known only now.
  if (propSet_ && !IndicesValid()) return STATUS_UNSUCCESSFUL;
  D_ = p.Set_PredictDelay;
  S_ = p.Set_BlkShfInFrm;
  blkLen_ = p.Set_BlkLenInFrm;
  minBin_ = BinOf(p.Set_MinFreqCh);
  maxBin_ = BinOf(p.Set_MaxFreqCh);
  fullMatrix_ = p.Set_CorMatType == 0;
  t_ = 1;
  for (int b = 0; b < 5; ++b) {
    tap_[b] = p.Set_SubbandTap[b];
    K_[b] = tap_[b] - D_;
    N_[b] = K_[b] * L_;
    // The counter runs from 1 to tap_[b]; since each tap count exceeds the delay, this start value
    // is in range.
    pos_[b] = D_ + 1;
  }
  // Bin groups: S groups of W bins, the last one ending at maxBin.
  const int nBins = maxBin_ - minBin_ + 1;
  // Rounded up, so the S groups cover the whole range. Bins 0 to 256 with S = 4 give W = 65 and
  // groups 0-64, 65-129, 130-194 and 192-256; the last one overlaps its neighbour. With few bins,
  // a clamped group can end below its start, and the loops over it do nothing.
  const int W = (nBins + S_ - 1) / S_;
  for (int g = 0; g < S_; ++g) {
    if (g < S_ - 1) {
      groupLo_[g] = minBin_ + g * W;
      groupHi_[g] = minBin_ + (g + 1) * W - 1;
      if (groupHi_[g] > maxBin_) groupHi_[g] = maxBin_;
    } else {
      groupLo_[g] = maxBin_ - W + 1;
      groupHi_[g] = maxBin_;
    }
  }
  // Band of every bin and the offsets of its ring, P blocks and filters.
  uint64_t ringLen = 0, pLen = 0, gLen = 0;
  for (int j = 0; j < kBins; ++j) {
    band_[j] = 0;
    ringOff_[j] = pOff_[j] = gOff_[j] = 0;
  }
  for (int j = minBin_; j <= maxBin_; ++j) {
    // A bin belongs to the first band whose upper edge is not below it: with edges 1000 and 2000,
    // bin 32 (1000 Hz) is in band 0 and bin 33 (1031.25 Hz) in band 1.
    const float x = static_cast<float>(j) * 16000.0f / 512.0f;
    int b = 4;
    for (int e = 0; e < 4; ++e) {
      if (x <= static_cast<float>(p.Set_SubbandFreq[e])) {
        b = e;
        break;
      }
    }
    band_[j] = static_cast<int8_t>(b);
    // Checked before the casts, so the offsets fit an int.
    if (ringLen + pLen > kMaxBlockBytes) return STATUS_UNSUCCESSFUL;
    ringOff_[j] = static_cast<int>(ringLen);
    pOff_[j] = static_cast<int>(pLen);
    gOff_[j] = static_cast<int>(gLen);
    ringLen += static_cast<uint64_t>(L_) * static_cast<uint64_t>(tap_[b]);
    // For K = 5 and L = 4 the full matrix takes 20 * 21 / 2 = 210 entries, while the block form
    // takes 5 * 10 = 50 and ignores the correlation between different delays.
    pLen += fullMatrix_ ? Packed(N_[b]) : static_cast<uint64_t>(K_[b]) * Packed(L_);
    gLen += N_[b];
  }
  const uint64_t cplx = sizeof(Ipp32fc);
  if (ringLen * cplx > kMaxBlockBytes || pLen * cplx > kMaxBlockBytes) return STATUS_UNSUCCESSFUL;
  gStride_ = static_cast<int>(gLen);
  active_ = p.Set_CirMode == 1;
  if (active_) {
    // One scratch area serves all bins in turn, so it is sized for the longest filter that
    // CheckRules admits.
    const int outerLen = fullMatrix_ ? Packed(kMaxTaps) : kMaxTaps * Packed(L_);
    ring_ = static_cast<Ipp32fc*>(iRTAlignCalloc(static_cast<size_t>(ringLen * cplx), NonPagedPool, Tag('1')));
    P_ = static_cast<Ipp32fc*>(iRTAlignCalloc(static_cast<size_t>(pLen * cplx), NonPagedPool, Tag('2')));
    G_ = static_cast<Ipp32fc*>(iRTAlignCalloc(static_cast<size_t>(gLen * cplx * M_), NonPagedPool, Tag('3')));
    skipBin_ = static_cast<uint8_t*>(iRTAlignCalloc(static_cast<size_t>(M_) * kBins, NonPagedPool, Tag('4')));
    lambda_ = static_cast<float*>(
        iRTAlignCalloc(sizeof(float) * static_cast<size_t>(M_) * kBins, NonPagedPool, Tag('5')));
    outer_ = static_cast<Ipp32fc*>(iRTAlignCalloc(cplx * outerLen, NonPagedPool, Tag('8')));
    sigmaHeld_ = static_cast<float*>(iRTAlignCalloc(sizeof(float) * kBins, NonPagedPool, Tag('9')));
    if (!ring_ || !P_ || !G_ || !skipBin_ || !lambda_ || !outer_ || !sigmaHeld_) {
      Release();
      return STATUS_UNSUCCESSFUL;
    }
    const float delta = p.Set_CM_Delta;
    for (int j = minBin_; j <= maxBin_; ++j) {
      const int b = band_[j];
      Ipp32fc* P = P_ + pOff_[j];
      const int blocks = fullMatrix_ ? 1 : K_[b];
      const int n = fullMatrix_ ? N_[b] : L_;
      for (int k = 0; k < blocks; ++k) {
        Ipp32fc* Pk = P + k * Packed(n);
        // The allocation is zeroed, so setting the diagonal makes each block delta times the
        // identity, the usual start for recursive least squares.
        for (int a = 0; a < n; ++a) Pk[PackedIndex(n, a, a)] = {delta, 0.0f};
      }
    }
    ARM_qvdSet_32f(kLambda, lambda_, M_ * kBins);
    // Gives UpdateBin a positive variance even if NoErrorPower is set before one has been
    // computed.
    ARM_qvdSet_32f(kPowerFloor, sigmaHeld_, kBins);
  }
  for (int c = 0; c < kMaxCh; ++c) skipCh_[c] = false;
  // Work block, carved from its start.
  unsigned char* w = static_cast<unsigned char*>(work_);
  // Each spectrum gets 258 complex values of 8 bytes, one more than the 257 bins. The pieces
  // carved here add up to exactly kWorkBytes, 22880, so enlarging one means raising that constant
  // too.
  for (int c = 0; c < kMaxCh; ++c) X_[c] = reinterpret_cast<Ipp32fc*>(w + 2064 * c);
  w += 6 * 2064;
  for (int c = 0; c < kMaxCh; ++c) sig_[c] = reinterpret_cast<float*>(w + 1040 * c);
  w += 6 * 1040;
  gConj_ = reinterpret_cast<Ipp32fc*>(w);
  w += 36 * 8;
  pred_ = reinterpret_cast<Ipp32fc*>(w);
  w += 258 * 8;
  errPow_ = reinterpret_cast<float*>(w);
  w += 260 * 4;
  k_ = reinterpret_cast<Ipp32fc*>(w);
  w += 36 * 8;
  kConj_ = reinterpret_cast<Ipp32fc*>(w);
  w += 36 * 8;
  prod_ = reinterpret_cast<Ipp32fc*>(w);
  locked_ = true;
  return STATUS_SUCCESS;
}

NTSTATUS DERVBCLt::SetProperty(void* record) {
  if (record == nullptr) return STATUS_UNSUCCESSFUL;
  DERVBCLt_PROP_Ind r;
  std::memcpy(&r, record, sizeof(r));
  if (DERVBCLtFloatWordRefused(r, nullptr)) return STATUS_UNSUCCESSFUL;
  // Only the first Set_DelNum indices are taken (all eight before the first
  // Lock); the count is bounded by the eight index words of the record.
  int count = locked_ ? prop_.Set_DelNum : 8;
  if (count < 0) count = 0;
  if (count > 8) count = 8;
  // All checks come before the first write to ind_, so a refused record changes nothing. L_ is at
  // most 6 and stays inside the eight index words.
  if (locked_) {
    for (int i = 0; i < L_; ++i) {
      if (r.ChIndex[i] < 0 || r.ChIndex[i] >= M_) return STATUS_UNSUCCESSFUL;
    }
  }
  ind_.DivergenceGuard = r.DivergenceGuard;
  ind_.Rev0 = r.Rev0;
  ind_.Rev1 = r.Rev1;
  ind_.NoErrorPower = r.NoErrorPower;
  for (int i = 0; i < count; ++i) ind_.ChIndex[i] = r.ChIndex[i];
  std::memcpy(ind_.Rev3, r.Rev3, sizeof(ind_.Rev3));
  propSet_ = true;
  return STATUS_SUCCESS;
}

// The write slot moves down by one each block, so older blocks lie at higher slots and the stretch
// starts D_ slots above the newest. With 7 taps, delay 2 and counter 3, the newest is in slot 4
// and the start is (2 - 3) mod 7 = 6; the five blocks used are slots 6, 0, 1, 2 and 3. The end
// pointer is inclusive.
const Ipp32fc* DERVBCLt::History(int j, const Ipp32fc** begin, const Ipp32fc** end) const {
  const int b = band_[j];
  const int tap = tap_[b];
  int s = (D_ - pos_[b]) % tap;
  if (s < 0) s += tap;
  const Ipp32fc* r = ring_ + ringOff_[j];
  *begin = r;
  *end = r + L_ * tap - 1;
  return r + s * L_;
}

void DERVBCLt::CopyHistory(int j, Ipp32fc* dst) const {
  const Ipp32fc *begin, *end;
  const Ipp32fc* p = History(j, &begin, &end);
  const int n = N_[band_[j]];
  for (int i = 0; i < n; ++i) {
    dst[i] = *p;
    // Unrolls the ring, because the matrix product in UpdateBin needs the history as one straight
    // vector.
    p = (p == end) ? begin : p + 1;
  }
}

// sum over n of conj(G_c[n]) h[n] through the ring.
Ipp32fc DERVBCLt::Predict(int c, int j) {
  const int n = N_[band_[j]];
  const Ipp32fc* g = Filter(c, j);
  // The conjugated copy goes into the shared scratch gConj_, so calls on one object must not
  // overlap.
  for (int i = 0; i < n; ++i) gConj_[i] = {g[i].re, -g[i].im};
  const Ipp32fc *begin, *end;
  const Ipp32fc* h = History(j, &begin, &end);
  Ipp32fc y = {0.0f, 0.0f};
  ARM_qvdCircularDotProd_32fc(gConj_, h, &y, begin, end, n);
  return y;
}

// One recursive least squares step for bin j. It must run after the new spectrum is in the ring
// and before filtering, since X_ has to hold the unfiltered input here.
void DERVBCLt::UpdateBin(int j) {
  const int b = band_[j];
  const int n = N_[b];
  Ipp32fc* h = prod_;
  CopyHistory(j, h);
  Ipp32fc* P = P_ + pOff_[j];
  // Gain vector k = P h, block by block or with the one full matrix.
  if (fullMatrix_) {
    PackedMulVec(P, n, h, k_);
  } else {
    const int np = Packed(L_);
    for (int k = 0; k < K_[b]; ++k) PackedMulVec(P + k * np, L_, h + k * L_, k_ + k * L_);
  }
  Ipp32fc alpha = {0.0f, 0.0f};
  ARM_qvdDotProdConj_32fc(k_, h, n, &alpha);  // sum of k[n] conj(h[n]) = h^H k
  // For a valid P the value h^H P h cannot be negative, so a negative one means P has degenerated.
  // The flags then keep P and the filters of this bin unchanged and make ProcessOneBlock leave all
  // processed channels unfiltered for this block.
  if (ind_.DivergenceGuard != 0 && alpha.re < 0.0f) {
    for (int c = 0; c < M_; ++c) {
      skipBin_[c * kBins + j] = 1;
      skipCh_[c] = true;
    }
  }
  const float q = lambda_[j] * sigmaHeld_[j] + alpha.re;
  const Ipp32fc *begin, *end;
  const Ipp32fc* hr = History(j, &begin, &end);
  for (int c = 0; c < M_; ++c) {
    if (skipBin_[c * kBins + j] != 0) continue;
    // P depends only on the shared history, so it is updated once per bin. The gain k_ was
    // computed from the old P beforehand and serves the remaining channels too.
    if (c == 0) {
      if (fullMatrix_) {
        PackedUpdate(P, outer_, n, k_, q, lambda_[j]);
      } else {
        const int np = Packed(L_);
        for (int k = 0; k < K_[b]; ++k) {
          PackedUpdate(P + k * np, outer_ + k * np, L_, k_ + k * L_, q, lambda_[j]);
        }
      }
    }
    Ipp32fc* g = G_ + c * gStride_ + gOff_[j];
    Ipp32fc gh = {0.0f, 0.0f};
    ARM_qvdCircularDotProdC_32fc(g, hr, &gh, begin, end, n);
    const Ipp32fc x = X_[c][j];
    // The error is formed as conj(x) - gh, which is why x.im is negated; the filter then moves by
    // k * eps / q.
    const Ipp32fc eps = {x.re - gh.re, -x.im - gh.im};
    for (int i = 0; i < n; ++i) {
      const Ipp32fc m = CMul(k_[i], eps);
      g[i].re += m.re / q;
      g[i].im += m.im / q;
    }
  }
}

void DERVBCLt::ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) {
  if (in == nullptr || out == nullptr) return;
  // Copying first means that channels beyond M_, bins outside the range and the early return below
  // pass through unchanged.
  for (int c = 0; c < channels_; ++c) {
    if (in[c] != out[c]) ARM_qvdCopy_32fc(in[c], out[c], kBins);
  }
  if (!locked_ || !propSet_ || !active_) return;
  for (int c = 0; c < M_; ++c) ARM_qvdCopy_32fc(out[c], X_[c], kBins);
  // During the first blkLen_ blocks the filters adapt but nothing is subtracted.
  const bool predicting = t_ > blkLen_;
  // 1. History.
  for (int i = 0; i < L_; ++i) {
    const Ipp32fc* x = X_[ind_.ChIndex[i]];
    for (int j = minBin_; j <= maxBin_; ++j) {
      const int b = band_[j];
      // The counter runs from 1 to tap, so the slot runs from tap - 1 down to 0. The unfiltered
      // spectrum is stored, as filtering comes later.
      ring_[ringOff_[j] + (tap_[b] - pos_[b]) * L_ + i] = x[j];
    }
  }
  const int g = (t_ - 1) % S_;
  const int lo = groupLo_[g], hi = groupHi_[g];
  // 2. Error statistics of the group.
  if (ind_.NoErrorPower == 0) {
    // With NoErrorPower set this is skipped, and sigmaHeld_ keeps its last values for UpdateBin.
    for (int c = 0; c < M_; ++c) {
      for (int j = lo; j <= hi; ++j) {
        const Ipp32fc y = predicting ? Predict(c, j) : Ipp32fc{0.0f, 0.0f};
        const float er = X_[c][j].re - y.re, ei = X_[c][j].im - y.im;
        const float pw = er * er + ei * ei;
        // The floor keeps silent input from driving the variance, and with it the divisor in
        // UpdateBin, to zero.
        sig_[c][j] = pw > kPowerFloor ? pw : kPowerFloor;
      }
    }
    const float inv = static_cast<float>(M_);
    for (int j = lo; j <= hi; ++j) {
      float s = 0.0f;
      for (int c = 0; c < M_; ++c) s += sig_[c][j];
      errPow_[j] = s / inv;
      sigmaHeld_[j] = errPow_[j];
    }
  }
  // 3. Update of the group.
  if (t_ > D_) {
    // Until block D_ + 1 the delayed history holds only zeros and there is nothing to learn from.
    for (int j = lo; j <= hi; ++j) UpdateBin(j);
  }
  // 4. Filtering.
  for (int c = 0; c < M_; ++c) {
    if (!skipCh_[c] && predicting) {
      // Filters of all bins are applied on each block, although only one group in S_ was just
      // updated.
      for (int j = minBin_; j <= maxBin_; ++j) pred_[j] = Predict(c, j);
      for (int j = minBin_; j <= maxBin_; ++j) {
        X_[c][j].re -= pred_[j].re;
        X_[c][j].im -= pred_[j].im;
      }
    }
    // Both skip flags last for one block, so adaptation and filtering are tried again on the next.
    if (skipCh_[c]) std::memset(skipBin_ + c * kBins, 0, kBins);
    skipCh_[c] = false;
  }
  // 5. Counters.
  for (int b = 0; b < 5; ++b) pos_[b] = pos_[b] == tap_[b] ? 1 : pos_[b] + 1;
  // Wrapping to blkLen_ + 1 keeps prediction running. Since blkLen_ is a multiple of S_, the group
  // order also continues unbroken, with the last group followed by group 0.
  if (t_ == 20000 * S_) t_ = blkLen_;
  ++t_;
  for (int c = 0; c < M_; ++c) ARM_qvdCopy_32fc(X_[c], out[c], kBins);
}

// Init's result decides whether set-up counts as successful. The caller must still get Lock and
// SetProperty accepted before the output differs from the input.
DERVBCLtAPI* CreateDERVBCLt(void* workMem, int workBytes) {
  return qvd::KeepIfSetUp(new (NonPagedPool, QvdTag('V', 'C', '0', '0'), 8) DERVBCLt(), [&](DERVBCLt& p) {
    return p.Init(workMem, workBytes) == STATUS_SUCCESS;
  });
}
