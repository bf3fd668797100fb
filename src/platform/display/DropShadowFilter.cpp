/*
 * Turns angle and distance into one pixel offset, which both the reserved margin and the shared
 * shadow kernel use.
 */
#include "platform/display/DropShadowFilter.h"

#include "platform/display/FilterKernels.h"

namespace pv {

namespace {
using K = FilterKernels;
} // namespace

FilterInsets DropShadowFilter::insets() const {
    // An inner shadow stays within the object's alpha, so needs no margin.
    if (inner) return {};
    auto [dx, dy] = K::offset(angle, distance);
    return K::blurInsets(blurX, blurY, quality, dx, dy);
}

void DropShadowFilter::apply(uint32_t* px, int w, int h, int stride) const {
    auto [dx, dy] = K::offset(angle, distance);
    K::shadow(px, w, h, stride, dx, dy, color, alpha, blurX, blurY, strength, quality, inner, knockout, hideObject);
}

} // namespace pv
