// The base configuration of the single-object processing variant's tests:
// four microphones, two references, 16 kHz, the default dereverberator
// properties; a test changes fields before Create(). The tests' way into the
// object's members, and the bases of the module spies.
#pragma once
#include "BSSNRLTAPI.h"
#include "MicArrayLiteSB.h"
#include "MicArrayLiteSBObject.h"
#include "RTSourceTrackerAPI.h"
#include "RTSpatialFilterAPI.h"

struct SbSetup {
  UINT mic = 4, spk = 2, pspk = 2;
  UINT pmic[2] = {4, 4};
  ULONG rateIn = 16000, rateOut = 16000, rateWork = 16000;
  ULONG outSize = 0, inSize = 0;
  INT cfg[kCfgWordCount] = {9, 0, 1, 2, 0, 2048, 0, 1, 35, 0, 0, 0, 0, 0, 0};
  DERVBCLt_PROP dervb = DefaultDERVBCLtProp;

  // n microphones, all of them processed.
  void ProcessedMics(UINT n) { mic = pmic[0] = n; }
  MicArrayLtAPI* Create() {
    return CreateMicArrayLiteSB(mic, spk, pmic, pspk, &rateIn, &rateOut, &rateWork, &outSize, &inSize, cfg,
                                &dervb);
  }
};

// The object's members and its block buffers, for the tests that watch or set
// them. p is a single object (version 1).
struct MicArrayLiteSBTestPeer {
  static MicArrayLiteSBState* State(MicArrayLiteSB* o) { return o; }
  static MicArrayLiteSBState* State(MicArrayLtAPI* p) { return State(static_cast<MicArrayLiteSB*>(p)); }
  // The working copy of the block's references and the last ones received.
  static float** SpkBuf(MicArrayLtAPI* p) { return static_cast<MicArrayLiteSB*>(p)->ppSpkBuf; }
  static float** SpkRaw(MicArrayLtAPI* p) { return static_cast<MicArrayLiteSB*>(p)->ppSpkRaw; }
};

// The forwarding modules: each forwards every call to the real module it
// owns; a spy overrides what it watches and forwards through its base.
class ForwardingTracker : public RTSourceTrackerAPI {
 public:
  explicit ForwardingTracker(RTSourceTrackerAPI* real) : real_(real) {}
  ~ForwardingTracker() override { delete real_; }
  int Init(int m, int g, int d) override { return real_->Init(m, g, d); }
  int Lock(int r, int m, void* s, int b, int n, float h) override { return real_->Lock(r, m, s, b, n, h); }
  int SetNonUniformMicDist(int* d, int n) override { return real_->SetNonUniformMicDist(d, n); }
  int GetMethodType() override { return real_->GetMethodType(); }
  int GetIOBlockLength() override { return real_->GetIOBlockLength(); }
  int GetEnable() override { return real_->GetEnable(); }
  void LocalizeOneBlock(Ipp32fc** s) override { real_->LocalizeOneBlock(s); }
  void LocalizeOneBlock(float** s) override { real_->LocalizeOneBlock(s); }
  void SetValue(int id, void* d) override { real_->SetValue(id, d); }
  void GetValue(int id, void* d) override { real_->GetValue(id, d); }

 private:
  RTSourceTrackerAPI* real_;
};

class ForwardingSf : public RTSpatialFilterAPI {
 public:
  explicit ForwardingSf(RTSpatialFilterAPI* real) : real_(real) {}
  ~ForwardingSf() override { delete real_; }
  int Init(int g, int v) override { return real_->Init(g, v); }
  int Lock(int r, int b, int f, int n, int m, int* p, int np, void* mem, int sz) override {
    return real_->Lock(r, b, f, n, m, p, np, mem, sz);
  }
  int GetIOBlockLength() override { return real_->GetIOBlockLength(); }
  int GetEnable() override { return real_->GetEnable(); }
  int ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override { return real_->ProcessOneBlock(in, out); }
  int ProcessOneBlock(float** in, float** out) override { return real_->ProcessOneBlock(in, out); }
  void SetValue(int id, void* d) override { real_->SetValue(id, d); }
  void GetValue(int id, void* d) override { real_->GetValue(id, d); }
  int QueryParameterSize() override { return real_->QueryParameterSize(); }
  int GetParameters(unsigned char* d) override { return real_->GetParameters(d); }
  int SetParameters(unsigned char* s) override { return real_->SetParameters(s); }

 private:
  RTSpatialFilterAPI* real_;
};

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
