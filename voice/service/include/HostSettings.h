// What the service host takes from its surroundings: device nodes, file paths,
// clock, sleep, stop condition, the audio driver request and the processing
// object's factory. The program fills it with the system's own values; tests
// point every path into a temporary root and hand in stand-ins.
#pragma once
#include <sys/time.h>

#include <cstdint>
#include <string>

#include "MicArrayLtMergeAPI.h"

class AudioControl;

struct HostSettings {
  std::string audio_device;   // audio control device
  std::string memory_device;  // physical memory, file offset = physical address
  std::string preset_file;
  std::string log_file;
  std::string idle_switch;    // switch files, tested for existence
  std::string wav_switch;
  std::string raw_switch;
  std::string dump_mic_wav;   // dump files
  std::string dump_4ch;
  std::string dump_ref;
  std::string dump_aec;

  long log_rotate_bytes = 1L << 20;           // the log is rotated at this size
  void (*now)(timeval* tv) = nullptr;        // wall time for the log's stamps; null: gettimeofday
  int64_t (*mono_us)() = nullptr;            // intervals and throttles; null: CLOCK_MONOTONIC
  void (*sleep_us)(uint32_t us) = nullptr;   // null: usleep
  bool (*stop)(void* ctx) = nullptr;         // null: never stop
  int (*nice_fn)(int inc) = nullptr;         // null: nice
  void* stop_ctx = nullptr;

  AudioControl* audio_control = nullptr;     // null: the driver's ioctl
  MicArrayLtMergeFactory factory = nullptr;  // builds the processing object
};

// The system's own paths.
HostSettings SystemHostSettings();
// The same paths below `root` (root + "/dev/qvdmem" and so on).
HostSettings RootedHostSettings(const std::string& root);

// The monotonic clock and the sleep of the settings, with their defaults.
int64_t HostMonoUs(const HostSettings& s);
void HostSleep(const HostSettings& s, uint32_t us);
