// Element and control types of the vector library, with the status numbering
// of the published signal-processing interface it follows.
#pragma once
#include <cstdint>

typedef uint8_t Ipp8u;
typedef int8_t Ipp8s;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef uint32_t Ipp32u;
typedef int32_t Ipp32s;
typedef int64_t Ipp64s;
typedef float Ipp32f;
typedef double Ipp64f;

// The real part comes first, so an array of these can be read as interleaved floats: the inverse
// DFT in QvdDftCPP.cpp takes bin k from floats 2k and 2k+1.
struct Ipp32fc {
  Ipp32f re;
  Ipp32f im;
};
struct Ipp64fc {
  Ipp64f re;
  Ipp64f im;
};
// Padding would shift the later bins away from those positions. Alignment 4 means a complex array
// needs no stricter placement than a plain float buffer.
static_assert(sizeof(Ipp32fc) == 8 && alignof(Ipp32fc) == 4, "complex sample is two packed floats");
static_assert(sizeof(Ipp64fc) == 16, "double complex is two packed doubles");

enum IppRoundMode { ippRndZero = 0, ippRndNear = 1, ippRndFinancial = 2 };
// The DFT set-up accepts a hint but ignores it, so the choice does not change its results.
enum IppHintAlgorithm { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 };

// Signed 32-bit: 0 success, negative errors, positive warnings.
enum IppStatusCode : int32_t {
  ippStsNotSupportedModeErr = -9999,
  ippStsCpuNotSupportedErr = -9998,
  ippStsInplaceModeNotSupportedErr = -9997,
  ippStsLengthErr = -119,
  ippStsSizeWrn = 48,
  ippStsFIRMRFactorErr = -29,
  ippStsFIRMRPhaseErr = -28,
  ippStsSampleFactorErr = -31,
  ippStsSamplePhaseErr = -30,
  ippStsDlyLineIndexErr = -27,
  ippStsFIRLenErr = -26,
  ippStsIIROrderErr = -25,
  ippStsThreshNegLevelErr = -19,
  ippStsThresholdErr = -18,
  ippStsContextMatchErr = -17,
  ippStsFftFlagErr = -16,
  ippStsFftOrderErr = -15,
  ippStsStepErr = -14,
  ippStsScaleRangeErr = -13,
  ippStsDataTypeErr = -12,
  ippStsOutOfRangeErr = -11,
  ippStsDivByZeroErr = -10,
  ippStsMemAllocErr = -9,
  ippStsNullPtrErr = -8,
  ippStsRangeErr = -7,
  ippStsSizeErr = -6,
  ippStsBadArgErr = -5,
  ippStsNoMemErr = -4,
  // The DFT set-up returns this for a length above 4096 or one with a prime factor above 37, such
  // as 82 = 2 * 41.
  ippStsErr = -2,
  ippStsNoErr = 0,
  ippStsNoOperation = 1,
  ippStsMisalignedBuf = 2,
  ippStsSqrtNegArg = 3,
  ippStsInvZero = 4,
  ippStsEvenMedianMaskSize = 5,
  ippStsDivByZero = 6,
  ippStsLnZeroArg = 7,
  ippStsLnNegArg = 8,
  ippStsNanArg = 9,
  ippStsOverflow = 12,
  ippStsUnderflow = 17,
  ippStsSingularity = 18,
  ippStsDomain = 19,
};
// A plain integer, so enumerators convert to it without a cast. Test for failure with < 0, since a
// warning such as 48 is also non-zero.
typedef int32_t IppStatus;
