// The program's own device nodes and files, letter for letter, and the same
// paths moved below a test root.
#include <gtest/gtest.h>

#include <string>

#include "HostSettings.h"

TEST(ServiceSystemPaths, TheBoardsPathsAndTheirRootedForms) {
  const HostSettings sys = SystemHostSettings();
  const HostSettings rooted = RootedHostSettings("/tmp/r");
  const struct {
    const std::string HostSettings::*field;
    const char* path;
  } rows[] = {
      {&HostSettings::audio_device, "/dev/qvdaudio"},
      {&HostSettings::memory_device, "/dev/qvdmem"},
      {&HostSettings::preset_file, "/vendor/corvane/murend.dat"},
      {&HostSettings::log_file, "/tmp/var/log/voice.log"},
      {&HostSettings::idle_switch, "/data/vendor/murend_idle.prop"},
      {&HostSettings::wav_switch, "/data/vendor/murend.prop"},
      {&HostSettings::raw_switch, "/data/vendor/murend.prop1"},
      {&HostSettings::dump_mic_wav, "/data/vendor/dump_mic.wav"},
      {&HostSettings::dump_4ch, "/data/vendor/dump_4ch.pcm"},
      {&HostSettings::dump_ref, "/data/vendor/dump_ref.pcm"},
      {&HostSettings::dump_aec, "/data/vendor/dump_aec.pcm"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(sys.*r.field, r.path);
    EXPECT_EQ(rooted.*r.field, std::string("/tmp/r") + r.path);
  }
  // The program's hooks stay at their defaults: real clock, sleep, no stop.
  EXPECT_EQ(sys.now, nullptr);
  EXPECT_EQ(sys.mono_us, nullptr);
  EXPECT_EQ(sys.sleep_us, nullptr);
  EXPECT_EQ(sys.stop, nullptr);
  EXPECT_EQ(sys.nice_fn, nullptr);
  EXPECT_EQ(sys.audio_control, nullptr);
}
