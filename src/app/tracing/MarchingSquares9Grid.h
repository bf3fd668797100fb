#pragma once

#include "app/tracing/Outline.h"
#include "app/tracing/PixelImage.h"
#include "app/tracing/RegionBitmap.h"
#include "platform/display/BitmapData.h"

// Walks a region's boundary with a 3 x 3 window over a copy of the bitmap
// doubled in size (every pixel a 2 x 2 block). It copes with regions that
// touch themselves at a pixel corner, where the 2 x 2 walk can go round in
// circles. Points are whole numbers in doubled pixels and lie on the
// region's own boundary pixels of the doubled copy.
class MarchingSquares9Grid {
public:
    static constexpr int MAX_POINTS = 30000;

    // Starts at the topmost set pixel of the leftmost column that has one.
    // A pattern the walk has no step for, coming back to the start, or
    // reaching MAX_POINTS points ends it; it never fails. Empty when nothing
    // is set.
    static Outline getBlobOutlinePoints(const RegionBitmap& bitmap);
    static Outline getBlobOutlinePoints(const PixelImage& bitmap);
    static Outline getBlobOutlinePoints(const pv::BitmapData& bitmap);
};
