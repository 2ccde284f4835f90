// Echo-cancellation quality measurement on synthetic, seeded scenarios: two
// loudspeaker references (white or speech-like), an exponentially decaying
// room response per microphone and reference for four microphones,
// background noise, an optional near-end talker burst and an echo-path
// change, run through the stage's path (DC removal and pre-emphasis, the
// echo canceller, de-emphasis).
//
// The residual echo is measured exactly: the clean near-end and noise
// signals, and the echo alone, run through their own copies of the pre- and
// post-filters, which are linear, so output minus the filtered clean signal
// is what is left of the filtered echo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aeceval {

struct Scenario {
  std::string name;
  bool speechLike = false;
  uint32_t seed = 1;
  float seconds = 20.0f;
  float pathChangeAt = 12.0f;  // s; 0 for none
  float burstFrom = 0.0f;      // near-end talker, s; equal ends for none
  float burstTo = 0.0f;
  float steadyFrom = 7.0f;     // window of the steady-state figure, s
  float steadyTo = 12.0f;
  float noiseDb = -40.0f;      // background noise relative to the echo
  int micCornerHz = 39;        // microphones' DC-removal corner (the stage's default)
};

struct Result {
  std::string name;
  float steadyErleDb = 0;   // over the steady window
  float t15 = -1, t20 = -1; // s until the ERLE over 0.25 s holds 15 / 20 dB for 1 s; -1 never
  float reconv15 = -1;      // s after the path change until it holds 15 dB for 1 s; -1 never
  float afterChangeErleDb = 0;  // over the last 4 s
  float dtDistortionDb = 0;     // (output - clean near end) over clean near end, during the burst
  float dtErleDb = 0;           // ERLE during the burst
  float maxOutOverMicDb = 0;    // largest 1-s output/microphone ratio from the first second to the path change
  float misalignDb = 0;         // of the filters read back at the end of the steady window
  float misalignEndDb = 0;      // at the end of the run
  bool ok = true;               // every step of set-up succeeded
  // Traces, one entry per 0.5 s: windowed ERLE, misalignment (when traced),
  // mean step ratio.
  std::vector<float> erleTrace, misTrace, stepTrace;
  std::vector<float> resetsAt;  // s: blocks where the divergence check reset the filters
};

// trace: also read back the filters every 0.5 s for the misalignment trace.
Result Run(const Scenario& s, bool trace = false);

// The scenarios the quality test asserts.
std::vector<Scenario> StandardScenarios();

// One row per result, in the README's table format.
std::string Table(const std::vector<Result>& results);

}  // namespace aeceval
