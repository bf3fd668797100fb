#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "app/tracing/PixelImage.h"
#include "app/tracing/PixelPosition.h"
#include "platform/display/BitmapData.h"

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

    // The same tests on a display bitmap; toMonoChrome gives null for a
    // disposed one.
    static std::shared_ptr<pv::BitmapData> toMonoChrome(const pv::BitmapData& bitmap,
                                                        uint32_t colour);
    static bool containsTransparentPixels(const pv::BitmapData& bitmap);
    static std::optional<PixelPosition> getFirstNonTransparentPixel(const pv::BitmapData& bitmap,
                                                                    int firstRow = 0);
};
