#include "app/gif/GIFFrame.h"

#include <cstring>

// GIF pixels are fully opaque or fully transparent black, for which the
// premultiplied storage equals the unpremultiplied value: rows copy as is.
bool GIFFrame::assignPixels(const std::vector<std::uint32_t>& argb, int width, int height) {
    try {
        bitmapData = pv::BitmapData::create(width, height, true, 0);
    } catch (const pv::BitmapSizeError&) {
        bitmapData.reset();
        return false;
    }
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmapData->row(y), argb.data() + std::size_t(y) * std::size_t(width), rowBytes);
    bitmapData->markDirty();
    return true;
}

bool GIFFrame::copyPixelsTo(std::vector<std::uint32_t>& argb) const {
    if (!bitmapData || bitmapData->disposed()) return false;
    const int w = bitmapData->width(), h = bitmapData->height();
    argb.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(argb.data() + std::size_t(y) * std::size_t(w), bitmapData->row(y), std::size_t(w) * 4);
    return true;
}
