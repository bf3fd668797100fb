#pragma once
#include <cstdint>
#include <optional>

#include "app/tracing/PixelImage.h"
#include "app/tracing/PixelPosition.h"

// Small pixel tests used when a mask is split into regions.
class BitmapDataUtil {
public:
    // A copy in which every pixel that reads non-zero becomes colour; 0 stays 0.
    static PixelImage toMonoChrome(const PixelImage& bitmap, uint32_t colour);
    // At least one pixel reads 0; never for a bitmap without alpha channel.
    static bool containsTransparentPixels(const PixelImage& bitmap);
    // From firstRow down, the first row holding a pixel with any alpha, and in
    // it the leftmost such pixel; none when no row is left.
    static std::optional<PixelPosition> getFirstNonTransparentPixel(const PixelImage& bitmap,
                                                                    int firstRow = 0);
};
