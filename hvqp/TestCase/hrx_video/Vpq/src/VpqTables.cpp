#include "VpqTables.h"

namespace vpq {
namespace {

constexpr uint8_t Byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Built at compile time, so the tables sit in read-only data.
constexpr Tables Make() {
    Tables t{};
    for (int i = 0; i < 48; ++i) {
        t.edge[0][i] = 0;
        t.edge[1][i] = Byte(16 + i * 4);
    }
    for (int i = 0; i < 188; ++i) t.wistrolm[i] = Byte(i * 255 / 187);
    for (int i = 0; i < 128; ++i) {
        t.wistrolmLut[0][i] = Byte(i * 2);
        // Extended identity: video range 16..235 stretched over 0..255.
        t.wistrolmLut[1][i] = Byte((i * 2 - 16) * 255 / 219);
        // S curve: 3x^2 - 2x^3 on x = i / 127, in integers.
        const long x = i, n = 127;
        t.wistrolmLut[2][i] = Byte(static_cast<int>(255 * (3 * x * x * n - 2 * x * x * x) / (n * n * n)));
    }
    for (int i = 0; i < 940; ++i) t.color[i] = Byte(128 + (i % 47) - 23);
    for (int l = 0; l < 5; ++l)
        for (int i = 0; i < 304; ++i) t.nr[l][i] = Byte(l * 40 + i % 40);
    for (int l = 0; l < 5; ++l)
        for (int i = 0; i < 48; ++i) t.mpegNr[l][i] = Byte(l * 48 + i);
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 24; ++i) t.sr[l][i] = Byte(l * 64 + i * 2);
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 172; ++i) t.clearWhite[g][i] = Byte(g * 60 + i % 60);
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 16; ++i) t.saturation[l][i] = static_cast<uint32_t>(i * 64 * (l + 2) / 2);
    for (int i = 0; i < 289; ++i) t.od[i] = Byte((i / 17) * 16 + (i % 17) / 2);  // 17 x 17 grid
    for (int i = 0; i < 1088; ++i) t.sharpnessBase[i] = Byte(32 + i % 200);
    return t;
}

}  // namespace

constexpr Tables kTables = Make();

}  // namespace vpq
