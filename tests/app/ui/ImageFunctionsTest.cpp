/*
 * Checks the image helpers by passing small shapes and bitmaps through them and reading back
 * sizes, positions, colour transforms or single pixels. A short builder makes the shapes, and a
 * pixel reader returns the packed colour, whose top byte is the opacity. Tests that render look at
 * chosen points as well as at the bitmap size, so they catch content drawn at the wrong scale.
 */
#include "UiFixture.h"
#include "app/ui/utilities/ImageFunctions.h"

#include <cmath>

namespace {

std::shared_ptr<pv::Sprite> shape(double w, double h, uint32_t colour = 0x000000) {
    return ImageFunctions::createSpriteBox(w, h, colour);
}

uint32_t pixel(const pv::BitmapData& b, int x, int y) { return b.getPixel32(x, y); }

class ImageFunctionsTest : public UiTest {};

TEST_F(ImageFunctionsTest, SpriteBoxSpacerIsInvisibleButSized) {
    auto box = ImageFunctions::createSpriteBox(10, 10, 0, 0, 0);
    EXPECT_DOUBLE_EQ(box->width(), 10);
    EXPECT_DOUBLE_EQ(box->height(), 10);
    EXPECT_DOUBLE_EQ(box->alpha(), 0);
    // The final true puts the origin in the middle, so a 20 x 10 box starts at -20 / 2 = -10 and
    // -10 / 2 = -5.
    auto centred = ImageFunctions::createSpriteBox(20, 10, 0xFF0000, 1, 1, true);
    EXPECT_DOUBLE_EQ(centred->getBounds(centred.get()).x, -10);
    EXPECT_DOUBLE_EQ(centred->getBounds(centred.get()).y, -5);
}

TEST_F(ImageFunctionsTest, ImageToBitmapDataScalesAsAsked) {
    auto s = shape(100, 40);
    // The smaller of 50 / 100 and 50 / 40 applies to both axes, and 0.5 gives 50 x 20. With false
    // each axis takes its own factor, so row 45 is filled.
    auto kept = ImageFunctions::imageToBitmapData(*s, 50, 50, true);
    ASSERT_EQ(kept->width(), 50);
    ASSERT_EQ(kept->height(), 50);
    EXPECT_EQ(pixel(*kept, 25, 10) >> 24, 0xFFu);   // drawn 50 x 20 at the top
    EXPECT_EQ(pixel(*kept, 25, 30) >> 24, 0u);      // below: transparent
    auto squeezed = ImageFunctions::imageToBitmapData(*s, 50, 50, false);
    EXPECT_EQ(pixel(*squeezed, 25, 45) >> 24, 0xFFu);
    // A side of -1 takes the object's own size, here 40.
    auto wide = ImageFunctions::imageToBitmapData(*s, 80, -1);
    EXPECT_EQ(wide->width(), 80);
    EXPECT_EQ(wide->height(), 40);
    EXPECT_EQ(pixel(*wide, 79, 20) >> 24, 0xFFu); // unscaled: x 79 is inside the 100-wide shape
}

TEST_F(ImageFunctionsTest, ImageToBitmapDataOfBadObjectsGivesAFallback) {
    auto empty = pv::Sprite::create();
    auto one = ImageFunctions::imageToBitmapData(*empty);
    EXPECT_EQ(one->width(), 1);
    EXPECT_EQ(one->height(), 1);
    EXPECT_EQ(pixel(*one, 0, 0) >> 24, 0u);
    auto huge = shape(20000, 100);
    auto fitted = ImageFunctions::imageToBitmapData(*huge);
    EXPECT_LE(fitted->width(), pv::BitmapData::kMaxSide);
    EXPECT_GE(fitted->height(), 1);
    EXPECT_EQ(pixel(*fitted, fitted->width() / 2, 0) >> 24, 0xFFu);
    // The infinite rectangle must not count towards the bounds, so the width stays that of the 10
    // x 10 box.
    auto nonFinite = shape(10, 10);
    nonFinite->graphics().beginFill(0);
    nonFinite->graphics().drawRect(0, 0, INFINITY, 5);
    EXPECT_EQ(ImageFunctions::imageToBitmapData(*nonFinite)->width(), 10);
    EXPECT_TRUE(logHas("too large"));
    EXPECT_TRUE(logHas("nothing to draw"));
}

TEST_F(ImageFunctionsTest, ImageCenteredWithinShrinksEachAxisAndCentres) {
    struct Case {
        double w, h, ew, eh, ex, ey;
    };
    // The axes are cut to 50 separately and not enlarged: 70 x 30 becomes 50 x 30, placed at y =
    // (50 - 30) / 2 = 10, and 20 x 20 keeps its size.
    for (Case c : {Case{70, 30, 50, 30, 0, 10}, Case{30, 70, 30, 50, 10, 0}, Case{20, 20, 20, 20, 15, 15}}) {
        auto pic = shape(c.w, c.h);
        auto holder = ImageFunctions::imageCenteredWithin(pic, 50, 50);
        EXPECT_DOUBLE_EQ(pic->width(), c.ew) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(pic->height(), c.eh);
        EXPECT_DOUBLE_EQ(pic->x(), c.ex);
        EXPECT_DOUBLE_EQ(pic->y(), c.ey);
        EXPECT_DOUBLE_EQ(holder->width(), 50);
    }
}

TEST_F(ImageFunctionsTest, ImageFromBitmapDataKeepsAspect) {
    auto data = pv::BitmapData::create(200, 100);
    // Keeping the aspect uses the smaller of 50 / 200 and 50 / 100, so 0.25 gives 50 x 25.
    auto kept = ImageFunctions::imageFromBitmapData(data, 50, 50, true);
    EXPECT_DOUBLE_EQ(kept->width(), 50);
    EXPECT_DOUBLE_EQ(kept->height(), 25);
    auto stretched = ImageFunctions::imageFromBitmapData(data, 50, 50);
    EXPECT_DOUBLE_EQ(stretched->height(), 50);
    auto same = ImageFunctions::imageFromBitmapData(data);
    EXPECT_DOUBLE_EQ(same->width(), 200);
    EXPECT_TRUE(same->smoothing());
}

TEST_F(ImageFunctionsTest, RecolourKeepsOpacityAndReachesOneLevel) {
    auto parent = shape(10, 10, 0x00FF00);
    auto child = shape(10, 10, 0x0000FF);
    auto grandchild = shape(10, 10, 0x0000FF);
    child->addChild(grandchild);
    parent->addChild(child);
    ImageFunctions::recolour(*parent, 0xFF0000);
    EXPECT_DOUBLE_EQ(child->colorTransform().redOffset, 255);
    EXPECT_DOUBLE_EQ(grandchild->colorTransform().redOffset, 0);
    auto semi = ImageFunctions::createSpriteBox(10, 10, 0x00FF00, 0.5);
    ImageFunctions::recolour(*semi, 0xFF0000, false);
    // The box is rendered as a child so that its own colour transform takes part. Opacity 0.5 is
    // 127.5 of 255, hence the tolerance around 128.
    auto holder = pv::Sprite::create();
    holder->addChild(semi);
    auto b = ImageFunctions::imageToBitmapData(*holder);
    uint32_t p = pixel(*b, 5, 5);
    EXPECT_NEAR(double(p >> 24), 128, 2);
    EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ((p >> 8) & 0xFF, 0u);
}

} // namespace
