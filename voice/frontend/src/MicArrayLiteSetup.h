// What the processing objects and the stages of the two-stage one share at
// set-up: the arguments of Init, and the seam through which the dispatch
// tests replace a module.
#pragma once
#include "QvdOwned.h"
#include "MicArrayLtAPI.h"

// The arguments of MicArrayLtAPI::Init, as the processing object received
// them; the stages take them as they stand.
struct MicArraySetupArgs {
  UINT MicNum;
  UINT SpkNum;
  PUINT ProcessMicNum;  // processed microphones, dereverberated channels
  UINT ProcessSpkNum;
  PULONG SampleRateIn;
  PULONG SampleRateOut;
  PULONG SampleRateWork;
  PULONG OutBlockSize;  // receives the output block length
  PULONG InBlockSize;   // receives the input block length
  PINT Configuration;
  PVOID DervbCPara;
};

// Puts next into the slot (which then owns it) and hands the module it held
// to the caller.
template <typename T>
T* ExchangeOwned(qvd::Owned<T>* slot, T* next) {
  T* old = slot->release();
  slot->reset(next);
  return old;
}
