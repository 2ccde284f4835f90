#include "QvdIppConvert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QvdIppRules.h"

namespace {

constexpr int kBlock = 8;

// Converts Count elements starting at element n: all of them are read before
// any is written, and every access goes through memcpy because in place the
// two arrays share memory under different element types.
template <int Count, typename S, typename D, typename Op>
inline void Step(const unsigned char* src, unsigned char* dst, int n, Op op) {
  S s[Count];
  D d[Count];
  std::memcpy(s, src + static_cast<size_t>(n) * sizeof(S), sizeof(s));
  for (int i = 0; i < Count; ++i) d[i] = op(s[i]);
  std::memcpy(dst + static_cast<size_t>(n) * sizeof(D), d, sizeof(d));
}

// One pass over Len elements. A destination that starts above an overlapping
// source (or at it, when the elements widen) would overwrite source elements
// before they are read in a forward pass, so that case runs backward.
template <typename S, typename D, typename Op>
IppStatus ConvertArray(const S* pSrc, D* pDst, int Len, Op op) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  const unsigned char* src = reinterpret_cast<const unsigned char*>(pSrc);
  unsigned char* dst = reinterpret_cast<unsigned char*>(pDst);
  const uintptr_t s0 = reinterpret_cast<uintptr_t>(src), d0 = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t s1 = s0 + sizeof(S) * static_cast<uintptr_t>(Len);
  const uintptr_t d1 = d0 + sizeof(D) * static_cast<uintptr_t>(Len);
  const bool overlap = s0 < d1 && d0 < s1;
  const bool backward = overlap && (s0 < d0 || (s0 == d0 && sizeof(D) > sizeof(S)));
  const int full = Len - Len % kBlock;
  if (backward) {
    for (int n = Len - 1; n >= full; --n) Step<1, S, D>(src, dst, n, op);
    for (int n = full - kBlock; n >= 0; n -= kBlock) Step<kBlock, S, D>(src, dst, n, op);
  } else {
    for (int n = 0; n < full; n += kBlock) Step<kBlock, S, D>(src, dst, n, op);
    for (int n = full; n < Len; ++n) Step<1, S, D>(src, dst, n, op);
  }
  return ippStsNoErr;
}

template <typename S>
IppStatus IntToFloatSfs(const S* pSrc, Ipp32f* pDst, int Len, int ScaleFactor) {
  if (ScaleFactor == 0) return ConvertArray(pSrc, pDst, Len, [](S v) { return static_cast<Ipp32f>(v); });
  const float m = qvd::ScaleMultiplier(ScaleFactor);
  return ConvertArray(pSrc, pDst, Len, [m](S v) { return static_cast<Ipp32f>(v) * m; });
}

IppStatus FloatTo16s(const Ipp32f* pSrc, Ipp16s* pDst, int Len, int ScaleFactor) {
  if (ScaleFactor == 0) return ConvertArray(pSrc, pDst, Len, [](Ipp32f v) { return qvd::ClampTrunc16s(v); });
  const float m = qvd::ScaleMultiplier(ScaleFactor);
  return ConvertArray(pSrc, pDst, Len, [m](Ipp32f v) { return qvd::ClampTrunc16s(v * m); });
}

IppStatus FloatTo32s(const Ipp32f* pSrc, Ipp32s* pDst, int Len, int ScaleFactor) {
  if (ScaleFactor == 0) return ConvertArray(pSrc, pDst, Len, [](Ipp32f v) { return qvd::ClampTrunc32s(v); });
  const float m = qvd::ScaleMultiplier(ScaleFactor);
  return ConvertArray(pSrc, pDst, Len, [m](Ipp32f v) { return qvd::ClampTrunc32s(v * m); });
}

}  // namespace

extern "C" {

IppStatus ARM_qvdConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int Len, int ScaleFactor) {
  return IntToFloatSfs(pSrc, pDst, Len, ScaleFactor);
}
IppStatus ARM_qvdConvert_16s32f(const Ipp16s* pSrc, Ipp32f* pDst, int Len) {
  return IntToFloatSfs(pSrc, pDst, Len, 0);
}
IppStatus ARM_qvdConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int Len, int ScaleFactor) {
  return IntToFloatSfs(pSrc, pDst, Len, ScaleFactor);
}
IppStatus ARM_qvdConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int Len) {
  return IntToFloatSfs(pSrc, pDst, Len, 0);
}

// The rounding mode is part of the interface only: truncation toward zero
// applies whatever is passed.
IppStatus ARM_qvdConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int Len, IppRoundMode /*RndMode*/,
                                    int ScaleFactor) {
  return FloatTo16s(pSrc, pDst, Len, ScaleFactor);
}
IppStatus ARM_qvdConvert_32f16s(const Ipp32f* pSrc, Ipp16s* pDst, int Len) { return FloatTo16s(pSrc, pDst, Len, 0); }
IppStatus ARM_qvdConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int Len, IppRoundMode /*RndMode*/,
                                    int ScaleFactor) {
  return FloatTo32s(pSrc, pDst, Len, ScaleFactor);
}
IppStatus ARM_qvdConvert_32f32s(const Ipp32f* pSrc, Ipp32s* pDst, int Len) { return FloatTo32s(pSrc, pDst, Len, 0); }

IppStatus ARM_qvdConvert_16s32s(const Ipp16s* pSrc, Ipp32s* pDst, int Len) {
  return ConvertArray(pSrc, pDst, Len, [](Ipp16s v) { return static_cast<Ipp32s>(v); });
}
IppStatus ARM_qvdConvert_32s16s(const Ipp32s* pSrc, Ipp16s* pDst, int Len) {
  return ConvertArray(pSrc, pDst, Len, [](Ipp32s v) { return qvd::Sat16s(v); });
}

IppStatus ARM_qvdConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int Len) {
  return ConvertArray(pSrc, pDst, Len, [](Ipp32f v) { return static_cast<Ipp64f>(v); });
}
IppStatus ARM_qvdConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int Len) {
  return ConvertArray(pSrc, pDst, Len, [](Ipp64f v) { return static_cast<Ipp32f>(v); });
}

}  // extern "C"
