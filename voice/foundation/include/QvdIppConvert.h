// Vector type conversions between 16-bit and 32-bit integers, floats and
// doubles, with an optional power-of-two scale factor (2^-ScaleFactor).
// Checks in order: null pointers, then Len < 1; a failed check writes nothing.
//
// Float to integer: clamp to the destination range with maxNum/minNum (NaN
// gives the upper end), then truncate toward zero. RndMode is accepted and not
// read. The 32-bit range ends at 2147483520, the largest float below 2^31.
// Integer and double to float round to nearest, ties to even.
//
// In place: a widening conversion may put its destination where its source
// starts (it then runs backward) or hold its source in the upper half of the
// destination (from the middle on); a narrowing or same-width one may write
// its destination from where the source starts. Either way the result equals
// that of separate buffers; other overlaps are not supported.
#pragma once
#include "ipp_types.h"

extern "C" {
// Integer to float; with ScaleFactor 0 no multiplication is done.
IppStatus ARM_qvdConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int Len, int ScaleFactor);
IppStatus ARM_qvdConvert_16s32f(const Ipp16s* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int Len, int ScaleFactor);
IppStatus ARM_qvdConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int Len);

// Float to integer: multiplied first (ScaleFactor other than 0), then clamped
// and truncated toward zero.
IppStatus ARM_qvdConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int Len, IppRoundMode RndMode,
                                    int ScaleFactor);
IppStatus ARM_qvdConvert_32f16s(const Ipp32f* pSrc, Ipp16s* pDst, int Len);
IppStatus ARM_qvdConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int Len, IppRoundMode RndMode,
                                    int ScaleFactor);
IppStatus ARM_qvdConvert_32f32s(const Ipp32f* pSrc, Ipp32s* pDst, int Len);

// Integer widths: sign extension, and saturation to -32768..32767.
IppStatus ARM_qvdConvert_16s32s(const Ipp16s* pSrc, Ipp32s* pDst, int Len);
IppStatus ARM_qvdConvert_32s16s(const Ipp32s* pSrc, Ipp16s* pDst, int Len);

// Float and double: exact widening; narrowing out of range gives infinity.
IppStatus ARM_qvdConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int Len);
IppStatus ARM_qvdConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int Len);
}
