// The journal file shared by forked children, the thermal notifier in a
// forked child, and the HDMI output callback fired from a library thread.
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <fstream>
#include <set>

#include "sandbox.h"

namespace {

using ThreadTest = Sandbox;

void sleep_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

TEST_F(ThreadTest, JournalFileInterleavesWholeLinesAcrossAFork) {
  std::string path = root_ + "/journal.txt";
  ASSERT_EQ(q5m_standin_set_journal_file(path.c_str()), 0);
  const int kCalls = 200;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Parent and child both run this loop and only the child then exits, which makes 2 * 200 lines.
  for (int i = 0; i < kCalls; ++i) Q5M_NHAL_VPQ_SetBrightness(i % 100);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  std::ifstream in(path);
  std::string line;
  std::set<std::string> pids;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    size_t sp = line.find(' ');
    ASSERT_NE(sp, std::string::npos) << line;
    pids.insert(line.substr(0, sp));
    EXPECT_EQ(line.compare(sp + 1, 35, "Q5M_NHAL_VPQ_SetBrightness(Brightne"), 0) << line;
    EXPECT_EQ(line.back(), '0') << line;  // "= 0": the line is whole
  }
  EXPECT_EQ(lines, 2 * kCalls);
  EXPECT_EQ(pids.size(), 2u);
  q5m_standin_set_journal_file("");
}

std::atomic<int> g_degrees[8];
std::atomic<int> g_count{0};

void on_thermal(int degree) {
  // Each event takes its own slot by arrival; events past the eighth are counted but not stored.
  int i = g_count.fetch_add(1);
  if (i < 8) g_degrees[i] = degree;
}

TEST_F(ThreadTest, ThermalNotifierFiresItsEventsInAForkedChild) {
  ASSERT_EQ(q5m_standin_load("thermal.events = 41, 52*2\nthermal.interval_ms = 5\n"), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In the child: register, wait (bounded) for the three events.
    if (Q5M_NHAL_register_thermal_notifier(on_thermal) != 0) _exit(2);
    // At most 400 steps of 5 ms, so a notifier that never fires costs about two seconds.
    for (int i = 0; i < 400 && g_count.load() < 3; ++i) sleep_ms(5);
    // The pause also lets the last callback store its degree, because on_thermal raises the count
    // before it writes the slot.
    sleep_ms(30);  // no fourth event follows
    bool ok = g_count.load() == 3 && g_degrees[0] == 41 && g_degrees[1] == 52 && g_degrees[2] == 52 &&
              q5m_standin_thermal_fired() == 3;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(g_count.load(), 0);  // the parent registered nothing
}

TEST_F(ThreadTest, OnlyTheNamedChildIsRefusedItsThermalRegistration) {
  ASSERT_EQ(q5m_standin_set("thermal.refuse_child", "2"), 0);
  pid_t children[3];
  for (pid_t& c : children) {
    c = fork();
    ASSERT_GE(c, 0);
    if (c == 0) _exit(Q5M_NHAL_register_thermal_notifier(on_thermal) == 0 ? 0 : 1);
  }
  // Index 1 is the second child forked; exit status 1 means its registration was refused.
  int expect[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), expect[i]) << "child " << i + 1;
  }
}

// -1 means the callback has not run, which keeps that case apart from a disconnect, stored as 0.
std::atomic<int> g_tx{-1};
std::atomic<unsigned> g_txPort{0};

void on_hdmitx(bool connected, uint32_t port) {
  g_tx = connected ? 1 : 0;
  g_txPort = port;
}

TEST_F(ThreadTest, HdmiOutputCallbackFiresOnRequest) {
  EXPECT_EQ(q5m_standin_fire_hdmitx(1, 0), -1);  // nothing registered
  ASSERT_EQ(Q5M_NHAL_HdmiConnectionNotify(on_hdmitx), 0);
  ASSERT_EQ(q5m_standin_fire_hdmitx(1, 3), 0);
  // Reading straight after the call relies on the callback having finished by the time the fire
  // function returns.
  EXPECT_EQ(g_tx.load(), 1);
  EXPECT_EQ(g_txPort.load(), 3u);
}

}  // namespace
