// Whole-degree sine and cosine tables shared by the sound-source tracker and
// the steering vectors. Entry k holds sin(k degrees) / cos(k degrees),
// k = 0..359, each rounded to six decimal places before conversion to float
// (so sin 1 degree is 0.017452f); the cosine of 270 degrees is -0.0f.
#pragma once

extern const float ST_PhaseSin[360];
extern const float ST_PhaseCos[360];
