#include "app/tracing/BitmapShapeExtractor.h"

#include <algorithm>
#include <vector>

#include "app/tracing/BitmapDataUtil.h"

namespace {

// A horizontal run of equal pixels in one row: [x0, x1) in row y.
struct Run {
    int y, x0, x1;
    uint8_t value;
};

struct Region {
    uint8_t value;
    int minX, minY, maxX, maxY;
    // How many of the region's pixels lie in each outermost row and column.
    int top = 0, bottom = 0, left = 0, right = 0;
    std::vector<uint8_t> cells;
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

int findRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The smaller index stays the root, so a region's root is its first run in
// row order and holds its first pixel.
void join(std::vector<int>& parent, int a, int b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a < b) parent[b] = a;
    else if (b < a) parent[a] = b;
}

} // namespace

ExtractedShapeCollection BitmapShapeExtractor::extractShapes(const PixelImage& mask) {
    ExtractedShapeCollection out;
    const int w = mask.width;
    const int h = mask.height;
    if (mask.empty()) return out;

    if (!BitmapDataUtil::containsTransparentPixels(mask)) {
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
        out.addShape(RegionBitmap(w, h, 0, 0, w, h, std::vector<uint8_t>(n, 1)));
        return out;
    }

    // Regions are found as runs joined to the touching runs of equal value in
    // the row above (4-neighbour connection). This gives the same regions in
    // the same order as repeatedly taking the first remaining pixel in row
    // order and removing what a flood fill from it reaches, at the cost of a
    // single pass over the pixels.
    std::vector<Run> runs;
    std::vector<int> parent;
    runs.reserve(static_cast<size_t>(h) * 8);
    size_t prevBegin = 0, prevEnd = 0;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = mask.pixels.data() + static_cast<size_t>(y) * w;
        const size_t rowBegin = runs.size();
        int x = 0;
        while (x < w) {
            const uint8_t v = mask.readAs(row[x]) != 0;
            int e = x + 1;
            while (e < w && (mask.readAs(row[e]) != 0) == v) ++e;
            runs.push_back({y, x, e, v});
            parent.push_back(static_cast<int>(runs.size() - 1));
            x = e;
        }
        const size_t rowEnd = runs.size();
        // Runs of both rows are sorted by x: walk them together.
        size_t a = prevBegin, b = rowBegin;
        while (a < prevEnd && b < rowEnd) {
            if (runs[a].value == runs[b].value && runs[a].x0 < runs[b].x1 && runs[b].x0 < runs[a].x1)
                join(parent, static_cast<int>(a), static_cast<int>(b));
            if (runs[a].x1 < runs[b].x1) ++a;
            else ++b;
        }
        prevBegin = rowBegin;
        prevEnd = rowEnd;
    }

    std::vector<int> regionOf(runs.size(), -1);
    std::vector<Region> regions;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const int root = findRoot(parent, static_cast<int>(i));
        if (root == static_cast<int>(i)) {
            regionOf[i] = static_cast<int>(regions.size());
            regions.push_back({run.value, run.x0, run.y, run.x1 - 1, run.y});
        } else {
            regionOf[i] = regionOf[root];
        }
        Region& r = regions[regionOf[i]];
        r.minX = std::min(r.minX, run.x0);
        r.maxX = std::max(r.maxX, run.x1 - 1);
        r.maxY = run.y;
        if (run.y == 0) r.top += run.x1 - run.x0;
        if (run.y == h - 1) r.bottom += run.x1 - run.x0;
        r.left += run.x0 == 0;
        r.right += run.x1 == w;
    }

    for (Region& r : regions) {
        if (keepRegion(r, w, h))
            r.cells.assign(static_cast<size_t>(r.maxX - r.minX + 1) * (r.maxY - r.minY + 1), 0);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Region& r = regions[regionOf[i]];
        if (r.cells.empty()) continue;
        const Run& run = runs[i];
        uint8_t* row = r.cells.data() + static_cast<size_t>(run.y - r.minY) * (r.maxX - r.minX + 1);
        std::fill(row + (run.x0 - r.minX), row + (run.x1 - r.minX), uint8_t(1));
    }
    // Roots ascend in row order, so the regions already stand in the order of
    // their first pixel.
    for (Region& r : regions) {
        if (r.cells.empty()) continue;
        RegionBitmap region(w, h, r.minX, r.minY, r.maxX - r.minX + 1, r.maxY - r.minY + 1,
                            std::move(r.cells));
        if (r.value) out.shapes.push_back(std::move(region));
        else out.negative_shapes.push_back(std::move(region));
    }
    return out;
}

ExtractedShapeCollection BitmapShapeExtractor::extractShapes(const pv::BitmapData& mask) {
    return extractShapes(PixelImage::fromBitmapData(mask));
}
