/*
 * Plays the drawing of an element from start to end and checks the events it sends, the pixels it
 * shows and where the hand is. An element is prepared first, then draw starts the reveal. After
 * that its time comes from one of two sources: the frame loop in normal mode, or calls to tick
 * when slowMode is set, which is how a render steps it. The usual end is END_MANUAL_DRAW followed
 * by FINISHED_DRAWING, so most loops run until two events have arrived, with a limit that keeps a
 * stuck reveal from hanging the test.
 */
#include "ElementHarness.h"

#include "app/drawing/DrawPath.h"
#include "app/utilities/SupportLog.h"
#include "platform/display/PNGEncoder.h"
#include "support/LogCapture.h"

#include <cmath>

namespace {

struct Draw : ::testing::Test, ElementHarness {
    std::shared_ptr<DrawImage> prepared(std::shared_ptr<ElementProperties> r) {
        auto e = element(std::move(r));
        EXPECT_TRUE(prepare(*e));
        // Events from preparing are dropped, so that what a test compares comes from draw alone.
        events.clear();
        return e;
    }
    // The element drawn into a bitmap with its picture's corner at (0, 0).
    static std::shared_ptr<pv::BitmapData> shot(DrawImage& e) {
        const auto& pic = *e.originalDrawing->bitmapData();
        // Starts fully transparent, so alpha 0 in the result means that the element drew nothing
        // there.
        auto out = pv::BitmapData::create(pic.width(), pic.height(), true, 0);
        // The element's origin is the centre of its picture, so it is moved by half the size: a
        // picture 200 wide goes 100 to the right.
        out->draw(e, pv::Matrix(1, 0, 0, 1, pic.width() / 2.0, pic.height() / 2.0));
        return out;
    }
};

const std::vector<std::string> kEnded{DrawImage::END_MANUAL_DRAW, DrawImage::FINISHED_DRAWING};

} // namespace

TEST_F(Draw, EachDrawEndsWithEndManualDrawThenOneFinishedDrawing) {
    struct Case {
        double targetTime;
        bool render;
    } cases[] = {{0, false}, {0, true}, {1000, false}, {1000, true}};
    for (const Case& c : cases) {
        auto e = prepared(drawing(pathOf(30), c.targetTime));
        e->slowMode = c.render;
        e->draw(builtInHand());
        EXPECT_FALSE(canvas.paused_);
        // With no time to fill, normal mode finishes before draw returns, so a listener has to be
        // attached before the call. Render mode gets no such check, and its events may wait for
        // the ticks below.
        if (c.targetTime == 0 && !c.render) {
            EXPECT_EQ(events, kEnded) << "within draw";
        }
        for (int i = 0; i < 200 && events.size() < 2; ++i) {
            if (c.render) e->tick(25);
            else loop.runFrames(1);
        }
        // Keeps running well past the end, so that a second FINISHED_DRAWING would show up in the
        // comparison.
        for (int i = 0; i < 50; ++i) c.render ? e->tick(25) : loop.runFrames(1);
        EXPECT_EQ(events, kEnded) << c.targetTime << " render " << c.render;
        EXPECT_FALSE(e->mask());
        EXPECT_FALSE(e->cacheAsBitmap());
        events.clear();
    }
}

TEST_F(Draw, RenderModeMovesOnlyByTicksAndStartsWithTheHandOnTheFirstPoint) {
    auto e = prepared(drawing(pathOf(30), 1000));
    e->slowMode = true;
    auto hand = builtInHand();
    e->draw(hand);
    ASSERT_TRUE(e->reveal());
    // Five times the target time on the loop must not advance a render, or its frames would depend
    // on the clock.
    loop.advance(5000);
    EXPECT_EQ(e->reveal()->comIndex(), 0);
    EXPECT_TRUE(events.empty());
    e->tick(25);
    EXPECT_GT(e->reveal()->comIndex(), 0);
    // Outside render mode a tick changes nothing.
    auto real = prepared(drawing(pathOf(30), 1000));
    real->draw(hand);
    const int at = real->reveal()->comIndex();
    real->tick(25);
    EXPECT_EQ(real->reveal()->comIndex(), at);
}

// An aborted reveal is silent even after its full time has passed. Code that waits for
// FINISHED_DRAWING has to go on by itself after calling stopAndRemovePath.
TEST_F(Draw, StopAndRemovePathNeverSignals) {
    auto e = prepared(drawing(pathOf(30), 1000));
    e->draw(builtInHand());
    loop.runFrames(5);
    e->stopAndRemovePath();
    EXPECT_FALSE(e->reveal());
    EXPECT_FALSE(e->mask());
    loop.advance(3000);
    EXPECT_TRUE(events.empty());
}

TEST_F(Draw, WithoutAHandItDrawsAndEnds) {
    auto e = prepared(drawing(pathOf(10), 0));
    testing_support::LogCapture log;
    e->draw(nullptr);
    EXPECT_EQ(events, kEnded);
}

// The two fallbacks differ: an unknown style still builds a reveal, while an element of an unknown
// kind ends at once, even though it was never prepared. Both send the usual pair of events, so a
// sequence that waits for them is not held up.
TEST_F(Draw, UnknownStyleDrawsAsNormalUnknownKindEndsAtOnce) {
    auto r = drawing(pathOf(10), 0);
    r->drawStyle = "x";
    auto e = prepared(r);
    e->draw(builtInHand());
    EXPECT_EQ(events, kEnded);
    EXPECT_TRUE(e->reveal());
    events.clear();
    auto odd = std::make_shared<ElementProperties>("sound", "odd");
    auto o = element(odd);
    o->draw(builtInHand());
    EXPECT_EQ(events, kEnded);
}

TEST_F(Draw, InstantGlyphPathSignalsFinishedFirstAndHidesTheHand) {
    auto e = prepared(drawing(pathOf(10), 500));
    auto hand = builtInHand();
    // Shown beforehand, so that the hidden hand at the end is the work of draw.
    hand->showHand();
    // With the last argument set, the whole path ends inside the call despite the 500 ms target,
    // and the two events come in the reverse of the usual order. A listener must not rely on
    // END_MANUAL_DRAW coming first in this mode.
    e->draw(hand, false, false, true);
    EXPECT_EQ(events, (std::vector<std::string>{DrawImage::FINISHED_DRAWING, DrawImage::END_MANUAL_DRAW}));
    EXPECT_FALSE(hand->showing());
    EXPECT_FALSE(e->mask());
}

TEST_F(Draw, MidRevealShowsOnlyDrawnStrokesAndTheEndShowsThePicture) {
    // A red band drawn left to right, and a blue one below it drawn after it.
    auto e = prepared(drawing("<path d=\"M10 30 L190 30\" stroke=\"red\" stroke-width=\"16\" fill=\"none\"/>"
                              "<path d=\"M10 80 L190 80\" stroke=\"blue\" stroke-width=\"16\" fill=\"none\"/>",
                              2000));
    const auto& picture = *e->originalDrawing->bitmapData();
    e->slowMode = true;
    e->draw(builtInHand());
    for (int i = 0; i < 26; ++i) e->tick(25); // past the first band, before the second ends
    auto mid = shot(*e);
    int shown = 0, hidden = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uint32_t got = mid->getPixel32(x, y), want = picture.getPixel32(x, y);
            // Only opaque pixels have to match exactly. At the edge of the revealed area a pixel
            // can be partly covered and so differ from the picture.
            if ((got >> 24) == 0xFF) {
                EXPECT_EQ(got, want) << x << "," << y;
                ++shown;
            }
            if ((want >> 24) != 0 && (got >> 24) == 0) ++hidden;
            if ((want >> 24) == 0) {
                ASSERT_EQ(got >> 24, 0u) << "nothing shows off the picture " << x << "," << y;
            }
        }
    // These two counts keep the loop above from passing on an empty frame or on one that already
    // shows everything.
    EXPECT_GT(shown, 1000);
    EXPECT_GT(hidden, 200);                              // the blue band is not all drawn yet
    // Rows count from the top of the picture, which lies close to the top edge of the red band at
    // 30 - 8 = 22, not at 0. Row 8 is therefore inside the band.
    EXPECT_EQ(mid->getPixel32(100, 8), 0xFFFF0000u); // the red band shows
    for (int i = 0; i < 40 && events.size() < 2; ++i) e->tick(25);
    ASSERT_EQ(events, kEnded);
    auto end = shot(*e);
    // At the end no pixel may differ, not even at the edges, which holds only if nothing of the
    // reveal is left over the picture.
    int differ = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) differ += end->getPixel32(x, y) != picture.getPixel32(x, y);
    EXPECT_EQ(differ, 0);
}

namespace {

// A hand picture whose only mark is a 2 x 2 green block centred on its pen
// point (offsets 0: the pen point is (100, 100) of the picture), so that a
// turned clip keeps the mark's centre on the pen.
std::shared_ptr<CustomHand> markerHand() {
    pv::BitmapData pic(201, 201, true, 0);
    for (int y : {99, 100})
        for (int x : {99, 100}) pic.setPixel32(x, y, 0xFF00FF00);
    auto r = std::make_shared<CustomHand>();
    // The picture has to be in place before buildHand, which makes the clip from it.
    r->handImage1 = pv::PNGEncoder::encode(pic);
    r->buildHand();
    return r;
}

// The green-weighted centre of the frame's green pixels, (-1, -1) without any.
pv::Point greenCentre(const pv::BitmapData& b) {
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const uint32_t p = b.getPixel32(x, y);
            // Green counts only as far as it exceeds the stronger of red and blue, so black
            // strokes and greys weigh nothing and a half blended edge counts in part. The casts to
            // int let the difference go below zero instead of wrapping round.
            const double g = int((p >> 8) & 0xFF) - std::max(int((p >> 16) & 0xFF), int(p & 0xFF));
            if (g <= 0) continue;
            // A pixel's centre lies half a pixel in: equal weights at 99 and 100 average 99.5 and
            // 100.5 to 100, the edge between them.
            sx += g * (x + 0.5);
            sy += g * (y + 0.5);
            sw += g;
        }
    return sw > 0 ? pv::Point(sx / sw, sy / sw) : pv::Point(-1, -1);
}

} // namespace

TEST_F(Draw, HandFollowsThePenAtEveryZoomAndUiScale) {
    struct Case {
        double zoom, uiScaleDown, handScale;
    } cases[] = {{0.5, 1, 1}, {1, 1, 1}, {3, 1, 1}, {0.5, 0.8, 1}, {1, 0.8, 1.5}, {3, 0.8, 1}};
    for (const Case& c : cases) {
        // The screen values are global, so each case starts by setting them afresh.
        DrawGlobals::resetScreenState();
        DrawGlobals::deviceResolutionX = 1024;
        DrawGlobals::deviceResolutionY = 768;
        DrawGlobals::deviceDpi = c.uiScaleDown == 1 ? 0 : 200; // a 6.4 inch screen scales the interface by 1.25
        ASSERT_DOUBLE_EQ(DrawGlobals::getScaleDown(), c.uiScaleDown);
        // The element and the hand sit in different branches under root: the element in a moved
        // and zoomed layer, the hand in one that is only moved. The pen point therefore has to be
        // carried through screen space to come out right, and both branches share the interface
        // scale of root.
        auto stage = pv::Sprite::create();
        auto root = pv::Sprite::create();
        root->setScaleX(DrawGlobals::getScaleUp());
        root->setScaleY(DrawGlobals::getScaleUp());
        stage->addChild(root);
        auto layer = pv::Sprite::create();
        layer->setX(40);
        layer->setY(30);
        layer->setScaleX(c.zoom);
        layer->setScaleY(c.zoom);
        root->addChild(layer);
        auto handLayer = pv::Sprite::create();
        handLayer->setX(7);
        handLayer->setY(11);
        root->addChild(handLayer);
        auto hand = Hand::create();
        hand->setHand(markerHand());
        hand->setHandScale(c.handScale);
        // Cancels the position of the hand's own layer. Without it the marker would be off by 7
        // and 11 units, far more than the tolerance.
        hand->offsetX = -handLayer->x();
        hand->offsetY = -handLayer->y();
        hand->showHand();
        handLayer->addChild(hand);
        auto r = drawing("<path d=\"M10 10 L150 40 L60 120 Q 20 60 140 100\" stroke=\"black\" stroke-width=\"3\" "
                         "fill=\"none\"/>",
                         1000);
        r->currentPos = pv::Point(120, 90);
        auto e = element(r);
        layer->addChild(e);
        ASSERT_TRUE(prepare(*e));
        events.clear();
        e->slowMode = true;
        e->draw(hand);
        auto reveal = e->reveal();
        ASSERT_TRUE(reveal);
        const auto& list = *e->preparedCommands;
        std::vector<pv::Point> ends; // each command's end point in screen pixels
        for (size_t i = 0, at = 0; i < list.commands.size(); ++i) {
            // A curve, command 3, takes four numbers with its end point last, and the other
            // commands here take two. After three of those a curve starts at 6 and ends at data[8]
            // and data[9].
            const size_t n = list.commands[i] == 3 ? 4 : 2;
            ends.push_back(reveal->container->localToGlobal(pv::Point(list.data[at + n - 2], list.data[at + n - 1])));
            at += n;
        }
        // Large enough for the whole path at the highest zoom: 400 * 1.25 * 3 = 1500 pixels. Below
        // zoom 1 the size does not shrink, as the layer's offset stays the same.
        const int w = int(std::ceil(400 * DrawGlobals::getScaleUp() * std::max(1.0, c.zoom)));
        for (int tick = 0; tick < 30 && events.size() < 2; ++tick) {
            e->tick(25);
            pv::BitmapData frame(w, w, true, 0);
            frame.draw(*stage);
            const pv::Point marker = greenCentre(frame);
            ASSERT_GE(marker.x, 0) << "no marker at tick " << tick;
            // The index may already have moved past the command the pen stands on, so the ends of
            // the current and the previous one are both tried. The distance is the larger of the
            // two axis differences, because rounding acts on each axis by itself.
            double nearest = 1e9;
            const int k = reveal->comIndex();
            for (int i : {k - 1, k})
                if (i >= 0 && i < int(ends.size()))
                    nearest = std::min(nearest, std::max(std::abs(marker.x - ends[size_t(i)].x),
                                                         std::abs(marker.y - ends[size_t(i)].y)));
            // Per axis: the pen point is cut to whole pixels twice; a little more for sampling.
            EXPECT_LE(nearest, 1 + c.handScale + 0.25) << "zoom " << c.zoom << " ui " << c.uiScaleDown << " tick " << tick;
        }
        EXPECT_EQ(events, kEnded);
        events.clear();
    }
    DrawGlobals::resetScreenState();
    DrawGlobals::deviceDpi = 0;
}

// The 3000 ms spent paused must not count. 500 before and 1300 after make 1800 of 2000 ms, so
// nothing has ended yet; 300 more pass the target.
TEST_F(Draw, PauseAndResumeOfARevealAndElapsedTime) {
    auto e = prepared(drawing(pathOf(40), 2000));
    loop.setFrameRate(50);
    e->draw(builtInHand());
    loop.advance(500);
    e->pause();
    loop.advance(3000);
    e->resume();
    EXPECT_NEAR(e->elapsedTime(), 500, 1);
    loop.advance(1300);
    EXPECT_TRUE(events.empty());
    loop.advance(300);
    EXPECT_EQ(events, kEnded);
}

TEST_F(Draw, HandWhosePictureFileIsMissingStillLetsTheElementDraw) {
    pugi::xml_document node;
    pv::Xml::parse(node, R"(<customHand handName="Gone" md5="abc" uniqueID="4242"/>)");
    auto gone = std::make_shared<CustomHand>();
    EXPECT_FALSE(gone->setFromXML(node.document_element())); // no .hand1 file: no pictures, no clip
    EXPECT_FALSE(gone->handAsset);
    auto hand = Hand::create();
    hand->setHand(gone);
    auto e = prepared(drawing(pathOf(20), 400));
    e->slowMode = true;
    e->draw(hand);
    for (int i = 0; i < 20 && events.size() < 2; ++i) e->tick(25);
    EXPECT_EQ(events, kEnded);
    EXPECT_EQ(hand->lastPoint(), pv::Point(0, 0)); // nothing to move
}

TEST_F(Draw, BrushIsRevealedByTheBrushRendererCommandByCommand) {
    auto r = drawing(pathOf(40, 4), 1000);
    r->brush = 8; // wobbly
    auto e = prepared(r);
    e->slowMode = true;
    e->draw(builtInHand());
    auto reveal = e->reveal();
    ASSERT_TRUE(reveal);
    // Marks may be drawn on the container or on sprites directly inside it, so the commands of
    // both are counted.
    auto marks = [&] {
        size_t n = reveal->container->graphics().commandCount();
        for (const auto& child : reveal->container->children())
            if (auto s = std::dynamic_pointer_cast<pv::Sprite>(child)) n += s->graphics().commandCount();
        return n;
    };
    e->tick(25);
    const size_t early = marks();
    for (int i = 0; i < 12; ++i) e->tick(25);
    EXPECT_GT(marks(), early); // marks are added as the commands are reached
    for (int i = 0; i < 30 && events.size() < 2; ++i) e->tick(25);
    EXPECT_EQ(events, kEnded);
    // That text in the log would mean that the brush had fallen back to plain strokes, which would
    // also end with the right events.
    EXPECT_EQ(SupportLog::getLog().find("revealed as plain strokes"), std::string::npos);
}
