/*
 * Holds the settings of a glow as plain public values, which the insets and the pixel pass read
 * afresh at each call.
 */
#pragma once
#include "platform/display/BitmapFilter.h"

namespace pv {

// A blurred copy of the object's alpha in one colour, around (or inside) it.
class GlowFilter : public BitmapFilter {
public:
    explicit GlowFilter(uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                        double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
        : color(color), alpha(alpha), blurX(blurX), blurY(blurY), strength(strength), quality(quality),
          inner(inner), knockout(knockout) {}
    uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout;

    // Copy construction is enough because the members declared here are plain numbers and flags,
    // so the copy can be changed without touching this filter.
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<GlowFilter>(*this); }
    std::string name() const override { return "glow"; }
    FilterInsets insets() const override;
    void apply(uint32_t* pixels, int width, int height, int strideWords) const override;
};

} // namespace pv
