// The analysis and synthesis windows over the real FFT of QvdFFT.h.
#include <cstring>

#include "AnaSynWinShared.h"
#include "AnaWinAPI.h"
#include "JwInit.h"
#include "QvdFFT.h"
#include "QvdIppFill.h"
#include "QvdIppRealArith.h"
#include "SynWinAPI.h"

namespace {

// Both Init methods insist on this hop, so N alone fixes the overlap.
constexpr INT kHop = 256;

// Smallest order with 2^order >= N: 256 gives 8 and 1024 gives 10.
int Log2(INT N) {
  int order = 0;
  while ((1 << order) < N) ++order;
  return order;
}

float* CallocFloats(INT n, ULONG tag) {
  return static_cast<float*>(iAlignCallocTag(static_cast<size_t>(n) * sizeof(float), tag));
}

// Turns each 256 new samples into the spectrum of the latest N samples. The object owns its
// history and FFT spec, while the window is shared: static for 256 and 512, counted by holds for
// 1024.
class AnalysisWin : public AnaWinAPI {
 public:
  AnalysisWin() : m_AnaW(nullptr), m_x(nullptr), m_N(0), m_M(0), m_Mo(0), m_pFFTSpec_R_32f(nullptr) {}
  ~AnalysisWin() override { UnInit(); }

  // An unsupported size returns before UnInit, so an earlier setup stays usable. JwInit comes
  // first because it fills the static windows; the sample rate and window type are ignored.
  NTSTATUS Init(INT N, INT M, INT, WinType) override {
    JwInit();
    if ((N != 256 && N != 512 && N != 1024) || M != kHop) return STATUS_UNSUCCESSFUL;
    UnInit();  // a second Init must not leak what the first one took
    // UnInit reads m_N to decide whether a 1024 hold must be dropped, so the new size may be
    // stored only after it has run.
    m_N = N;
    m_M = kHop;
    m_Mo = N - kHop;
    if (N == 1024) {
      m_AnaW = qvd::HoldWinBuf1024(QvdTag('A', 'N', 'W', '2'));
    } else {
      m_AnaW = N == 512 ? WinBuf512 : WinBuf256;
    }
    if (m_AnaW) m_x = CallocFloats(N, QvdTag('A', 'N', 'W', '1'));
    if (!m_AnaW || !m_x ||
        ARM_qvdFFTInitAlloc_R_32f(&m_pFFTSpec_R_32f, Log2(N), IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) !=
            ippStsNoErr) {
      UnInit();
      return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
  }

  NTSTATUS SetWinType(WinType) override { return STATUS_SUCCESS; }

  // X doubles as the work buffer and receives the CCS spectrum, so it needs N/2 + 1 complex
  // entries, 257 for N = 512.
  void Analysis(Ipp32f* x, Ipp32fc* X) override {
    Ipp32f* frame = reinterpret_cast<Ipp32f*>(X);
    // For N = 1024 this shifts 768 samples down by 256; the ranges overlap, hence a move and not a
    // copy. The new hop then fills the end.
    ARM_qvdMove_32f(m_x + m_M, m_x, m_Mo);
    ARM_qvdCopy_32f(x, m_x + m_Mo, m_M);
    // The product goes to the frame, so m_x keeps unwindowed samples for the next calls.
    ARM_qvdMul_32f(m_x, m_AnaW, frame, m_N);
    ARM_qvdFFTFwd_RToCCS_32f(frame, frame, m_pFFTSpec_R_32f, nullptr);
  }

  // Clears just the part that the next Analysis shifts down; the first 256 samples are overwritten
  // then anyway.
  void Reset() override {
    if (m_x) ARM_qvdZero_32f(m_x + m_M, m_Mo);
  }
  // Size in bytes of the carried history: 0, 1024 or 3072 for N = 256, 512 or 1024.
  INT QueryParameterSize() override { return 4 * m_Mo; }
  void GetParameters(PBYTE pParameters) override {
    if (m_Mo > 0) std::memcpy(pParameters, m_x + m_M, sizeof(float) * static_cast<size_t>(m_Mo));
  }
  // The block carries no size of its own, so it must come from an object with the same N.
  void SetParameters(PBYTE pParameters) override {
    if (m_Mo > 0) std::memcpy(m_x + m_M, pParameters, sizeof(float) * static_cast<size_t>(m_Mo));
  }

  // Pointers are nulled so that the failure path of Init followed by the destructor frees nothing
  // twice. A null m_AnaW tells the release that no hold was taken.
  void UnInit() {
    iAlignFree(m_x);
    m_x = nullptr;
    if (m_pFFTSpec_R_32f) ARM_qvdFFTFree_R_32f(m_pFFTSpec_R_32f);
    m_pFFTSpec_R_32f = nullptr;
    if (m_N == 1024) qvd::ReleaseWinBuf1024(m_AnaW != nullptr);
    m_AnaW = nullptr;
  }

 private:
  float* m_AnaW;
  float* m_x;
  INT m_N;
  INT m_M;
  INT m_Mo;
  IppsFFTSpec_R_32f* m_pFFTSpec_R_32f;
};

// Rebuilds 256 samples per call by inverse FFT, windowing and overlap-add. Between calls m_y from
// m_M on holds the sums still waiting for later frames.
class SynthesisWin : public SynWinAPI {
 public:
  SynthesisWin()
      : m_SynW(nullptr), m_y(nullptr), m_Temp32f(nullptr), m_N(0), m_M(0), m_Mo(0), m_T(0),
        m_pFFTSpec_R_32f(nullptr) {}
  ~SynthesisWin() override { UnInit(); }

  NTSTATUS Init(INT N, INT M, INT, WinType) override {
    JwInit();
    if ((N != 512 && N != 1024) || M != kHop) return STATUS_UNSUCCESSFUL;
    UnInit();  // a second Init must not leak what the first one took
    m_N = N;
    m_M = kHop;
    m_Mo = N - kHop;
    // Sums that must survive the next inverse FFT beyond the hop being output: 512 for N = 1024,
    // none for N = 512.
    m_T = N > 512 ? N - 512 : 0;
    m_SynW = N == 1024 ? qvd::HoldWinBuf1024(QvdTag('S', 'Y', 'W', '2')) : WinBuf512;
    bool ok = m_SynW != nullptr;
    if (ok) ok = (m_y = CallocFloats(N, QvdTag('S', 'Y', 'W', '1'))) != nullptr;
    if (ok && m_T > 0) ok = (m_Temp32f = CallocFloats(m_T, QvdTag('S', 'Y', 'W', '3'))) != nullptr;
    if (ok)
      ok = ARM_qvdFFTInitAlloc_R_32f(&m_pFFTSpec_R_32f, Log2(N), IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) ==
           ippStsNoErr;
    if (!ok) {
      UnInit();
      return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
  }

  NTSTATUS SetWinType(WinType) override { return STATUS_SUCCESS; }

  // The finished part of the accumulator goes to y first, because the inverse FFT overwrites m_y.
  // With N = 512 the squared sine windows of two overlapping frames add up to 1, so no scaling is
  // needed.
  void Synthesis(Ipp32fc* Y, Ipp32f* y) override {
    const Ipp32f* spectrum = reinterpret_cast<const Ipp32f*>(Y);
    const INT M = m_M;
    ARM_qvdCopy_32f(m_y + M, y, M);
    if (m_T == 0) {
      ARM_qvdFFTInv_CCSToR_32f(spectrum, m_y, m_pFFTSpec_R_32f, nullptr);
      ARM_qvdMul_32f_I(m_SynW, m_y, m_N);
      ARM_qvdAdd_32f_I(m_y, y, M);
      return;
    }
    // Fourfold overlap: the accumulator carries three earlier frames.
    ARM_qvdCopy_32f(m_y + 2 * M, m_Temp32f, m_T);
    // The copy into m_Temp32f has to come before this call, which replaces the whole accumulator.
    ARM_qvdFFTInv_CCSToR_32f(spectrum, m_y, m_pFFTSpec_R_32f, nullptr);
    ARM_qvdAddProduct_32f(m_SynW, m_y, y, M);
    ARM_qvdMul_32f_I(m_SynW + M, m_y + M, m_N - M);
    // The saved sums cover the next two hops; the last 256 entries hold this frame alone.
    ARM_qvdAdd_32f_I(m_Temp32f, m_y + M, m_T);
    // Four squared sine windows a quarter frame apart add up to 2. Only y is halved: the
    // accumulator stays unscaled, so no frame is halved twice.
    ARM_qvdDivC_32f_I(2.0f, y, M);
  }

  void Reset() override {
    if (m_y) ARM_qvdZero_32f(m_y + m_M, m_Mo);
  }
  INT QueryParameterSize() override { return 4 * m_Mo; }
  void GetParameters(PBYTE pParameters) override {
    if (m_Mo > 0) std::memcpy(pParameters, m_y + m_M, sizeof(float) * static_cast<size_t>(m_Mo));
  }
  void SetParameters(PBYTE pParameters) override {
    if (m_Mo > 0) std::memcpy(m_y + m_M, pParameters, sizeof(float) * static_cast<size_t>(m_Mo));
  }

  void UnInit() {
    iAlignFree(m_y);
    m_y = nullptr;
    iAlignFree(m_Temp32f);
    m_Temp32f = nullptr;
    if (m_pFFTSpec_R_32f) ARM_qvdFFTFree_R_32f(m_pFFTSpec_R_32f);
    m_pFFTSpec_R_32f = nullptr;
    if (m_N == 1024) qvd::ReleaseWinBuf1024(m_SynW != nullptr);
    m_SynW = nullptr;
  }

 private:
  float* m_SynW;
  float* m_y;
  float* m_Temp32f;
  INT m_N;
  INT m_M;
  INT m_Mo;
  INT m_T;
  IppsFFTSpec_R_32f* m_pFFTSpec_R_32f;
};

}  // namespace

// Returns an initialised object that the caller must delete, or null when allocation or Init
// fails.
AnaWinAPI* CreateAnaWin(int N, int M, int SampleRate, WinType winType) {
  AnalysisWin* p = new (NonPagedPool, QvdTag('A', 'N', 'W', '0'), 8) AnalysisWin();
  if (!p) return nullptr;
  if (p->Init(N, M, SampleRate, winType) != STATUS_SUCCESS) {
    delete p;
    return nullptr;
  }
  return p;
}

SynWinAPI* CreateSynWin(int N, int M, int SampleRate, WinType winType) {
  SynthesisWin* p = new (NonPagedPool, QvdTag('S', 'Y', 'W', '0'), 8) SynthesisWin();
  if (!p) return nullptr;
  if (p->Init(N, M, SampleRate, winType) != STATUS_SUCCESS) {
    delete p;
    return nullptr;
  }
  return p;
}
