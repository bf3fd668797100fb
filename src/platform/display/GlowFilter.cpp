/*
 * Renders the glow as a shadow kernel call with zero offset, and asks for room around the object
 * only when the glow is outer.
 */
#include "platform/display/GlowFilter.h"

#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {
using K = FilterKernels;
} // namespace

FilterInsets GlowFilter::insets() const { return inner ? FilterInsets{} : K::blurInsets(blurX, blurY, quality); }

void GlowFilter::apply(uint32_t* px, int w, int h, int stride) const {
    K::shadow(px, w, h, stride, 0, 0, color, alpha, blurX, blurY, strength, quality, inner, knockout, false);
}

} // namespace pv
