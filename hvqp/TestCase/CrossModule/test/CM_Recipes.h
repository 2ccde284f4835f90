// The media sandbox player's recipes that the generated verdict tests start
// from: frame rates from 24 to 240 and changes between them, a resolution
// and an hdr change, a frame numbering that starts again (once, twice, with
// a rate change), the 90 kHz clock
// across its wrap; for the AV-sync case, markers at other frames, beeps of
// one to four periods and one that straddles a period, a lone loud period,
// the clock wrapping between markers and after the last, a frame numbering
// that starts again between markers and after the last, once and twice and
// with a rate change in 600 frames, on two frames in a row (449 and 450,
// marker 3 the second) and on each of the last 20 frames, case 501 at 30 and
// 60 fps, a sound that ends 400 ms before or after the picture, periods of
// 1024 samples, a 200 ms output buffer. In every one a dump
// equal to its golden table and the player's clean tables must pass.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CM_DataModel.h"
#include "player_recipe.h"

namespace cm_recipes {

struct Named {
  const char* name;  // a test name: letters, digits and '_'
  std::string text;
  // Its OMX output and DVO mutations run in every build (the rest are
  // slow, left out under the emulator).
  bool everywhere;
};

// Video recipes: every verifier compares rows in each (OMX output and DVO
// past frame 120 and the settling rows, the video output and scaler past 2 s
// of the first frame's rate).
inline std::vector<Named> Video() {
  return {
      {"Fps24", "frames 140\nfps 24\nseed 11\n", false},
      {"Fps25", "frames 140\nfps 25\nseed 12\n", false},
      {"Fps30", "frames 140\nfps 30\nseed 13\n", false},
      {"Fps50", "frames 140\nfps 50\nseed 14\n", false},
      {"Fps60ResolutionChange", "frames 150\nfps 60\nres 0 1920x1080\nres 130 1280x720\nseed 15\n", false},
      {"Fps72", "frames 170\nfps 72\nseed 16\n", false},
      {"Fps120", "frames 260\nfps 120\nseed 17\n", true},
      {"Fps144", "frames 300\nfps 144\nseed 18\n", false},
      {"Fps240", "frames 500\nfps 240\nseed 19\n", false},
      {"Fps60To120", "frames 270\nfps 60\nfps 130 120\nseed 20\n", false},
      {"Fps120To60", "frames 300\nfps 120\nfps 250 60\nseed 21\n", false},
      {"HdrChange", "frames 150\nfps 60\nhdr 1\nhdr 135 0\nseed 22\n", false},
      {"NumberingRestart", "frames 300\nfps 60\nrestart 150\nseed 23\n", true},
      {"NumberingRestartsTwice", "frames 420\nfps 60\nrestart 150\nrestart 290\nseed 25\n", false},
      // The numbering starts again with a rate change, late (past every
      // debounce) and early (inside the video output's 2 s of the first
      // frame's rate).
      {"RestartWithRateChange", "frames 400\nfps 60\nfps 150 120\nrestart 150\nseed 26\n", false},
      {"EarlyRestartWithRateChange", "frames 200\nfps 25\nfps 40 50\nrestart 40\nseed 27\n", false},
      {"ClockWrap", "frames 150\nfps 60\nclock 4294917296\nseed 24\n", false},
  };
}

// Case-501 recipes: 20 s at 25 frames a second.
constexpr long long kWrapBetween1And2 = 4294967296LL - 700000;   // marker 1 at 540000 ticks, 2 at 1080000
constexpr long long kWrapAfter3 = 4294967296LL - 1620000 - 20000;  // 20000 ticks after marker 3
inline std::vector<Named> AVsync() {
  const std::string base = "frames 500\nfps 25\nseed 5\n", base600 = "frames 600\nfps 25\nseed 5\n";
  std::string restarts580To599;
  for (int f = 580; f < 600; ++f) restarts580To599 += "restart " + std::to_string(f) + "\n";
  return {
      {"Case501", base + "markers 150\n", false},
      {"MarkersAt170", base + "markers 130 170\n", false},
      {"Beep2Periods", base + "markers 150\nbeep 2\n", false},
      {"Beep3Periods", base + "markers 150\nbeep 3\n", false},
      {"Beep4Periods", base + "markers 150\nbeep 4\n", false},
      {"BeepStraddles", base + "markers 150\nstraddle\n", false},
      {"LoneLoudPeriod", base + "markers 150\nloud 200\n", false},
      {"ClockWrapBetweenMarkers", base + "markers 150\nclock " + std::to_string(kWrapBetween1And2) + "\n", false},
      {"ClockWrapAfterLastMarker", base + "markers 150\nclock " + std::to_string(kWrapAfter3) + "\n", false},
      // The video modules number their frames from 0 again 20 frames after
      // marker 3, so the lists end on numbers they held before.
      {"RestartAfterLastMarker", base + "markers 150\nrestart 470\n", false},
      // Numbered from 0 again between markers 1 and 2, and at marker 2: a
      // later marker's frame number is also one shown before the restart.
      {"RestartBetweenMarkers", base + "markers 150\nrestart 200\n", false},
      {"RestartAtMarker2", base + "markers 150\nrestart 300\n", false},
      // 24 s, both video lists numbered from 0 again once (at 300 the two
      // segments are as long, so each frame number ends a segment twice),
      // twice, and once with a rate change.
      {"Restart300Of600", base600 + "markers 150\nrestart 300\n", false},
      {"Restart400Of600", base600 + "markers 150\nrestart 400\n", false},
      {"Restart500Of600", base600 + "markers 150\nrestart 500\n", false},
      {"Restart590Of600", base600 + "markers 150\nrestart 590\n", false},
      {"RestartsAt200And400", base600 + "markers 150\nrestart 200\nrestart 400\n", false},
      {"RestartAt400To50Fps", base600 + "markers 150\nrestart 400\nfps 400 50\n", false},
      // Numbered from 0 again on two frames in a row, the second marker 3's:
      // a numbering one frame long beside the next one's frame 0.
      {"RestartsAt449And450", base + "markers 150\nrestart 449\nrestart 450\n", false},
      // Numbered from 0 again on each of the last 20 frames: twenty frames 0
      // in a row, each a numbering of its own.
      {"RestartsOnEachOf580To599", base600 + "markers 150\n" + restarts580To599, false},
      // Case 501 at other frame rates: markers 6 s apart, 20 s in all.
      {"Case501At60Fps", "frames 1200\nfps 60\nseed 5\nmarkers 360\n", false},
      {"Case501At30Fps", "frames 600\nfps 30\nseed 5\nmarkers 180\n", false},
      // The sound's dump ends 400 ms before the picture's (at 60 fps, 24
      // scaler samples), or 400 ms after it.
      {"SoundEnds400MsEarlyAt60Fps", "frames 1200\nfps 60\nseed 5\nmarkers 360\nsoundend -400\n", false},
      {"SoundEnds400MsLate", base + "markers 150\nsoundend 400\n", false},
      {"Periods1024Samples", base + "markers 150\nperiod 1024\n", false},
      // The counter taken 200 ms before the period is heard.
      {"BufferDelay200MsAt60Fps", "frames 1200\nfps 60\nseed 5\nmarkers 360\nbufdelay 200\n", false},
  };
}

// A recipe as a test parameter prints as its name.
inline void PrintTo(const Named& n, std::ostream* os) { *os << n.name; }

inline mediasandbox::Recipe Parse(const std::string& text) {
  mediasandbox::Recipe r;
  mediasandbox::ParseRecipe(text, r);
  return r;
}

// The hexadecimal columns of the tables of numbers.
inline bool HexColumn(MODULE_TYPE m, size_t c) {
  switch (m) {
    case MODULE_VDEC: return c == 3;
    case MODULE_VO: return c == 2 || c == 8 || c == 10 || c == 26;
    case MODULE_SCALER: return c == 1 || (c >= 4 && c <= 18);
    default: return false;
  }
}

// A table's rows as values (hexadecimal ones as the 32 bits they hold).
inline std::vector<std::vector<long long>> Rows(MODULE_TYPE m, const std::string& table) {
  std::vector<std::vector<long long>> rows;
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);  // the title
  while (std::getline(in, line)) {
    std::vector<long long> v;
    std::istringstream s(line);
    std::string word;
    for (size_t c = 0; std::getline(s, word, ',');) {
      if (word.find_first_not_of(" ") == std::string::npos) continue;  // after the decoder's last value
      const long long x = std::strtoll(word.c_str(), nullptr, HexColumn(m, c) ? 16 : 10);
      v.push_back(HexColumn(m, c) ? static_cast<int32_t>(static_cast<uint32_t>(x)) : x);
      ++c;
    }
    rows.push_back(v);
  }
  return rows;
}

}  // namespace cm_recipes
