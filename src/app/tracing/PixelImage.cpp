/*
 * Moves pixels between display bitmaps and plain ARGB arrays. Colours pass through readAs when
 * they are filled, set or copied in, so the array holds what a bitmap would read back. Positions
 * outside the image read as 0 and ignore writes.
 */
#include "app/tracing/PixelImage.h"

#include <algorithm>

#include "platform/display/BitmapData.h"

PixelImage::PixelImage(int w, int h, bool transp, uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), transparent(transp) {
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), readAs(fill));
}

uint32_t PixelImage::getPixel32(int x, int y) const {
    if (!contains(x, y)) return 0;
    // The array is public and may have been written directly, so the value is normalised again:
    // 0x00FF0000 reads as 0 with alpha and as 0xFFFF0000 without.
    return readAs(pixels[static_cast<size_t>(y) * width + x]);
}

void PixelImage::setPixel32(int x, int y, uint32_t argb) {
    if (!contains(x, y)) return;
    pixels[static_cast<size_t>(y) * width + x] = readAs(argb);
}

PixelImage PixelImage::fromBitmapData(const pv::BitmapData& bitmap) {
    PixelImage out;
    if (bitmap.disposed() || bitmap.width() <= 0 || bitmap.height() <= 0) return out;
    out.width = bitmap.width();
    out.height = bitmap.height();
    out.transparent = bitmap.transparent();
    out.pixels = bitmap.getPixels(bitmap.rect());
    for (uint32_t& p : out.pixels) p = out.readAs(p);
    return out;
}

std::shared_ptr<pv::BitmapData> PixelImage::toBitmapData() const {
    if (empty()) return nullptr;
    auto bitmap = pv::BitmapData::create(width, height, transparent, 0);
    copyInto(*bitmap);
    return bitmap;
}

void PixelImage::copyInto(pv::BitmapData& bitmap) const {
    // A size mismatch leaves the target untouched.
    if (bitmap.width() != width || bitmap.height() != height) return;
    bitmap.setPixels(bitmap.rect(), pixels);
}
