// HDMI and V-by-One receivers: per-port EDIDs, cable, clock, timing and
// InfoFrame sequences from the scenario, the receiver-wide HDCP 1.x key.
#include <cstdio>

#include "impl.h"
#include "state.h"

namespace q5m {

namespace {

// Answers receiver queries from two sources: the shared State, which keeps what earlier calls set,
// such as EDIDs and connections, and scenario sequences, which script what a source delivers. A
// port query checks its port, draws the next scenario value or a default, and often passes it to a
// fill helper that zeroes the output record before setting fields. Since a draw can use up an
// item, repeated queries step through the script. The HDMI and V-by-One timing queries share one
// parser and one fill helper, and report no signal while disconnected.
bool valid_port(uint8_t port) { return port < Q5M_HAL_VFE_HDMI_PORT_COUNT; }

// "hdmi.<port>.<name>" when the scenario sets it, else "hdmi.<name>".
std::string port_key(uint8_t port, const char* name) {
  std::string k = "hdmi." + std::to_string(port) + "." + name;
  // Only existence counts: once a port has its own sequence, such as "hdmi.1.cable", the shared
  // "hdmi.cable" is no longer consulted for it.
  if (state_sequence(k)) return k;
  return std::string("hdmi.") + name;
}

// Ports without a sequence of their own draw from the shared one, so a query on one port moves it
// on for the others too.
long port_next(uint8_t port, const char* name, long fallback) {
  return state_next_long(port_key(port, name), fallback);
}

// Starts out invalid, so each early return in parse_timing means no signal.
struct Timing {
  bool valid = false;
  uint16_t w = 0, h = 0, rate = 60;
  bool interlaced = false;
};

// "1920x1080", "1920x1080i", "3840x2160@50", "none".
Timing parse_timing(const std::string& tok) {
  Timing t;
  unsigned w = 0, h = 0, r = 60;
  char tail[8] = {};
  if (tok == "none" || tok.empty()) return t;
  // "1920x1080" gives n = 2 and no tail; "1920x1080i" gives n = 3 with tail "i". The width of 7
  // leaves room for the final zero in tail.
  int n = sscanf(tok.c_str(), "%ux%u%7s", &w, &h, tail);
  // The 8192 limit also keeps the derived totals within 16 bits: 8192 + 819 = 9011.
  if (n < 2 || w == 0 || h == 0 || w > 8192 || h > 8192) return t;
  std::string rest = n == 3 ? tail : "";
  if (!rest.empty() && rest[0] == 'i') {
    t.interlaced = true;
    rest = rest.substr(1);
  }
  // With the "i" gone, "1920x1080i@50" leaves "@50". Other text after the size, or a rate outside
  // 1 to 240, makes the whole token invalid.
  if (!rest.empty() && (sscanf(rest.c_str(), "@%u", &r) != 1 || r == 0 || r > 240)) return t;
  t.valid = true;
  t.w = static_cast<uint16_t>(w);
  t.h = static_cast<uint16_t>(h);
  t.rate = static_cast<uint16_t>(r);
  return t;
}

// Serves both the HDMI and the V-by-One record, which therefore must keep the same field names.
template <class R>
void fill_timing(R* out, const Timing& t) {
  memset(out, 0, sizeof *out);
  // An all-zero record is how no signal is shown; the callers still return success.
  if (!t.valid) return;
  // Width alone picks the code: 3840 and up gives 97, 1920 to 3839 gives 16, and anything narrower
  // 2.
  out->format = t.w >= 3840 ? 97u : (t.w >= 1920 ? 16u : 2u);
  // The totals are made up from the active size: 1920x1080 at 60 gives hTotal 2112, vTotal 1125,
  // hFreq 675 and vFreq 600.
  out->hTotal = static_cast<uint16_t>(t.w + t.w / 10);
  out->vTotal = static_cast<uint16_t>(t.h + 45);
  // The product is worked out as int before the cast; 1125 * 60 = 67500 would not fit in 16 bits.
  out->hFreq = static_cast<uint16_t>(out->vTotal * t.rate / 100);
  out->vFreq = static_cast<uint16_t>(t.rate * 10);
  out->hPorch = static_cast<uint16_t>(t.w / 16);
  out->vPorch = static_cast<uint16_t>(t.h / 30);
  out->active_x = 0;
  out->active_y = 0;
  out->active_w = t.w;
  out->active_h = t.h;
  out->scanType = t.interlaced ? 1 : 0;
}

void fill_avi(Q5M_HAL_VFE_HDMI_AVI_INFO_T* a, uint32_t status) {
  memset(a, 0, sizeof *a);
  a->status = status;
  // For any other status the caller sees just the status and zeros.
  if (status != Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED) return;
  a->eHDMIMode = 1;
  a->ePixelEncoding = 0;
  // A constant, so it does not follow the scenario's timing.
  a->VideoIdCode = 16;
}

void fill_spd(Q5M_HAL_VFE_HDMI_SPD_INFO_T* s, uint32_t status) {
  memset(s, 0, sizeof *s);
  s->status = status;
  if (status != Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED) return;
  memcpy(s->VendorName, "CORVANE", 7);
  // Copies the letters without a final zero; what follows them in the field is zero from the
  // memset.
  memcpy(s->ProductDescription, "TEST SOURCE", 11);
  s->SourceDeviceInfo = 1;
}

void fill_vsi(Q5M_HAL_VFE_HDMI_VSI_INFO_T* v, uint32_t status) {
  memset(v, 0, sizeof *v);
  v->status = status;
  if (status != Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED) return;
  // The HDMI LLC identifier 00-0C-03, stored lowest byte first.
  v->IEEE_OUI[0] = 0x03;
  v->IEEE_OUI[1] = 0x0C;
  v->IEEE_OUI[2] = 0x00;
  v->length = 5;
}

// Takes no status and reads no scenario, so every port reports the same record.
void fill_drm(Q5M_HAL_VFE_HDMI_DRM_INFO_T* d) {
  memset(d, 0, sizeof *d);
  d->nVersion = 1;
  d->nLength = 26;
  d->eEOTFtype = 2;
  const uint16_t prim[6] = {35400, 14600, 8500, 39850, 6550, 2300};
  // Copies all six values as one block of 12 bytes.
  memcpy(d->display_primaries, prim, sizeof prim);
  d->white_point[0] = 15635;
  d->white_point[1] = 16450;
  d->max_display_mastering_luminance = 1000;
  d->min_display_mastering_luminance = 50;
  d->maximum_content_light_level = 1000;
  d->maximum_frame_average_light_level = 400;
}

// The default is received, so a scenario that says nothing yields filled InfoFrames.
uint32_t status_next(uint8_t port, const char* name) {
  return static_cast<uint32_t>(port_next(port, name, Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED));
}

}  // namespace

// Default EDID of a port: a base block and one extension block with valid
// checksums; the product code carries the port number.
void default_edid(uint8_t port, uint8_t* e) {
  memset(e, 0, Q5M_HAL_VFE_HDMI_EDID_BYTES);
  const uint8_t head[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  memcpy(e, head, 8);
  // Three letters of five bits each, with A as 1: C = 3, R = 18 and V = 22 pack into 0x0E56, high
  // byte first.
  e[8] = 0x0E;  // manufacturer "CRV"
  e[9] = 0x56;
  e[10] = port;
  e[18] = 1;
  e[19] = 3;
  e[126] = 1;  // one extension
  e[128] = 0x02;
  e[129] = 0x03;
  // Runs last, since changing a byte afterwards would break the checksum of its block.
  for (int blk = 0; blk < 2; ++blk) {
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + e[128 * blk + i]);
    // Makes the 128 bytes add up to a multiple of 256. The extension block sums to 2 + 3 = 5, so
    // its last byte is 0xFB.
    e[128 * blk + 127] = static_cast<uint8_t>(0x100 - sum);
  }
}

namespace impl {

int Q5M_NHAL_VFE_HDMI_Initialize(Call&) {
  state().hdmiInit = true;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_Uninitialize(Call&) {
  state().hdmiInit = false;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_Open(Call&) {
  state().hdmiOpen = true;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_Close(Call&) {
  state().hdmiOpen = false;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_Connect(Call&, uint8_t port) {
  if (!valid_port(port)) return kFail;
  // This flag gates the timing query only; GetConnectionState answers from the scenario's "cable"
  // value instead.
  state().hdmi[port].connected = true;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_Disconnect(Call&, uint8_t port) {
  if (!valid_port(port)) return kFail;
  state().hdmi[port].connected = false;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_EnableHPD(Call&) {
  state().hdmiHpd = true;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_DisableHPD(Call&) {
  state().hdmiHpd = false;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_WriteEDID(Call&, uint8_t port, const uint8_t* pEdid) {
  if (!valid_port(port)) return kFail;
  // Copies the full fixed size and does not look at the checksums, so ReadEDID returns exactly
  // what was written.
  memcpy(state().hdmi[port].edid.data(), pEdid, Q5M_HAL_VFE_HDMI_EDID_BYTES);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_ReadEDID(Call&, uint8_t port, uint8_t* pEdid) {
  if (!valid_port(port)) return kFail;
  memcpy(pEdid, state().hdmi[port].edid.data(), Q5M_HAL_VFE_HDMI_EDID_BYTES);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_WriteHDCP(Call&, const uint8_t* pKey) {
  // One key serves all ports, and its first bytes are also what getHDCPReceiverId reports.
  memcpy(state().hdcp1Key.data(), pKey, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_ReadHDCP(Call&, uint8_t* pKey) {
  memcpy(pKey, state().hdcp1Key.data(), Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetConnectionState(Call&, uint8_t port, uint8_t* pState) {
  if (!valid_port(port)) return kFail;
  *pState = static_cast<uint8_t>(port_next(port, "cable", 1));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetClockStatus(Call&, uint8_t port) {
  // The return value is the status itself, so a bad port reads as 0 and not as kFail.
  if (!valid_port(port)) return 0;
  return static_cast<int>(port_next(port, "clock", 1));
}
int Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(Call& c, uint8_t port, Q5M_HAL_VFE_HDMI_TIMING_INFO_T* pInfo) {
  if (!valid_port(port)) return kFail;
  std::string tok = port_key(port, "timing");
  // The token is drawn before the connection is checked, so the sequence moves on even while the
  // port is disconnected.
  Timing t = parse_timing(state_next(tok, "1920x1080"));
  if (!state().hdmi[port].connected) t.valid = false;
  fill_timing(pInfo, t);
  c.note(t.valid ? "timing=" + std::to_string(t.w) + "x" + std::to_string(t.h) : "timing=none");
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetAVMute(Call&, int32_t* pAvMute) {
  *pAvMute = static_cast<int32_t>(state_next_long("hdmi.avmute", 0));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetColorDepth(Call&, uint8_t port, int32_t* pDepth) {
  if (!valid_port(port)) return kFail;
  *pDepth = static_cast<int32_t>(port_next(port, "depth", 0));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetPortVSIInfo(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_VSI_INFO_T* pInfo) {
  if (!valid_port(port)) return kFail;
  fill_vsi(pInfo, status_next(port, "vsi"));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T* pInfo) {
  if (!valid_port(port)) return kFail;
  memset(pInfo, 0, sizeof *pInfo);
  long n = port_next(port, "mvsi", 1);
  // Holding n between 0 and the array size keeps the loop inside vsif, whatever the scenario says.
  if (n < 0) n = 0;
  if (n > static_cast<long>(Q5M_HAL_VFE_HDMI_MAX_VSIF)) n = Q5M_HAL_VFE_HDMI_MAX_VSIF;
  pInfo->numberOfVSI = static_cast<uint8_t>(n);
  for (long i = 0; i < n; ++i) {
    Q5M_HAL_VFE_HDMI_VSIF_T& v = pInfo->vsif[i];
    v.tag = 0x81;
    v.version = 1;
    v.length = 27;
    const uint8_t hdmi_llc[3] = {0x03, 0x0C, 0x00}, hf[3] = {0xD8, 0x5D, 0xC4};
    // Even entries carry the first identifier and odd ones the second, so a count of 2 or more
    // shows both.
    memcpy(v.OUI, (i % 2) ? hf : hdmi_llc, 3);
    uint8_t sum = static_cast<uint8_t>(v.tag + v.version + v.length + v.OUI[0] + v.OUI[1] + v.OUI[2]);
    // Brings the entry's sum to a multiple of 256; the payload is zero and adds nothing. The first
    // entry sums to 0xAC, giving 0x54.
    v.checksum = static_cast<uint8_t>(0x100 - sum);
  }
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetDRMInfo(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_DRM_INFO_T* pInfo) {
  if (!valid_port(port)) return kFail;
  fill_drm(pInfo);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetPortSPDInfo(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_SPD_INFO_T* pInfo) {
  if (!valid_port(port)) return kFail;
  fill_spd(pInfo, status_next(port, "spd"));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetPortAVIInfo(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_AVI_INFO_T* pInfo) {
  if (!valid_port(port)) return kFail;
  fill_avi(pInfo, status_next(port, "avi"));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetPortPacketInfo(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_PACKET_INFO_T* pInfo) {
  if (!valid_port(port)) return kFail;
  // Draws from the same sequences as the single AVI, SPD and VSI queries, so mixing the calls
  // advances a shared script.
  fill_avi(&pInfo->stAVI, status_next(port, "avi"));
  fill_spd(&pInfo->stSPD, status_next(port, "spd"));
  fill_vsi(&pInfo->stVSI, status_next(port, "vsi"));
  fill_drm(&pInfo->stDRM);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetSCDCStatus(Call&, uint8_t port, Q5M_HAL_VFE_HDMI_SCDC_STATUS_T* pInfo, int32_t type) {
  if (!valid_port(port)) return kFail;
  memset(pInfo, 0, sizeof *pInfo);
  pInfo->type = static_cast<uint32_t>(type);
  pInfo->scdc_status = static_cast<uint32_t>(port_next(port, "scdc", 1));
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetSourceKSVData(Call&, uint8_t port, uint8_t* pKsv) {
  if (!valid_port(port)) return kFail;
  std::string h = state_value(port_key(port, "ksv"), "");
  for (uint32_t i = 0; i < Q5M_HAL_VFE_HDMI_KSV_BYTES; ++i) {
    unsigned v = 0;
    // Each byte needs two hex digits of its own; a missing or unreadable pair falls back alone. On
    // port 0, "a1b2" gives A1, B2, then 0x12 and so on.
    if (h.size() >= 2 * (i + 1) && sscanf(h.c_str() + 2 * i, "%2x", &v) == 1) pKsv[i] = static_cast<uint8_t>(v);
    else pKsv[i] = static_cast<uint8_t>(0x10 * (port + 1) + i);
  }
  return 0;
}
int Q5M_NHAL_VFE_HDMI_getHDCPReceiverId(Call&, uint8_t* pReceiverId) {
  // The receiver's KSV: the first bytes of the HDCP 1.x key block.
  memcpy(pReceiverId, state().hdcp1Key.data(), Q5M_HAL_VFE_HDMI_KSV_BYTES);
  return 0;
}
int Q5M_NHAL_VFE_HDMI_Get_HDCP_Version(Call&, uint8_t port) {
  if (!valid_port(port)) return 0;
  return static_cast<int>(port_next(port, "hdcp_version", 22));
}
int Q5M_NHAL_VFE_HDMI_isHDCP22Supported(Call&, uint8_t port) {
  if (!valid_port(port)) return 0;
  return static_cast<int>(port_next(port, "hdcp22", 1));
}
int Q5M_NHAL_VFE_HDMI_GetRxPortCnt(Call&) {
  // Changes only the reported count; valid_port still tests against the constant.
  return static_cast<int>(state_next_long("hdmi.ports", Q5M_HAL_VFE_HDMI_PORT_COUNT));
}
int Q5M_NHAL_VFE_HDMI_GetARCChannel(Call&) { return static_cast<int>(state_next_long("hdmi.arc", 1)); }
int Q5M_NHAL_VFE_HDMI_Get_isHDMI20Supported(Call&) {
  return static_cast<int>(state_next_long("hdmi.hdmi20", 1));
}
int Q5M_NHAL_VFE_HDMI_Set_HotPlug(Call&, uint8_t port, uint8_t level) {
  if (!valid_port(port)) return kFail;
  state().hdmi[port].hotplug = level;
  return 0;
}
int Q5M_NHAL_VFE_HDMI_GetLogicalPort(Call&) {
  return static_cast<int>(state_next_long("hdmi.logical_port", 0));
}

int Q5M_NHAL_VFE_VBY1RX_Initialize(Call&) {
  state().vby1Init = true;
  return 0;
}
int Q5M_NHAL_VFE_VBY1RX_Open(Call&) {
  state().vby1Open = true;
  return 0;
}
int Q5M_NHAL_VFE_VBY1RX_Connect(Call&, uint8_t port) {
  if (!valid_port(port)) return kFail;
  // One flag stands for the whole receiver, so connecting or disconnecting any valid port changes
  // what GetTimingInfo reports.
  state().vby1Connected = true;
  return 0;
}
int Q5M_NHAL_VFE_VBY1RX_GetTimingInfo(Call& c, Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T* pInfo) {
  Timing t = parse_timing(state_next("vby1.timing", "3840x2160"));
  if (!state().vby1Connected) t.valid = false;
  fill_timing(pInfo, t);
  c.note(t.valid ? "timing=" + std::to_string(t.w) + "x" + std::to_string(t.h) : "timing=none");
  return 0;
}
int Q5M_NHAL_VFE_VBY1RX_Disconnect(Call&, uint8_t port) {
  if (!valid_port(port)) return kFail;
  state().vby1Connected = false;
  return 0;
}
int Q5M_NHAL_VFE_VBY1RX_Close(Call&) {
  state().vby1Open = false;
  return 0;
}
int Q5M_NHAL_VFE_VBY1RX_Uninitialize(Call&) {
  // Touches only its own flag; the open and connected flags keep their values until Close and
  // Disconnect.
  state().vby1Init = false;
  return 0;
}

}  // namespace impl
}  // namespace q5m
