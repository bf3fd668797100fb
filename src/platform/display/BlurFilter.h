#pragma once
#include "platform/display/BitmapFilter.h"

namespace pv {

// Box blur: `quality` passes of a box blurX wide and blurY high.
class BlurFilter : public BitmapFilter {
public:
    explicit BlurFilter(double blurX = 4, double blurY = 4, int quality = 1)
        : blurX(blurX), blurY(blurY), quality(quality) {}
    double blurX, blurY;
    int quality;

    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<BlurFilter>(*this); }
    std::string name() const override { return "blur"; }
    FilterInsets insets() const override;
    void apply(uint32_t* pixels, int width, int height, int strideWords) const override;
};

} // namespace pv
