#include "SvgHarness.h"

#include <gtest/gtest.h>

namespace {

TEST(AttributeChangeTest, GeometryAppliesAtOnceOthersRedraw) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g id="g"><rect id="r" width="10" height="10" fill="red"/></g>)~"));
    SVGNode* r = h.node("r");
    const std::size_t before = h.paths().size();

    r->setAttribute("transform", "translate(5,0)");
    EXPECT_EQ(r->topSprite->matrix().tx, 5);  // no frame needed
    EXPECT_FALSE(r->waiting());

    r->setAttribute("fill", "blue");
    EXPECT_TRUE(r->waiting());
    h.frame();
    EXPECT_EQ(r->fillColour, 0x0000FF);
    // Drawn again in full, capture included, in its new place.
    ASSERT_EQ(h.paths().size(), before + 4);
    EXPECT_EQ(h.paths()[before].path.data[0], 5);

    // A group's change redraws its descendants too.
    h.node("g")->setAttribute("style", "stroke:green");
    EXPECT_TRUE(r->waiting());
    h.frame();
    EXPECT_EQ(r->lineColour, 0x008000);
}

TEST(AttributeChangeTest, ChangingTheMaskReplacesTheCopy) {
    SvgHarness h;
    h.render(svgDoc(R"~(<mask id="m1"><rect width="5" height="5"/></mask><mask id="m2"><circle r="3"/></mask>)~"
                    R"~(<rect id="r" width="10" height="10" mask="url(#m1)"/>)~"));
    SVGNode* r = h.node("r");
    EXPECT_EQ(r->svgClipPathMask, h.node("m1"));
    for (int i = 0; i < 3; ++i) {
        r->setAttribute("mask", i % 2 ? "url(#m1)" : "url(#m2)");
        h.frame();
        h.frame();
        EXPECT_EQ(r->svgClipPathMask, h.node(i % 2 ? "m1" : "m2"));
        EXPECT_TRUE(r->clipSprite->mask());
    }
    // The old copies are gone: one copy under the node, none left behind.
    int copies = 0;
    r->forEachInSubtree([&](SVGNode& n) { copies += n.isMask ? 1 : 0; });
    EXPECT_EQ(copies, 1);
}

} // namespace
