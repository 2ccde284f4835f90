// The colour-control record the colour tests send, built from the Wistrane
// level and corrected by the tester's offsets, which last for the whole run.
#pragma once

#include <cstdint>

#include "q5mhal/q5m_hal_types.h"

void utility_get_test_cm_gain(CHIP_COLOR_CONTROL_T* record, unsigned char level);
void utility_calc_test_cm_ui_match_gain_adv(ICM_PC_PARAM_T* pc, CHIP_COLOR_CONTROL_T* src,
                                            CHIP_COLOR_CONTROL_T* dst);
void utility_calc_test_cm_ui_match_gain_exp(ICM_CM_PARAM_T* cm, CHIP_COLOR_CONTROL_T* src,
                                            CHIP_COLOR_CONTROL_T* dst);

namespace vpq {
// Set by the colour-management test, cleared by the preferred-colour test.
extern bool g_expertGain;
// Back to zero offsets and no expert flag (as at the start of a run).
void ResetColorGain();
// The gamma curve of power index 0..3 (exponents 0.9 to 1.2) into 1024 entries.
void GammaCurve(int power, uint32_t* table);
// The six bytes of the sharpness table that follow the sharpness values:
// 128, 129, 292, 293 from the H value (type 1) or the value, 504, 505 from the
// V value (type 1) or the value, each base byte x value / 50, truncated.
void ScaleSharpness(const uint8_t* base, const Q5M_HAL_VPQ_SHARPNESS_T& v, uint8_t* table);
}  // namespace vpq
