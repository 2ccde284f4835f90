#include <cstring>

#include "JwInit.h"
#include "MicIIRFilterAPI.h"

// The processing objects run this on their mono output block after
// resynthesis, to take out the low-frequency rumble that the beamformer and
// the postfilter let through. A fixed third-order high-pass for 16 kHz; the
// coefficients are its design values as 32-bit floats.
namespace {
constexpr float kA1 = 2.9293036f;
constexpr float kA2 = 2.861479f;
constexpr float kA3 = 0.93211925f;
constexpr float kG = 0.9654632f;
constexpr float kC = 2.8959877f;

class MicIIRFilter : public MicIIRFilterAPI {
 public:
  ~MicIIRFilter() override {}

  NTSTATUS Init(int sampleRate, EIIREType type) override {
    JwInit();
    if (sampleRate != 16000 || type != eIIR_HighPass16k) return STATUS_UNSUCCESSFUL;
    Reset();
    return STATUS_SUCCESS;
  }

  // Direct form II: w carries the three poles (x_plus), the output the zeros
  // (a triple zero at DC, written as g (w - w3) + c (w2 - w1)). in and out may
  // be the same block.
  void Filter(float* in, int n, float* out) override {
    if (n < 1 || in == nullptr || out == nullptr) return;
    float w1 = w1_, w2 = w2_, w3 = w3_;
    for (int i = 0; i < n; ++i) {
      const float w = x_plus(in[i], w1, w2, w3);
      const float y = kG * (w - w3) + kC * (w2 - w1);
      w3 = w2;
      w2 = w1;
      w1 = w;
      out[i] = y;
    }
    w1_ = w1;
    w2_ = w2;
    w3_ = w3;
  }

  void Reset() override { w1_ = w2_ = w3_ = 0.0f; }

  int QueryParameterSize() override { return 3 * static_cast<int>(sizeof(float)); }
  NTSTATUS GetParameters(unsigned char* dst) override {
    if (dst == nullptr) return STATUS_UNSUCCESSFUL;
    const float s[3] = {w1_, w2_, w3_};
    std::memcpy(dst, s, sizeof(s));
    return STATUS_SUCCESS;
  }
  NTSTATUS SetParameters(unsigned char* src) override {
    if (src == nullptr) return STATUS_UNSUCCESSFUL;
    float s[3];
    std::memcpy(s, src, sizeof(s));
    w1_ = s[0];
    w2_ = s[1];
    w3_ = s[2];
    return STATUS_SUCCESS;
  }

 private:
  static float x_plus(float x, float w1, float w2, float w3) { return x + kA1 * w1 - kA2 * w2 + kA3 * w3; }

  float w1_ = 0.0f, w2_ = 0.0f, w3_ = 0.0f;
};
}  // namespace

MicIIRFilterAPI* CreateMicIIRFilter(int sampleRate, EIIREType type) {
  JwInit();
  MicIIRFilter* p = new (NonPagedPool, QvdTag('M', 'I', 'R', '0'), 8) MicIIRFilter();
  if (p == nullptr) return nullptr;
  if (sampleRate != 16000 || type != eIIR_HighPass16k) {
    delete p;
    return nullptr;
  }
  p->Reset();
  return p;
}
