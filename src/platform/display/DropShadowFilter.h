#pragma once
#include "platform/display/BitmapFilter.h"

namespace pv {

// A blurred, offset copy of the object's alpha in one colour, behind the
// object (or inside it when inner). angle in degrees.
class DropShadowFilter : public BitmapFilter {
public:
    explicit DropShadowFilter(double distance = 4, double angle = 45, uint32_t color = 0, double alpha = 1,
                              double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                              bool inner = false, bool knockout = false, bool hideObject = false)
        : distance(distance), angle(angle), color(color), alpha(alpha), blurX(blurX), blurY(blurY),
          strength(strength), quality(quality), inner(inner), knockout(knockout), hideObject(hideObject) {}
    double distance, angle;
    uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout, hideObject;

    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<DropShadowFilter>(*this); }
    std::string name() const override { return inner ? "innerShadow" : "dropShadow"; }
    FilterInsets insets() const override;
    void apply(uint32_t* pixels, int width, int height, int strideWords) const override;
};

} // namespace pv
