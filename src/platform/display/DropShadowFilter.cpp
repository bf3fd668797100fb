#include "platform/display/DropShadowFilter.h"

#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {
using K = FilterKernels;
constexpr double kPi = 3.14159265358979323846;
} // namespace

FilterInsets DropShadowFilter::insets() const {
    if (inner) return {};
    double a = K::finiteOr0(angle) * kPi / 180;
    return K::blurInsets(blurX, blurY, quality, K::finiteOr0(distance) * std::cos(a), K::finiteOr0(distance) * std::sin(a));
}

void DropShadowFilter::apply(uint32_t* px, int w, int h, int stride) const {
    double a = K::finiteOr0(angle) * kPi / 180;
    K::shadow(px, w, h, stride, K::finiteOr0(distance) * std::cos(a), K::finiteOr0(distance) * std::sin(a), color, alpha, blurX, blurY,
           strength, quality, inner, knockout, hideObject);
}

} // namespace pv
