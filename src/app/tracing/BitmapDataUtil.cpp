/*
 * Answers simple questions about a mask's pixels on a PixelImage; the display bitmap overloads
 * convert to one first and hand over, so both forms share a single set of rules.
 */
#include "app/tracing/BitmapDataUtil.h"

#include <algorithm>

PixelImage BitmapDataUtil::toMonoChrome(const PixelImage& bitmap, uint32_t colour) {
    PixelImage out = bitmap;
    // The new value goes through the copy's own readAs as well, so the image's reading rule
    // applies to it just as to the pixels.
    for (uint32_t& p : out.pixels) p = out.readAs(p) > 0 ? out.readAs(colour) : 0u;
    return out;
}

bool BitmapDataUtil::containsTransparentPixels(const PixelImage& bitmap) {
    if (!bitmap.transparent) return false;
    return std::any_of(bitmap.pixels.begin(), bitmap.pixels.end(),
                       [&](uint32_t p) { return bitmap.readAs(p) == 0; });
}

std::optional<PixelPosition> BitmapDataUtil::getFirstNonTransparentPixel(const PixelImage& bitmap,
                                                                         int firstRow) {
    // A negative firstRow starts at the top; one at or past the height skips the loop and gives
    // none.
    for (int y = std::max(firstRow, 0); y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if ((bitmap.getPixel32(x, y) >> 24) != 0) return PixelPosition{x, y};
        }
    }
    return std::nullopt;
}

std::shared_ptr<pv::BitmapData> BitmapDataUtil::toMonoChrome(const pv::BitmapData& bitmap,
                                                             uint32_t colour) {
    return toMonoChrome(PixelImage::fromBitmapData(bitmap), colour).toBitmapData();
}

bool BitmapDataUtil::containsTransparentPixels(const pv::BitmapData& bitmap) {
    return containsTransparentPixels(PixelImage::fromBitmapData(bitmap));
}

std::optional<PixelPosition> BitmapDataUtil::getFirstNonTransparentPixel(const pv::BitmapData& bitmap,
                                                                         int firstRow) {
    return getFirstNonTransparentPixel(PixelImage::fromBitmapData(bitmap), firstRow);
}
