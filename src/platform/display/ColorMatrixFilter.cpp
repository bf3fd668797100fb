/*
 * Recolours each pixel on its own: colour is divided by alpha, run through the matrix, clamped,
 * then premultiplied with the new alpha.
 */
#include "platform/display/ColorMatrixFilter.h"

#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {
using K = FilterKernels;
} // namespace

void ColorMatrixFilter::apply(uint32_t* px, int w, int h, int stride) const {
    // One non-finite entry leaves the whole buffer untouched, since clamp would pass a NaN on to
    // lround.
    for (double v : matrix)
        if (!std::isfinite(v)) return;
    const auto& m = matrix;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = px[std::size_t(y) * stride + x];
            double A = p >> 24;
            double R = 0, G = 0, B = 0;
            // At alpha 0 the colour stays 0, which avoids a division by zero; offsets can still
            // make the pixel visible.
            if (A > 0) {
                R = ((p >> 16) & 0xFF) * 255.0 / A;
                G = ((p >> 8) & 0xFF) * 255.0 / A;
                B = (p & 0xFF) * 255.0 / A;
            }
            auto row = [&](int r) {
                return std::clamp(m[r * 5] * R + m[r * 5 + 1] * G + m[r * 5 + 2] * B + m[r * 5 + 3] * A + m[r * 5 + 4], 0.0,
                                  255.0);
            };
            double r = row(0), g = row(1), b = row(2), a = row(3);
            // With a = 128 and r = 255 the stored red is 128.
            double k = a / 255.0;
            p = (uint32_t(std::lround(a)) << 24) | (uint32_t(std::lround(r * k)) << 16) |
                (uint32_t(std::lround(g * k)) << 8) | uint32_t(std::lround(b * k));
        }
}

} // namespace pv
