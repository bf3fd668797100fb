/*
 * Splits pixel masks into connected regions and checks what comes back: set regions as shapes,
 * clear ones as negative shapes, and regions that fill a whole outer row or column left out. Masks
 * are drawn as text or set pixel by pixel, and the regions are compared by count, size, first
 * pixel or complete picture. Some regions go on to MarchingSquares to show that they can be
 * traced. The last test covers the BitmapDataUtil pixel helpers and needs no extractor.
 */
#include <gtest/gtest.h>

#include <random>

#include "MaskText.h"
#include "app/tracing/BitmapDataUtil.h"
#include "app/tracing/BitmapShapeExtractor.h"
#include "app/tracing/MarchingSquares.h"

namespace {

// Draws a region back as text for comparison with the mask it was cut from. A region may hold only
// REGION_COLOUR and 0; a pixel with another value is reported and stays a dot.
std::vector<std::string> rowsOf(const RegionBitmap& r) {
    std::vector<std::string> rows(r.height(), std::string(r.width(), '.'));
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.getPixel32(x, y) == RegionBitmap::REGION_COLOUR) rows[y][x] = '#';
            else EXPECT_EQ(r.getPixel32(x, y), 0u);
    return rows;
}

// A mask without a clear pixel is kept whole although it fills all four edges, which would drop a
// region of a mixed mask.
TEST(BitmapShapeExtractor, MaskWithoutClearPixelsIsOneShape) {
    for (bool transparent : {true, false}) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{6, 1}, std::pair{5, 7}}) {
            PixelImage img(w, h, transparent, 0x01000000u);  // faint but set
            auto c = BitmapShapeExtractor::extractShapes(img);
            ASSERT_EQ(c.shapes.size(), 1u);
            EXPECT_TRUE(c.negative_shapes.empty());
            EXPECT_EQ(c.shapes[0].pixelCount(), size_t(w * h));
            EXPECT_EQ(c.shapes[0].width(), w);
            EXPECT_EQ(c.shapes[0].height(), h);
        }
    }
    // Opaque pixels that are black still count: no pixel of the mask is 0.
    PixelImage black(3, 3, false, 0);
    EXPECT_EQ(BitmapShapeExtractor::extractShapes(black).shapes.size(), 1u);
}

// Regions are ordered by their first pixel in a scan row by row: (7, 3) comes before (1, 5)
// because row 3 is met first, although its column lies further right.
TEST(BitmapShapeExtractor, RegionsComeInOrderOfTheirFirstPixel) {
    std::vector<std::string> rows(10, std::string(12, '.'));
    for (int y = 5; y < 8; ++y) rows[y].replace(1, 3, "###");  // top row 5, left
    for (int y = 3; y < 9; ++y) rows[y].replace(7, 2, "##");   // top row 3, right
    auto c = BitmapShapeExtractor::extractShapes(maskFromRows(rows));
    ASSERT_EQ(c.shapes.size(), 2u);
    EXPECT_EQ(c.shapes[0].firstSetPixel(), (PixelPosition{7, 3}));
    EXPECT_EQ(c.shapes[1].firstSetPixel(), (PixelPosition{1, 5}));
    EXPECT_TRUE(c.negative_shapes.empty());  // the outside runs along every edge
    auto all = c.all_shapes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].firstSetPixel(), (PixelPosition{7, 3}));
}

// A region keeps the size and coordinates of the mask instead of being cropped to its own bounds,
// so the holes are found at (2, 2) and (5, 2) as drawn.
TEST(BitmapShapeExtractor, ShapesAndHolesEachAsAMaskSizedRegion) {
    const std::vector<std::string> mask = {
        "..........",
        ".#######..",
        ".#..#..#..",
        ".#..#..#..",
        ".#######..",
        "......#...",
        "..........",
    };
    auto c = BitmapShapeExtractor::extractShapes(maskFromRows(mask));
    ASSERT_EQ(c.shapes.size(), 1u);
    EXPECT_EQ(rowsOf(c.shapes[0]), (std::vector<std::string>{
        "..........",
        ".#######..",
        ".#..#..#..",
        ".#..#..#..",
        ".#######..",
        "......#...",
        "..........",
    }));
    ASSERT_EQ(c.negative_shapes.size(), 2u);
    EXPECT_EQ(rowsOf(c.negative_shapes[0]), (std::vector<std::string>{
        "..........",
        "..........",
        "..##......",
        "..##......",
        "..........",
        "..........",
        "..........",
    }));
    EXPECT_EQ(c.negative_shapes[1].firstSetPixel(), (PixelPosition{5, 2}));
    // Shapes come first and holes after them, so index 1 is the left hole. Its 2 x 2 pixels have 2
    // * (2 + 2) = 8 pixel sides round them, one outline point each.
    auto all = c.all_shapes();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].firstSetPixel(), (PixelPosition{2, 2}));
    // Regions are fit to be traced, holes included.
    EXPECT_EQ(MarchingSquares::getBlobOutlinePointsClockwise(all[1]).size(), 8u);
}

// To be left out, one region must fill an outer row or column by itself; set and clear regions are
// treated alike. In the one-row case a column is a single pixel, so the pixels at x 0 and 4 go,
// while the shape at 2 and the holes at 1 and 3 stay.
TEST(BitmapShapeExtractor, RegionsFillingACompleteEdgeAreLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::string> mask;
        size_t shapes, holes;
    };
    const std::vector<Case> cases = {
        // The two sides of the column each fill a whole outer column.
        {"column through the middle", {"..#..", "..#..", "..#..", "..#.."}, 1, 0},
        // The bar fills row 0 and the rest fills the bottom row.
        {"bar along the top", {"#####", ".....", ".....", "....."}, 0, 0},
        // Pixels on every edge keep the outside from filling any edge: it is
        // kept, and so are the four one-pixel shapes.
        {"outside held off every edge", {"..#..", ".....", "#...#", ".....", "..#.."}, 4, 1},
        // A shape reaching an edge only partly is kept.
        {"shape touching an edge", {"..##.", "..##.", ".....", "....."}, 1, 0},
        {"nothing set", {".....", "....."}, 0, 0},
        {"one clear pixel", {"."}, 0, 0},
        // In one row the end pixels fill the outer columns; the rest stay.
        {"one row", {"#.#.#"}, 1, 2},
    };
    for (const Case& c : cases) {
        auto got = BitmapShapeExtractor::extractShapes(maskFromRows(c.mask));
        EXPECT_EQ(got.shapes.size(), c.shapes) << c.what;
        EXPECT_EQ(got.negative_shapes.size(), c.holes) << c.what;
    }
}

TEST(BitmapShapeExtractor, EmptyBitmapGivesNoRegions) {
    auto c = BitmapShapeExtractor::extractShapes(PixelImage());
    EXPECT_TRUE(c.shapes.empty());
    EXPECT_TRUE(c.negative_shapes.empty());
    EXPECT_TRUE(c.all_shapes().empty());
}

TEST(BitmapShapeExtractor, NoiseBreaksIntoThousandsOfTinyRegions) {
    // A checkerboard: every pixel is a region of its own under 4-neighbour
    // connection, set or clear.
    const int n = 239;
    PixelImage board(n, n, true, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if ((x + y) % 2 == 0) board.setPixel32(x, y, 0xFF000000u);
    auto c = BitmapShapeExtractor::extractShapes(board);
    // 239 * 239 is 57,121, an odd number, and (0, 0) is set, so there are 28,561 set pixels
    // against 28,560 clear ones. A single pixel cannot fill an edge of 239, so none is left out.
    EXPECT_EQ(c.shapes.size(), size_t(n * n / 2 + 1));
    EXPECT_EQ(c.negative_shapes.size(), size_t(n * n / 2));
    for (const RegionBitmap& r : c.all_shapes()) {
        ASSERT_EQ(r.pixelCount(), 1u);
        ASSERT_EQ(MarchingSquares::getBlobOutlinePointsClockwise(r).size(), 4u);
    }

    // Random noise: every region traces to a bounded outline.
    std::mt19937 rng(7);
    PixelImage noise(n, n, true, 0);
    // The seed is constant and the standard fixes the sequence of mt19937, so each run sees the
    // same noise.
    for (uint32_t& p : noise.pixels) p = (rng() & 1) ? 0xFF000000u : 0u;
    auto regions = BitmapShapeExtractor::extractShapes(noise).all_shapes();
    EXPECT_GT(regions.size(), 1000u);
    size_t pixels = 0;
    for (const RegionBitmap& r : regions) {
        pixels += r.pixelCount();
        EXPECT_LE(MarchingSquares::getBlobOutlinePointsClockwise(r).size(), 30000u);
    }
    // Regions do not overlap, so together they cannot exceed the image. They may fall short of it
    // where a region filling an edge was left out.
    EXPECT_LE(pixels, size_t(n * n));
}

TEST(BitmapDataUtil, PixelTests) {
    PixelImage img(4, 3, true, 0);
    img.setPixel32(2, 1, 0x01000000u);
    img.setPixel32(0, 2, 0xFF00FF00u);
    img.setPixel32(3, 2, 0x80123456u);

    PixelImage mono = BitmapDataUtil::toMonoChrome(img, 0xFFFF0000u);
    EXPECT_EQ(mono.getPixel32(2, 1), 0xFFFF0000u);
    EXPECT_EQ(mono.getPixel32(3, 2), 0xFFFF0000u);
    EXPECT_EQ(mono.getPixel32(1, 1), 0u);

    EXPECT_TRUE(BitmapDataUtil::containsTransparentPixels(img));
    EXPECT_FALSE(BitmapDataUtil::containsTransparentPixels(PixelImage(2, 2, true, 0x01000000u)));
    EXPECT_FALSE(BitmapDataUtil::containsTransparentPixels(PixelImage(2, 2, false, 0)));

    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(img), (PixelPosition{2, 1}));
    // The second argument is the row to start from: 1 still finds (2, 1), 2 goes on to (0, 2), and
    // 3 lies past the last row and finds nothing.
    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(img, 1), (PixelPosition{2, 1}));
    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(img, 2), (PixelPosition{0, 2}));
    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(img, 3), std::nullopt);
    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(PixelImage(3, 3, true, 0)), std::nullopt);
}

} // namespace
