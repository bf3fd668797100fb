/*
 * Declares a sprite that owns a picture's PNG bytes and strokes and draws both at one common
 * scale, fixed when the bytes are decoded.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/tracing/ColourPoints.h"
#include "platform/core/Connection.h"
#include "platform/display/Point.h"
#include "platform/display/Sprite.h"

namespace pv {
class Bitmap;
class Shape;
} // namespace pv

// One style tile of the bitmap import: the picture fitted into the tile
// under its strokes, drawn once the PNG has decoded.
class BitmapImportImagePreview : public pv::Sprite {
public:
    BitmapImportImagePreview(std::vector<uint8_t> pngBytes, pv::Point size, std::vector<ColourPoints> strokes,
                             bool lineOnly, double segEach, double tileWidth, double tileHeight);
    ~BitmapImportImagePreview() override;

    std::vector<uint8_t> pngBytes;
    pv::Point size;
    // Stroke width in picture pixels, raised to at least 1 by the constructor and multiplied by
    // scale_ when drawn.
    double segEach;

    bool lineOnlyMode() const { return lineOnly_; }
    const std::vector<ColourPoints>& colourPoints() const { return strokes_; }
    double scale() const { return scale_; }
    bool decoded() const { return picture_ != nullptr; }

    void plotPoints(const std::vector<ColourPoints>& strokes, bool lineOnly);

private:
    void pictureDecoded();

    std::vector<ColourPoints> strokes_;
    bool lineOnly_;
    double tileWidth_, tileHeight_;
    // Tile units per picture pixel; it stays 1 until the picture has decoded.
    double scale_ = 1;
    std::shared_ptr<pv::Shape> box_;
    std::shared_ptr<pv::Bitmap> picture_;
    std::shared_ptr<pv::Shape> layer_;
    // The decoding timer holds only a weak pointer to it, so a tile destroyed early is not
    // touched.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
