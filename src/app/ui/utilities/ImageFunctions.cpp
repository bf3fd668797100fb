/*
 * Draws box sprites, rasterises display objects, shows bitmaps at a wanted size, centres objects
 * in cells and tints them. Nothing is kept between calls: a function returns a new object or
 * changes the one it was given. imageCenteredWithin takes its cell from createSpriteBox and its
 * tint from recolour. imageToBitmapData and imageFromBitmapData are counterparts, the first
 * turning an object into pixels and the second putting pixels on display.
 */
#include "app/ui/utilities/ImageFunctions.h"

#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("ui.utilities::ImageFunctions"); }
} // namespace

std::shared_ptr<pv::Sprite> ImageFunctions::createSpriteBox(double width, double height, uint32_t colour,
                                                            double fillAlpha, double alpha, bool centred,
                                                            int outlineColour, double cornerSize) {
    auto box = pv::Sprite::create();
    auto& g = box->graphics();
    // Has to come before the shape, which is outlined with the style in force when it is drawn.
    // Black is 0, so the test is for a negative number.
    if (outlineColour >= 0) g.lineStyle(1, uint32_t(outlineColour));
    g.beginFill(colour, fillAlpha);
    double x = centred ? -width / 2 : 0, y = centred ? -height / 2 : 0;
    if (cornerSize > 0)
        g.drawRoundRect(x, y, width, height, cornerSize, cornerSize);
    else
        g.drawRect(x, y, width, height);
    g.endFill();
    box->setAlpha(alpha);
    return box;
}

std::shared_ptr<pv::BitmapData> ImageFunctions::imageToBitmapData(pv::DisplayObject& object, double width,
                                                                 double height, bool keepAspect) {
    constexpr uint32_t kClearWhite = 0x00FFFFFF;
    pv::Rectangle b = object.localBounds(true);
    bool finite = std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height);
    // The bounds are divisors further down, so zero and non-finite sizes have to leave here.
    if (!finite || !(b.width > 0) || !(b.height > 0)) {
        SupportLog::report(source(), "imageToBitmapData: nothing to draw, 1 x 1 instead", 1);
        return pv::BitmapData::create(1, 1, true, kClearWhite);
    }
    // Drawing may begin at negative coordinates, which a bitmap cannot hold: bounds starting at
    // -20, -10 are shifted by 20, 10 to begin at 0, 0.
    pv::Matrix m(1, 0, 0, 1, -b.x, -b.y);
    double sx = 1, sy = 1;
    bool scaled = width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height);
    if (scaled) {
        sx = width / b.width;
        sy = height / b.height;
        // The smaller factor fits both sides. A 200 x 100 object asked for at 100 x 100 gives 0.5
        // and 1, so both become 0.5; the bitmap stays 100 x 100 and the picture fills its upper
        // half.
        if (keepAspect) sx = sy = std::min(sx, sy);
    }
    double outW = width > 0 && std::isfinite(width) ? width : std::floor(b.width);
    double outH = height > 0 && std::isfinite(height) ? height : std::floor(b.height);
    outW = std::max(1.0, std::floor(outW));
    outH = std::max(1.0, std::floor(outH));
    // Past the bitmap limits the whole picture is scaled down to fit.
    double fit = std::min({1.0, pv::BitmapData::kMaxSide / outW, pv::BitmapData::kMaxSide / outH,
                           std::sqrt(double(pv::BitmapData::kMaxPixels) / (outW * outH))});
    // Area changes with the square of the factor, hence the root above: four times the allowed
    // pixels gives 0.5. The picture's factors shrink along with the sides so that the two still
    // match.
    if (fit < 1) {
        SupportLog::report(source(), "imageToBitmapData: " + pv::numberToString(outW) + " x " +
                                         pv::numberToString(outH) + " is too large, scaled to fit",
                           1);
        outW = std::max(1.0, std::floor(outW * fit));
        outH = std::max(1.0, std::floor(outH * fit));
        sx *= fit;
        sy *= fit;
    }
    m.scale(sx, sy);
    auto data = pv::BitmapData::create(int(outW), int(outH), true, kClearWhite);
    data->draw(object, m, {}, pv::BlendMode::Normal, std::nullopt, true, pv::StageQuality::Best);
    return data;
}

std::shared_ptr<pv::Bitmap> ImageFunctions::imageFromBitmapData(std::shared_ptr<pv::BitmapData> data, double width,
                                                               double height, bool keepAspect) {
    auto bmp = pv::Bitmap::create(data, true);
    if (data && width > 0 && height > 0) {
        if (keepAspect) {
            double s = std::min(width / data->width(), height / data->height());
            bmp->setScaleX(s);
            bmp->setScaleY(s);
        } else {
            bmp->setScaleX(width / data->width());
            bmp->setScaleY(height / data->height());
        }
    }
    return bmp;
}

std::shared_ptr<pv::Sprite> ImageFunctions::imageCenteredWithin(std::shared_ptr<pv::DisplayObject> object,
                                                                double width, double height, int colour) {
    // The fill has opacity 0, yet the rectangle still gives the holder the full cell size when the
    // object is smaller.
    auto holder = createSpriteBox(width, height, 0, 0);
    if (colour >= 0) recolour(*object, uint32_t(colour), false);
    // Each axis is limited alone, so proportions can change: 200 x 50 in a 100 x 100 cell becomes
    // 100 x 50 and is placed at 0, 25.
    if (object->width() > width) object->setWidth(width);
    if (object->height() > height) object->setHeight(height);
    object->setX(width / 2 - object->width() / 2);
    object->setY(height / 2 - object->height() / 2);
    holder->addChild(object);
    return holder;
}

pv::DisplayObject& ImageFunctions::recolour(pv::DisplayObject& object, uint32_t colour, bool includeChildren) {
    auto tint = [colour](pv::DisplayObject& o) {
        pv::ColorTransform ct = o.colorTransform();
        // With the multipliers at 0 the offsets alone set the colour: 0x336699 gives 51, 102 and
        // 153. The alpha parts stay as read, which keeps the opacity.
        ct.redMultiplier = ct.greenMultiplier = ct.blueMultiplier = 0;
        ct.redOffset = (colour >> 16) & 0xFF;
        ct.greenOffset = (colour >> 8) & 0xFF;
        ct.blueOffset = colour & 0xFF;
        o.setColorTransform(ct);
    };
    tint(object);
    if (includeChildren)
        if (auto* c = dynamic_cast<pv::DisplayObjectContainer*>(&object))
            for (auto& child : c->children()) tint(*child);
    return object;
}
