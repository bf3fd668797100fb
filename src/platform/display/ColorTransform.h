#pragma once
#include <algorithm>
#include <cstdint>

namespace pv {

// Per-channel multipliers and offsets (offsets in 0..255 units):
// c' = c * multiplier + offset, clamped to 0..255.
struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    ColorTransform() = default;
    ColorTransform(double rm, double gm, double bm, double am, double ro = 0, double go = 0, double bo = 0,
                   double ao = 0)
        : redMultiplier(rm), greenMultiplier(gm), blueMultiplier(bm), alphaMultiplier(am), redOffset(ro),
          greenOffset(go), blueOffset(bo), alphaOffset(ao) {}
    bool operator==(const ColorTransform& o) const = default;

    // Every pixel takes this RGB (multipliers 0, offsets the colour); alpha is kept.
    void setColor(uint32_t rgb) {
        redMultiplier = greenMultiplier = blueMultiplier = 0;
        redOffset = (rgb >> 16) & 0xFF;
        greenOffset = (rgb >> 8) & 0xFF;
        blueOffset = rgb & 0xFF;
    }
    uint32_t color() const {
        return (uint32_t(std::clamp(redOffset, 0.0, 255.0)) << 16) | (uint32_t(std::clamp(greenOffset, 0.0, 255.0)) << 8) |
               uint32_t(std::clamp(blueOffset, 0.0, 255.0));
    }

    // this := this applied after `inner` (a parent's transform concatenated with its child's).
    void concat(const ColorTransform& inner) {
        ColorTransform r;
        r.redMultiplier = redMultiplier * inner.redMultiplier;
        r.greenMultiplier = greenMultiplier * inner.greenMultiplier;
        r.blueMultiplier = blueMultiplier * inner.blueMultiplier;
        r.alphaMultiplier = alphaMultiplier * inner.alphaMultiplier;
        r.redOffset = redOffset + redMultiplier * inner.redOffset;
        r.greenOffset = greenOffset + greenMultiplier * inner.greenOffset;
        r.blueOffset = blueOffset + blueMultiplier * inner.blueOffset;
        r.alphaOffset = alphaOffset + alphaMultiplier * inner.alphaOffset;
        *this = r;
    }
    ColorTransform concatenated(const ColorTransform& inner) const {
        ColorTransform r = *this;
        r.concat(inner);
        return r;
    }

    bool isIdentity() const { return *this == ColorTransform{}; }
    // Only the alpha multiplier differs from identity.
    bool isAlphaOnly() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && redOffset == 0 &&
               greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    bool isFinite() const;

    // Applies to an unpremultiplied 0xAARRGGBB colour.
    uint32_t apply(uint32_t argb) const;
    // Applies to one colour given as 0..1 channels (alpha capped at 1).
    void apply(double& r, double& g, double& b, double& a) const;
};

} // namespace pv
