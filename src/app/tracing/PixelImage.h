#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace pv {
class BitmapData;
}

// A plain array of 32-bit ARGB pixels (not premultiplied), row by row, as a
// bitmap reads them back: a fully transparent pixel is 0. The tracing code
// works on these so that its inner loops never go through the display layer;
// callers holding a display bitmap copy its pixels in once and out once.
struct PixelImage {
    int width = 0;
    int height = 0;
    // false: a bitmap without alpha channel, every pixel reads opaque.
    bool transparent = true;
    std::vector<uint32_t> pixels;

    PixelImage() = default;
    PixelImage(int width, int height, bool transparent = true, uint32_t fill = 0);

    // The bitmap's pixels as they read back; empty for a disposed bitmap.
    static PixelImage fromBitmapData(const pv::BitmapData& bitmap);
    // A new bitmap holding these pixels; null when the image is empty.
    std::shared_ptr<pv::BitmapData> toBitmapData() const;
    // Writes the pixels back into a bitmap of the same size.
    void copyInto(pv::BitmapData& bitmap) const;

    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // A position outside the image reads as 0.
    uint32_t getPixel32(int x, int y) const;
    void setPixel32(int x, int y, uint32_t argb);

    // The value a pixel reads back as: alpha 0 reads as 0 whatever its colour
    // bits, and an image without alpha channel reads every pixel opaque.
    uint32_t readAs(uint32_t argb) const {
        if (!transparent) return argb | 0xFF000000u;
        return (argb >> 24) == 0 ? 0u : argb;
    }
};
