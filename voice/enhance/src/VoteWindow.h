// The vote smoothing shared by the echo canceller's activity detectors: the
// decision rises after K consecutive active votes and falls when all W votes
// of the window are inactive.
#pragma once
#include <cstdint>

namespace aec {

// K = onset clamped to 0 ... len; W = window (below 2 gives 1) at most len,
// then at least K.
inline void ClampVotes(int32_t window, int32_t onset, int len, int* W, int* K) {
  int k = onset < 1 ? 0 : (onset > len ? len : onset);
  int w = window < 2 ? 1 : window;
  if (w > len) w = len;
  if (w < k) w = k;
  *W = w;
  *K = k;
}

// votes holds at least W entries.
inline int VoteStep(int32_t* votes, int W, int K, int decision, int v) {
  for (int i = 0; i + 1 < W; ++i) votes[i] = votes[i + 1];
  if (W >= 1) votes[W - 1] = v;
  int total = 0;
  for (int i = 0; i < W; ++i) total += votes[i];
  int recent = 0;
  if (W <= K) {
    recent = total;
  } else {
    for (int i = W - K; i < W; ++i) recent += votes[i];
  }
  if (recent == K && decision == 0) decision = 1;
  if (total == 0 && decision == 1) decision = 0;
  return decision;
}

}  // namespace aec
