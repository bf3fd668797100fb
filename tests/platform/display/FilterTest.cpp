/*
 * Applies display filters to small bitmaps and checks the padding they ask for and the pixels they
 * leave. Most tests go through one helper, which draws a square, filters the bitmap onto itself
 * and hands it back for sampling inside, on and beyond the square's edge. The colour matrix test
 * builds its own single pixel instead, since it is about channel arithmetic and not about spread.
 */
#include "platform/display/BevelFilter.h"
#include "platform/display/BitmapData.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"

#include <gtest/gtest.h>

using namespace pv;

namespace {
// A 10x10 opaque white square in the middle of a 30x30 transparent bitmap, filtered in place.
std::shared_ptr<BitmapData> filtered(const BitmapFilter& f, uint32_t fill = 0xFFFFFFFF) {
    auto b = BitmapData::create(30, 30, true, 0);
    b->fillRect({10, 10, 10, 10}, fill);
    // Source and destination are the same bitmap, so every test using this helper also relies on a
    // filter reading its input correctly while the result goes back into it.
    b->applyFilter(*b, b->rect(), {0, 0}, f);
    return b;
}
int alphaAt(const BitmapData& b, int x, int y) { return int(b.getPixel32(x, y) >> 24); }
} // namespace

// A blur needs size times passes over two on each side: 10 * 3 / 2 gives the 15 above and below. A
// shadow at distance 4 and angle 0 falls to the right, yet 4 is expected on the left as well.
TEST(Filters, InsetsFollowBlurPassesAndDistance) {
    struct Case {
        FilterInsets got;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {BlurFilter(4, 4, 1).insets(), 2, 2, 2, 2},
        {BlurFilter(4, 10, 3).insets(), 6, 15, 6, 15},
        {BlurFilter(0, 0, 1).insets(), 0, 0, 0, 0},
        {DropShadowFilter(4, 0, 0, 1, 0, 0).insets(), 4, 0, 4, 0},
        {DropShadowFilter(4, 0, 0, 1, 4, 4, 1, 1, true).insets(), 0, 0, 0, 0}, // inner stays inside
        {GlowFilter(0, 1, 6, 6, 2, 2).insets(), 6, 6, 6, 6},
        {ColorMatrixFilter().insets(), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.left, c.left);
        EXPECT_EQ(c.got.top, c.top);
        EXPECT_EQ(c.got.right, c.right);
        EXPECT_EQ(c.got.bottom, c.bottom);
    }
}

TEST(Filters, BlurKeepsTotalAlphaAndSpreads) {
    auto b = filtered(BlurFilter(6, 6, 2));
    long total = 0;
    for (uint32_t p : b->getPixels(b->rect())) total += p >> 24;
    // The square holds 100 pixels of alpha 255, so 25500 in total; blurring may lose or gain 3
    // percent, which is 765.
    EXPECT_NEAR(double(total), 100.0 * 255, 100.0 * 255 * 0.03);
    EXPECT_GT(alphaAt(*b, 8, 15), 0);
    EXPECT_LT(alphaAt(*b, 10, 15), alphaAt(*b, 15, 15));
    EXPECT_GT(alphaAt(*b, 15, 15), 200);
}

TEST(Filters, InnerShadowDarkensTheInsideEdgeOnly) {
    // With distance 3, angle 0 and no blur the inner shadow covers columns 10 to 12, so column 11
    // is black and column 18 keeps its white.
    auto b = filtered(DropShadowFilter(3, 0, 0x000000, 1, 0, 0, 1, 1, true));
    EXPECT_EQ(alphaAt(*b, 5, 15), 0);                    // nothing outside
    EXPECT_EQ(b->getPixel32(11, 15) & 0xFFFFFF, 0u);     // left inside edge in shadow
    EXPECT_EQ(b->getPixel32(18, 15), 0xFFFFFFFFu);       // right side lit
}

TEST(Filters, GlowKnockoutLeavesOnlyTheGlow) {
    auto b = filtered(GlowFilter(0xFF0000, 1, 6, 6, 2, 1, false, true));
    EXPECT_EQ(alphaAt(*b, 15, 15), 0);
    EXPECT_GT(alphaAt(*b, 9, 15), 0);
    EXPECT_EQ(b->getPixel32(9, 15) & 0xFFFFFF, 0xFF0000u);
}

TEST(Filters, BevelLightsOneSideAndShadesTheOther) {
    // The mid-grey fill leaves room to go both lighter and darker. At 45 degrees the top left
    // corner catches the highlight and the bottom right one the shadow, while the centre lies
    // beyond the reach of both.
    auto b = filtered(BevelFilter(2, 45, 0xFFFFFF, 1, 0x000000, 1, 2, 2, 1, 1, "inner"), 0xFF808080);
    uint32_t lit = b->getPixel32(10, 10), shade = b->getPixel32(19, 19);
    EXPECT_GT(lit & 0xFF, 0x80u);
    EXPECT_LT(shade & 0xFF, 0x80u);
    EXPECT_EQ(b->getPixel32(15, 15), 0xFF808080u);
}

TEST(Filters, ColorMatrixWorksOnUnpremultipliedChannels) {
    // Swap red and blue, halve alpha.
    ColorMatrixFilter f({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0.5, 0});
    auto b = BitmapData::create(1, 1, true, 0x80FF0000);
    b->applyFilter(*b, b->rect(), {0, 0}, f);
    uint32_t p = b->getPixel32(0, 0);
    // Alpha 0x80 is 128 and halves to 64. Red 255 moves to blue at full strength; working on
    // premultiplied values would give about half of that.
    EXPECT_NEAR(int(p >> 24), 64, 1);
    EXPECT_NEAR(int(p & 0xFF), 255, 4);
    EXPECT_EQ((p >> 16) & 0xFF, 0u);
}
