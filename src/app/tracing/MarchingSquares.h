#pragma once
#include <optional>
#include <stdexcept>
#include <string>

#include "app/tracing/Outline.h"
#include "app/tracing/PixelImage.h"
#include "app/tracing/PixelPosition.h"
#include "app/tracing/RegionBitmap.h"
#include "platform/display/BitmapData.h"

// Traces a region's boundary clockwise with a 2 x 2 window on the pixel grid.
// A point (x, y) stands for the window of the pixels (x, y) to (x + 1, y + 1),
// so it is the pixel corner (x + 1, y + 1); points are whole numbers.
class MarchingSquares {
public:
    static constexpr int MAX_POINTS = 10000;

    // Thrown for a window pattern the walk has no step for.
    class Error : public std::runtime_error {
    public:
        explicit Error(const std::string& pattern);
    };

    // The clockwise outline of the region, starting one pixel up and left of
    // its first set pixel in row order; empty when nothing is set. When the
    // 2 x 2 walk has not closed after MAX_POINTS - 1 steps, the region is
    // walked again by MarchingSquares9Grid and those points, halved (so
    // multiples of 0.5), are returned instead. Throws Error.
    static Outline getBlobOutlinePointsClockwise(const RegionBitmap& region);
    static Outline getBlobOutlinePointsClockwise(const PixelImage& region);
    static Outline getBlobOutlinePointsClockwise(const pv::BitmapData& region);

    // The 2 x 2 walk from the given point: the closed outline, or none when
    // it has not come back to the start within MAX_POINTS - 1 steps.
    // Throws Error.
    static std::optional<Outline> getPoints(const RegionBitmap& region, PixelPosition start);

    static std::optional<PixelPosition> getFirstNonTransparentPixel(const RegionBitmap& region,
                                                                    int firstRow = 0);
};
