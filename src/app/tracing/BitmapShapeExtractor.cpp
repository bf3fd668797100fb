#include "app/tracing/BitmapShapeExtractor.h"

#include <algorithm>
#include <vector>

#include "app/tracing/BitmapDataUtil.h"

namespace {

struct Region {
    int minX, minY, maxX, maxY;
    // How many of the region's pixels lie in each outermost row and column.
    int top = 0, bottom = 0, left = 0, right = 0;
};

// Which regions are outlined. A region that fills a complete outermost row or
// column of the bitmap is not kept. Among the clear regions that is the
// background around the drawing: its outline would only be a frame round the
// whole picture, which the hand would then draw as if it were part of it.
// Holes inside a shape never fill a whole edge, so every real hole is kept
// and outlined, and so is every shape that stops short of spanning the
// picture. A mask with no clear pixel at all is one shape and never gets
// here. The import then drops what is too small to draw on its own.
bool keepRegion(const Region& r, int width, int height) {
    return r.top < width && r.bottom < width && r.left < height && r.right < height;
}

} // namespace

ExtractedShapeCollection BitmapShapeExtractor::extractShapes(const PixelImage& mask) {
    ExtractedShapeCollection out;
    const int w = mask.width;
    const int h = mask.height;
    if (mask.empty()) return out;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);

    if (!BitmapDataUtil::containsTransparentPixels(mask)) {
        out.addShape(RegionBitmap(w, h, 0, 0, w, h, std::vector<uint8_t>(n, 1)));
        return out;
    }

    std::vector<uint8_t> set(n);
    for (size_t i = 0; i < n; ++i) set[i] = mask.readAs(mask.pixels[i]) != 0;

    // One scan in row order finds each region at its first pixel, the same
    // order as repeatedly taking the first remaining pixel and removing its
    // region, without rescanning what has been taken.
    std::vector<uint8_t> taken(n, 0);
    std::vector<int> stack;
    std::vector<int> members;
    stack.reserve(1024);
    members.reserve(n);
    for (size_t start = 0; start < n; ++start) {
        if (taken[start]) continue;
        const uint8_t value = set[start];
        members.clear();
        stack.clear();
        stack.push_back(static_cast<int>(start));
        taken[start] = 1;
        Region r{w, h, -1, -1};
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            members.push_back(i);
            const int x = i % w;
            const int y = i / w;
            r.minX = std::min(r.minX, x);
            r.maxX = std::max(r.maxX, x);
            r.minY = std::min(r.minY, y);
            r.maxY = std::max(r.maxY, y);
            r.top += y == 0;
            r.bottom += y == h - 1;
            r.left += x == 0;
            r.right += x == w - 1;
            auto visit = [&](int j) {
                if (!taken[j] && set[j] == value) {
                    taken[j] = 1;
                    stack.push_back(j);
                }
            };
            if (x > 0) visit(i - 1);
            if (x < w - 1) visit(i + 1);
            if (y > 0) visit(i - w);
            if (y < h - 1) visit(i + w);
        }
        if (!keepRegion(r, w, h)) continue;

        const int bw = r.maxX - r.minX + 1;
        const int bh = r.maxY - r.minY + 1;
        std::vector<uint8_t> cells(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0);
        for (int i : members) {
            cells[static_cast<size_t>(i / w - r.minY) * bw + (i % w - r.minX)] = 1;
        }
        RegionBitmap region(w, h, r.minX, r.minY, bw, bh, std::move(cells));
        if (value) out.shapes.push_back(std::move(region));
        else out.negative_shapes.push_back(std::move(region));
    }
    return out;
}
