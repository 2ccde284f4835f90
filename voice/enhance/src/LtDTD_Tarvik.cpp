/*
 * Smooths the block powers, brings reference and error to a comparable level and turns their
 * ratios into DtdMeasure. Init must come before Process, because it allocates the delay line R_
 * and derives the thresholds from the hop. During start-up three ratios compete for the measure;
 * afterwards the one built on the reference drops out, and once rho_ has passed 0.6 it decides
 * alone. That last stage is held in para->DtdConverged, which belongs to the caller, so resetting
 * this object does not undo it.
 */
#include "LtDTD_Tarvik.h"

#include <cmath>
#include <cstring>
#include <new>

#include "JwInit.h"
#include "QvdIppRules.h"

namespace {
const ULONG kTag = QvdTag('D', 'E', 'D', 'C');
}

LtDTD_Tarvik::~LtDTD_Tarvik() { UnInit(); }

void LtDTD_Tarvik::UnInit() {
  // Init calls this before it allocates and the destructor calls it again, so R_ is nulled to keep
  // it from being freed twice.
  iRTAlignFree(R_);
  R_ = nullptr;
}

NTSTATUS LtDTD_Tarvik::Init(unsigned hop, unsigned P, unsigned fs) {
  JwInit();
  UnInit();
  if (hop == 0 || P == 0 || P > 4096) return STATUS_UNSUCCESSFUL;
  hop_ = static_cast<int>(hop);
  P_ = static_cast<int>(P);
  fs_ = static_cast<int>(fs);
  // A time constant of 12 ms: at 16 kHz a hop of 256 gives exp(-256 / 192), so about 0.26 of the
  // old value survives each block.
  lambda_ = expf(-static_cast<float>(hop_) / (static_cast<float>(fs_) * 0.012f));
  // Block powers are sums over the hop, so the thresholds are scaled by hop / 256. This must be
  // set before SetDtdPar, whose Derive takes its logarithm.
  o_ = static_cast<float>(hop_) * 0.00390625f;
  start1_ = start2_ = 1;
  T_ = static_cast<float>(fs_) * 1.6f / static_cast<float>(hop_);
  DTD_Tarvik_Par def = DefaultLiteAecPar.Dtd;
  SetDtdPar(&def);
  R_ = static_cast<float*>(iRTAlignCalloc(sizeof(float) * P_, NonPagedPool, kTag + 1));
  return R_ != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void LtDTD_Tarvik::SetDtdPar(DTD_Tarvik_Par* p) {
  par_ = LoadRecord<DTD_Tarvik_Par>(p);
  Derive();
}

void LtDTD_Tarvik::Derive() {
  const float oDb = 10.0f * log10f(o_);
  thrLin_ = o_ * par_.PowerFloor;
  dbInit_ = 10.0f * log10f(o_ * par_.PowerFloor);
  dbMin_ = par_.FloorMinDb + oDb;
  gainOffset_ = (par_.TargetDb + oDb) * (1.0f - par_.GainSlope);
  startThr_ = o_ * par_.StartRefThr;
}

void LtDTD_Tarvik::Reset() {
  m_ = 0;
  n1_ = n2_ = 0;
  sye_ = syy_ = see_ = sdd_ = 0.0f;
  T_ = static_cast<float>(fs_) * 1.6f / static_cast<float>(hop_);
  if (R_ != nullptr) std::memset(R_, 0, sizeof(float) * P_);
  f1_ = f2_ = 0.0f;
  start1_ = start2_ = 1;
}

// Restarts what depends on the filters and the start-up phase; the reference history and its level
// tracker stay valid and are kept.
void LtDTD_Tarvik::Reset_ByFilterDiverge() {
  m_ = 0;
  n2_ = 0;
  sye_ = syy_ = see_ = 0.0f;
  f2_ = 0.0f;
  start2_ = 1;
  T_ = static_cast<float>(fs_) * 1.6f / static_cast<float>(hop_);
}

float LtDTD_Tarvik::GainOf(float floorDb) const {
  if (floorDb < dbMin_) return 1.0f;
  // The gain in dB is (1 - GainSlope) times the distance from the tracked level up to the scaled
  // target. With a slope of 0.5, a level 10 dB below the target gets +5 dB, a factor of about
  // 3.16.
  return powf(10.0f, (gainOffset_ - (1.0f - par_.GainSlope) * floorDb) / 10.0f);
}

namespace {

// The count a large deviation (above 10 dB) allows, by how settled the
// tracker already is.
int32_t AllowedCount(int32_t n, float dev) {
  // A smaller count gives the next update more weight, so a jump is followed faster. At a
  // deviation of 15 dB a count of 600 drops to 550, 50 drops to 30 and 8 drops to 3.
  if (n >= 100) {
    int32_t c = qvd::ClampTrunc32s(1900.0f - 90.0f * dev);
    return c > 100 ? c : 100;
  }
  if (n >= 10) {
    int32_t c = qvd::ClampTrunc32s(90.0f - 4.0f * dev);
    return c > 10 ? c : 10;
  }
  int32_t c = qvd::ClampTrunc32s(9.0f - 0.4f * dev);
  return c > 1 ? c : 1;
}

// A level tracker holds the initial level until its first power above the
// threshold, which starts it at that power's level with a count of one.
// Returns whether the tracker was running already.
bool TrackerRunning(float p, float thrLin, float dbInit, int32_t* start, float* level, int32_t* n) {
  if (*start == 0) return true;
  if (p > thrLin) {
    *level = 10.0f * log10f(p);
    *start = 0;
    *n = 1;
  } else {
    *level = dbInit;
  }
  return false;
}

// A level more than 10 dB off the tracked one cuts the count to what the
// deviation allows. Returns whether it was that far off.
bool CutOnJump(float X, float tracked, int32_t* n) {
  float dev = std::fabs(X - tracked);
  if (dev > 10.0f) {
    int32_t c = AllowedCount(*n, dev);
    if (c < *n) *n = c;
    return true;
  }
  return false;
}

}  // namespace

void LtDTD_Tarvik::Process(LtPows* pows, LtSysPara* para) {
  // 1. Delayed reference powers, newest first.
  for (int k = P_ - 1; k >= 1; --k) R_[k] = R_[k - 1];
  // The shift left last block's smoothed value in R_[0], which is what this recursion continues
  // from.
  R_[0] = pows->RefPow + lambda_ * (R_[0] - pows->RefPow);
  // 2. Smoothed powers.
  sye_ = pows->CrossPow + lambda_ * (sye_ - pows->CrossPow);
  syy_ = pows->EchoPow + lambda_ * (syy_ - pows->EchoPow);
  see_ = pows->ErrPow + lambda_ * (see_ - pows->ErrPow);
  sdd_ = pows->MicPow + lambda_ * (sdd_ - pows->MicPow);
  // 3. The reference aligned with the dominant echo delay.
  int d = para->DomPartition;
  d = d < 0 ? 0 : (d >= P_ ? P_ - 1 : d);
  const float x = R_[d];
  // 4, 5. Level tracker and gain on the reference.
  if (TrackerRunning(x, thrLin_, dbInit_, &start1_, &f1_, &n1_)) {
    float X = 10.0f * log10f(x + 1e-16f);
    CutOnJump(X, f1_, &n1_);
    if (n1_ < 32766) {
      // Raising the count first makes this a running mean: 40 dB with a count of 1, then 46 dB,
      // gives a weight of 1/2 and a level of 43 dB.
      n1_ += 1;
      a1_ = 1.0f / static_cast<float>(n1_);
    }
    f1_ = f1_ + a1_ * (X - f1_);
  }
  g1_ = GainOf(f1_);
  g1Smooth_ = g1_ + lambda_ * (g1Smooth_ - g1_);
  // 6. Level tracker and gain on the error, during start-up only.
  if (m_ <= qvd::ClampTrunc32s(T_)) {
    if (TrackerRunning(see_, thrLin_, dbInit_, &start2_, &f2_, &n2_)) {
      float X = 10.0f * log10f(see_ + 1e-16f);
      if (CutOnJump(X, f2_, &n2_)) {
        // Unlike the reference tracker, a jump here uses the cut count as it is, without adding
        // one.
        a2_ = 1.0f / static_cast<float>(n2_ > 0 ? n2_ : 1);
      } else if (n2_ < 32766) {
        n2_ += 1;
        a2_ = 1.0f / static_cast<float>(n2_);
      }
      f2_ = f2_ + a2_ * (X - f2_);
    }
    g2_ = GainOf(f2_);
  }
  // 7. Ratios.
  if (see_ != 0.0f) {
    float xg = x * g1_;
    A_ = x == 0.0f ? 0.0f : qvd::MinNum(xg / (xg + see_ * g2_), 1.0f);
    B_ = syy_ == 0.0f ? 0.0f : qvd::MinNum(syy_ / (see_ + syy_), 1.0f);
    rho_ = sye_ == 0.0f ? 0.0f : qvd::MinNum(std::fabs(sye_) / see_, 1.0f);
  } else {
    A_ = B_ = rho_ = 0.0f;
  }
  // 8. Decision.
  para->DtdState = 0;
  if (para->DtdConverged == 1) {
    para->DtdMeasure = rho_;
    para->DtdState = 3;
  } else if (m_ > qvd::ClampTrunc32s(T_)) {
    para->DtdMeasure = rho_ > B_ ? rho_ : B_;
    if (rho_ > 0.6f) para->DtdConverged = 1;
    para->DtdState = 4;
  } else {
    if (g1_ * x > startThr_ && g2_ * see_ > thrLin_) {
      m_ += 1;
      // A good echo share shortens start-up: from a limit of 100 with B_ steady at 0.5, it ends
      // after 67 counted blocks instead of 101.
      T_ -= B_;
      para->DtdState = 2;
    }
    float best = A_ >= B_ ? A_ : B_;
    if (rho_ > best) best = rho_;
    para->DtdMeasure = best;
  }
}

int LtDTD_Tarvik::QueryParameterSize() { return P_ * 4 + 44; }

int LtDTD_Tarvik::GetParameters(unsigned char* dst) {
  std::memcpy(dst, R_, sizeof(float) * P_);
  // This order is the saved layout after the P_ reference powers, and SetParameters must match it:
  // 28 bytes of floats, then 16 of integers.
  const float f[7] = {sye_, syy_, see_, sdd_, f1_, g1Smooth_, f2_};
  const int32_t n[4] = {n1_, n2_, start1_, start2_};
  std::memcpy(dst + 4 * P_, f, sizeof(f));
  std::memcpy(dst + 4 * P_ + 28, n, sizeof(n));
  return QueryParameterSize();
}

int LtDTD_Tarvik::SetParameters(unsigned char* src) {
  std::memcpy(R_, src, sizeof(float) * P_);
  float f[7];
  int32_t n[4];
  std::memcpy(f, src + 4 * P_, sizeof(f));
  std::memcpy(n, src + 4 * P_ + 28, sizeof(n));
  sye_ = f[0];
  syy_ = f[1];
  see_ = f[2];
  sdd_ = f[3];
  f1_ = f[4];
  g1Smooth_ = f[5];
  f2_ = f[6];
  n1_ = n[0];
  n2_ = n[1];
  start1_ = n[2];
  start2_ = n[3];
  return QueryParameterSize();
}

LtDTD_Tarvik* CreateLtDTD_Tarvik(unsigned hop, unsigned P, unsigned fs) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) LtDTD_Tarvik(), [&](LtDTD_Tarvik& d) {
    return d.Init(hop, P, fs) == STATUS_SUCCESS;
  });
}
