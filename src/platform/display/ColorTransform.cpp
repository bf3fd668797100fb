/*
 * Applies per-channel multipliers and offsets to a colour, given either as packed bytes or as 0..1
 * doubles, and clamps the results.
 */
#include "platform/display/ColorTransform.h"

#include <cmath>

namespace pv {

namespace {
uint32_t channel(double v) {
    // Negated so that NaN also becomes 0.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    // Rounds to nearest: 127.5 gives 128.
    return uint32_t(v + 0.5);
}
} // namespace

bool ColorTransform::isFinite() const {
    return std::isfinite(redMultiplier) && std::isfinite(greenMultiplier) && std::isfinite(blueMultiplier) &&
           std::isfinite(alphaMultiplier) && std::isfinite(redOffset) && std::isfinite(greenOffset) &&
           std::isfinite(blueOffset) && std::isfinite(alphaOffset);
}

uint32_t ColorTransform::apply(uint32_t argb) const {
    double a = (argb >> 24) & 0xFF, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (channel(a * alphaMultiplier + alphaOffset) << 24) | (channel(r * redMultiplier + redOffset) << 16) |
           (channel(g * greenMultiplier + greenOffset) << 8) | channel(b * blueMultiplier + blueOffset);
}

void ColorTransform::apply(double& r, double& g, double& b, double& a) const {
    // Infinity becomes 0 here, while the packed form turns positive infinity into 255.
    auto f = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    // Offsets are scaled down to the 0..1 range: an offset of 51 adds 0.2.
    r = f(r * redMultiplier + redOffset / 255.0);
    g = f(g * greenMultiplier + greenOffset / 255.0);
    b = f(b * blueMultiplier + blueOffset / 255.0);
    a = f(a * alphaMultiplier + alphaOffset / 255.0);
}

} // namespace pv
