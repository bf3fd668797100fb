/*
 * Draws a paper pattern as one rectangle filled with a repeating bitmap. texture builds a style's
 * bitmap on first use by asking shade for the darkness of each pixel, and shade mixes per-pixel
 * grain with smoothed noise or regular lines. Changing the style, width or height goes through
 * paint, which drops the old rectangle and builds a new one from the current values, so the
 * setters can come in any order.
 */
#include "app/drawing/OverPlotlets.h"

#include "platform/display/BitmapData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// A small deterministic hash noise, so every run makes the same paper.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the overflow here gives repeatable
    // results.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double noise01(int x, int y, uint32_t seed) { return (hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; }

// Value noise on a lattice of `cell` px that wraps at the texture's size.
double smoothNoise(int x, int y, int cell, uint32_t seed) {
    // The cell has to divide 256 for the wrap to be seamless. With cell 32, n is 8, and x 255
    // gives column 7 at 31/32, blended with column 8, which wraps to 0.
    const int n = OverPlotlets::TEXTURE_SIZE / cell;
    int cx = x / cell, cy = y / cell;
    double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    auto at = [&](int i, int j) { return noise01((i % n + n) % n, (j % n + n) % n, seed); };
    // The smoothstep curve is flat at both ends, so no creases show along the lattice lines.
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double a = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
    double b = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
    return a + (b - a) * sy;
}

// How dark each style's pixel is (0 white .. 1 black), seamless across edges.
double shade(int style, int x, int y) {
    const int S = OverPlotlets::TEXTURE_SIZE;
    const double grain = noise01(x, y, uint32_t(style));
    switch (style) {
    case 0: // fine grain
        return 0.10 * grain;
    case 2: // soft mottled card
        return 0.05 * grain + 0.14 * smoothNoise(x, y, 32, 2);
    case 3: // ruled lines
        return 0.04 * grain + ((y % 32) == 31 ? 0.28 : 0);
    case 4: // squared grid
        return 0.04 * grain + ((x % 32) == 31 || (y % 32) == 31 ? 0.22 : 0);
    case 5: // laid paper: fine horizontal chain lines
        // 32 whole waves fit the 256 rows, 8 rows each, so the pattern meets itself at the edge.
        return 0.05 * grain + 0.08 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * y * 32.0 / S));
    case 6: // rough watercolour
        return 0.06 * grain + 0.2 * smoothNoise(x, y, 16, 6) * smoothNoise(x, y, 64, 7);
    case 7: // aged parchment
        return 0.08 * grain + 0.22 * smoothNoise(x, y, 64, 8);
    case 8: // dotted
        return 0.04 * grain + ((x % 16) == 8 && (y % 16) == 8 ? 0.35 : 0);
    default:
        return 0;
    }
}

} // namespace

OverPlotlets::OverPlotlets() { setMouseEnabled(false); }

std::shared_ptr<pv::BitmapData> OverPlotlets::texture(int style) {
    // Has to come before the lookup, as the style indexes an array of nine slots.
    if (style < 0 || style > 8 || style == 1) return nullptr;
    static std::array<std::shared_ptr<pv::BitmapData>, 9> made;
    auto& t = made[size_t(style)];
    if (t) return t;
    t = pv::BitmapData::create(TEXTURE_SIZE, TEXTURE_SIZE, false, 0xFFFFFF);
    for (int y = 0; y < TEXTURE_SIZE; ++y)
        for (int x = 0; x < TEXTURE_SIZE; ++x) {
            // A shade of 0.2 gives 255 * 0.8 = 204 in all three channels.
            int v = int(std::lround(255 * (1 - std::clamp(shade(style, x, y), 0.0, 1.0))));
            t->setPixel(x, y, uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v));
        }
    return t;
}

void OverPlotlets::setStyleIndex(int style) {
    styleIndex_ = style;
    paint();
}

void OverPlotlets::setWidth(double w) {
    width_ = std::isfinite(w) && w > 0 ? w : 0;
    paint();
}

void OverPlotlets::setHeight(double h) {
    height_ = std::isfinite(h) && h > 0 ? h : 0;
    paint();
}

void OverPlotlets::paint() {
    removeChildren();
    auto t = texture(styleIndex_);
    if (!t) return;
    auto clip = pv::Sprite::create();
    clip->setMouseEnabled(false);
    auto& g = clip->graphics();
    g.beginBitmapFill(t, {}, true);
    // A size of 0 still draws a rectangle 1 unit wide or high.
    g.drawRect(0, 0, std::max(width_, 1.0), std::max(height_, 1.0));
    g.endFill();
    addChild(clip);
}
