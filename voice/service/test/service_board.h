// The service stepped one turn at a time on a simulated board: a fake clock
// and sleep, the tagged fake processing object and a preset file in place.
#pragma once
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeMicArray.h"
#include "MurendService.h"
#include "service_test_kit.h"

namespace servicetest {

// Fake time: sleeping moves the clock by the sleep plus `g_sleep_extra_us`.
// The monotonic clock is g_now_us; the wall clock is g_now_us +
// `g_wall_step_us` (a test sets the wall clock back or forward with it).
// Each sleep and each priority change is recorded, and the log's length when
// the priority changed.
inline int64_t g_now_us = 0;
inline int64_t g_wall_step_us = 0;
inline int64_t g_sleep_extra_us = 0;
inline std::vector<uint32_t> g_sleeps;
inline std::vector<int> g_nice;
inline size_t g_log_at_nice = 0;
inline std::string g_log_path;

inline void FakeNow(timeval* tv) {
  const int64_t wall = g_now_us + g_wall_step_us;
  tv->tv_sec = static_cast<time_t>(wall / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(wall % 1000000);
}
inline int64_t FakeMonoUs() { return g_now_us; }
inline void FakeSleep(uint32_t us) {
  g_sleeps.push_back(us);
  g_now_us += us + g_sleep_extra_us;
}
inline int FakeNice(int inc) {
  g_nice.push_back(inc);
  g_log_at_nice = ReadFile(g_log_path).size();
  return 0;
}

// Big-endian sample at index k of a byte string.
inline int16_t BigEndianAt(const std::string& s, size_t k) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[2 * k]) << 8 | static_cast<uint8_t>(s[2 * k + 1]));
}

struct ServiceBoard : SimBoard {
  explicit ServiceBoard(const std::vector<uint8_t>& preset, const SimLayout& layout = SimLayout())
      : SimBoard(layout) {
    g_now_us = 5000000;
    g_wall_step_us = 0;
    g_sleep_extra_us = 0;
    g_sleeps.clear();
    g_nice.clear();
    g_log_path = settings.log_file;
    FakeMicArray::on_block = nullptr;
    settings.factory = FakeMicArrayLtMerge;
    settings.now = FakeNow;
    settings.mono_us = FakeMonoUs;
    settings.sleep_us = FakeSleep;
    settings.nice_fn = FakeNice;
    WriteBytes(settings.preset_file, preset);
  }
  ~ServiceBoard() { FakeMicArray::on_block = nullptr; }
  bool Start() {
    if (!fw.Start()) return false;
    svc.reset(new MurendService(settings));
    return svc->StartUp();
  }
  // Started, with the rings the firmware asks for.
  void Run(bool with_down = true) {
    ASSERT_TRUE(Start());
    fw.IssueInitUp();
    if (with_down) fw.IssueInitDown();
    svc->Turn();
    if (with_down) svc->Turn();
    ASSERT_TRUE(svc->up_ring());
    ASSERT_EQ(svc->down_ring() != nullptr, with_down);
  }
  void Turns(int n) {
    for (int i = 0; i < n; ++i) svc->Turn();
  }
  std::string Down() {
    std::vector<uint8_t> b(fw.DownValid());
    fw.ReadDown(b.data(), static_cast<uint32_t>(b.size()));
    return std::string(b.begin(), b.end());
  }

  std::unique_ptr<MurendService> svc;
};

}  // namespace servicetest
