// Masks of any shape through colour counting, reduction, region extraction
// and both outline walks: every walk must end within its cap, never throw,
// and every outline must be a chain of single steps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/tracing/BitmapShapeExtractor.h"
#include "app/tracing/FastColourReducer.h"
#include "app/tracing/MarchingSquares.h"

namespace {

void checkChain(const Outline& o) {
    if (o.size() > 30000) std::abort();
    for (size_t i = 1; i < o.size(); ++i) {
        const double d = std::abs(o[i].x - o[i - 1].x) + std::abs(o[i].y - o[i - 1].y);
        if (d != 1.0 && d != 0.5) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int w = data[0] % 97;
    const int h = data[1] % 97;
    PixelImage img(w, h, true, 0);
    size_t k = 2;
    for (uint32_t& p : img.pixels) {
        if (k >= size) break;
        const uint8_t b = data[k++];
        // Low bit: set or clear; the rest picks a colour and an alpha.
        p = (b & 1) ? (uint32_t(b | 1) << 24 | uint32_t(b) * 0x9E3779u % 0xFFFFFFu) : 0u;
    }

    PixelImage colours = img;
    for (bool merge : {false, true}) {
        auto palette = FastColourReducer::indexColours(colours, true, true, merge);
        palette.insert(palette.begin(), ColourInfo(0, 999));
        FastColourReducer::reduce(colours, palette);
    }

    const ExtractedShapeCollection shapes = BitmapShapeExtractor::extractShapes(img);
    size_t pixels = 0;
    for (const RegionBitmap& r : shapes.all_shapes()) {
        pixels += r.pixelCount();
        checkChain(MarchingSquares::getBlobOutlinePointsClockwise(r));
    }
    if (pixels > img.pixels.size()) std::abort();
    checkChain(MarchingSquares::getBlobOutlinePointsClockwise(img));
    return 0;
}
