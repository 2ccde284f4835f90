// Double-talk detector of the echo canceller: how much of the error the echo
// estimate explains, with a start-up phase that also weighs the delayed,
// level-normalised reference. Writes DtdMeasure, DtdState and DtdConverged.
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "LiteAecPar.h"
#include "myMalloc.h"
#include "qvd_types.h"

class LtDTD_Tarvik : public alignAllocator {
 public:
  virtual ~LtDTD_Tarvik();
  virtual void Reset();
  virtual void Reset_ByFilterDiverge();
  // 0, or 0xC0000001 when the delayed-reference array cannot be had.
  virtual NTSTATUS Init(unsigned hop, unsigned P, unsigned fs);
  virtual void Process(LtPows* pows, LtSysPara* para);
  // P * 4 + 44 bytes.
  virtual int QueryParameterSize();
  virtual int GetParameters(unsigned char* dst);
  virtual int SetParameters(unsigned char* src);

  void UnInit();
  // Nothing is written back into *p (any alignment).
  void SetDtdPar(DTD_Tarvik_Par* p);
  void SetAecPar(DTD_Tarvik_Par* p) { SetDtdPar(p); }

  // Read-outs of the trackers and ratios.
  float Floor1() const { return f1_; }
  float Floor2() const { return f2_; }
  int32_t Count1() const { return n1_; }
  int32_t Count2() const { return n2_; }
  float Gain1() const { return g1_; }
  float Gain2() const { return g2_; }
  float RatioA() const { return A_; }
  float RatioB() const { return B_; }
  float Rho() const { return rho_; }
  int32_t StartupCount() const { return m_; }
  float StartupLimit() const { return T_; }

 private:
  void Derive();
  float GainOf(float floorDb) const;

  int hop_ = 0, P_ = 0, fs_ = 0;
  float lambda_ = 0.0f, o_ = 0.0f;
  float* R_ = nullptr;
  float sye_ = 0, syy_ = 0, see_ = 0, sdd_ = 0;
  float f1_ = 0, a1_ = 0, f2_ = 0, a2_ = 0;
  int32_t n1_ = 0, n2_ = 0, start1_ = 1, start2_ = 1;
  float g1_ = 1.0f, g2_ = 1.0f, g1Smooth_ = 0.0f;
  int32_t m_ = 0;
  float T_ = 0.0f;
  float rho_ = 0, A_ = 0, B_ = 0;
  DTD_Tarvik_Par par_ = {};
  float thrLin_ = 0, dbInit_ = 0, dbMin_ = 0, gainOffset_ = 0, startThr_ = 0;
};

// Null when the allocation fails.
LtDTD_Tarvik* CreateLtDTD_Tarvik(unsigned hop, unsigned P, unsigned fs);
