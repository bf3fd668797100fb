#include <gtest/gtest.h>

#include <cmath>

#include "MaskText.h"
#include "app/tracing/MarchingSquares.h"
#include "app/tracing/MarchingSquares9Grid.h"

namespace {

Outline pts(std::initializer_list<std::pair<double, double>> list) {
    Outline o;
    for (auto [x, y] : list) o.push_back({x, y});
    return o;
}

// Every point one step from the one before, and the last next to the first.
void expectChain(const Outline& o, double step, bool closed = true) {
    ASSERT_FALSE(o.empty());
    for (size_t i = 1; i < o.size() + (closed ? 1 : 0); ++i) {
        const pv::Point& a = o[i - 1];
        const pv::Point& b = o[i % o.size()];
        EXPECT_DOUBLE_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), step) << "at " << i;
    }
}

const std::vector<std::string> kBlock = {
    ".....",
    ".###.",
    ".###.",
    ".....",
};

// A ring whose hole meets the outside only at the corner of (3, 3) and (4, 4).
const std::vector<std::string> kCornerRing = {
    ".......",
    ".####..",
    ".#..#..",
    ".#..#..",
    ".###...",
    ".......",
};

TEST(MarchingSquares, BlockGivesTenPointsClockwise) {
    EXPECT_EQ(MarchingSquares::getBlobOutlinePointsClockwise(maskFromRows(kBlock)),
              pts({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}));
}

TEST(MarchingSquares, BlockThroughTheDoubledWalkGivesSixteenPoints) {
    Outline doubled = MarchingSquares9Grid::getBlobOutlinePoints(maskFromRows(kBlock));
    for (pv::Point& p : doubled) {
        p.x /= 2;
        p.y /= 2;
    }
    EXPECT_EQ(doubled, pts({{1, 1}, {1.5, 1}, {2, 1}, {2.5, 1}, {3, 1}, {3.5, 1}, {3.5, 1.5},
                            {3.5, 2}, {3.5, 2.5}, {3, 2.5}, {2.5, 2.5}, {2, 2.5}, {1.5, 2.5},
                            {1, 2.5}, {1, 2}, {1, 1.5}}));
}

TEST(MarchingSquares, FullBitmapRunsRoundItsBorder) {
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {4, 1}, {3, 3}, {17, 9}, {239, 239}};
    for (auto [w, h] : sizes) {
        for (bool transparent : {true, false}) {
            PixelImage img(w, h, transparent, 0xFF336699u);
            Outline o = MarchingSquares::getBlobOutlinePointsClockwise(img);
            ASSERT_EQ(o.size(), size_t(2 * (w + h))) << w << "x" << h;
            EXPECT_EQ(o.front(), (pv::Point{-1, -1}));
            EXPECT_EQ(o[w], (pv::Point{double(w - 1), -1}));
            EXPECT_EQ(o[w + h], (pv::Point{double(w - 1), double(h - 1)}));
            EXPECT_EQ(o[2 * w + h], (pv::Point{-1, double(h - 1)}));
            expectChain(o, 1);
        }
    }
}

TEST(MarchingSquares, CornerTouchingRingFallsBackToTheDoubledWalk) {
    const RegionBitmap ring = RegionBitmap::fromPixels(maskFromRows(kCornerRing));
    // The 2 x 2 walk circles the hole and never returns to its start.
    EXPECT_FALSE(MarchingSquares::getPoints(ring, {0, 0}).has_value());

    Outline o = MarchingSquares::getBlobOutlinePointsClockwise(ring);
    ASSERT_EQ(o.size(), 44u);
    EXPECT_EQ(o.front(), (pv::Point{1, 1}));
    EXPECT_EQ(o.back(), (pv::Point{1, 1.5}));
    expectChain(o, 0.5);
    for (const pv::Point& p : o) {
        EXPECT_EQ(std::fmod(p.x * 2, 1.0), 0.0);
        EXPECT_EQ(std::fmod(p.y * 2, 1.0), 0.0);
        // On the ring's own pixels.
        EXPECT_TRUE(ring.isSet(int(p.x), int(p.y))) << p.x << "," << p.y;
    }
}

TEST(MarchingSquares, BlocksTouchingAtACornerTraceTheFirstOnTheDoubledWalk) {
    // The 2 x 2 walk from the top-left block crosses the corner, circles the
    // other block and never returns; the doubled walk keeps to the first.
    const std::vector<std::string> rows = {
        "......",
        ".##...",
        ".##...",
        "...##.",
        "...##.",
        "......",
    };
    EXPECT_EQ(MarchingSquares::getBlobOutlinePointsClockwise(maskFromRows(rows)),
              pts({{1, 1}, {1.5, 1}, {2, 1}, {2.5, 1}, {2.5, 1.5}, {2.5, 2}, {2.5, 2.5}, {2, 2.5}, {1.5, 2.5},
                   {1, 2.5}, {1, 2}, {1, 1.5}}));
}

TEST(MarchingSquares, OutlinesRunClockwise) {
    // Positive shoelace sum with y growing downwards is clockwise on screen.
    auto area = [](const Outline& o) {
        double s = 0;
        for (size_t i = 0; i < o.size(); ++i) {
            const pv::Point& a = o[i];
            const pv::Point& b = o[(i + 1) % o.size()];
            s += a.x * b.y - b.x * a.y;
        }
        return s;
    };
    EXPECT_GT(area(MarchingSquares::getBlobOutlinePointsClockwise(maskFromRows(kBlock))), 0);
    EXPECT_GT(area(MarchingSquares::getBlobOutlinePointsClockwise(maskFromRows(kCornerRing))), 0);
    const std::vector<std::string> lShape = {"......", ".#....", ".#....", ".####.", "......"};
    EXPECT_GT(area(MarchingSquares::getBlobOutlinePointsClockwise(maskFromRows(lShape))), 0);
}

TEST(MarchingSquares, NothingSetGivesEmptyOutlines) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{5, 3}}) {
        PixelImage img(w, h, true, 0);
        EXPECT_TRUE(MarchingSquares::getBlobOutlinePointsClockwise(img).empty());
        EXPECT_TRUE(MarchingSquares9Grid::getBlobOutlinePoints(img).empty());
    }
    // Colour bits under alpha 0 read as a transparent pixel.
    PixelImage img(2, 2, true, 0);
    img.pixels[0] = 0x00FF0000u;
    EXPECT_TRUE(MarchingSquares::getBlobOutlinePointsClockwise(img).empty());
}

TEST(MarchingSquares, PatternWithoutAStepFailsWithItsText) {
    const RegionBitmap block = RegionBitmap::fromPixels(maskFromRows(kBlock));
    struct Case { PixelPosition start; const char* text; };
    const Case cases[] = {
        {{4, 0}, "MarchingSquares Error : grid:0000 , not found in variations"},  // outside
        {{1, 1}, "MarchingSquares Error : grid:1111 , not found in variations"},  // inside
    };
    for (const Case& c : cases) {
        try {
            (void)MarchingSquares::getPoints(block, c.start);
            ADD_FAILURE() << "no error from " << c.start.x << "," << c.start.y;
        } catch (const MarchingSquares::Error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(MarchingSquares, WalksThatNeverCloseStopAtTheCaps) {
    // A comb with hundreds of long teeth: its boundary is far longer than
    // either walk may go, so both caps are reached.
    const int w = 1000, h = 400;
    PixelImage comb(w, h, true, 0);
    for (int x = 1; x < w - 1; ++x) comb.setPixel32(x, h - 2, 0xFF000000u);
    for (int x = 1; x < w - 1; x += 3)
        for (int y = 1; y < h - 2; ++y) comb.setPixel32(x, y, 0xFF000000u);
    const RegionBitmap region = RegionBitmap::fromPixels(comb);
    EXPECT_FALSE(MarchingSquares::getPoints(region, {0, 0}).has_value());

    Outline doubled = MarchingSquares9Grid::getBlobOutlinePoints(region);
    EXPECT_EQ(doubled.size(), size_t(MarchingSquares9Grid::MAX_POINTS));
    expectChain(doubled, 1, false);

    Outline o = MarchingSquares::getBlobOutlinePointsClockwise(region);
    ASSERT_EQ(o.size(), size_t(MarchingSquares9Grid::MAX_POINTS));
    EXPECT_EQ(o[1], (pv::Point{doubled[1].x / 2, doubled[1].y / 2}));
}

TEST(MarchingSquares, LongestClosedOutlineAndTheFirstTooLong) {
    // A bar one pixel high and w long has a 2 x 2 outline of 2 * (w + 1)
    // points: 9,998 still closes within the cap, 10,000 cannot and is walked
    // again on the doubled copy (19,996 boundary pixels there, halved).
    auto bar = [](int w) {
        PixelImage img(w + 2, 3, true, 0);
        for (int x = 1; x <= w; ++x) img.setPixel32(x, 1, 0xFF000000u);
        return img;
    };
    Outline fits = MarchingSquares::getBlobOutlinePointsClockwise(bar(4998));
    EXPECT_EQ(fits.size(), 9998u);
    EXPECT_EQ(fits.front(), (pv::Point{0, 0}));

    Outline tooLong = MarchingSquares::getBlobOutlinePointsClockwise(bar(4999));
    EXPECT_EQ(tooLong.size(), 19996u);
    EXPECT_EQ(tooLong.front(), (pv::Point{1, 1}));
    expectChain(tooLong, 0.5);
}

} // namespace
