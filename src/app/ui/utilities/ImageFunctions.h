#pragma once
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"

#include <memory>

// Boxes, rasterising, fitting into cells and tinting, shared by the whole
// toolkit. Colours are 24-bit RGB; -1 means none.
class ImageFunctions {
public:
    ImageFunctions() = delete;

    // A sprite holding one rectangle (from the origin, or centred on it).
    static std::shared_ptr<pv::Sprite> createSpriteBox(double width, double height, uint32_t colour,
                                                       double fillAlpha = 1, double alpha = 1, bool centred = false,
                                                       int outlineColour = -1, double cornerSize = 0);

    // A picture of the object in a transparent bitmap that starts white at
    // opacity 0; scaled to width x height when both are above 0. An object
    // that cannot be drawn (empty, non-finite bounds) gives a 1 x 1 bitmap,
    // and one past the bitmap limits is scaled down to fit; both are logged.
    static std::shared_ptr<pv::BitmapData> imageToBitmapData(pv::DisplayObject& object, double width = -1,
                                                            double height = -1, bool keepAspect = false);

    static std::shared_ptr<pv::Bitmap> imageFromBitmapData(std::shared_ptr<pv::BitmapData> data, double width = -1,
                                                          double height = -1, bool keepAspect = false);

    // The object (tinted when colour >= 0, shrunk per axis to fit) centred
    // on an invisible width x height box.
    static std::shared_ptr<pv::Sprite> imageCenteredWithin(std::shared_ptr<pv::DisplayObject> object, double width,
                                                          double height, int colour = -1);

    // Every pixel takes the colour's RGB, keeping its own opacity; with
    // includeChildren the direct children too (one level).
    static pv::DisplayObject& recolour(pv::DisplayObject& object, uint32_t colour, bool includeChildren = true);
};
