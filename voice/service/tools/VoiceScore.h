// Scores one run of a voice path on a RoomScene: the output (microphone 0's
// processed channel, 16-bit scale) against what the scene put into the
// microphones.
#pragma once
#include <string>
#include <vector>

#include "RoomScene.h"

namespace roomscene {

struct Score {
  int delay = 0;            // output lag behind the input found on the talker (samples)
  double ne_level = 0;      // near end only: output over the talker's image at microphone 0, dB
  double fe_erle = 0;       // far end only: microphone 0 over the output, dB, all such stretches
  double fe_erle_late = 0;  // the same from 8 s on
  double dt_trr_in = 0;     // double talk: talker to the rest at microphone 0, dB
  double dt_trr = 0;        // double talk: talker to residual in the output, dB
  double dt_level = 0;      // double talk: the output's talker part over the image, dB
  // Tracked azimuth (when given), over the talk blocks after the talker's
  // first 2 s of speech: median absolute error and the share within 10 deg.
  double az_median = -1, az_within10 = -1;
  double us_per_block = 0;  // processing time per 256-sample block
};

// out: the processed output, as long as the scene; azimuth: one read-out
// per block, or empty when the path tracks nothing.
Score ScoreRun(const Scene& scene, const std::vector<float>& out, const std::vector<float>& azimuth);

// One table row: "| name | ... |" in the README's order.
std::string ScoreRow(const std::string& name, const Score& s);
std::string ScoreHeader();

}  // namespace roomscene
