/*
 * Turns an intensity value into a stack of squares, drawn once on construction from the bottom up,
 * with both count and colour taken from the clamped value.
 */
#include "app/screens/edit/music/CalmToHeavy.h"

#include <algorithm>
#include <cmath>

namespace {
int clampValue(int v) { return std::clamp(v, 1, 20); }
} // namespace

int CalmToHeavy::squaresOf(int colourRef) {
    const int v = clampValue(colourRef);
    // Halves round up: 6 of 20 is 1.5 squares, shown as 2.
    return std::max(1, int(std::floor(v * 5.0 / 20.0 + 0.5)));
}

// Mixes each channel separately and drops fractions: 10 gives 174, 141 and 136, so 0xAE8D88. 20
// gives HEAVY_COLOUR exactly; 1 is already one step away from CALM_COLOUR.
uint32_t CalmToHeavy::colourOf(int colourRef) {
    const int v = clampValue(colourRef);
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double start = double((CALM_COLOUR >> shift) & 0xFF);
        const double end = double((HEAVY_COLOUR >> shift) & 0xFF);
        const double c = std::trunc((end - start) / 20.0 * v + start);
        out |= uint32_t(std::clamp(c, 0.0, 255.0)) << shift;
    }
    return out;
}

CalmToHeavy::CalmToHeavy(int colourRef) : squares_(squaresOf(colourRef)), colour_(colourOf(colourRef)) {
    auto& g = graphics();
    g.beginFill(colour_);
    for (int i = 0; i < squares_; ++i) g.drawRect(0, FIRST_SQUARE_TOP - SQUARE_SPACING * i, SQUARE_SIDE, SQUARE_SIDE);
    g.endFill();
}
