#pragma once

#include "app/tracing/ExtractedShapeCollection.h"
#include "app/tracing/PixelImage.h"
#include "platform/display/BitmapData.h"

// Splits a mask into its edge-connected (4-neighbour) regions: the regions of
// the set pixels as shapes, then the regions of the clear pixels as
// negative shapes. Within each list regions come in the order of their first
// pixel, top row first and left to right within a row.
class BitmapShapeExtractor {
public:
    // The mask is only read; a pixel is set when it reads non-zero.
    static ExtractedShapeCollection extractShapes(const PixelImage& mask);
    static ExtractedShapeCollection extractShapes(const pv::BitmapData& mask);
};
