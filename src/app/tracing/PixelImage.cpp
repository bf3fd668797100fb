#include "app/tracing/PixelImage.h"

#include <algorithm>

PixelImage::PixelImage(int w, int h, bool transp, uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), transparent(transp) {
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), readAs(fill));
}

uint32_t PixelImage::getPixel32(int x, int y) const {
    if (!contains(x, y)) return 0;
    return readAs(pixels[static_cast<size_t>(y) * width + x]);
}

void PixelImage::setPixel32(int x, int y, uint32_t argb) {
    if (!contains(x, y)) return;
    pixels[static_cast<size_t>(y) * width + x] = readAs(argb);
}
