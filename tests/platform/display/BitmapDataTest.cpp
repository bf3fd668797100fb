/*
 * Checks pixel access, copies, fills, comparisons and filters on small bitmaps whose results can
 * be worked out by hand. Colours are 32-bit words with alpha in the top byte, then red, green and
 * blue. Callers give and receive them unpremultiplied, while rows store them premultiplied, so a
 * colour at partial alpha can lose precision on the way through.
 */
#include "platform/display/BitmapData.h"
#include "platform/display/BlurFilter.h"

#include <gtest/gtest.h>

using namespace pv;

TEST(BitmapData, SizeLimitThrows) {
    EXPECT_THROW(BitmapData(0, 10), BitmapSizeError);
    EXPECT_THROW(BitmapData(10, -1), BitmapSizeError);
    EXPECT_THROW(BitmapData(BitmapData::kMaxSide + 1, 1), BitmapSizeError);
    EXPECT_THROW(BitmapData(8000, 8000), BitmapSizeError); // sides fine, too many pixels
    // The limit on a side is inclusive: the maximum itself is allowed, one more is not.
    EXPECT_NO_THROW(BitmapData(BitmapData::kMaxSide, 1));
}

TEST(BitmapData, PixelsAreUnpremultipliedAtTheApiAndPremultipliedInStorage) {
    BitmapData b(4, 4, true, 0);
    b.setPixel32(1, 1, 0x80FF0000);
    EXPECT_EQ(b.getPixel32(1, 1), 0x80FF0000u);
    // Red 0xFF at alpha 0x80 is stored as 255 * 128 / 255 = 128, or 0x80; reading divides by alpha
    // and gets 0xFF back.
    EXPECT_EQ(b.row(1)[1], 0x80800000u); // premultiplied word
    EXPECT_EQ(b.getPixel32(-1, 0), 0u);
    EXPECT_EQ(b.getPixel32(4, 0), 0u);
    b.setPixel32(9, 9, 0xFFFFFFFF); // ignored
    // Alpha 0 loses the colour, as premultiplied storage must.
    b.setPixel32(2, 2, 0x00ABCDEF);
    EXPECT_EQ(b.getPixel32(2, 2), 0u);
}

TEST(BitmapData, OpaqueBitmapKeepsAlphaFull) {
    BitmapData b(2, 2, false, 0x00112233);
    EXPECT_EQ(b.getPixel32(0, 0), 0xFF112233u);
    b.setPixel32(1, 1, 0x10445566);
    EXPECT_EQ(b.getPixel32(1, 1), 0xFF445566u);
    // The colour has alpha 0, but an opaque bitmap forces it to full, so the result is solid black
    // and not clear.
    b.fillRect({0, 0, 2, 1}, 0);
    EXPECT_EQ(b.getPixel32(0, 0), 0xFF000000u);
}

TEST(BitmapData, FillRectClipsAndCopyPixelsReplacesOrMerges) {
    BitmapData a(4, 4, true, 0);
    // Only the part inside is filled: the rectangle ends at -2 + 4 = 2, so rows and columns 0 and
    // 1 turn green.
    a.fillRect({-2, -2, 4, 4}, 0xFF00FF00);
    EXPECT_EQ(a.getPixel32(1, 1), 0xFF00FF00u);
    EXPECT_EQ(a.getPixel32(2, 2), 0u);

    BitmapData dst(4, 4, true, 0xFFFF0000);
    BitmapData src(2, 2, true, 0x800000FF);
    dst.copyPixels(src, src.rect(), {1, 1});
    EXPECT_EQ(dst.getPixel32(1, 1), 0x800000FFu); // replaced, not blended
    EXPECT_EQ(dst.getPixel32(0, 0), 0xFFFF0000u);
    BitmapData merged(4, 4, true, 0xFFFF0000);
    merged.copyPixels(src, src.rect(), {1, 1}, true);
    uint32_t m = merged.getPixel32(1, 1);
    EXPECT_EQ(m >> 24, 0xFFu);
    // Blending at alpha 128 leaves red at 255 - 128 = 127 and brings blue to 128. The margin of 2
    // allows for rounding.
    EXPECT_NEAR(int((m >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(int(m & 0xFF), 128, 2);
}

TEST(BitmapData, CopyPixelsOntoItselfOverlapping) {
    BitmapData b(4, 1, true, 0);
    for (int x = 0; x < 4; ++x) b.setPixel32(x, 0, 0xFF000000u | x);
    // Source pixels 0 to 2 and target pixels 1 to 3 overlap. A plain left-to-right copy would
    // overwrite pixel 1 before reading it and spread the 0 along the row, instead of giving 0, 1,
    // 2.
    b.copyPixels(b, {0, 0, 3, 1}, {1, 0});
    EXPECT_EQ(b.getPixel32(1, 0) & 0xFF, 0u);
    EXPECT_EQ(b.getPixel32(2, 0) & 0xFF, 1u);
    EXPECT_EQ(b.getPixel32(3, 0) & 0xFF, 2u);
}

TEST(BitmapData, GetAndSetPixelsRoundTripAndCloneIsIndependent) {
    BitmapData b(3, 2, true, 0);
    // Each word survives premultiplying exactly, having either full alpha or channels of just 0
    // and FF. A colour such as 0x40123456 could come back rounded.
    std::vector<uint32_t> v = {0xFF010203, 0x80FF0000, 0, 0xFFFFFFFF, 0x40FFFFFF, 0xFF000000};
    b.setPixels(b.rect(), v);
    EXPECT_EQ(b.getPixels(b.rect()), v);
    // Words are in row order, so x 1 and width 2 on row 0 pick the second and third.
    EXPECT_EQ(b.getPixels({1, 0, 2, 1}), (std::vector<uint32_t>{0x80FF0000, 0}));
    auto c = b.clone();
    c->setPixel32(0, 0, 0);
    EXPECT_EQ(b.getPixel32(0, 0), 0xFF010203u);
    // Short data stops writing.
    b.setPixels(b.rect(), {0xFF00FF00});
    EXPECT_EQ(b.getPixel32(0, 0), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel32(1, 0), 0x80FF0000u);
}

TEST(BitmapData, DisposedBitmapIgnoresWork) {
    BitmapData b(2, 2);
    b.dispose();
    EXPECT_TRUE(b.disposed());
    EXPECT_EQ(b.width(), 0);
    b.fillRect({0, 0, 2, 2}, 0xFFFFFFFF);
    EXPECT_EQ(b.getPixel32(0, 0), 0u);
    // The result is null and not an empty bitmap, so a caller that may hold a disposed one has to
    // check before using the copy.
    EXPECT_EQ(b.clone(), nullptr);
}

TEST(BitmapData, ThresholdCountsAndReplaces) {
    BitmapData src(3, 1, true, 0);
    src.setPixel32(0, 0, 0xFF100000);
    src.setPixel32(1, 0, 0xFF800000);
    src.setPixel32(2, 0, 0xFFF00000);
    BitmapData dst(3, 1, true, 0);
    // The mask leaves only red to compare: 0x10 is below 0x80 and fails, while 0x80 and 0xF0 pass,
    // are painted green and counted. The final true copies the source pixel where the test fails.
    int n = dst.threshold(src, src.rect(), {0, 0}, ">=", 0x00800000, 0xFF00FF00, 0x00FF0000, true);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(dst.getPixel32(0, 0), 0xFF100000u); // copied source
    EXPECT_EQ(dst.getPixel32(1, 0), 0xFF00FF00u);
    EXPECT_EQ(dst.getPixel32(2, 0), 0xFF00FF00u);
    // An operator it does not know matches nothing and gives 0 instead of throwing.
    EXPECT_EQ(dst.threshold(src, src.rect(), {0, 0}, "~", 0, 0), 0);
}

TEST(BitmapData, FloodFillStopsAtOtherColours) {
    BitmapData b(5, 5, true, 0xFFFFFFFF);
    for (int y = 0; y < 5; ++y) b.setPixel32(2, y, 0xFF000000); // wall
    // The wall fills all of column 2, so a fill from the corner reaches columns 0 and 1 and leaves
    // 3 and 4 white.
    b.floodFill(0, 0, 0xFFFF0000);
    EXPECT_EQ(b.getPixel32(1, 4), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel32(2, 2), 0xFF000000u);
    EXPECT_EQ(b.getPixel32(3, 0), 0xFFFFFFFFu);
}

TEST(BitmapData, ColorBoundsRect) {
    BitmapData b(10, 10, true, 0);
    b.fillRect({2, 3, 4, 2}, 0xFFFF0000);
    EXPECT_EQ(b.getColorBoundsRect(0xFFFFFFFF, 0xFFFF0000), Rectangle(2, 3, 4, 2));
    // With false, the box encloses the pixels that do not match. Those whose alpha is not 0 are
    // again the filled rectangle.
    EXPECT_EQ(b.getColorBoundsRect(0xFF000000, 0x00000000, false), Rectangle(2, 3, 4, 2));
    EXPECT_TRUE(b.getColorBoundsRect(0xFFFFFFFF, 0xFF00FF00).isEmpty());
}

TEST(BitmapData, CompareReportsDifferences) {
    BitmapData a(2, 1, true, 0xFF102030), b(2, 1, true, 0xFF102030), c(3, 1);
    EXPECT_EQ(a.compare(b).difference, nullptr);
    EXPECT_TRUE(a.compare(c).sizesDiffer);
    b.setPixel32(1, 0, 0xFF0F2030);
    auto d = a.compare(b).difference;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPixel32(0, 0), 0u);
    // Red differs by 0x10 - 0x0F = 1 and the rest is equal. An unchanged pixel, like the first, is
    // fully clear.
    EXPECT_EQ(d->getPixel32(1, 0), 0xFF010000u);
    BitmapData e(2, 1, true, 0x80102030);
    // Here alpha differs, and 0xFF - 0x80 = 0x7F is reported in the alpha byte.
    EXPECT_EQ(a.compare(e).difference->getPixel32(0, 0) >> 24, 0x7Fu);
}

TEST(BitmapData, CopyChannel) {
    BitmapData src(1, 1, true, 0xFF123456), dst(1, 1, true, 0xFF000000);
    // Channels are given as bits: 1 is red, 4 is blue and 8 is alpha. Red 0x12 lands in blue and
    // the target's other channels stay.
    dst.copyChannel(src, src.rect(), {0, 0}, 1, 4); // red -> blue
    EXPECT_EQ(dst.getPixel32(0, 0), 0xFF000012u);
    dst.copyChannel(src, src.rect(), {0, 0}, 4, 8); // blue -> alpha
    EXPECT_EQ(dst.getPixel32(0, 0) >> 24, 0x56u);
}

TEST(BitmapData, ApplyFilterSpreadsIntoTheInsets) {
    BitmapData b(21, 21, true, 0);
    b.fillRect({10, 10, 1, 1}, 0xFFFFFFFF);
    BlurFilter blur(5, 5, 1);
    Rectangle fr = b.generateFilterRect({10, 10, 1, 1}, blur);
    // A blur of 5 reaches 2 pixels to each side: the origin moves to 10 - 2 = 8 and the size grows
    // to 1 + 2 + 2 = 5.
    EXPECT_EQ(fr, Rectangle(8, 8, 5, 5));
    // Source and target are the same bitmap, and the result spills past the source rectangle over
    // columns 8 to 12, so column 7 stays clear.
    b.applyFilter(b, {10, 10, 1, 1}, {10, 10}, blur);
    EXPECT_GT(b.getPixel32(8, 8) >> 24, 0u);
    EXPECT_EQ(b.getPixel32(7, 10) >> 24, 0u);
}

TEST(BitmapData, HostileRectanglesAndPointsAreClipped) {
    BitmapData b(4, 4, true, 0);
    BitmapData src(2, 2, true, 0xFFFFFFFF);
    // Converting any of these but 2e9 straight to int is undefined, and 2e9 fits but overflows
    // once two are added. Clipping therefore has to come before the conversion.
    const double bad[] = {1e300, -1e300, NAN, INFINITY, -INFINITY, 2e9};
    for (double v : bad) {
        b.fillRect({v, 0, 2, 2}, 0xFF0000FF);
        b.fillRect({0, 0, v, v}, 0xFF0000FF);
        b.copyPixels(src, {v, v, 2, 2}, {0, 0});
        b.copyPixels(src, src.rect(), {v, v});
        b.threshold(src, src.rect(), {v, 0}, "==", 0);
        b.copyChannel(src, {0, 0, v, v}, {v, 0}, 1, 2);
        b.applyFilter(src, src.rect(), {v, v}, BlurFilter(v, v, 2));
        b.setPixels({v, v, v, v}, {1, 2, 3});
        // The bitmap holds 4 * 4 = 16 pixels, so a clipped read cannot return more, whatever size
        // was asked for.
        EXPECT_TRUE(b.getPixels({v, 0, v, 1}).size() <= 16u);
        b.floodFill(int(std::isfinite(v) ? 1 : 0), 0, 0xFF00FF00);
    }
}
