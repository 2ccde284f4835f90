// Living-room scenes for evaluating the whole voice path: a shoebox room
// (image sources, walls chosen for a reverberation time), a 4-microphone
// array under a television (circular, 35 mm radius, or linear, 50 mm
// spacing), the television's two loudspeakers below the array playing speech,
// one talker across the room and room noise. Each scene runs 24 s in
// stretches of far end only, near end only and double talk (kStretches).
// The generator also keeps what the scoring needs and a capture cannot carry:
// the talker's image at microphone 0 (the talker's signal through the room to
// that microphone alone) and its true direction in the tracker's terms.
// Everything is seeded: the same speech files make the same scenes.
#pragma once
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace roomscene {

constexpr int kRate = 16000;
// The lowest rate a speech file may have (telephone speech): LoadSpeech
// brings it to kRate, at most doubling its frames. And the highest (studio
// audio): the resampler's taps span 48 frames of the file, about two lobes
// of its low-pass filter on each side at 192 kHz and fewer above, so a
// higher rate would be brought down without a filter worth the name (and a
// second of speech marked in MHz is a few frames, not speech).
constexpr int kLowestSpeechRate = 8000;
constexpr int kHighestSpeechRate = 192000;
constexpr double kSeconds = 24.0;
constexpr int kFrames = static_cast<int>(kSeconds * kRate);

enum class Array { kCircular35, kLinear50 };
enum class Stretch { kFarEnd, kNearEnd, kDoubleTalk };

struct StretchSpan {
  double from, to;  // s
  Stretch kind;
};
// 0-8 s far end (the canceller converges), 8-12 near end, 12-16 double talk,
// 16-20 far end, 20-24 near end.
extern const StretchSpan kStretches[5];

struct RoomSpec {
  const char* name;
  Array array;
  double room[3];    // m
  double t60;        // s, Sabine's reverberation time the walls are chosen for
  // Talker's mouth: degrees off the television's axis (positive towards the
  // room's +x wall), horizontal distance from the array (m), height (m).
  double view_azimuth, distance, height;
  uint64_t seed;     // noise and speech offsets
};

// The evaluation's rooms: both arrays, T60 0.25 to 0.6 s, talkers 1 to 3 m
// away at several azimuths and heights.
const std::vector<RoomSpec>& Rooms();

struct Speech {
  std::vector<float> near, far_a, far_b;  // 16 kHz, unit active level
};
// Reads near.wav, far_a.wav and far_b.wav (one channel, kLowestSpeechRate or
// more) from dir and brings them to 16 kHz. False, with a message on stderr,
// when one is missing, cut, of another format or rate, or silent.
bool LoadSpeech(const std::string& dir, Speech* speech, const char* tool = "roomscene");

struct Scene {
  RoomSpec spec;
  // 16-bit scale (full scale 32768), already rounded to whole values.
  std::vector<float> mic[4];
  std::vector<float> ref[2];
  std::vector<float> talker0;  // talker's image at microphone 0, same scale
  std::vector<float> echo0;    // loudspeakers' image at microphone 0
  bool talking[kFrames / 256] = {};  // per block: the talker speaks in it
  // The talker's direction as the tracker of this array reports it: circular
  // array, degrees from microphone 0 towards microphone 1 (-180..180),
  // elevation 90 in the array plane; linear array, degrees from broadside
  // towards microphone 0's end (-90..90).
  double true_azimuth = 0, true_elevation = 0;
  // The words of the first preset record for this array: array type,
  // tracker method, spacing in millimetres.
  int array_type = 1, tracker_method = 2, spacing_mm = 35;
};

// Builds the scene; about a second of work.
void MakeScene(const RoomSpec& spec, const Speech& speech, Scene* scene);

// The room of murend's bundled capture (assets/murend_capture.wav).
constexpr int kBundledRoom = 1;

// Writes the scene as a 6-channel 16-bit capture (microphones 0-3, then the
// two references, as murend_offline and the simulated firmware read it) and,
// when talker_path is not empty, microphone 0's talker image (one channel,
// rounded). False when a file cannot be written, after `tool` has said
// which and why.
bool WriteCapture(const Scene& scene, const std::string& capture_path, const std::string& talker_path,
                  const char* tool);

// Talker level (dBFS) over the near-end-only stretches of a one-channel
// signal on the 16-bit scale.
double NearEndLevel(const std::vector<float>& x);

// In-place radix-2 transform of a power-of-two size; the inverse divides by
// the size.
void Fft(std::vector<std::complex<double>>* a, bool inverse);

// Stretch of a time (s), and whether time t lies in a stretch of that kind.
bool InStretch(double t, Stretch kind);

}  // namespace roomscene
