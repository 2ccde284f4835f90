// The base configuration of the single-object processing variant's tests:
// four microphones, two references, 16 kHz, the default dereverberator
// properties; a test changes fields before Create(). And the base of the
// noise-reduction spies.
#pragma once
#include "BSSNRLTAPI.h"
#include "MicArrayLiteSB.h"

struct SbSetup {
  UINT mic = 4, spk = 2, pspk = 2;
  UINT pmic[2] = {4, 4};
  ULONG rateIn = 16000, rateOut = 16000, rateWork = 16000;
  ULONG outSize = 0, inSize = 0;
  INT cfg[kCfgWordCount] = {9, 0, 1, 2, 0, 2048, 0, 1, 35, 0, 0, 0, 0, 0, 0};
  DERVBCLt_PROP dervb = DefaultDERVBCLtProp;

  MicArrayLtAPI* Create() {
    return CreateMicArrayLiteSB(mic, spk, pmic, pspk, &rateIn, &rateOut, &rateWork, &outSize, &inSize, cfg,
                                &dervb);
  }
};

// Forwards every call to the real module it owns; a spy overrides what it
// watches and forwards through this class.
class ForwardingNr : public BSSNRLTAPI {
 public:
  explicit ForwardingNr(BSSNRLTAPI* real) : real_(real) {}
  ~ForwardingNr() override { delete real_; }
  int Init() override { return real_->Init(); }
  int Lock(int fs, int ch, void* m, int b) override { return real_->Lock(fs, ch, m, b); }
  int GetIOBlockLength() override { return real_->GetIOBlockLength(); }
  int GetEnable() override { return real_->GetEnable(); }
  void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override { real_->ProcessOneBlock(in, out); }
  void ProcessOneBlock(float** in, float** out) override { real_->ProcessOneBlock(in, out); }
  void SetValue(int id, void* data) override { real_->SetValue(id, data); }
  void GetValue(int id, void* data) override { real_->GetValue(id, data); }

 private:
  BSSNRLTAPI* real_;
};
