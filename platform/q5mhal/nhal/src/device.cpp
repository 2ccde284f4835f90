// HAL device readiness and clocks, the thermal notifier thread, the HDMI
// output connection callback, the companion chip's panel configuration, and
// the models' defaults.
#include <time.h>
#include <unistd.h>

#include <thread>

#include "impl.h"
#include "q5mhal/q5m_standin.h"
#include "state.h"

namespace q5m {

void default_edid(uint8_t port, uint8_t* e);

namespace {

// Notifier bookkeeping lives outside State so that a reset stops the thread
// through the generation instead of losing track of it.
int g_thermalPid = 0;          // process whose notifier thread runs
unsigned g_thermalGeneration = 0;
size_t g_thermalFired = 0;
int g_forks = 0;        // forks this process made since the reset
int g_forkOrdinal = 0;  // in a child: its number among its parent's forks (0 otherwise)

std::vector<int> thermal_events() {
  std::vector<int> out;
  std::string text = state_raw("thermal.events", "45, 55, 65");
  size_t pos = 0;
  while (pos <= text.size() && out.size() < 10000) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    long v = 0, n = 1;
    size_t star = item.find('*');
    std::string num = item.substr(0, star);
    while (!num.empty() && num.back() == ' ') num.pop_back();
    while (!num.empty() && num.front() == ' ') num.erase(0, 1);
    if (!parse_long(num, &v)) continue;
    if (star != std::string::npos) {
      std::string cnt = item.substr(star + 1);
      while (!cnt.empty() && cnt.front() == ' ') cnt.erase(0, 1);
      while (!cnt.empty() && cnt.back() == ' ') cnt.pop_back();
      if (!parse_long(cnt, &n) || n < 1) n = 1;
    }
    for (long i = 0; i < n && out.size() < 10000; ++i) out.push_back(static_cast<int>(v));
  }
  return out;
}

void thermal_thread(unsigned generation) {
  size_t next = 0;
  for (;;) {
    long ms;
    {
      std::lock_guard<std::mutex> g(lock());
      ms = state_next_long("thermal.interval_ms", 50);
    }
    if (ms < 1) ms = 1;
    if (ms > 10000) ms = 10000;
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
    Q5M_HAL_THERMAL_CB cb;
    int degree;
    {
      std::lock_guard<std::mutex> g(lock());
      State& s = state();
      std::vector<int> events = thermal_events();
      if (generation != g_thermalGeneration || !s.thermalCb || next >= events.size()) {
        if (generation == g_thermalGeneration) g_thermalPid = 0;
        return;
      }
      cb = s.thermalCb;
      degree = events[next++];
      ++g_thermalFired;
    }
    // Called without the lock: the callback may call the library.
    cb(degree);
  }
}

}  // namespace

void thermal_ensure_thread(State& s) {
  int pid = getpid();
  if (!s.thermalCb || g_thermalPid == pid) return;
  if (g_thermalPid != 0 && g_thermalPid != pid) g_thermalFired = 0;  // a forked child starts afresh
  g_thermalPid = pid;
  std::thread(thermal_thread, g_thermalGeneration).detach();
}

void note_fork_prepare() { ++g_forks; }
void note_fork_child() {
  g_forkOrdinal = g_forks;
  g_forks = 0;
}

void reset_models(State& s) {
  for (uint8_t p = 0; p < Q5M_HAL_VFE_HDMI_PORT_COUNT; ++p) default_edid(p, s.hdmi[p].edid.data());
  // HDCP 1.x receiver key block: KSV (20 ones, 20 zeros) in an 8-byte field, 40 keys.
  const uint8_t ksv[5] = {0xB7, 0x0A, 0x5C, 0x3D, 0x60};
  memset(s.hdcp1Key.data(), 0, s.hdcp1Key.size());
  memcpy(s.hdcp1Key.data(), ksv, 5);
  for (size_t i = 8; i < s.hdcp1Key.size(); ++i) s.hdcp1Key[i] = static_cast<uint8_t>(i * 13 + 7);
  ++g_thermalGeneration;
  g_thermalPid = 0;
  g_thermalFired = 0;
}

void reset_forks() {
  g_forks = 0;
  g_forkOrdinal = 0;
}

namespace impl {

int Q5M_NHAL_DEVICE_Ready(Call&, int32_t* pFlag) {
  *pFlag = static_cast<int32_t>(state_next_long("device.ready", 1));
  return 0;
}

int Q5M_NHAL_DEVICE_Healthy(Call&, int32_t* pFlag) {
  *pFlag = static_cast<int32_t>(state_next_long("device.healthy", 1));
  return 0;
}

uint64_t Q5M_NHAL_DEVICE_Get_Clock_Value(Call&, int32_t clock) {
  if (clock == 0) return static_cast<uint64_t>(state_next_long("device.clock.0", 27000000));
  if (clock == 1) return static_cast<uint64_t>(state_next_long("device.clock.1", 90000));
  return 0;
}

int Q5M_NHAL_slave_ready(Call&) { return static_cast<int>(state_next_long("device.slave", 1)); }

int Q5M_NHAL_register_thermal_notifier(Call&, Q5M_HAL_THERMAL_CB callback) {
  State& s = state();
  // The n-th child forked since the reset is refused: one of several sessions fails.
  long refused = state_next_long("thermal.refuse_child", 0);
  if (refused > 0 && refused == g_forkOrdinal) return -1;
  s.thermalCb = callback;
  ++g_thermalGeneration;
  g_thermalPid = 0;
  thermal_ensure_thread(s);
  return 0;
}

int Q5M_NHAL_HdmiConnectionNotify(Call&, Q5M_HAL_HDMITX_CONNECTION_CB callback) {
  state().hdmitxCb = callback;
  return 0;
}

Q5M_HAL_PANEL_CONFIG_PARAMETER_T* Q5M_NHAL_Panel_GetPanelConfigParameter(Call&) {
  State& s = state();
  memset(&s.panelConfig, 0, sizeof s.panelConfig);
  for (uint32_t i = 0; i < 24; ++i) s.panelConfig.param[i] = i;
  std::string name = state_value("panel.name", "JX4X_PANEL_55");
  // A name of 64 characters or more fills the field with no terminator, as
  // a careless library could.
  memcpy(s.panelConfig.sPanelName, name.data(),
         name.size() < sizeof s.panelConfig.sPanelName ? name.size() : sizeof s.panelConfig.sPanelName);
  return &s.panelConfig;
}

}  // namespace impl
}  // namespace q5m

extern "C" {

int q5m_standin_fire_hdmitx(int connected, unsigned int port) {
  Q5M_HAL_HDMITX_CONNECTION_CB cb;
  {
    std::lock_guard<std::mutex> g(q5m::lock());
    q5m::ensure_init();
    cb = q5m::state().hdmitxCb;
  }
  if (!cb) return -1;
  std::thread t([cb, connected, port] { cb(connected != 0, port); });
  t.join();
  return 0;
}

size_t q5m_standin_thermal_fired(void) {
  std::lock_guard<std::mutex> g(q5m::lock());
  q5m::ensure_init();
  return q5m::g_thermalFired;
}

}  // extern "C"
