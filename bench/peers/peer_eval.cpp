// peer_eval SPEECH_DIR: the echo cancellers of SpeexDSP and of the WebRTC
// audio processing library on the living-room scenes that voice_eval scores
// murend's processing object on (voice/service/tools/RoomScene.h), scored the
// same way (VoiceScore.h), with the processing time per 256-sample block.
// Both get microphone 0 and the two loudspeaker references; neither tracks a
// direction. Benchmark set-up only: the two libraries are linked here alone.
//   SpeexDSP: speex_echo_state_init_mc, 256-sample frames, 2048-tap filter
//   (128 ms, murend's tail), alone and followed by its preprocessor's
//   residual-echo suppression (its noise suppression on, as it comes).
//   WebRTC: AudioProcessing with its echo canceller only (extended filter,
//   delay-agnostic, high suppression), 10 ms frames.
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RoomScene.h"
#include "VoiceScore.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

namespace {
using roomscene::kFrames;
using roomscene::Scene;

double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::vector<float> Speex(const Scene& sc, bool suppress, double* us) {
  constexpr int n = 256;
  SpeexEchoState* st = speex_echo_state_init_mc(n, 2048, 1, 2);
  int rate = roomscene::kRate;
  speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  SpeexPreprocessState* pp = nullptr;
  if (suppress) {
    pp = speex_preprocess_state_init(n, rate);
    speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, st);
  }
  std::vector<float> out(kFrames, 0.0f);
  spx_int16_t mic[n], ref[2 * n], res[n];
  double busy = 0;
  for (int b = 0; b + n <= kFrames; b += n) {
    for (int i = 0; i < n; ++i) {
      mic[i] = static_cast<spx_int16_t>(sc.mic[0][b + i]);
      ref[2 * i] = static_cast<spx_int16_t>(sc.ref[0][b + i]);
      ref[2 * i + 1] = static_cast<spx_int16_t>(sc.ref[1][b + i]);
    }
    const double t0 = CpuNow();
    speex_echo_cancellation(st, mic, ref, res);
    if (pp) speex_preprocess_run(pp, res);
    busy += CpuNow() - t0;
    for (int i = 0; i < n; ++i) out[b + i] = res[i];
  }
  *us = busy / (kFrames / n) * 1e6;
  if (pp) speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(st);
  return out;
}

std::vector<float> Webrtc(const Scene& sc, double* us) {
  webrtc::Config config;
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
  apm->echo_cancellation()->enable_drift_compensation(false);
  apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
  apm->echo_cancellation()->Enable(true);
  constexpr int n = 160;
  webrtc::AudioFrame far, near;
  std::vector<float> out(kFrames, 0.0f);
  double busy = 0;
  for (int b = 0; b + n <= kFrames; b += n) {
    far.sample_rate_hz_ = near.sample_rate_hz_ = roomscene::kRate;
    far.samples_per_channel_ = near.samples_per_channel_ = n;
    far.num_channels_ = 2;
    near.num_channels_ = 1;
    for (int i = 0; i < n; ++i) {
      far.data_[2 * i] = static_cast<int16_t>(sc.ref[0][b + i]);
      far.data_[2 * i + 1] = static_cast<int16_t>(sc.ref[1][b + i]);
      near.data_[i] = static_cast<int16_t>(sc.mic[0][b + i]);
    }
    const double t0 = CpuNow();
    apm->ProcessReverseStream(&far);
    apm->set_stream_delay_ms(0);
    apm->ProcessStream(&near);
    busy += CpuNow() - t0;
    for (int i = 0; i < n; ++i) out[b + i] = near.data_[i];
  }
  *us = busy / (kFrames / static_cast<double>(n)) * (256.0 / n) * 1e6;
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: peer_eval SPEECH_DIR\n");
    return 2;
  }
  roomscene::Speech speech;
  if (!roomscene::LoadSpeech(argv[1], &speech, "peer_eval")) return 1;
  const char* peers[3] = {"SpeexDSP canceller", "SpeexDSP canceller + residual-echo suppressor",
                          "WebRTC audio processing canceller"};
  std::vector<std::string> rows[3];
  for (const roomscene::RoomSpec& spec : roomscene::Rooms()) {
    Scene sc;
    roomscene::MakeScene(spec, speech, &sc);
    for (int p = 0; p < 3; ++p) {
      double us = 0;
      const std::vector<float> out = p < 2 ? Speex(sc, p == 1, &us) : Webrtc(sc, &us);
      roomscene::Score s = roomscene::ScoreRun(sc, out, {});
      s.us_per_block = us;
      rows[p].push_back(roomscene::ScoreRow(spec.name, s));
    }
  }
  for (int p = 0; p < 3; ++p) {
    std::printf("%s\n%s\n", peers[p], roomscene::ScoreHeader().c_str());
    for (const std::string& r : rows[p]) std::printf("%s\n", r.c_str());
    std::printf("\n");
  }
  return 0;
}
