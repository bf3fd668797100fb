/*
 * Shows an imported picture in a tile with its strokes on top. The constructor lays down a
 * transparent box and an empty stroke layer, then leaves the decoding to a later turn of the event
 * loop. pictureDecoded() fits the picture, lines the layer up with it and calls plotPoints(),
 * which can be called again to show other strokes.
 */
#include "app/screens/edit/images/BitmapImportImagePreview.h"

#include <algorithm>

#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Shape.h"

BitmapImportImagePreview::BitmapImportImagePreview(std::vector<uint8_t> pngBytes_, pv::Point size_,
                                                   std::vector<ColourPoints> strokes, bool lineOnly,
                                                   double segEach_, double tileWidth, double tileHeight)
    : pngBytes(std::move(pngBytes_)), size(size_), segEach(std::max(1.0, segEach_)), strokes_(std::move(strokes)),
      lineOnly_(lineOnly), tileWidth_(tileWidth), tileHeight_(tileHeight) {
    box_ = std::make_shared<pv::Shape>();
    // Filled with alpha 0: it cannot be seen, but gives the sprite the size of the whole tile
    // before the picture is there.
    box_->graphics().beginFill(0xFFFFFF, 0);
    box_->graphics().drawRect(0, 0, tileWidth, tileHeight);
    box_->graphics().endFill();
    addChild(box_);
    layer_ = std::make_shared<pv::Shape>();
    addChild(layer_);
    // Decoded on a later turn, as a loaded picture would arrive.
    std::weak_ptr<bool> alive = alive_;
    pv::EventLoop::current().setTimeout(
        [this, alive] {
            if (alive.lock()) pictureDecoded();
        },
        0);
}

BitmapImportImagePreview::~BitmapImportImagePreview() = default;

void BitmapImportImagePreview::pictureDecoded() {
    auto decoded = pv::ImageDecoder::decode(pngBytes);
    // On failure nothing is drawn, strokes included, and decoded() stays false.
    if (!decoded) return;
    const double w = decoded.bitmap->width(), h = decoded.bitmap->height();
    // The smaller ratio fits both sides: 800 by 600 in a tile of 200 by 200 gives min(0.25, 0.33)
    // = 0.25, so 200 by 150 placed at y = 25. Small pictures are enlarged.
    scale_ = std::min(tileWidth_ / w, tileHeight_ / h);
    picture_ = pv::Bitmap::create(decoded.bitmap, true);
    picture_->setAlpha(0.9);
    picture_->setScaleX(scale_);
    picture_->setScaleY(scale_);
    picture_->setX((tileWidth_ - w * scale_) / 2);
    picture_->setY((tileHeight_ - h * scale_) / 2);
    // Index 1 lies between the box at 0 and the stroke layer, which must stay on top.
    addChildAt(picture_, 1);
    layer_->setX(picture_->x());
    layer_->setY(picture_->y());
    plotPoints(strokes_, lineOnly_);
}

// Points are in picture pixels and scaled here, so a call before decoding draws at scale 1. The
// arguments are not stored: colourPoints() and lineOnlyMode() keep giving the constructor's
// values.
void BitmapImportImagePreview::plotPoints(const std::vector<ColourPoints>& strokes, bool lineOnly) {
    if (picture_) picture_->setVisible(!lineOnly);
    pv::Graphics& g = layer_->graphics();
    g.clear();
    if (!lineOnly) g.lineStyle(segEach * scale_, 0, 0.3);
    for (const ColourPoints& list : strokes) {
        if (list.points.empty()) continue;
        if (lineOnly) g.lineStyle(segEach * scale_, list.colour, 1);
        g.moveTo(list.points[0].x * scale_, list.points[0].y * scale_);
        for (size_t i = 1; i < list.points.size(); ++i) g.lineTo(list.points[i].x * scale_, list.points[i].y * scale_);
    }
}
