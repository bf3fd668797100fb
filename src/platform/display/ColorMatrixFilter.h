#pragma once
#include "platform/display/BitmapFilter.h"

#include <array>

namespace pv {

// 4 x 5 matrix on unpremultiplied channels (offsets in 0..255 units):
// R' = m0*R + m1*G + m2*B + m3*A + m4, then G', B', A' from the next rows.
class ColorMatrixFilter : public BitmapFilter {
public:
    ColorMatrixFilter() : matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0} {}
    explicit ColorMatrixFilter(const std::array<double, 20>& m) : matrix(m) {}
    std::array<double, 20> matrix;

    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<ColorMatrixFilter>(*this); }
    std::string name() const override { return "colorMatrix"; }
    FilterInsets insets() const override { return {}; }
    void apply(uint32_t* pixels, int width, int height, int strideWords) const override;
};

} // namespace pv
