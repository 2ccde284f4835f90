// murend_offline as a process, on presets whose echo canceller record holds
// a word it cannot take: the record is refused, whatever the word's kind.
#include <gtest/gtest.h>

#ifdef MUREND_BUILD_DIR
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WavFile.h"
#include "service_test_kit.h"

namespace {

// The bundled preset with word `word` of record 10000 set to `value`.
std::vector<uint8_t> BundledWith(int word, float value) {
  const std::string s = servicetest::ReadFile(std::string(MUREND_ASSETS) + "/murend.dat");
  std::vector<uint8_t> p(s.begin(), s.end());
  for (size_t at = 16; at + 8 <= p.size();) {
    uint32_t id, size;
    std::memcpy(&id, &p[at], 4);
    std::memcpy(&size, &p[at + 4], 4);
    if (id == 10000) {
      std::memcpy(&p[at + 8 + 4 * word], &value, 4);
      return p;
    }
    at += 8 + size;
  }
  ADD_FAILURE() << "no record 10000 in the bundled preset";
  return p;
}

// Output channel 0 of murend_offline on the capture's first 40 blocks.
std::vector<int16_t> Offline(const std::string& dir, const std::string& name, const std::vector<uint8_t>& preset) {
  const std::string dat = dir + "/" + name + ".dat", out = dir + "/" + name + ".wav";
  servicetest::WriteBytes(dat, preset);
  const std::string cmd = std::string(MUREND_BUILD_DIR) + "/voice/service/murend_offline '" + dat + "' '" + dir +
                          "/in.wav' '" + out + "' >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Wav w;
  EXPECT_TRUE(ReadWav(out, &w)) << out;
  std::vector<int16_t> ch0;
  for (size_t i = 0; i < w.Frames(); ++i) ch0.push_back(w.samples[i * w.channels]);
  return ch0;
}

TEST(MurendOfflineTool, CancellerRecordWithASubnormalMicScaleIsRefusedLikeAnInfiniteRefScale) {
  servicetest::TempRoot dir;
  Wav cap;
  ASSERT_TRUE(ReadWav(std::string(MUREND_ASSETS) + "/murend_capture.wav", &cap));
  cap.samples.resize(40 * 256 * 6);
  ASSERT_TRUE(WriteWav(dir.path + "/in.wav", cap));
  // 1e-42: within MicScale's range, its reciprocal infinite.
  const std::vector<int16_t> tiny = Offline(dir.path, "tiny", BundledWith(3, 1e-42f));
  const std::vector<int16_t> inf = Offline(dir.path, "inf", BundledWith(2, INFINITY));
  ASSERT_EQ(tiny.size(), 40u * 256u);
  EXPECT_EQ(tiny, inf);
  size_t pinned = 0;
  for (int16_t v : tiny) pinned += v == 32767 || v == -32768;
  EXPECT_LT(pinned, tiny.size() / 100) << "samples at full scale";
}

}  // namespace
#endif
