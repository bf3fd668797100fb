/*
 * Takes masks to outlines and back: a figure given as a formula is painted into a mask, split into
 * regions, traced, and the outlines are filled again for a pixel by pixel comparison. iouOfTrace
 * runs that chain, with fillEvenOdd as a rasteriser of the test's own. Painting and filling both
 * sample at pixel centres, so the two pictures can be compared directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/tracing/BitmapShapeExtractor.h"
#include "app/tracing/MarchingSquares.h"

// The traced outlines of a mask, filled even-odd, must cover the mask: the
// shapes' outlines add their area and the holes' outlines take it away.

namespace {

using Inside = std::function<bool(double x, double y)>;

PixelImage paint(int w, int h, const Inside& inside) {
    PixelImage img(w, h, true, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inside(x + 0.5, y + 0.5)) img.setPixel32(x, y, 0xFF000000u);
    return img;
}

// Even-odd scanline fill sampled at pixel centres. A 2 x 2 outline point
// (x, y) is the pixel corner (x + 1, y + 1).
std::vector<uint8_t> fillEvenOdd(const std::vector<Outline>& outlines, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
    std::vector<double> xs;
    for (int y = 0; y < h; ++y) {
        const double yc = y + 0.5;
        xs.clear();
        for (const Outline& o : outlines) {
            for (size_t i = 0; i < o.size(); ++i) {
                const pv::Point a{o[i].x + 1, o[i].y + 1};
                const pv::Point& n = o[(i + 1) % o.size()];
                const pv::Point b{n.x + 1, n.y + 1};
                // An edge counts only if its ends lie on different sides of the scanline. This
                // skips horizontal edges, which would divide by zero below, and counts a corner
                // shared by two edges once when it lies exactly on the line, as points at half
                // steps can.
                if ((a.y <= yc) == (b.y <= yc)) continue;
                xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Starts at the first pixel whose centre is not left of the crossing. Crossings at 2
            // and 5 give ceil(1.5) = 2 and fill columns 2, 3 and 4, since 5.5 is beyond the end.
            for (int x = std::max(0, int(std::ceil(xs[k] - 0.5))); x < w && x + 0.5 < xs[k + 1]; ++x)
                out[static_cast<size_t>(y) * w + x] = 1;
        }
    }
    return out;
}

double iouOfTrace(const PixelImage& mask, size_t* shapes, size_t* holes) {
    auto c = BitmapShapeExtractor::extractShapes(mask);
    *shapes = c.shapes.size();
    *holes = c.negative_shapes.size();
    std::vector<Outline> outlines;
    for (const RegionBitmap& r : c.all_shapes())
        outlines.push_back(MarchingSquares::getBlobOutlinePointsClockwise(r));
    const auto filled = fillEvenOdd(outlines, mask.width, mask.height);
    // Intersection over union falls for missing pixels as well as for surplus ones.
    size_t both = 0, either = 0;
    for (size_t i = 0; i < filled.size(); ++i) {
        const bool m = mask.pixels[i] != 0;
        both += m && filled[i];
        either += m || filled[i];
    }
    // With nothing set on either side the pictures agree, and a division by zero is avoided.
    return either ? double(both) / double(either) : 1.0;
}

bool disk(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The far sides are excluded, so a box from 10 to 80 covers columns 10 to 79.
bool box(double x, double y, double x0, double y0, double x1, double y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

struct Case {
    const char* what;
    int w, h;
    Inside inside;
    size_t shapes, holes;
};

TEST(TracedCoverage, OutlinesFilledEvenOddCoverTheMask) {
    const std::vector<Case> cases = {
        {"disk with two holes", 100, 100,
         [](double x, double y) {
             return disk(x, y, 50, 50, 35) && !disk(x, y, 38, 45, 8) && !disk(x, y, 63, 56, 9);
         },
         1, 2},
        {"ring round an island", 120, 110,
         [](double x, double y) {
             return (disk(x, y, 60, 55, 42) && !disk(x, y, 60, 55, 26)) || disk(x, y, 60, 55, 11);
         },
         2, 1},
        {"frame with windows, an L and a bar", 140, 100,
         [](double x, double y) {
             const bool frame = box(x, y, 10, 10, 80, 90) && !box(x, y, 20, 20, 45, 45) &&
                                !box(x, y, 50, 20, 70, 45) && !box(x, y, 20, 55, 70, 80);
             // The two boxes overlap in one corner, so the L is a single region. The bar starts at
             // row 85, five rows below the L, and counts as a third shape.
             const bool ell = box(x, y, 90, 10, 100, 80) || box(x, y, 90, 70, 130, 80);
             const bool bar = box(x, y, 100, 85, 135, 92);
             return frame || ell || bar;
         },
         3, 3},
        {"ellipse and a thick diagonal", 150, 120,
         [](double x, double y) {
             const double ex = (x - 50) / 40, ey = (y - 60) / 25;
             // Perpendicular distance from the line through (90, 10) at 45 degrees; up to 5 on
             // each side gives a band 10 wide.
             const double d = std::abs((x - 90) - (y - 10)) / std::sqrt(2.0);
             return ex * ex + ey * ey <= 1 || (d <= 5 && x > 90 && x < 140 && y > 10 && y < 110);
         },
         2, 0},
    };
    for (const Case& c : cases) {
        size_t shapes = 0, holes = 0;
        const double iou = iouOfTrace(paint(c.w, c.h, c.inside), &shapes, &holes);
        EXPECT_EQ(shapes, c.shapes) << c.what;
        EXPECT_EQ(holes, c.holes) << c.what;
        EXPECT_GE(iou, 0.9) << c.what;
    }
}

} // namespace
