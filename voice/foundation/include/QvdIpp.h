// The vector primitives of the foundation library, all families.
#pragma once
#include "ipp_types.h"
#include "QvdIppFill.h"
#include "QvdIppRealArith.h"
#include "QvdIppComplexArith.h"
#include "QvdIppConvert.h"
#include "QvdIppChannel.h"
#include "QvdIppSpectrum.h"
#include "QvdIppStats.h"
#include "QvdIppThreshold.h"
#include "QvdIppMath.h"
