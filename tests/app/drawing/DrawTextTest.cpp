/*
 * Tests text that is laid out as glyph elements and then drawn glyph by glyph. Layout comes first:
 * draw builds the lines and glyphs, and the loop must run until the text reports itself prepared.
 * After that tracePath shares the total time among the glyphs and starts them in turn, moved on by
 * the loop's clock or by render ticks. Glyphs with no time to spend start in long runs, which real
 * time breaks up with a timer and render mode does not.
 */
#include "ElementHarness.h"

#include "app/drawing/DrawText.h"
#include "app/fontTools/PNFont.h"

#include <cmath>

namespace {

// A font whose glyphs are one zigzag stroke of `segments` lines each; `width`
// is every glyph's drawn width.
std::shared_ptr<PNFont> strokeFont(const std::string& codes, double width = 30, double height = 40,
                                   int segments = 1) {
    auto font = std::make_shared<PNFont>();
    font->spaceWidth = 17;
    font->lineHeight = 5;
    for (char c : codes) {
        FontCharacter fc;
        fc.charCode = c;
        std::string d = "M0 0";
        // Odd points and the last one lie at full height and the others at 0, so the stroke always
        // ends at (width, height) and the glyph fills its stated size. With one segment it is a
        // single diagonal.
        for (int k = 1; k <= segments; ++k)
            d += " L" + std::to_string(width * k / segments) + " " + std::to_string(k % 2 || k == segments ? height : 0);
        fc.svgXML = ElementHarness::svg("<path d=\"" + d + "\" stroke=\"black\" stroke-width=\"2\" fill=\"none\"/>");
        fc.siz = pv::Point(width, height);
        fc.offset = pv::Point(0, 3);
        font->characters.push_back(fc);
    }
    return font;
}

struct Text : ::testing::Test, ElementHarness {
    // drawStack is static and would otherwise carry over from the test before.
    Text() { DrawText::drawStack = 0; }
    std::shared_ptr<DrawText> text;
    int allDone = 0;
    int prepared = 0;
    std::vector<pv::Connection> textListening;

    // Lays out the text and runs up to 300 frames until it is prepared, returning what draw
    // returned. A test that builds twice must set prepared to 0 in between, or the second call
    // does not wait at all.
    bool build(const std::string& s, std::shared_ptr<PNFont> font, const std::string& align = "left",
               int spacing = 0) {
        text = std::make_shared<DrawText>(font);
        textListening.push_back(text->addEventListener(DrawText::ALL_DONE, [this](pv::Event&) { ++allDone; }));
        textListening.push_back(
            text->addEventListener(DrawImage::DRAWING_PREPARED, [this](pv::Event&) { ++prepared; }));
        const bool made = text->draw(s, 0x112233, align, DrawMode::MODE_FLIPCHART, false, spacing);
        for (int i = 0; i < 300 && made && prepared == 0; ++i) loop.runFrames(1);
        return made;
    }
    int startedGlyphs() const { return text->currentChar; }
};

} // namespace

TEST_F(Text, GlyphsAndSpaceMarkersInLines) {
    ASSERT_TRUE(build(" AB D ", strokeFont("ABD")));
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(text->totalChars, 3);
    ASSERT_EQ(text->lines().size(), 1u);
    const auto& line = text->lines()[0]->children();
    // A, B, a space marker and D: the spaces at both ends leave no marker. D then starts at 60 +
    // 17 = 77.
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line[2]->name(), "space");
    EXPECT_EQ(line[2]->width(), 17);
    EXPECT_EQ(line[2]->x(), 60); // after two glyphs of 30
    EXPECT_EQ(text->glyphs()[2]->properties->currentPos.x, 77);
    EXPECT_EQ(text->glyphs()[0]->properties->currentPos.y, 3);
    EXPECT_EQ(text->glyphs()[0]->properties->descName, "ch_65");
}

TEST_F(Text, LowerCaseFallsBackToUpperCaseAndMissingCharactersAreSkipped) {
    ASSERT_TRUE(build("a?b", strokeFont("AB")));
    EXPECT_EQ(text->countActualCharacters(), 2);
    EXPECT_EQ(prepared, 1);
    // With no glyph to show at all, draw itself returns false.
    EXPECT_FALSE(std::make_shared<DrawText>(strokeFont("AB"))->draw("??", 0, "left", "", false, 0));
}

TEST_F(Text, LineBreaksAndLineSpacing) {
    struct Case {
        std::string text;
        // \r and \n each break the line, so \r\n makes two breaks with an empty line between them,
        // and that empty line still takes its place at 55.
        size_t lines;
    } cases[] = {{"A\rB", 2}, {"A\r\nB", 3}, {"A\nB\n", 3}}; // the last line is kept even when empty
    for (const Case& c : cases) {
        prepared = 0;
        ASSERT_TRUE(build(c.text, strokeFont("AB")));
        ASSERT_EQ(text->lines().size(), c.lines) << c.text;
        EXPECT_EQ(text->lines()[1]->y(), 55);
    }
}

TEST_F(Text, AlignmentMovesOnlyTheShorterLinesOfSeveral) {
    auto font = strokeFont("AB");
    font->characters[0].siz.x = 100; // A is 100 wide, B 60
    font->characters[1].siz.x = 60;
    struct Case {
        const char* align;
        double shorter;
    } cases[] = {{"left", 0}, {"center", 20}, {"middle", 20}, {"right", 40}, {"justify", 0}};
    // Lines are aligned within the widest one, 100 here. The 60 wide line has 40 to spare: half of
    // it when centred, all of it when set right. A single line is its own widest and stays at 0.
    for (const Case& c : cases) {
        prepared = 0;
        ASSERT_TRUE(build("A\nB", font, c.align));
        EXPECT_EQ(text->lines()[0]->x(), 0) << c.align;
        EXPECT_EQ(text->lines()[1]->x(), c.shorter) << c.align;
        prepared = 0;
        ASSERT_TRUE(build("AB", font, c.align));
        EXPECT_EQ(text->lines()[0]->x(), 0) << "single line " << c.align;
    }
}

TEST_F(Text, SpacingIsAddedAfterEveryGlyph) {
    ASSERT_TRUE(build("AA", strokeFont("A"), "left", -10));
    // The glyph width of 30 plus the spacing of -10.
    EXPECT_EQ(text->glyphs()[1]->properties->currentPos.x - text->glyphs()[0]->properties->currentPos.x, 20);
}

TEST_F(Text, RealTimeShareIsTheTimeLeftOverTheGlyphsLeft) {
    ASSERT_TRUE(build("ABAB", strokeFont("AB")));
    loop.setFrameRate(100);
    text->tracePath(4000, builtInHand(), false, 0x445566);
    EXPECT_EQ(text->glyphs()[0]->properties->targetTime(), 1000);
    EXPECT_EQ(text->glyphs()[0]->properties->textColour(), 0x445566);
    // The first glyph ends at about 0.9 of its time; the second gets what is left over three.
    for (int i = 0; i < 200 && startedGlyphs() < 2; ++i) loop.runFrames(1);
    // The loop above stops at the frame that starts the second glyph, so the clock still shows
    // that glyph's start. If the first ended at 900 ms, the second would get 3100 / 3 = 1033 ms,
    // more than the even share of 1000.
    const double now = loop.getTimer() - text->startTime;
    EXPECT_NEAR(text->glyphs()[1]->properties->targetTime(), (4000 - now) / 3, 1e-6);
    for (int i = 0; i < 1000 && allDone == 0; ++i) loop.runFrames(1);
    EXPECT_EQ(allDone, 1);
    EXPECT_LE(loop.getTimer() - text->startTime, 4000);
}

TEST_F(Text, RenderShareCountsTheTicksOfStartedGlyphs) {
    // Glyphs of many strokes keep time with the clock to the end of their share.
    ASSERT_TRUE(build("AB", strokeFont("AB", 30, 40, 100)));
    DrawGlobals::renderFrameRate = 25;
    text->tracePath(2000, builtInHand(), true, 0);
    EXPECT_EQ(text->glyphs()[0]->properties->targetTime(), 1000);
    int ticks = 0;
    while (startedGlyphs() < 2 && ticks < 100) {
        text->tick(25);
        ++ticks;
    }
    EXPECT_EQ(ticks, 25);
    // The second glyph starts during tick 25, when 24 ticks have been counted out of the 50 that
    // 2000 ms hold at 25 a second. It gets 2000 - 960 = 1040 ms.
    EXPECT_DOUBLE_EQ(text->glyphs()[1]->properties->targetTime(), 2000 - 2000.0 * 24 / 50);
    while (allDone == 0 && ticks < 200) {
        text->tick(25);
        ++ticks;
    }
    // 1040 ms at 25 a second are 26 ticks, so the text takes 51 rather than 50.
    EXPECT_EQ(ticks, 25 + 26);
}

TEST_F(Text, ZeroTimeGlyphsYieldEvery201StartsInRealTime) {
    ASSERT_TRUE(build(std::string(450, 'A'), strokeFont("A", 4, 4)));
    text->tracePath(0, builtInHand(), false, 0);
    // The first 201 glyphs start inside tracePath itself. After 50 ms the timer starts another
    // 201, making 402, and the last 48 follow 50 ms later.
    EXPECT_EQ(startedGlyphs(), 201);
    EXPECT_TRUE(text->yieldPending());
    loop.advance(49);
    EXPECT_EQ(startedGlyphs(), 201);
    loop.advance(1);
    EXPECT_EQ(startedGlyphs(), 402);
    loop.advance(50);
    EXPECT_EQ(startedGlyphs(), 450);
    EXPECT_EQ(allDone, 1);
}

TEST_F(Text, PendingYieldIsCancelledByStopAndRebuildAndDeferredByPause) {
    ASSERT_TRUE(build(std::string(300, 'A'), strokeFont("A", 4, 4)));
    auto hand = builtInHand();
    text->tracePath(0, hand, false, 0);
    ASSERT_TRUE(text->yieldPending());
    // A pause must hold back the pending timer as well. On resuming, 50 ms are enough to start the
    // remaining 99 glyphs and end the text.
    text->pause();
    loop.advance(500);
    EXPECT_EQ(startedGlyphs(), 201);
    text->resume();
    loop.advance(50);
    EXPECT_EQ(allDone, 1);

    // Set back to 0 before each new run, so that the yield falls after 201 starts again.
    DrawText::drawStack = 0;
    text->tracePath(0, hand, false, 0);
    ASSERT_TRUE(text->yieldPending());
    text->stopDrawing();
    EXPECT_FALSE(text->yieldPending());
    loop.advance(500);
    EXPECT_EQ(startedGlyphs(), 201);
    EXPECT_EQ(allDone, 1);

    DrawText::drawStack = 0;
    text->tracePath(0, hand, false, 0);
    ASSERT_TRUE(text->yieldPending());
    // Laying out new text while a yield is pending must cancel the timer, or it would go on to
    // start glyphs of the new layout. allDone stays at the 1 from the first run.
    ASSERT_TRUE(text->draw("AAA", 0, "left", "", false, 0)); // rebuilt
    EXPECT_FALSE(text->yieldPending());
    loop.advance(500);
    EXPECT_EQ(allDone, 1);
}

TEST_F(Text, TenThousandZeroTimeGlyphsStartInOneRenderTick) {
    ASSERT_TRUE(build(std::string(10000, 'A'), strokeFont("A", 2, 2)));
    text->tracePath(0, builtInHand(), true, 0);
    // In render mode there is no yield: every glyph has started and the end is signalled by the
    // time tracePath returns, before any tick.
    EXPECT_EQ(startedGlyphs(), 10000);
    EXPECT_EQ(allDone, 1);
}

TEST_F(Text, TextElementPreparesWithDefaultTimeAndInvalidWithoutGlyphs) {
    PNFont::fonts = {strokeFont("ABCDE")};
    struct Case {
        std::string text;
        // Two and four glyphs both get 1000 ms and a fifth lifts it to 1500, so the default does
        // not grow with every glyph.
        double ms;
    } cases[] = {{"ABCDE", 1500}, {"ABCD", 1000}, {"AB", 1000}};
    for (const Case& c : cases) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "t", nullptr, c.text);
        r->setFont(PNFont::fonts[0]);
        auto e = element(r);
        ASSERT_TRUE(prepare(*e)) << c.text;
        EXPECT_EQ(r->targetTime(), c.ms) << c.text;
    }
    events.clear();
    auto none = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "t", nullptr, "???");
    none->setFont(PNFont::fonts[0]);
    auto e = element(none);
    e->prepare();
    // No frame has run since prepare, so the element must report this within the call.
    EXPECT_EQ(events, std::vector<std::string>{DrawImage::DRAWING_INVALID});
    PNFont::fonts.clear();
}

TEST_F(Text, GlyphThatCannotBeShownCountsAsPreparedAndIsLeftOut) {
    auto font = strokeFont("AB");
    font->characters[1].svgXML = ElementProperties::errorContent(); // B's drawing did not read
    ASSERT_TRUE(build("ABA", font));
    // The broken B must count towards the glyphs waited for, or the text would never report itself
    // prepared. Tracing then passes over it and still reaches the end.
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(text->countActualCharacters(), 2);
    text->tracePath(0, builtInHand(), false, 0);
    EXPECT_EQ(allDone, 1);
}
