/*
 * Hands the blur's settings to the shared kernels, taking margins and pixel passes from the same
 * blurX, blurY and quality.
 */
#include "platform/display/BlurFilter.h"

#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {
using K = FilterKernels;
} // namespace

FilterInsets BlurFilter::insets() const { return K::blurInsets(blurX, blurY, quality); }

void BlurFilter::apply(uint32_t* px, int w, int h, int stride) const {
    K::blurPixels(px, w, h, stride, K::radius(blurX), K::radius(blurY), K::passes(quality));
}

} // namespace pv
