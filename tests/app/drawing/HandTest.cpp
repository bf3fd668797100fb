/*
 * Checks how the drawing hand follows the pen: which way it faces, where its picture is placed and
 * when its pen part takes the ink colour. setHand() picks a clip from a CustomHand record, which
 * names a built-in hand by id or carries PNG pictures. gotoGlobalPoint() then moves that clip and
 * remembers the point, from which the direction of the next move is worked out. Built-in clips are
 * shared between hands, so tint, frame and parent can carry over from one use to another. The last
 * test inspects the pixels of the built-in pictures themselves.
 */
#include "app/DrawGlobals.h"
#include "app/EmptyHand.h"
#include "app/drawing/Hand.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct HandFixture : ::testing::Test {
    testing_support::TempHome home;
    pv::ManualClock clock{1767225600000.0};
    pv::EventLoop loop{clock};

    static std::shared_ptr<CustomHand> builtIn(const char* id) {
        auto r = std::make_shared<CustomHand>();
        r->setMD5(id);
        return r;
    }
    // Solid 4 x 4 squares, red and optionally blue. The number of pictures decides whether the
    // hand turns or flips.
    static std::shared_ptr<CustomHand> pictures(bool two) {
        auto r = std::make_shared<CustomHand>();
        pv::BitmapData a(4, 4, true, 0xFFFF0000), b(4, 4, true, 0xFF0000FF);
        r->handImage1 = pv::PNGEncoder::encode(a);
        if (two) r->handImage2 = pv::PNGEncoder::encode(b);
        return r;
    }
};

} // namespace

TEST(HandRotation, IsTheDirectionBackToTheLastPoint) {
    // Angles are measured with y growing downwards. From (10, 0) to (0, 10) the way back is (10,
    // -10), which is -45 degrees; from (0, 0) to (10, 0) it is (-10, 0), which is 180.
    struct Case {
        double x1, y1, x2, y2, degrees;
    } cases[] = {
        {0, 0, 0, 10, -90},  // straight down
        {0, 10, 0, 0, 90},   // straight up
        {10, 0, 0, 10, -45}, // down and to the left
        {0, 0, 10, 0, 180},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Hand::handRotation(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-9) << c.x2 << "," << c.y2;
}

TEST_F(HandFixture, FlippingHandsShowFrameByDirectionRotatingHandsTurn) {
    auto hand = Hand::create();
    EXPECT_FALSE(hand->showing());
    hand->setHand(builtIn(CustomHand::DEFAULT_RIGHT));
    EXPECT_FALSE(hand->rotates());
    // The last point starts with y at 0, so 50 counts as a move down and the following 20 as a
    // move up.
    hand->gotoGlobalPoint({0, 50});
    EXPECT_EQ(hand->drawingHand->currentFrame(), 1); // moving down
    hand->gotoGlobalPoint({0, 20});
    EXPECT_EQ(hand->drawingHand->currentFrame(), 2); // moving up
    // A flipping hand shows direction by its frame alone and is never turned here.
    EXPECT_EQ(hand->drawingHand->rotation(), 0);

    for (const char* id : {CustomHand::DEFAULT_SLICER, CustomHand::DEFAULT_STITCH, CustomHand::DEFAULT_ZIP}) {
        hand->setHand(builtIn(id));
        EXPECT_TRUE(hand->rotates()) << id;
        // Sets a known last point first, so the next move is straight down wherever the previous
        // hand left the pen.
        hand->gotoGlobalPoint({0, 20});
        hand->gotoGlobalPoint({0, 60}); // straight down
        EXPECT_NEAR(hand->drawingHand->rotation(), -90, 1e-9);
        EXPECT_EQ(hand->drawingHand->currentFrame(), 1);
    }
    // Pictures: one rotates, two flip.
    hand->setHand(pictures(false));
    EXPECT_TRUE(hand->rotates());
    hand->setHand(pictures(true));
    EXPECT_FALSE(hand->rotates());
    // Each setHand() above replaced the clip before it, so no old clips pile up as children.
    EXPECT_EQ(hand->numChildren(), 1);
}

TEST_F(HandFixture, PenPointIsTruncatedTwiceAndPlacedWithTheOwnerOffset) {
    auto hand = Hand::create();
    hand->setHand(builtIn(CustomHand::DEFAULT_RIGHT));
    hand->setHandScale(2);
    hand->offsetX = -30;
    hand->offsetY = 10;
    // Both cuts go towards zero: -7.9 becomes -7, and half of that, -3.5, becomes -3. Rounding
    // down would give -4.
    hand->gotoGlobalPoint({15.9, -7.9});
    // trunc(trunc(15.9) / 2) = 7, trunc(trunc(-7.9) / 2) = -3
    EXPECT_EQ(hand->lastPoint(), pv::Point(7, -3));
    // The owner's offset is divided by the scale as well: -30 / 2 is -15 and 10 / 2 is 5, which
    // puts the clip at (-8, 2).
    EXPECT_EQ(hand->drawingHand->x(), 7 - 15);
    EXPECT_EQ(hand->drawingHand->y(), -3 + 5);
    EXPECT_TRUE(hand->drawingHand->visible());
    hand->liftUp();
    EXPECT_FALSE(hand->drawingHand->visible());
}

TEST_F(HandFixture, BadScaleOrPointLeavesThePen) {
    auto hand = Hand::create();
    hand->gotoGlobalPoint({5, 5}); // no clip at all: harmless
    hand->setHand(builtIn(CustomHand::DEFAULT_RIGHT));
    hand->gotoGlobalPoint({5, 5});
    // A bad scale or coordinate rejects the whole move: with x not a number, the valid y of 9 is
    // ignored as well. The last two rows go back to scale 1, so there it is the point that is
    // refused.
    struct Case {
        double scale;
        pv::Point p;
    } cases[] = {{0, {9, 9}}, {NAN, {9, 9}}, {INFINITY, {9, 9}}, {1, {NAN, 9}}, {1, {9, -INFINITY}}};
    for (const Case& c : cases) {
        hand->setHandScale(c.scale);
        hand->gotoGlobalPoint(c.p);
        EXPECT_EQ(hand->lastPoint(), pv::Point(5, 5)) << c.scale;
        EXPECT_EQ(hand->drawingHand->x(), 5);
    }
}

TEST_F(HandFixture, PenColourTintsThePenPartOnlyWhenYChanges) {
    auto hand = Hand::create();
    hand->setHand(builtIn(CustomHand::DEFAULT_RIGHT));
    auto pen = hand->drawingHand->getChildByName("colourMe");
    ASSERT_TRUE(pen);
    pen->setColorTransform({}); // the built-in clip is shared: earlier draws may have tinted it
    hand->penColour = 0x336699;
    // y is still at its starting 0, so this move must not tint the pen.
    hand->gotoGlobalPoint({40, 0}); // only x changes
    EXPECT_EQ(pen->colorTransform(), pv::ColorTransform());
    hand->gotoGlobalPoint({40, 30});
    EXPECT_EQ(pen->colorTransform().color(), 0x336699u);
    // With a multiplier of 0 nothing of the pen's own red remains, so the tint replaces the colour
    // instead of blending with it.
    EXPECT_EQ(pen->colorTransform().redMultiplier, 0);
    hand->penColour = 0; // black keeps the previous tint
    hand->gotoGlobalPoint({40, 60});
    EXPECT_EQ(pen->colorTransform().color(), 0x336699u);
}

TEST_F(HandFixture, ClipIsShownByOneHandAtATimeAndPicturelessRecordKeepsThePrevious) {
    auto a = Hand::create(), b = Hand::create();
    auto right = builtIn(CustomHand::DEFAULT_RIGHT);
    a->setHand(right);
    b->setHand(right);
    // A display object has one parent at a time, so giving the shared clip to b takes it away from
    // a.
    EXPECT_EQ(a->numChildren(), 0);
    EXPECT_EQ(b->numChildren(), 1);
    auto missing = std::make_shared<CustomHand>(); // a hand whose picture files are missing
    b->setHand(missing);
    // The record is replaced even though it brings no picture, while the clip on show stays the
    // earlier one.
    EXPECT_EQ(b->drawingHand, right->handAsset);
    EXPECT_EQ(b->customHand, missing);
    // The hand that shows nothing is an EmptyHand and still follows the pen.
    b->setHand(builtIn(CustomHand::DEFAULT_NOHAND));
    EXPECT_TRUE(std::dynamic_pointer_cast<EmptyHand>(b->drawingHand));
    b->gotoGlobalPoint({3, 4});
    EXPECT_EQ(b->lastPoint(), pv::Point(3, 4));
}

// A built-in picture whose art reaches its left, top or right edge is cut
// there on screen (the bottom is the sleeve, drawn running off the picture).
TEST_F(HandFixture, BuiltInArtStaysInsideItsPicturesInEveryFrame) {
    for (const char* id : {CustomHand::DEFAULT_RIGHT, CustomHand::DEFAULT_LEFT, CustomHand::DEFAULT_SLICER,
                           CustomHand::DEFAULT_STITCH, CustomHand::DEFAULT_ZIP}) {
        auto clip = CustomHand::builtInClip(id);
        ASSERT_TRUE(clip) << id;
        // Frames are counted from 1, so the last one is totalFrames() itself.
        for (int frame = 1; frame <= clip->totalFrames(); ++frame) {
            clip->gotoAndStop(frame);
            int pictures = 0;
            // Walks the clip with a stack instead of recursion. A hidden object is skipped
            // together with its children, so only what this frame shows is inspected.
            std::vector<const pv::DisplayObject*> open{clip.get()};
            while (!open.empty()) {
                const pv::DisplayObject* o = open.back();
                open.pop_back();
                if (!o->visible()) continue;
                if (auto* c = dynamic_cast<const pv::DisplayObjectContainer*>(o))
                    for (const auto& child : c->children()) open.push_back(child.get());
                auto* b = dynamic_cast<const pv::Bitmap*>(o);
                if (!b || !b->bitmapData()) continue;
                ++pictures;
                const auto& d = *b->bitmapData();
                // The top byte of a pixel is its alpha, so even a faint pixel counts as ink.
                auto inked = [&](int x, int y) { return (d.getPixel32(x, y) >> 24) != 0; };
                // The first inked pixel along each edge, -1 for none.
                int left = -1, right = -1, top = -1;
                // Both loops run backwards, so the last assignment, and with it the reported
                // position, is the one nearest to 0.
                for (int y = d.height() - 1; y >= 0; --y) {
                    if (inked(0, y)) left = y;
                    if (inked(d.width() - 1, y)) right = y;
                }
                for (int x = d.width() - 1; x >= 0; --x)
                    if (inked(x, 0)) top = x;
                EXPECT_EQ(left, -1) << id << " frame " << frame << ": art at the left edge, row " << left;
                EXPECT_EQ(right, -1) << id << " frame " << frame << ": art at the right edge, row " << right;
                EXPECT_EQ(top, -1) << id << " frame " << frame << ": art at the top edge, column " << top;
            }
            // Without this check a frame that shows no picture would pass the edge checks
            // unnoticed.
            EXPECT_GT(pictures, 0) << id << " frame " << frame;
        }
        // The clip is shared, so it goes back to its first frame for whoever uses it next.
        clip->gotoAndStop(1);
    }
}
