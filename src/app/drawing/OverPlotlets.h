#pragma once
#include "platform/display/Sprite.h"

#include <memory>

namespace pv {
class BitmapData;
}

// The paper overlay of a canvas: one tiled texture for the paper style
// (none for plain paper, style 1, and for unknown styles).
class OverPlotlets : public pv::Sprite {
public:
    static constexpr int TEXTURE_SIZE = 256;

    OverPlotlets();
    int styleIndex() const { return styleIndex_; }
    void setStyleIndex(int style);
    void setWidth(double w) override;
    void setHeight(double h) override;
    double width() const override { return width_; }
    double height() const override { return height_; }
    // The texture of a style, made once per style: seamless, grey on white,
    // for a multiply blend. None for 1 and for styles outside 0 to 8.
    static std::shared_ptr<pv::BitmapData> texture(int style);

private:
    void paint();
    int styleIndex_ = 1;
    double width_ = 0;
    double height_ = 0;
};
