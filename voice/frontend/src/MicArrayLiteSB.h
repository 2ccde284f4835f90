// Factory of the single-object processing variant (record version 1,
// VER_MicArrayLite_SB): the whole voice path in one object with one tracked
// direction and one beam, held on its direction for 202 blocks after an
// accepted keyword, with optional voice activity detection and a memory of
// talker regions.
//
// Hook for the processing-object factory: CreateMicArrayLt builds version 1
// by calling CreateMicArrayLiteSB with the arguments it received (those of
// MicArrayLtAPI::Init); the object is destroyed with delete through
// MicArrayLtAPI.
#pragma once
#include "MicArrayLtAPI.h"

// Null, with nothing left allocated, when the object cannot be allocated or
// its Init does not return 1. On success *pOutBlockSize and *pInBlockSize
// hold 256.
MicArrayLtAPI* CreateMicArrayLiteSB(UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG rateIn, PULONG rateOut,
                                    PULONG rateWork, PULONG pOutBlockSize, PULONG pInBlockSize, PINT cfg,
                                    PVOID dervb);
