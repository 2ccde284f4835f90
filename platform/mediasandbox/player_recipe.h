// The media sandbox player's recipes: a "stream" is a small text recipe, and
// each armed driver's dump table is made from it as the media drivers write
// theirs in test mode. The player writes them; the suite's generated tests
// make the same tables from the same recipes without starting it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CM_DataModel.h"

namespace mediasandbox {

struct Recipe {
  // From frame `from` on, until the next segment.
  struct Segment {
    int from;
    int width;
    int height;
  };
  struct Value {
    int from;
    int value;
  };
  int frames = 120;
  std::vector<Segment> res{{0, 1920, 1080}};
  std::vector<Value> fps{{0, 60}};
  std::vector<Value> hdr{{0, 0}};
  unsigned seed = 1;
  int avOffsetMs = 0;
  int markerEvery = 0;  // a marker picture with its beep every N frames (0: none)
  int markerFrom = 0;   // the first marker's frame (0: N)
  int beepPeriods = 1;  // audio periods a beep lasts, from the one heard with the marker
  bool straddle = false;  // the beep starts late in the period before, and goes on into the marker's
  std::vector<int> loud;  // audio periods loud without a marker (a click)
  int periodSamples = 2048;  // samples of an audio period at 48 kHz
  int bufDelayMs = 10;       // the audio output buffer's delay
  int soundEndMs = 0;        // the sound ends this much after the last frame's (negative: before)
  long long clock = 1000;  // the 90k counter of frame 0 (a 32-bit counter: it wraps)
  std::vector<int> restarts;  // from each of these frames on the frames are numbered from 0 again
  int dvoState = 1;        // the DVO frame state of every row
  std::vector<std::pair<std::string, int>> faults;  // module name, frame
  std::vector<std::string> twins;                   // modules whose every row is followed by a wrong twin
  // DVO rows from frame `from` on, each followed by a twin with a wrong pts.L:
  // numbered `number` ("same": the row's own), in frame state `state`, at
  // frame rate `rate`.
  struct DvoTwin {
    int from;
    std::string number, state, rate;
  };
  std::vector<DvoTwin> dvoTwins;
  // The dump rows of a module from frame `from` on at a wrong frame rate
  // (thousandths).
  struct BadRate {
    std::string module;
    int from;
    long long milli;
  };
  std::vector<BadRate> badRates;
  struct Stray {
    std::string module;
    int before;  // data row (0: the first)
    std::string line;
  };
  std::vector<Stray> strays;
  struct Late {
    std::string module;
    int frame;
    int ms;  // its 90k counter this much later
  };
  std::vector<Late> lates;
  std::vector<std::pair<std::string, int>> ends;  // module, data row before which its dump ends
  std::vector<std::pair<std::string, int>> drops;  // module, frame whose row the dump lacks
};

// A recipe's lines (see README.md); false when the file cannot be read.
bool ReadRecipe(const std::string& path, Recipe& r);
void ParseRecipe(const std::string& text, Recipe& r);

// The driver's name of a module's dump ("OMXIN", ..., "Audio").
const char* ModuleName(MODULE_TYPE m);

// One module's table from the recipe: the golden table (faults, offsets and
// the driver's stray lines left out) or the dump as the driver writes it.
std::string Table(MODULE_TYPE m, const Recipe& r, bool golden);

}  // namespace mediasandbox
