/*
 * Holds the settings of a bevel effect as public fields and exposes them through the BitmapFilter
 * interface. BitmapData::applyFilter shows the order of use: insets() gives the margins by which
 * the buffer is enlarged, then apply() rewrites that buffer in place.
 */
#pragma once
#include "platform/display/BitmapFilter.h"

#include <string>

namespace pv {

// Highlight and shadow edges from the object's alpha, offset along angle.
// type: "inner", "outer" or "full".
class BevelFilter : public BitmapFilter {
public:
    explicit BevelFilter(double distance = 4, double angle = 45, uint32_t highlightColor = 0xFFFFFF,
                         double highlightAlpha = 1, uint32_t shadowColor = 0, double shadowAlpha = 1,
                         double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                         std::string type = "inner", bool knockout = false)
        : distance(distance), angle(angle), highlightColor(highlightColor), highlightAlpha(highlightAlpha),
          shadowColor(shadowColor), shadowAlpha(shadowAlpha), blurX(blurX), blurY(blurY), strength(strength),
          quality(quality), type(std::move(type)), knockout(knockout) {}
    double distance, angle;
    uint32_t highlightColor;
    double highlightAlpha;
    uint32_t shadowColor;
    double shadowAlpha, blurX, blurY, strength;
    int quality;
    std::string type;
    bool knockout;

    // The implicit copy constructor does the work, so a field added to this class is carried into
    // the copy without a change here.
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<BevelFilter>(*this); }
    std::string name() const override { return "bevel"; }
    FilterInsets insets() const override;
    // strideWords counts 32-bit words, not bytes as BitmapData::stride() does.
    void apply(uint32_t* pixels, int width, int height, int strideWords) const override;
};

} // namespace pv
