#include "DeDC_Filter.h"

#include <cstring>
#include <new>

#include "qvd_types.h"

// DC removal ahead of the echo canceller: a double zero at DC and a pole pair
// of radius r just inside the unit circle, so only a narrow band around DC is
// taken out and the speech band passes. c = 0.7 (1 - r)^2 + r^2 is the pole
// pair's second coefficient, set with r.
void DeDC_Filter::SetRadius(float r) {
  r_ = r;
  float d = 1.0f - r;
  c_ = 0.7f * (d * d) + r * r;
}

void DeDC_Filter::Reset() { w1_ = w2_ = x1_ = x2_ = y1_ = y2_ = 0.0f; }

// Direct form II: w carries the poles, the output applies the zeros
// (1 - 2z^-1 + z^-2) and the gain r. The additions keep their order, since the
// canceller's figures are checked bit for bit.
void DeDC_Filter::Process(const float* src, float* dst, int n) {
  const float r = r_, c = c_;
  float w1 = w1_, w2 = w2_;
  for (int i = 0; i < n; ++i) {
    float w = (src[i] + 2.0f * r * w1) - c * w2;
    dst[i] = r * ((w - 2.0f * w1) + w2);
    w2 = w1;
    w1 = w;
  }
  w1_ = w1;
  w2_ = w2;
}

// The inverse recursion, with its own states: no part of the voice path calls
// it, it is kept for the saved-state layout (x1, x2, y1, y2).
void DeDC_Filter::InvProcess(const float* src, float* dst, int n) {
  for (int i = 0; i < n; ++i) {
    float x = src[i];
    float y = (((x + c_ * x2_) / r_) - 2.0f * x1_) + 0.99f * (2.0f * y1_ - 0.99f * y2_);
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    dst[i] = y;
  }
}

void DeDC_Filter::GetParameters(unsigned char* dst) const {
  const float s[6] = {w1_, w2_, x1_, x2_, y1_, y2_};
  std::memcpy(dst, s, sizeof(s));
}

void DeDC_Filter::SetParameters(const unsigned char* src) {
  float s[6];
  std::memcpy(s, src, sizeof(s));
  w1_ = s[0];
  w2_ = s[1];
  x1_ = s[2];
  x2_ = s[3];
  y1_ = s[4];
  y2_ = s[5];
}

DeDC_Filter* CreateDeDC_Filter(float r) {
  DeDC_Filter* f = new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) DeDC_Filter();
  if (f == nullptr) return nullptr;
  f->Reset();
  f->SetRadius(r);
  return f;
}

// The radius by sample rate, closer to 1 at higher rates so the notch stays
// narrow; the processing objects then set the radii from their corner
// frequencies (PrePostProcess).
DeDC_Filter* CreateDeDC_Filter(int fs) {
  float r = fs < 12000 ? 0.9f : (fs < 24000 ? 0.982f : 0.992f);
  return CreateDeDC_Filter(r);
}
