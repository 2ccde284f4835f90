/*
 * Builds the service's device, preset, log, switch and dump paths under one root, and supplies
 * time and sleep through hooks that replace the system calls when set.
 */
#include "HostSettings.h"

#include <time.h>
#include <unistd.h>

#include "MurendPreset.h"

namespace {
HostSettings WithRoot(const std::string& root) {
  HostSettings s;
  // Plain concatenation: an empty root gives the system's absolute paths, and a root such as
  // "/tmp/t" needs no trailing slash.
  s.audio_device = root + "/dev/qvdaudio";
  s.memory_device = root + "/dev/qvdmem";
  s.preset_file = root + MyPresetFileName;
  s.log_file = root + "/tmp/var/log/voice.log";
  s.idle_switch = root + "/data/vendor/murend_idle.prop";
  s.wav_switch = root + "/data/vendor/murend.prop";
  s.raw_switch = root + "/data/vendor/murend.prop1";
  s.dump_mic_wav = root + "/data/vendor/dump_mic.wav";
  s.dump_4ch = root + "/data/vendor/dump_4ch.pcm";
  s.dump_ref = root + "/data/vendor/dump_ref.pcm";
  s.dump_aec = root + "/data/vendor/dump_aec.pcm";
  return s;
}
}  // namespace

HostSettings SystemHostSettings() { return WithRoot(""); }
HostSettings RootedHostSettings(const std::string& root) { return WithRoot(root); }

int64_t HostMonoUs(const HostSettings& s) {
  if (s.mono_us) return s.mono_us();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying, so a 32-bit tv_sec cannot overflow; 2 s and 5000000 ns give
  // 2005000.
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void HostSleep(const HostSettings& s, uint32_t us) {
  if (s.sleep_us) {
    s.sleep_us(us);
  } else {
    usleep(us);
  }
}
