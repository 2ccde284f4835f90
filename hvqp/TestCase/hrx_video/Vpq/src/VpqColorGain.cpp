/*
 * Builds the colour records, gamma curves and sharpness bytes that the picture tests send. A
 * record starts with neutral entries for a level, then one of two correction functions copies it
 * and adds offsets. Those offsets are kept in file-level arrays, so a correction made by one test
 * still applies in later ones until ResetColorGain.
 */
#include "VpqColorGain.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {
int8_t g_prefOffset[3];
int8_t g_regionOffset[6][3];  // saturation, hue, luma

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

namespace vpq {
bool g_expertGain = false;

void ResetColorGain() {
    memset(g_prefOffset, 0, sizeof g_prefOffset);
    memset(g_regionOffset, 0, sizeof g_regionOffset);
    g_expertGain = false;
}

// The power must be 0 to 3, as it indexes the exponents unchecked. Both ends stay fixed: entry 0
// is 0 and entry 1023 is 1023.
void GammaCurve(int power, uint32_t* table) {
    static const double kExponent[4] = {0.9, 1.0, 1.1, 1.2};
    for (int i = 0; i < 1024; ++i)
        table[i] = static_cast<uint32_t>(pow(i / 1023.0, kExponent[power]) * 1023.0);
}
void ScaleSharpness(const uint8_t* base, const Q5M_HAL_VPQ_SHARPNESS_T& v, uint8_t* table) {
    const uint32_t h = v.type == 1 ? v.hValue : v.value;
    const uint32_t vv = v.type == 1 ? v.vValue : v.value;
    // With a base byte of 100 and a value of 25 this stores 100 * 25 / 50 = 50; a value of 50
    // keeps the base.
    for (int i : {128, 129, 292, 293}) table[i] = static_cast<uint8_t>(base[i] * h / 50);
    for (int i : {504, 505}) table[i] = static_cast<uint8_t>(base[i] * vv / 50);
}
}  // namespace vpq

void utility_get_test_cm_gain(CHIP_COLOR_CONTROL_T* record, unsigned char level) {
    if (!record) return;
    for (CHIP_COLOR_ENTRY_T& e : record->entry)
        e = {static_cast<uint16_t>(level * 80), 128, 128, 128, 0};
}

void utility_calc_test_cm_ui_match_gain_adv(ICM_PC_PARAM_T* pc, CHIP_COLOR_CONTROL_T* src,
                                            CHIP_COLOR_CONTROL_T* dst) {
    if (!src || !dst) return;
    memcpy(dst, src, sizeof *dst);
    // The index comes from a record byte: only the three preferred colours
    // have an offset, so any other index leaves the offsets as they were.
    if (pc && pc->index < 3) g_prefOffset[pc->index] = pc->value;
    static const int kEntry[3] = {6, 2, 1};  // skin, blue sky, grass
    // The three offsets are applied together, not just the one set now. Offset 5 on a hue of 128
    // gives 158.
    for (int k = 0; k < 3; ++k)
        dst->entry[kEntry[k]].hue = Clamp(src->entry[kEntry[k]].hue + 6 * g_prefOffset[k]);
}

void utility_calc_test_cm_ui_match_gain_exp(ICM_CM_PARAM_T* cm, CHIP_COLOR_CONTROL_T* src,
                                            CHIP_COLOR_CONTROL_T* dst) {
    if (!src || !dst) return;
    memcpy(dst, src, sizeof *dst);
    if (cm) {
        // An unknown region leaves dst as a plain copy, without even the stored offsets.
        if (cm->region > 5) return;
        g_regionOffset[cm->region][0] = cm->saturation;
        g_regionOffset[cm->region][1] = cm->hue;
        g_regionOffset[cm->region][2] = cm->luma;
    }
    for (int r = 0; r < 6; ++r) {
        CHIP_COLOR_ENTRY_T& d = dst->entry[r];
        const CHIP_COLOR_ENTRY_T& s = src->entry[r];
        d.hue = Clamp(s.hue + g_regionOffset[r][1]);
        d.saturation = Clamp(s.saturation + g_regionOffset[r][0]);
        d.luma = Clamp(s.luma + g_regionOffset[r][2]);
    }
}
