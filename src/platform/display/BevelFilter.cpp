/*
 * Draws a bevel by blurring the shape's alpha, shifting it both ways along the angle and using the
 * difference as light and shade. The two resulting masks are coloured and composited over, behind
 * or in place of the source pixels, depending on type and knockout.
 */
#include "platform/display/BevelFilter.h"

#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {
using K = FilterKernels;
} // namespace

FilterInsets BevelFilter::insets() const {
    // An inner bevel is masked by the shape's own alpha, so it needs no extra room.
    if (type == "inner") return {};
    auto [dx, dy] = K::offset(angle, distance);
    return K::blurInsets(blurX, blurY, quality, dx, dy);
}

void BevelFilter::apply(uint32_t* px, int w, int h, int stride) const {
    auto [dx, dy] = K::offset(angle, distance);
    K::Plane a = K::alphaPlane(px, w, h, stride);
    K::Plane b = a;
    K::blurPlane(b, w, h, K::radius(blurX), K::radius(blurY), K::passes(quality));
    // Light comes from the angle's opposite side: edges facing it are highlighted.
    K::Plane towards = K::shifted(b, w, h, dx, dy), away = K::shifted(b, w, h, -dx, -dy);
    K::Plane hi(a.size()), sh(a.size());
    double st = std::max(0.0, K::finiteOr0(strength)), ha = K::clamp01(highlightAlpha), sa = K::clamp01(shadowAlpha);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // With away 200, towards 50 and strength 1, d is 150 / 255, about 0.59. At full region and
        // alpha the highlight is 150 and the shadow 0; the sign of d means a pixel never gets
        // both.
        double d = (double(away[i]) - double(towards[i])) * st / 255.0;
        // A type other than "inner" or "outer" bevels both sides of the edge.
        double region = type == "inner" ? a[i] / 255.0 : type == "outer" ? 1 - a[i] / 255.0 : 1.0;
        hi[i] = uint8_t(std::lround(std::clamp(d, 0.0, 1.0) * region * ha * 255));
        sh[i] = uint8_t(std::lround(std::clamp(-d, 0.0, 1.0) * region * sa * 255));
    }
    if (knockout) {
        // Only the bevel: start from nothing.
        for (int y = 0; y < h; ++y) std::fill_n(px + std::size_t(y) * stride, w, 0u);
        K::composite(px, w, h, stride, sh, shadowColor, K::Place::Behind);
        K::composite(px, w, h, stride, hi, highlightColor, K::Place::Behind);
        return;
    }
    if (type == "inner") {
        K::composite(px, w, h, stride, sh, shadowColor, K::Place::Above);
        K::composite(px, w, h, stride, hi, highlightColor, K::Place::Above);
    } else {
        K::composite(px, w, h, stride, sh, shadowColor, K::Place::Behind);
        K::composite(px, w, h, stride, hi, highlightColor, K::Place::Behind);
    }
}

} // namespace pv
