// The fixed parameter tables the picture-quality tests send. Their values are
// ours (smooth, recognisable patterns); their sizes and layouts are the
// library's.
#pragma once

#include <cstdint>

namespace vpq {

struct Tables {
    uint8_t edge[2][48];            // off, on
    uint8_t wistrolm[188];
    uint8_t wistrolmLut[3][128];    // identity, extend_identity, S_Curve
    uint8_t color[940];             // shared by the advanced and expert initialisation
    uint8_t nr[5][304];             // levels 0 to 4
    uint8_t mpegNr[5][48];          // levels 0 to 4
    uint8_t sr[4][24];              // levels 0 to 3
    uint8_t clearWhite[4][172];     // gains 0 to 3
    uint32_t saturation[4][16];     // four LUTs
    uint8_t od[289];                // overdrive
    uint8_t sharpnessBase[1088];    // the base the sharpness test scales
};

extern const Tables kTables;

}  // namespace vpq
