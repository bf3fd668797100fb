/*
 * Checks how text nodes are laid out, either as platform text fields or, when the document holds
 * an SVG font of the named family, as copies of that font's glyph nodes. Each test renders a
 * document through SvgHarness and then gathers the fields or the copies with the helpers below, so
 * the two ways of drawing can be told apart by which list is empty. Field positions are relative
 * to the text's draw sprite; the x of a glyph copy is in font units.
 */
#include "SvgHarness.h"

#include "app/svg/nodes/SVGFontNode.h"
#include "app/svg/nodes/SVGTextNode.h"

#include "platform/text/TextField.h"

#include <gtest/gtest.h>

namespace {

// The cast is unchecked, so the id must belong to a text or tspan element.
SVGTextNode* text(SvgHarness& h, const std::string& id) { return static_cast<SVGTextNode*>(h.node(id)); }

// Looks only at direct children of the draw sprite, in display order, and a tspan's fields are
// therefore not mixed into those of its parent. The pointers do not own the fields.
std::vector<pv::TextField*> fields(SVGNode* n) {
    std::vector<pv::TextField*> out;
    for (int i = 0; i < n->drawSprite->numChildren(); ++i)
        if (auto* f = dynamic_cast<pv::TextField*>(n->drawSprite->getChildAt(i).get())) out.push_back(f);
    return out;
}

// The clone test leaves out glyph nodes that are not copies. Characters without a glyph of their
// own may be drawn by a copy of the missing glyph, so both kinds count.
std::vector<SVGNode*> glyphCopies(SVGNode* n) {
    std::vector<SVGNode*> out;
    for (const auto& c : n->svgChildren())
        if (c->isClone() && (c->kind() == SVGNode::Kind::Glyph || c->kind() == SVGNode::Kind::MissingGlyph))
            out.push_back(c.get());
    return out;
}

// A new field starts wherever the x or y list still has an entry, and the last one takes the rest
// of the string: three x entries split "Hello" into H, e and llo. Fields are drawn at size 100 and
// scaled, so the default size 12 gives 0.12 and the 2-pixel gutter shrinks to 0.24.
TEST(TextTest, TextFieldChunksByPositionLists) {
    SvgHarness h;
    h.render(svgDoc(R"~(<text id="hi" x="10" y="20">Hi</text><text id="list" x="10 20,30" y="5">Hello</text>)~"
                    R"~(<text id="xy" x="10 20" y="5 6 7 8">Hello</text>)~"));
    auto hi = fields(h.node("hi"));
    ASSERT_EQ(hi.size(), 1u);
    EXPECT_EQ(hi[0]->text(), "Hi");
    EXPECT_DOUBLE_EQ(hi[0]->scaleX(), 0.12);
    // Ink from the pen: the field's 2-pixel gutter sits left of it.
    EXPECT_NEAR(hi[0]->x(), -0.24, 1e-9);
    // The baseline sits on the pen, so the field's top is moved up by the ascent plus the gutter,
    // both scaled.
    EXPECT_NEAR(hi[0]->y(), 0.12 * (-hi[0]->lineMetrics(0).ascent - 2), 1e-9);
    EXPECT_EQ(h.node("hi")->drawSprite->x(), 10);
    EXPECT_EQ(h.node("hi")->drawSprite->y(), 20);

    auto list = fields(h.node("list"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->text(), "H");
    EXPECT_EQ(list[1]->text(), "e");
    EXPECT_EQ(list[2]->text(), "llo");
    // The sprite already stands at the first x, 10, so the entries 20 and 30 become offsets of 10
    // and 20.
    EXPECT_NEAR(list[1]->x(), 10 - 0.24, 1e-9);
    EXPECT_NEAR(list[2]->x(), 20 - 0.24, 1e-9);

    // The longer list decides the number of chunks: two x and four y entries give H, e, l and lo.
    auto xy = fields(h.node("xy"));
    ASSERT_EQ(xy.size(), 4u);
    EXPECT_EQ(xy[3]->text(), "lo");
    // l follows e along the pen, one line lower for each y entry.
    EXPECT_NEAR(xy[2]->x(), 10 + xy[1]->lineMetrics(0).width * 0.12 - 0.24, 1e-6);
    EXPECT_NEAR(xy[3]->y() - xy[2]->y(), 1, 1e-9);
    // Text fields are never captured.
    EXPECT_TRUE(h.paths().empty());
}

TEST(TextTest, AnchorsSizesWeightsAndFamilies) {
    auto viewer = std::make_shared<SVGViewer>();
    // Point sizes depend on this value, so it is set before the document is rendered: 12pt becomes
    // 12 * 160 / 72 = 26.67 units.
    viewer->dotsPerInch = 160;
    SvgHarness h(viewer);
    h.render(svgDoc(R"~(<text id="mid" x="100" text-anchor="middle">Hi</text>)~"
                    R"~(<text id="end" x="100" style="text-anchor:end">Hi</text>)~"
                    R"~(<text id="pt" font-size="12pt">Hi</text><text id="bold" font-weight="600">Hi</text>)~"
                    R"~(<text id="normal" font-weight="normal" font-family="'My Font'">Hi</text>)~"
                    R"~(<text id="list" font-family="Serif, Sans" font-size="0">Hi</text>)~"
                    R"~(<g transform="rotate(30)"><text id="turned">Hi</text></g><g transform="scale(2)"><text id="flat">Hi</text></g>)~"));
    pv::TextField* mid = fields(h.node("mid"))[0];
    // The gutters on both sides are equal and cancel out, so centring needs no correction for
    // them.
    EXPECT_NEAR(mid->x(), -mid->width() / 2, 1e-9); // width() is the scaled width
    pv::TextField* end = fields(h.node("end"))[0];
    // The ink has to end at the anchor, which lets the right gutter reach 0.24 beyond it.
    EXPECT_NEAR(end->x(), 0.24 - end->width(), 1e-9);
    EXPECT_NEAR(fields(h.node("pt"))[0]->scaleX(), 12 * 160.0 / 72 / 100, 1e-9);
    EXPECT_TRUE(fields(h.node("bold"))[0]->format().bold.value_or(false));
    EXPECT_FALSE(fields(h.node("normal"))[0]->format().bold.value_or(false));
    // The quotes around a family name are removed, while a list of families is passed on whole.
    EXPECT_EQ(fields(h.node("normal"))[0]->format().font.value_or(""), "My Font");
    EXPECT_EQ(fields(h.node("list"))[0]->format().font.value_or(""), "Serif, Sans");
    // A size that is no size: 12.
    EXPECT_DOUBLE_EQ(fields(h.node("list"))[0]->scaleX(), 0.12);
    // A rotation marks the text as skewed; an even scale does not.
    EXPECT_TRUE(text(h, "turned")->skewed);
    EXPECT_FALSE(text(h, "flat")->skewed);
}

TEST(TextTest, SpansAreTextsOfTheirOwn) {
    SvgHarness h;
    h.render(svgDoc(R"~(<text id="t" x="10">Hello <tspan id="s" x="50">big</tspan> world</text>)~"));
    // The pieces on either side of the tspan are trimmed before they are joined, so no space is
    // left between them.
    EXPECT_EQ(text(h, "t")->getText(), "Helloworld");
    EXPECT_EQ(text(h, "s")->getText(), "big");
    // The tspan's x is absolute in the text's coordinates, but its sprite is nested in the
    // parent's at 10, which leaves 50 - 10 = 40.
    EXPECT_EQ(h.node("s")->drawSprite->x(), 40);
    EXPECT_EQ(fields(h.node("s"))[0]->text(), "big");
    EXPECT_EQ(h.allDone, 1);
}

// Holds the cases the glyph tests need: an advance of its own for "a", the font's default advance
// of 500 for "b", two glyphs for the same character, and a missing glyph.
const char* kFont = R"~(<font id="f" horiz-adv-x="500"><font-face font-family="Dots" units-per-em="2048"/>)~"
                    R"~(<glyph unicode="a" horiz-adv-x="1024" d="M0 0 L100 0 L100 100 Z"/>)~"
                    R"~(<glyph unicode="b" d="M0 0 L50 50"/><glyph unicode="b" d="M0 0 L10 10 L20 0"/>)~"
                    R"~(<missing-glyph d="M0 0 L5 0"/></font>)~";

TEST(TextTest, SvgFontGlyphCopiesAdvanceInFontUnits) {
    SvgHarness h;
    h.render(svgDoc(std::string(kFont) +
                    R"~(<text id="t" font-family="Dots" font-size="20" fill="red" stroke-width="2" x="5" y="50">aab?</text>)~"
                    R"~(<text id="e" font-family="Dots" font-size="20" text-anchor="end">a</text>)~"));
    EXPECT_EQ(h.allDone, 1);
    auto copies = glyphCopies(h.node("t"));
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_TRUE(fields(h.node("t")).empty());
    // Running sum of the advances: 1024 for each "a", then the default 500 for "b", so the fourth
    // copy starts at 2048 + 500 = 2548.
    const char* xs[] = {"0", "1024", "2048", "2548"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(copies[i]->xml().attribute("x").value(), xs[i]) << i;
        EXPECT_STREQ(copies[i]->xml().attribute("fill").value(), "red");
        EXPECT_TRUE(copies[i]->topSprite->visible());
    }
    // The later glyph of a unicode wins; an unknown character takes the missing glyph.
    EXPECT_STREQ(copies[2]->xml().attribute("d").value(), "M0 0 L10 10 L20 0");
    EXPECT_STREQ(copies[3]->xml().attribute("d").value(), "M0 0 L5 0");
    // One font unit is 20/2048 units, y up: the second a starts 10 units on.
    const pv::Matrix m = copies[1]->drawSprite->transformTo(h.node("t")->viewBoxSprite.get());
    // The origin of the second copy is 1024 font units along: 1024 * 20 / 2048 = 10.
    const pv::Point p = m.transformPoint({0, 0});
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(m.transformPoint({0, 100}).y, -100 * 20.0 / 2048, 1e-9);
    // End anchoring moves the start back by the whole advance of the single "a".
    EXPECT_STREQ(glyphCopies(h.node("e"))[0]->xml().attribute("x").value(), "-1024");
    // Stroke widths of glyph copies are in font units.
    EXPECT_EQ(*h.node("t")->getAttribute("stroke-width"), "102.4");
    EXPECT_EQ(*glyphCopies(h.node("t"))[0]->getStyleOrAttr("stroke-width"), "102.4");
}

// The font comes after the text in the document, so it must still take effect on a text node that
// precedes it. The font size equals units-per-em, which makes one font unit one user unit.
TEST(TextTest, FontsInDefsReplaceTextFieldsWithCapturedGlyphs) {
    SvgHarness h;
    h.render(svgDoc(R"~(<text id="t" font-family="Dots" font-size="2048" stroke="black">ab</text><defs>)~" +
                    std::string(kFont) + "</defs>"));
    EXPECT_EQ(h.allDone, 1);
    EXPECT_TRUE(fields(h.node("t")).empty());
    ASSERT_EQ(glyphCopies(h.node("t")).size(), 2u);
    // The glyph copies' strokes, each its whole outline at its own place.
    int copiesCaptured = 0;
    // Picks out the copy of "a" by its shape: four commands, a first edge 100 long, and a third
    // point at y -100 because font coordinates point up. The "b" outline has only three commands
    // and cannot match.
    for (const CapturedPath& p : h.paths())
        if (p.path.commands.size() == 4 && std::abs(p.path.data[2] - p.path.data[0] - 100) < 1e-6 &&
            std::abs(p.path.data[5] + 100) < 1e-6)
            ++copiesCaptured;
    EXPECT_EQ(copiesCaptured, 1);
    // Now empty: every copy goes.
    text(h, "t")->setText("");
    h.node("t")->invalidateDisplay();
    // render() has already returned, so the frames for the redraw are run by hand.
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_TRUE(glyphCopies(h.node("t")).empty());
}

// The font has no missing glyph, so "€" draws nothing and also adds no advance: the second "a"
// starts at 10, right after the first. The text must still let the document finish.
TEST(TextTest, CharactersWithoutAnyGlyphAreSkipped) {
    SvgHarness h;
    h.render(svgDoc(R"~(<font><font-face font-family="Bare"/><glyph unicode="a" horiz-adv-x="10" d="M0 0 L1 1"/></font>)~"
                    R"~(<text id="t" font-family="Bare">a€a</text>)~"));
    EXPECT_EQ(h.allDone, 1);
    auto copies = glyphCopies(h.node("t"));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_STREQ(copies[1]->xml().attribute("x").value(), "10");
}

} // namespace
