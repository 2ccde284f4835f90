// What the stand-in keeps between calls: the scenario, the journal and the
// models of each family. One instance, guarded by q5m::lock().
#ifndef Q5MHAL_NHAL_STATE_H
#define Q5MHAL_NHAL_STATE_H

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin.h"

namespace q5m {

struct HdmiPort {
  std::array<uint8_t, Q5M_HAL_VFE_HDMI_EDID_BYTES> edid{};
  bool connected = false;  // Connect called and not yet Disconnect
  uint8_t hotplug = 1;
};

struct VscWindow {
  bool open = false;
  bool connected = false;
  int32_t blank = 0;
  int32_t colour = 0;
  Q5M_HAL_VSC_SOURCE_INFO_T source{};
  int32_t outputMode = 0;
  Q5M_HAL_VIDEO_RECT_T input{0, 0, 1920, 1080};
  Q5M_HAL_VIDEO_RECT_T output{0, 0, 1920, 1080};
  std::vector<Q5M_HAL_VSC_PIXEL_T> frame;  // 720 x 576, made on first use
};

struct Hdcp2 {
  std::vector<uint8_t> keyset;  // the receiver key set last written
  uint8_t km[16]{};
  uint8_t kd[32]{};
  uint8_t kh[16]{};
  uint8_t ks[16]{};
  uint8_t ksLc[16]{};
  bool hasKm = false, hasKd = false, hasKh = false, hasKs = false, hasKsLc = false;
  struct Slot {
    bool valid = false;
    uint8_t km[16]{};
  };
  std::array<Slot, Q5M_HAL_HDCP2_STORED_KM_SLOTS> slots{};
  std::vector<uint8_t> protectedKey;
};

struct State {
  // Scenario: per-function result sequences and state keys.
  std::map<std::string, Sequence> actions;
  std::map<std::string, Sequence> keys;
  std::map<std::string, std::string> rawKeys;
  bool strictNull = true;

  // Journal.
  std::vector<std::string> journal;
  std::string journalFile;
  std::string root;

  // Table-driven stores: values by setter, records by setter.
  std::map<int, int64_t> values;
  std::map<int, std::vector<uint8_t>> records;

  // HDMI and V-by-One receivers.
  bool hdmiInit = false, hdmiOpen = false, hdmiHpd = false;
  std::array<HdmiPort, Q5M_HAL_VFE_HDMI_PORT_COUNT> hdmi{};
  std::array<uint8_t, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES> hdcp1Key{};
  bool vby1Init = false, vby1Open = false, vby1Connected = false;

  // Scaler.
  bool vscInit = false;
  std::array<VscWindow, 2> windows{};

  // Picture quality.
  std::map<uint32_t, int32_t> engValues;
  uint32_t engItems = 1, engIds = 1;  // sizes reported last
  std::map<int, int32_t> magicOffsets;  // colour * 16 + index

  Hdcp2 hdcp2;

  // Device, thermal, HDMI output.
  Q5M_HAL_THERMAL_CB thermalCb = nullptr;
  int thermalThreadPid = 0;  // process that runs the notifier thread
  Q5M_HAL_HDMITX_CONNECTION_CB hdmitxCb = nullptr;
  Q5M_HAL_PANEL_CONFIG_PARAMETER_T panelConfig{};
};

// The models' defaults (EDIDs, keys); called by reset.
void reset_models(State& s);
// Starts the thermal notifier thread when a notifier is registered in this
// process and none runs here yet (after a fork the child starts its own).
void thermal_ensure_thread(State& s);
// Fork bookkeeping (caller holds lock()): the process that forks counts its
// forks since the last reset; a child keeps its number among them.
void note_fork_prepare();
void note_fork_child();
// Forgets the count (at a reset). Not at the state's first build: a child's
// first call must keep the number its fork gave it.
void reset_forks();

}  // namespace q5m

#endif
