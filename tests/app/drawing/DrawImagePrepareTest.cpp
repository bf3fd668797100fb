/*
 * Checks what preparing a drawing element leaves behind: the default draw time, the raster with
 * its scale and offset, the command list used for the reveal, the colour effects and the snapshot.
 * Each test wraps SVG text in a properties record, builds an element from it and has the harness
 * prepare it before reading the results from the element or its record. The later tests also go on
 * to draw, because an element with nothing to reveal must still signal its end.
 */
#include "ElementHarness.h"

#include "app/drawing/DrawPath.h"
#include "platform/display/ColorMatrixFilter.h"

#include <cmath>

namespace {
struct Prepare : ::testing::Test, ElementHarness {};
} // namespace

// The expected times fit 50 ms per command, rounded up to the next 500 and held between 3000 and
// 30000. So 61 commands give 3050, which becomes 3500, 900 commands would give 45000 and are
// capped, and 10 commands would give 500 and are raised.
TEST_F(Prepare, DefaultDrawTimesFromTheStrokeList) {
    struct Case {
        int commands;
        double ms;
    } cases[] = {{60, 3000}, {61, 3500}, {75, 4000}, {600, 30000}, {900, 30000}, {10, 3000}};
    for (const Case& c : cases) {
        auto e = element(drawing(pathOf(c.commands), -1));
        ASSERT_TRUE(prepare(*e)) << c.commands;
        EXPECT_EQ(e->properties->targetTime(), c.ms) << c.commands;
        EXPECT_EQ(int(e->preparedCommands->commandCount()), c.commands);
        EXPECT_TRUE(e->properties->changes);
    }
}

TEST_F(Prepare, FilledShapesSwitchDetailOnAndCountEveryCommand) {
    // 4 filled rectangles of 5 commands each and no stroke.
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += "<rect x=\"" + std::to_string(i * 20) + "\" y=\"0\" width=\"10\" height=\"10\" fill=\"red\"/>";
    auto e = element(drawing(body, -1));
    ASSERT_TRUE(prepare(*e));
    EXPECT_TRUE(e->properties->drawDetail);
    EXPECT_GT(e->preparedCommands->commandCount(), 1u);
    // None of the commands carries a stroke, so without detail the list counts as empty; this is
    // why drawDetail has to come out switched on.
    EXPECT_EQ(e->preparedCommands->commandCount(false), 0u);
    // Four rectangles of 5 commands are 20, or 1000 ms at 50 ms each, so the lower bound of 3000
    // applies.
    EXPECT_EQ(e->properties->targetTime(), 3000);
}

TEST_F(Prepare, ScaleMarginAndOffsetOfThePicture) {
    const std::string body = "<path d=\"M10 20 L110 20 L110 70\" stroke=\"black\" stroke-width=\"4\" fill=\"none\"/>";
    auto plain = element(drawing(body));
    ASSERT_TRUE(prepare(*plain));
    EXPECT_EQ(plain->theScale, 1); // target height -1
    const int w = plain->originalDrawing->bitmapData()->width(), h = plain->originalDrawing->bitmapData()->height();
    // The path runs from 10 to 110 across and from 20 to 70 down. Half of the 4 wide stroke sticks
    // out on each side, which makes 104 by 54, and the bitmap adds 5 more pixels to each
    // dimension.
    EXPECT_EQ(w, 104 + 5);
    EXPECT_EQ(h, 54 + 5);
    EXPECT_EQ(plain->preparedOffset, pv::Point(8, 18)); // the picture's own top-left, strokes in
    EXPECT_EQ(plain->preparedCommands->topLeft, plain->preparedOffset);

    auto filtered = drawing(body);
    VantrelFilter blur;
    blur.filterType = VantrelFilter::TYPE_BLUR;
    blur.blurX = 10;
    blur.blurY = 4;
    filtered->filters.push_back(blur);
    auto f = element(filtered);
    ASSERT_TRUE(prepare(*f));
    ASSERT_EQ(filtered->getLargestFilter(), 10);
    // The larger blur, 10, pads all four sides, so both dimensions grow by 20 although blurY is
    // only 4, and the offset moves back by 10 on both axes.
    EXPECT_EQ(f->originalDrawing->bitmapData()->width(), w + 20);
    EXPECT_EQ(f->originalDrawing->bitmapData()->height(), h + 20);
    EXPECT_EQ(f->preparedOffset, pv::Point(8 - 10, 18 - 10));

    auto scaled = drawing(body);
    scaled->targetHeight = 108;
    auto s = element(scaled);
    ASSERT_TRUE(prepare(*s));
    // The scale is the target height over the stroked height, 108 / 54 = 2. The 5 extra pixels are
    // added after scaling, so they do not double.
    EXPECT_DOUBLE_EQ(s->theScale, 2);
    EXPECT_DOUBLE_EQ(scaled->theScale, 2);
    EXPECT_EQ(s->originalDrawing->bitmapData()->height(), 108 + 5);

    // A target height that is not a number reads as the document's own size.
    auto nan = drawing(body);
    nan->targetHeight = NAN;
    auto n = element(nan);
    ASSERT_TRUE(prepare(*n));
    EXPECT_EQ(n->theScale, 1);
}

TEST_F(Prepare, OversizedPictureIsRasterisedAtTheLargestScaleThatFits) {
    auto r = drawing("<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"red\"/>");
    r->targetHeight = 20000;
    auto e = element(r);
    ASSERT_TRUE(prepare(*e));
    const auto& bmp = *e->originalDrawing->bitmapData();
    EXPECT_LE(bmp.width(), pv::BitmapData::kMaxSide);
    EXPECT_GT(bmp.width(), 3000);
    // The target height asks for 20000 / 100 = 200. The element must report the reduced scale it
    // really used, and the red centre pixel shows that the smaller raster was still drawn.
    EXPECT_LT(e->theScale, 200);
    EXPECT_EQ(bmp.getPixel32(bmp.width() / 2, bmp.height() / 2), 0xFFFF0000u);
}

TEST_F(Prepare, ColourEffects) {
    struct Case {
        int effect;
        double ownAlpha;
        bool greyFilter;
        bool silhouette;
    } cases[] = {{0, 1, false, false}, {1, 1, false, false}, {2, 1, true, false},
                 {3, 1, false, true},  {4, 0.5, false, false}, {99, 1, false, false}};
    // The record's opacity lands on the container for every effect; effect 4 also sets the
    // element's own alpha to 0.5. Effect 3 zeroes the red multiplier and puts the text colour in
    // its place. The unknown effect 99 must behave like 0.
    for (const Case& c : cases) {
        auto r = drawing(pathOf(5));
        r->colourEffect = c.effect;
        r->opacity = 0.5;
        r->setTextColour(0x336699);
        auto e = element(r);
        ASSERT_TRUE(prepare(*e));
        EXPECT_EQ(e->alpha(), c.ownAlpha) << c.effect;
        EXPECT_EQ(!e->container->filters().empty(), c.greyFilter) << c.effect;
        EXPECT_EQ(e->container->alpha(), 0.5) << c.effect;
        if (c.silhouette) {
            EXPECT_EQ(e->container->colorTransform().color(), 0x336699u);
            EXPECT_EQ(e->container->colorTransform().redMultiplier, 0);
        } else {
            EXPECT_EQ(e->container->colorTransform().redMultiplier, 1) << c.effect;
        }
    }
}

TEST_F(Prepare, SecondPrepareWhileTheFirstRunsCompletesOnce) {
    auto e = element(drawing(pathOf(20)));
    e->prepare();
    loop.runFrames(1);
    e->properties->drawingXML = svg(pathOf(80));
    ASSERT_TRUE(prepare(*e));
    // These frames give anything left of the first preparation time to signal, so a count of 1
    // shows that it was dropped. The 80 commands come from the second document, not the 20 of the
    // first.
    loop.runFrames(20);
    EXPECT_EQ(count(DrawImage::DRAWING_PREPARED), 1);
    EXPECT_EQ(e->preparedCommands->commandCount(), 80u);
}

// A record without a document is invalid, while a document with an empty group prepares normally
// but has no command list. Code that draws must therefore accept a null preparedCommands.
TEST_F(Prepare, MissingDocumentAndEmptyPicture) {
    auto none = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "none");
    auto e = element(none);
    EXPECT_FALSE(prepare(*e));
    EXPECT_EQ(count(DrawImage::DRAWING_INVALID), 1);

    events.clear();
    auto empty = element(drawing("<g/>"));
    ASSERT_TRUE(prepare(*empty));
    EXPECT_FALSE(empty->preparedCommands);
    EXPECT_EQ(count(DrawImage::DRAWING_PREPARED), 1);
    // Its draw ends at once with both events.
    empty->draw(builtInHand());
    EXPECT_EQ(events, (std::vector<std::string>{DrawImage::DRAWING_PREPARED, DrawImage::END_MANUAL_DRAW,
                                                DrawImage::FINISHED_DRAWING}));
}

TEST_F(Prepare, SnapshotOfADrawingIsFittedAndCentredOnWhite) {
    auto e = element(drawing("<rect x=\"0\" y=\"0\" width=\"200\" height=\"100\" fill=\"black\"/>"));
    ASSERT_TRUE(prepare(*e));
    ASSERT_TRUE(e->snapshot);
    EXPECT_EQ(e->snapshot->width(), 110);
    auto white = e->getNewSnapshot(nullptr, true, false);
    // The picture is twice as wide as it is high, so fitting it to the snapshot's width leaves
    // bands above and below. Row 5 lies in the upper band and row 55 in the picture.
    EXPECT_EQ(white->getPixel32(55, 5), 0xFFFFFFFFu);   // above the fitted picture
    EXPECT_EQ(white->getPixel32(55, 55) & 0xFFFFFF, 0u); // the picture, centred
}

TEST_F(Prepare, DocumentsWithoutAPictureStillPrepare) {
    for (const char* text : {"<svg/>", "<html/>", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>"}) {
        auto doc = std::make_shared<pugi::xml_document>();
        pv::Xml::parse(*doc, text);
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", doc);
        auto e = element(r);
        EXPECT_TRUE(prepare(*e)) << text;
        // Cleared so that the count below covers only this draw. It must stay at 1 however many
        // ticks follow the end.
        events.clear();
        e->slowMode = true;
        e->draw(builtInHand());
        for (int i = 0; i < 5; ++i) e->tick(25); // the canvas ticks on until it hears the end
        EXPECT_EQ(count(DrawImage::FINISHED_DRAWING), 1) << text;
    }
}
