// The canceller against a double-precision model of its adaptation path
// (tools/AecModel.h) in a reverberant image-source room: both get the same
// pre-filtered blocks, and their echo reduction per second must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "AecModel.h"
#include "EvalSignals.h"
#include "GeneralPrePostProcess.h"
#include "LiteAecPar.h"
#include "LtGeneralAEC_v2.h"
#include "RoomImpulse.h"

namespace {

constexpr int kHop = 256, kScratch = 42320;

struct Deleter {
  void operator()(LtGeneralAEC_v2* p) const { delete p; }
  void operator()(GeneralPrePostProcess* p) const { delete p; }
};

// One room setup. The echo path lasts t60 * 16000 samples, while the canceller covers tail samples
// in partitions of one hop.
struct Case {
  double t60;
  int mics, refs;
  unsigned tail;
  int maxActive;
};

class AecRoomModel : public ::testing::TestWithParam<Case> {};

TEST_P(AecRoomModel, EchoReductionFollowsTheModel) {
  const Case c = GetParam();
  // Six seconds make 96000 / 256 = 375 blocks.
  const int seconds = 6, blocks = seconds * 16000 / kHop;
  const size_t n = static_cast<size_t>(blocks) * kHop;
  roomir::Room room;
  room.t60 = c.t60;
  const int len = static_cast<int>(c.t60 * 16000);
  std::vector<std::vector<double>> far(c.refs), echo(c.mics, std::vector<double>(n, 0.0));
  for (int j = 0; j < c.refs; ++j) {
    // A seed per reference keeps the far-end signals different from each other, so the canceller
    // can tell the echo paths apart.
    far[j] = evalsig::SpeechLike(n, 101 + 17 * j, nullptr);
    for (double& v : far[j]) v *= 0.05;
  }
  for (int i = 0; i < c.mics; ++i)
    for (int j = 0; j < c.refs; ++j) {
      const roomir::Vec3 spk{2.35 + 0.8 * j, 0.10, 0.80}, mic{2.73 + 0.04 * i, 0.15, 1.0};
      const std::vector<double> e = evalsig::Convolve(far[j], roomir::Impulse(room, spk, mic, len));
      // Each microphone sums the echoes of the loudspeakers and nothing else. What the canceller
      // leaves is therefore pure residual echo.
      for (size_t t = 0; t < n; ++t) echo[i][t] += e[t];
    }

  std::vector<unsigned char> scratch(kScratch);
  std::unique_ptr<LtGeneralAEC_v2, Deleter> aec(
      CreateLtGeneralAEC_v2(static_cast<enum_AEC_Type>(9), c.tail, 512, kHop, c.mics, c.refs, c.refs, 16000,
                            scratch.data(), kScratch));
  std::unique_ptr<GeneralPrePostProcess, Deleter> pre(
      CreateGeneralPrePostProcess(kHop, c.mics, c.refs, 16000, scratch.data(), kScratch));
  ASSERT_TRUE(aec && pre);
  // A local copy, so the shared defaults stay as they are.
  LiteAecPar par = DefaultLiteAecPar;
  par.MaxActivePartitions = c.maxActive;
  aec->SetAecPar(&par);
  aecmodel::Model model(c.mics, c.refs, static_cast<int>(c.tail), c.maxActive, 2.0);

  std::vector<std::vector<float>> ref(c.refs, std::vector<float>(kHop)), mic(c.mics, std::vector<float>(kHop));
  std::vector<float*> refP, micP;
  // The pointers are taken once the buffers have their final size; the loop below just overwrites
  // samples.
  for (auto& v : ref) refP.push_back(v.data());
  for (auto& v : mic) micP.push_back(v.data());
  std::vector<std::vector<double>> dRef(c.refs, std::vector<double>(kHop)), dMic(c.mics, std::vector<double>(kHop)),
      dOut;
  double pm = 0, pf = 0, pd = 0;
  int checked = 0;
  for (int b = 0; b < blocks; ++b) {
    for (int j = 0; j < c.refs; ++j)
      for (int t = 0; t < kHop; ++t) ref[j][t] = static_cast<float>(far[j][static_cast<size_t>(b) * kHop + t]);
    for (int i = 0; i < c.mics; ++i)
      for (int t = 0; t < kHop; ++t) mic[i][t] = static_cast<float>(echo[i][static_cast<size_t>(b) * kHop + t]);
    // PreProcess works in place, so the copies to double must come after it. Both sides then see
    // the same filtered samples.
    pre->PreProcess(refP.data(), micP.data());
    for (int j = 0; j < c.refs; ++j)
      for (int t = 0; t < kHop; ++t) dRef[j][t] = ref[j][t];
    for (int i = 0; i < c.mics; ++i)
      for (int t = 0; t < kHop; ++t) dMic[i][t] = mic[i][t];
    model.Process(dRef, dMic, dOut);
    aec->Process_32f(refP.data(), micP.data());
    float** o = aec->GetOutputBuffer(static_cast<unsigned*>(nullptr), static_cast<unsigned*>(nullptr));
    for (int i = 0; i < c.mics; ++i)
      for (int t = 0; t < kHop; ++t) {
        // Sums of squares over the period: filtered microphone, canceller output and model output.
        // Their ratios give the echo reduction in dB.
        pm += static_cast<double>(mic[i][t]) * mic[i][t];
        pf += static_cast<double>(o[i][t]) * o[i][t];
        pd += dOut[static_cast<size_t>(i)][static_cast<size_t>(t)] * dOut[static_cast<size_t>(i)][static_cast<size_t>(t)];
      }
    // A "second" is 62 blocks, or 0.992 s. Six of them take 372 of the 375 blocks, and the last
    // three are not judged.
    if ((b + 1) % 62 == 0) {
      const double build = 10 * std::log10(pm / pf), ref2 = 10 * std::log10(pm / pd);
      EXPECT_NEAR(build, ref2, 0.3) << "second " << (b + 1) / 62;
      // Checks fall on b = 61, 123 and so on, so the 10 dB demand applies to b = 309 and 371, the
      // fifth and sixth second, after the filter has had time to converge.
      if (b > 4 * 62) {
        EXPECT_GT(build, 10.0) << "second " << (b + 1) / 62;
      }
      pm = pf = pd = 0;
      ++checked;
    }
  }
  // Guards against a loop that passes because it compared too little.
  EXPECT_EQ(checked, seconds);
}

// Active partitions cover the full tail: 2048 / 256 = 8 and 4096 / 256 = 16. The rooms ring
// longer, 4800 and 9600 samples, so some echo stays out of the filter's reach.
INSTANTIATE_TEST_SUITE_P(Rooms, AecRoomModel,
                         ::testing::Values(Case{0.3, 2, 2, 2048, 8}, Case{0.6, 1, 1, 4096, 16}));

}  // namespace
