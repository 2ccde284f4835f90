// The echo canceller as the processing stages see it: one object that removes
// the loudspeaker echo from every microphone, block by block, through a
// partitioned frequency-domain filter per microphone and modelled reference.
//
// Created by CreateLtGeneralAEC_v2 with the block geometry and a scratch
// block that the caller owns and keeps alive; the canceller carves its
// per-block buffers from it and takes all its other memory at set-up. Per
// block: Process_32f, then the output blocks (hop samples per microphone, on
// the caller's input scale), the residual-echo power spectrum and the state
// word. Results are NTSTATUS-style: 0, 0xC0000001 (bad argument or failed
// part), 0xC000009A (out of memory, internal).
#pragma once
#include <cstdint>

#include "LiteAecPar.h"
#include "myMalloc.h"
#include "qvd_types.h"

enum enum_AEC_Type : int32_t { LtOnePathAEC_v7_Type = 9 };

class LtGeneralAEC : public alignAllocator {
 public:
  virtual ~LtGeneralAEC() {}
  virtual NTSTATUS Init(unsigned tail, unsigned fft, unsigned hop, unsigned mics, unsigned refs,
                        unsigned refsModelled, unsigned fs, void* scratch, int scratchSize) = 0;
  virtual unsigned GetIOBlockLength() const = 0;
  virtual unsigned GetOverlapLength() const = 0;
  virtual unsigned GetInputChannelNum() const = 0;
  virtual unsigned GetReferenceChannelNum() const = 0;
  virtual unsigned GetUpdateDataLength() const = 0;
  virtual void EnableDeResidualEcho(int) = 0;
  // min(hop, maxLen) samples of microphone ch; 0 for a channel the canceller
  // does not have.
  virtual unsigned ReadOutputBuffer(short* dst, unsigned maxLen, unsigned ch, int scaleFactor) = 0;
  virtual unsigned ReadOutputBuffer(float* dst, unsigned maxLen, unsigned ch) = 0;
  // Null for a channel the canceller does not have.
  virtual float* GetOutputBuffer(unsigned* len, unsigned ch) = 0;
  virtual float** GetOutputBuffer(unsigned* chans, unsigned* len) = 0;
  virtual float* GetReEchoBuffer(unsigned* len, unsigned ch) = 0;
  virtual float** GetReEchoBuffer(unsigned* chans, unsigned* len) = 0;
  // ref[i] and mic[i] hold hop samples each.
  virtual void Process_32f(float** ref, float** mic) = 0;
  virtual void ResetDelayBufs() = 0;
  virtual NTSTATUS SetNsHopLen(int hop) = 0;
  virtual int QueryParameterSize() = 0;
  virtual int GetParameters(unsigned char* dst) = 0;
  virtual int SetParameters(unsigned char* src) = 0;
  virtual void Reset() = 0;
  virtual void SetFestdAggresive(float* p, int n) = 0;
};

class LtGetValueOfAEC {
 public:
  virtual int GetStateOfAEC() = 0;
  virtual int GetFevad() = 0;
  virtual int GetNevad() = 0;
  virtual float* GetFilterCoeff(int) = 0;
  virtual int GetStepSize(int) = 0;
  // bins floats owned by the canceller, valid until the next call; null when
  // the k-th analysis hop does not lie inside the residual-echo block.
  virtual float* GetResEchoPwr(int, int k) = 0;
  virtual int GetRefType() = 0;

 protected:
  ~LtGetValueOfAEC() {}
};

class LtSetValueToAEC {
 public:
  virtual void SwitchFestd(int) {}
  virtual void SetFestdAggresive(float* p, int n) = 0;
  // bins floats, owned by the caller and read during later blocks.
  virtual void SetNoisePowerSpectrum(float* psd) = 0;
  virtual void DisableEchoSuppress(int) {}
  virtual void SetEchoSuppressType(int t) = 0;
  // Applies a 1024-byte record (any alignment); clamped fields are written
  // back into it. The result carries no meaning.
  virtual int SetAecPar(LiteAecPar* p) = 0;

 protected:
  ~LtSetValueToAEC() {}
};

class LtGeneralAEC_v2 : public LtGeneralAEC, public LtGetValueOfAEC, public LtSetValueToAEC {
 public:
  using LtGeneralAEC::SetFestdAggresive;
};

// Null for a type other than 9, a failed allocation or a failed Init (nothing
// stays allocated).
LtGeneralAEC_v2* CreateLtGeneralAEC_v2(enum_AEC_Type type, unsigned tail, unsigned fft, unsigned hop,
                                       unsigned mics, unsigned refs, unsigned refsModelled, unsigned fs,
                                       void* scratch, int scratchSize);
