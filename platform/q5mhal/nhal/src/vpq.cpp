// Picture quality: histogram, motion and noise sequences, engineering menu,
// colour-temperature offsets, version buffers, panel tables and data access.
// The plain get/set pairs are table-driven (values.def).
#include <sys/stat.h>

#include "impl.h"
#include "state.h"

namespace q5m {

// Answers picture-quality calls from the scenario and from values kept in State rather than from a
// panel. Readings such as noise or motion ask state_next_long for a key with a fallback number,
// while engineering values and colour offsets live in maps that a setter fills and a getter reads.
// The menu is a two-step exchange: the size call stores the counts it reports, and the fill call
// writes that many entries, so the size call comes first. Load and update calls check that the
// named file is present under the root and read nothing from it.
int64_t value_of(int setter_or_getter);

namespace {

// A text as long as its field or longer fills the field with no terminator,
// as a careless library could; a shorter one is zero-padded.
void put_text(char* dst, size_t size, const std::string& text) {
  memset(dst, 0, size);
  // The copy is capped at the field, so it never runs past dst. In an 8-byte field "ITEM_2" leaves
  // two zero bytes, while a text of 8 characters leaves none, so readers must bound their reads by
  // the field size.
  memcpy(dst, text.data(), text.size() < size ? text.size() : size);
}

bool file_exists(const std::string& p) {
  struct stat st;
  // stat follows links, so a link to a regular file counts, while a directory or a FIFO does not.
  // The mode is read only when stat succeeded, since st is unset otherwise.
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file the library loads: mapped under the root, and present.
int load_named(Call& c, const char* path) {
  std::string mapped;
  if (!map_path(path, &mapped)) {
    c.note("path refused");
    return kFail;
  }
  // Tests the mapped path, not the caller's, which names a place on the device. An empty regular
  // file passes, because its content is not looked at.
  if (!file_exists(mapped)) {
    c.note("missing");
    return kFail;
  }
  return 0;
}

// Pins a value to the nearer end instead of refusing it: bounded(70000, 0, 60000) gives 60000. lo
// must not exceed hi.
long bounded(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Any count may be reported; the entries are filled only up to kEngModel.
constexpr uint32_t kEngModel = 4096;

// The limits make the cast lossless: a scenario value of -1 becomes 0 entries, not a count of
// about four billion.
uint32_t eng_count(const char* key, long fallback) {
  return static_cast<uint32_t>(bounded(state_next_long(key, fallback), 0, 2147483647L));
}

}  // namespace

namespace impl {

int Q5M_NHAL_VBE_DISP_GetOutputFrameRate(Call&, uint8_t* pFrameRate) {
  *pFrameRate = static_cast<uint8_t>(state_next_long("vbe.frame_rate", 60));
  return 0;
}

int Q5M_NHAL_VPQ_GetHistoData(Call& c, Q5M_HAL_VPQ_HISTO_INFO_T* p) {
  long apl = bounded(state_next_long("vpq.histogram", 512), 0, 1023);
  memset(p, 0, sizeof *p);
  // The other levels derive from apl and keep their order over its whole range. For 512, min is
  // 128, max is 512 + 255 = 767, and the peaks lie 8 inside them at 136 and 759.
  p->apl = static_cast<int32_t>(apl);
  p->min = static_cast<int32_t>(apl / 4);
  p->max = static_cast<int32_t>(apl + (1023 - apl) / 2);
  p->peak_low = p->min + 8;
  p->peak_high = p->max - 8;
  // These bins follow the reading, 512 to 575 for the fallback, while the two ramps below are the
  // same on each call.
  for (int i = 0; i < 64; ++i) p->histo_bin[i] = static_cast<int32_t>(apl + i);
  for (int i = 0; i < 32; ++i) p->chrm_bin[i] = i * 2;
  for (int i = 0; i < 32; ++i) p->hue_bin[i] = 31 - i;
  c.note("apl=" + std::to_string(apl));
  return 0;
}

int Q5M_NHAL_VPQ_GetWistrolmBypassLUT(Call&, uint32_t* pLut) {
  for (uint32_t i = 0; i < 16; ++i) pLut[i] = i * 64;
  return 0;
}

int Q5M_NHAL_VPQ_GetNoiseLevel(Call&, uint16_t* uLevel) {
  *uLevel = static_cast<uint16_t>(state_next_long("vpq.noise", 10));
  return 0;
}

int Q5M_NHAL_VPQ_GetMotionLevel(Call&, uint32_t* uLevel) {
  *uLevel = static_cast<uint32_t>(state_next_long("vpq.motion", 100));
  return 0;
}

// Draws on its own key, so it agrees with the apl of GetHistoData only while both keys yield the
// same number, as their equal fallbacks do.
int Q5M_NHAL_VPQ_GetHistoData_APL(Call&, int32_t* pAPL) {
  *pAPL = static_cast<int32_t>(state_next_long("vpq.apl", 512));
  return 0;
}

int Q5M_NHAL_VPQ_SetGamutLUT(Call& c, const Q5M_HAL_VPQ_GAMUT_LUT_T* p) {
  // Must precede the rendering below, which reads through pLut. strictNull decides only the
  // result; no table is read in either case.
  if (!p->pLut) {
    // The LUT pointer inside the request is a null pointer like any other.
    c.note(state().strictNull ? "null refused" : "null accepted");
    return state().strictNull ? kFail : 0;
  }
  c.note("lut=" + render_block(p->pLut, 2 * Q5M_HAL_VPQ_GAMUT_LUT_ENTRIES));
  return 0;
}

int Q5M_NHAL_VPQ_GetColorTempGainOffset(Call&, Q5M_HAL_VPQ_COLOR_TEMP_EXT_T* p) {
  memset(p, 0, sizeof *p);
  // The six fields are looked up under the IDs of their setters, so this call has no store of its
  // own: after SetColorTempRedGain(1023), redGain reads 1023.
  p->redGain = static_cast<int32_t>(value_of(ID_Q5M_NHAL_VPQ_SetColorTempRedGain));
  p->greenGain = static_cast<int32_t>(value_of(ID_Q5M_NHAL_VPQ_SetColorTempGreenGain));
  p->blueGain = static_cast<int32_t>(value_of(ID_Q5M_NHAL_VPQ_SetColorTempBlueGain));
  p->redOffset = static_cast<int32_t>(value_of(ID_Q5M_NHAL_VPQ_SetColorTempRedOffset));
  p->greenOffset = static_cast<int32_t>(value_of(ID_Q5M_NHAL_VPQ_SetColorTempGreenOffset));
  p->blueOffset = static_cast<int32_t>(value_of(ID_Q5M_NHAL_VPQ_SetColorTempBlueOffset));
  return 0;
}

int Q5M_NHAL_VPQ_GetENGMENU_size(Call&, Q5M_HAL_VPQ_ENGMENU_SIZE_T* p) {
  // Each count goes to the caller and to State in one step. Asking the scenario again while
  // filling could draw a different number and overrun the arrays the caller sized from this
  // answer.
  p->itemsize = state().engItems = eng_count("vpq.engmenu.items", 3);
  p->IDsize = state().engIds = eng_count("vpq.engmenu.ids", 4);
  return 0;
}

// Fills as many entries as Q5M_NHAL_VPQ_GetENGMENU_size reported last (the
// caller sized its arrays from that answer); one of each before any report.
// Counts above the model's fail without writing. "vpq.engmenu.name" names
// every entry (a long one fills the name fields with no terminator).
int Q5M_NHAL_VPQ_GetENGMENU(Call& c, Q5M_HAL_VPQ_ENGMENU_ITEM_T* pItems, Q5M_HAL_VPQ_ENGMENU_ID_T* pIDs) {
  uint32_t items = state().engItems, ids = state().engIds;
  // Checked before the first write, so a refused call leaves both arrays untouched. 4096 entries
  // still pass, 4097 do not.
  if (items > kEngModel || ids > kEngModel) {
    c.note("too many");
    return kFail;
  }
  std::string name = state_value("vpq.engmenu.name", "");
  for (uint32_t i = 0; i < items; ++i) {
    memset(&pItems[i], 0, sizeof pItems[i]);
    pItems[i].item_ID = static_cast<int32_t>(i);
    put_text(pItems[i].item_name, sizeof pItems[i].item_name, name.empty() ? "ITEM_" + std::to_string(i) : name);
  }
  for (uint32_t i = 0; i < ids; ++i) {
    Q5M_HAL_VPQ_ENGMENU_ID_T& e = pIDs[i];
    memset(&e, 0, sizeof e);
    // Spreads the IDs over the items in turn: 3 items and 4 IDs give 0, 1, 2, 0. With no items the
    // test avoids a division by zero.
    e.item_ID = static_cast<int32_t>(items ? i % items : 0);
    e.ID = static_cast<int32_t>(i);
    put_text(e.ID_name, sizeof e.ID_name, name.empty() ? "ID_" + std::to_string(i) : name);
    e.ID_type = static_cast<uint8_t>(i % 2);
    e.range_low = 0;
    e.range_high = 255;
    put_text(e.combobox, sizeof e.combobox, name.empty() ? "off,on" : name);
  }
  return 0;
}

int Q5M_NHAL_VPQ_GetENG_ID(Call& c, Q5M_HAL_VPQ_ENG_ID_VALUE_T* ID) {
  auto it = state().engValues.find(ID->ID);
  // An ID that was never set reads back its own number, so ID 7 gives 7 until SetENG_ID stores
  // something else.
  ID->value = it == state().engValues.end() ? static_cast<int32_t>(ID->ID) : it->second;
  c.note("value=" + std::to_string(ID->value));
  return 0;
}

int Q5M_NHAL_VPQ_SetENG_ID(Call&, const Q5M_HAL_VPQ_ENG_ID_VALUE_T* ID) {
  // The same 0 to 255 that GetENGMENU reports as each ID's range. A refused value leaves the
  // stored one in place; the ID itself is not compared with the menu.
  if (ID->value < 0 || ID->value > 255) return kFail;
  state().engValues[ID->ID] = ID->value;
  return 0;
}

int Q5M_NHAL_VPQ_InitDolbyPictureConfig(Call& c, const char* path) { return load_named(c, path); }

int Q5M_NHAL_VPQEX_LoadOnePanelTables(Call& c, const char* sPanelPath) { return load_named(c, sPanelPath); }

// A table update takes "vpq.update_ms" (0 to 60000 ms), whether it finds its file or not.
static int update_table(Call& c, const char* name) {
  long ms = bounded(state_next_long("vpq.update_ms", 0), 0, 60000);
  if (ms > 0) {
    c.note("took " + std::to_string(ms) + " ms");
    // Widened before the multiplication; 1500 ms becomes 1500000 us.
    c.pause_us(static_cast<uint64_t>(ms) * 1000);
  }
  return load_named(c, name);
}

int Q5M_NHAL_VPQEX_Update_PQbin(Call& c, const char* name) { return update_table(c, name); }

int Q5M_NHAL_VPQEX_Update_PQlz4(Call& c, const char* name) { return update_table(c, name); }

int Q5M_NHAL_VPQEX_GetMagicColorTempByIndex(Call&, int32_t color, int32_t index, int32_t* pValue) {
  if (color < 0 || color > 2 || index < 0 || index > 10) return kFail;
  // Indexes stop at 10, below the stride of 16, so no two pairs share a key: colour 1, index 0 is
  // 16 and colour 2, index 10 is 42. The setter must build the key the same way. A pair never set
  // reads 0.
  auto it = state().magicOffsets.find(color * 16 + index);
  *pValue = it == state().magicOffsets.end() ? 0 : it->second;
  return 0;
}

int Q5M_NHAL_VPQEX_SetMagicColorTempOffset(Call&, int32_t color, int32_t index, int32_t value) {
  if (color < 0 || color > 2 || index < 0 || index > 10 || value < -20 || value > 20) return kFail;
  state().magicOffsets[color * 16 + index] = value;
  return 0;
}

int Q5M_NHAL_VPQEX_GetPanelPqPath(Call&, char* patch) {
  put_text(patch, Q5M_HAL_VPQEX_PANEL_PQ_PATH_BYTES,
           state_value("vpq.panel_pq_path", "/tmp/factory/bin_panel/PanelParam/vip_default.bin"));
  return 0;
}

int Q5M_NHAL_VPQEX_GetPanelPqName(Call&, char* name) {
  put_text(name, Q5M_HAL_VPQEX_PANEL_PQ_NAME_BYTES, state_value("vpq.panel_pq_name", "vip_default"));
  return 0;
}

int Q5M_NHAL_VPQEX_GetDataAccess(Call&, Q5M_HAL_VPQEX_DATA_ACCESS_T* p) {
  if (p->type < 0 || p->type > 5) return kFail;
  // The results carry the request back: type 3 with x 10 and y 20 gives 310, 320 and 30.
  p->data0 = p->type * 100 + p->x;
  p->data1 = p->type * 100 + p->y;
  p->data2 = p->x + p->y;
  return 0;
}

int Q5M_NHAL_VPQEX_GetVIPVerinfo(Call&, char* pInfo) {
  memset(pInfo, 0, Q5M_HAL_VPQEX_VERINFO_BYTES);
  // Five fields of 64 bytes each, so the buffer needs at least 320. A version of 64 characters or
  // more leaves no terminator and runs straight into the next field.
  put_text(pInfo, 64, state_value("vpq.version", "VIP_1.0.0"));
  put_text(pInfo + 64, 64, "CORVANE");
  put_text(pInfo + 128, 64, "Q5M_TV");
  put_text(pInfo + 192, 64, "Q5M_55");
  put_text(pInfo + 256, 64, "PCB_A1");
  return 0;
}

int Q5M_NHAL_VPQEX_GetICMVerinfo(Call&, char* pInfo) {
  put_text(pInfo, Q5M_HAL_VPQEX_VERINFO_BYTES, state_value("vpq.version.icm", "ICM_1.0.0"));
  return 0;
}

int Q5M_NHAL_VPQEX_GetLDVerinfo(Call&, char* pInfo) {
  put_text(pInfo, Q5M_HAL_VPQEX_VERINFO_BYTES, state_value("vpq.version.ld", "LD_1.0.0"));
  return 0;
}

int Q5M_NHAL_VPQEX_GetBLPFVerinfo(Call&, char* pInfo) {
  put_text(pInfo, Q5M_HAL_VPQEX_VERINFO_BYTES, state_value("vpq.version.blpf", "BLPF_1.0.0"));
  return 0;
}

}  // namespace impl
}  // namespace q5m
