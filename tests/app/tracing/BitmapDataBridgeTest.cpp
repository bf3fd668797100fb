/*
 * Runs the tracing helpers directly on display bitmaps: outlines, connected regions, colour
 * reduction and pixel tests. The bitmaps are tiny and filled by hand, so point counts and pixels
 * can be worked out on paper. Most of the helpers only read the bitmap, but
 * FastColourReducer::reduce changes the one it is given.
 */
#include <gtest/gtest.h>

#include "app/tracing/BitmapDataUtil.h"
#include "app/tracing/BitmapShapeExtractor.h"
#include "app/tracing/FastColourReducer.h"
#include "app/tracing/MarchingSquares.h"
#include "app/tracing/MarchingSquares9Grid.h"

// The same operations on display bitmaps, as the bitmap import hands them in.

namespace {

// A block 3 wide and 2 high at (1, 1), with a clear border one pixel wide on all sides.
std::shared_ptr<pv::BitmapData> blockMask() {
    auto b = pv::BitmapData::create(5, 4, true, 0);
    b->fillRect({1, 1, 3, 2}, 0xFF000000u);
    return b;
}

TEST(BitmapDataBridge, OutlinesOfADisplayBitmap) {
    auto b = blockMask();
    // The outline has as many points as the block has unit edges, 2 * (3 + 2) = 10.
    EXPECT_EQ(MarchingSquares::getBlobOutlinePointsClockwise(*b).size(), 10u);
    EXPECT_EQ(MarchingSquares::getBlobOutlinePointsClockwise(*b).front(), pv::Point(0, 0));
    EXPECT_EQ(MarchingSquares9Grid::getBlobOutlinePoints(*b).size(), 16u);
    b->dispose();
    // A disposed bitmap must yield an empty outline.
    EXPECT_TRUE(MarchingSquares::getBlobOutlinePointsClockwise(*b).empty());
}

TEST(BitmapDataBridge, RegionsOfADisplayBitmapComeBackAsRedBitmaps) {
    auto b = pv::BitmapData::create(8, 6, true, 0);
    b->fillRect({1, 1, 5, 4}, 0x40102030u);  // faint, still set
    b->fillRect({2, 2, 2, 2}, 0);            // a hole
    auto c = BitmapShapeExtractor::extractShapes(*b);
    ASSERT_EQ(c.shapes.size(), 1u);
    ASSERT_EQ(c.negative_shapes.size(), 1u);
    // The hole comes back at the full 8 by 6 size of the source, so its pixels keep their original
    // coordinates.
    auto hole = c.negative_shapes[0].toBitmapData();
    ASSERT_TRUE(hole);
    EXPECT_EQ(hole->width(), 8);
    EXPECT_EQ(hole->height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(hole->getPixel32(x, y), in ? 0xFFFF0000u : 0u) << x << "," << y;
        }
    // An opaque bitmap has no clear pixel: one shape, whatever its colours.
    auto opaque = pv::BitmapData::create(4, 3, false, 0);
    auto one = BitmapShapeExtractor::extractShapes(*opaque);
    EXPECT_EQ(one.shapes.size(), 1u);
    EXPECT_TRUE(one.negative_shapes.empty());
}

TEST(BitmapDataBridge, ReduceWritesBackIntoTheBitmap) {
    auto b = pv::BitmapData::create(4, 1, true, 0);
    b->setPixel32(1, 0, 0xFF808080u);
    b->setPixel32(2, 0, 0xFF808080u);
    b->setPixel32(3, 0, 0xFF8A8A80u);
    auto palette = FastColourReducer::indexColours(*b);
    // The clear pixel is not counted, and the single 0x8A8A80 neither gets an entry nor adds to
    // the count of 0x808080.
    ASSERT_EQ(palette, (std::vector<ColourInfo>{{0x808080, 2}}));
    // With black in the palette, the clear pixel is matched to it and comes out as opaque black.
    // The 0x8A8A80 pixel is only 10 away from 0x808080 in red and green, so it goes there.
    palette.insert(palette.begin(), ColourInfo(0, 999));
    FastColourReducer::reduce(*b, palette);
    EXPECT_EQ(b->getPixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(b->getPixel32(1, 0), 0xFF808080u);
    EXPECT_EQ(b->getPixel32(3, 0), 0xFF808080u);
}

TEST(BitmapDataBridge, PixelTestsOnADisplayBitmap) {
    auto b = blockMask();
    auto mono = BitmapDataUtil::toMonoChrome(*b, 0xFFFF0000u);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->getPixel32(1, 1), 0xFFFF0000u);
    EXPECT_EQ(mono->getPixel32(0, 0), 0u);
    EXPECT_TRUE(BitmapDataUtil::containsTransparentPixels(*b));
    EXPECT_FALSE(BitmapDataUtil::containsTransparentPixels(*pv::BitmapData::create(2, 2, false, 0)));
    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(*b), (PixelPosition{1, 1}));
    // Starting from 3, nothing is found: row 3 lies below the block, whereas column 3 still holds
    // set pixels.
    EXPECT_EQ(BitmapDataUtil::getFirstNonTransparentPixel(*b, 3), std::nullopt);
}

} // namespace
