/*
 * Supplies one constant parameter record whose 80-entry array w holds the default values.
 */
#include "BSSNRLTAPI.h"

namespace {
constexpr BssNrLtPara MakeDefault() {
  BssNrLtPara p{};
  // Position is the only key: entry i lands in w[i], so inserting a value shifts the meaning of
  // those after it. An 81st value fails to compile, but a dropped one leaves a silent 0 at the
  // end.
  const float v[80] = {
      0.5f,    0.2f,    3.0f,    1.2f,     1.5f,    24.0f,   1.0f,    8.0f,    0.0625f, 0.0f,     // 0-9
      0.25f,   0.125f,  0.0625f, 10.0f,    100.0f,  8000.0f, 5.0f,    0.0f,    0.0f,    0.0f,     // 10-19
      0.0f,    1.0f,    20.0f,   1.0f,     0.25f,   0.03125f, 0.5f,   2.5f,    0.03125f, 0.0625f, // 20-29
      1.0f,    0.0625f, 1.2f,    127.0f,   0.1f,    1.0f,    2.0f,    500.0f,  1.0f,    0.0f,     // 30-39
      0.25f,   64.0f,   0.25f,   0.7f,     0.03125f, 10.0f,  20.0f,   0.1f,    0.2f,    0.75f,    // 40-49
      3000.0f, 7500.0f, 0.3f,    0.0f,     2.0f,    1.0f,    0.0f,    0.3f,    0.0625f, 10000.0f, // 50-59
      0.125f,  0.5f,    0.25f,   0.3f,     0.0f,    0.0f,    0.0f,    0.0f,    0.0f,    0.0f,     // 60-69
      0.0f,    0.0f,    0.25f,   0.125f,   30.0f,   0.25f,   0.03125f, 6.0f,   1.0f,    1.0f,     // 70-79
  };
  for (int i = 0; i < 80; ++i) p.w[i] = v[i];
  return p;
}
}  // namespace

const BssNrLtPara DefaultBssNrLtPara = MakeDefault();
