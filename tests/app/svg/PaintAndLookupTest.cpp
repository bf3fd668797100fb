/*
 * Checks how a node finds its paint values and what it then draws with them. LookupTest covers the
 * search order through style, attribute, parent and default, and the special cases of use copies,
 * clip masks and nested roots. PaintTest renders small documents and reads back the fill and
 * stroke groups recorded on a node's drawSprite. The final test swaps in a RecordingPainter to see
 * which strokes are handed to a brush and which stay plain lines.
 */
#include "SvgHarness.h"

#include "app/svg/core/SVGBrushPainter.h"
#include "app/svg/nodes/SVGUseNode.h"

#include "app/drawing/ElementProperties.h"
#include "app/drawing/brushUtils/BrushProperties.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Returns the most recent drawing group, which holds the fill and strokes that count after a
// redraw. The reference points into the node's graphics, so it is good only while the harness
// lives and the node is not drawn again.
const pv::Graphics::Group& lastGroup(SVGNode* n) {
    const auto& groups = n->drawSprite->graphics().groups();
    EXPECT_FALSE(groups.empty());
    return groups.back();
}

// Node a takes red from its style although its attribute says green, and b takes blue from the
// group through "inherit". In c the malformed stroke piece is dropped without harming the fill
// beside it.
TEST(LookupTest, StyleBeatsAttributeAndInheritReadsTheParent) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g fill="blue"><rect id="a" style="fill: red" fill="green" width="1" height="1"/>)~"
                    R"~(<rect id="b" fill="inherit" width="1" height="1"/>)~"
                    R"~(<rect id="c" style="fill:lime;stroke:a:b" width="1" height="1"/></g>)~"));
    EXPECT_EQ(h.node("a")->fillColour, 0xFF0000);
    EXPECT_EQ(h.node("b")->fillColour, 0x0000FF);
    EXPECT_EQ(h.node("c")->fillColour, 0x00FF00);
    // A style piece with two colons is dropped.
    EXPECT_FALSE(h.node("c")->_getStyle("stroke"));
    // Never-inherited names stop at the node.
    EXPECT_FALSE(h.node("a")->getAttribute("x"));
    // With nothing set on the node or above it, some names fall back to a built-in default and
    // others, such as fill-rule, give no value. Callers must be ready for both.
    EXPECT_EQ(h.node("a")->getAttribute("opacity"), std::optional<std::string>("1"));
    EXPECT_EQ(h.node("a")->getAttribute("fill-rule"), std::nullopt);
    EXPECT_EQ(h.node("a")->getStyleOrAttr("stroke-width"), std::optional<std::string>("1"));
    EXPECT_EQ(h.node("a")->getStyleOrAttr("display"), std::optional<std::string>("inline"));
}

// The second argument of svgDoc puts attributes on the root element. There "inherit" has no parent
// to read from, and the outcome is no stroke rather than a default one.
TEST(LookupTest, TopRootWithStrokeInheritHasNoStroke) {
    SvgHarness h;
    h.render(svgDoc(R"~(<line id="l" x1="0" y1="0" x2="1" y2="0"/>)~", R"~(stroke="inherit")~"));
    EXPECT_EQ(h.node("l")->lineWidth, 0);
    // The line is captured all the same, with width 0.
    EXPECT_EQ(h.paths()[0].width, 0);
}

// A use element shows a copy of its target. The copy prefers fill and width from the use element,
// giving red and 20, while the target itself keeps its blue.
TEST(LookupTest, UseValuesOverrideTheTarget) {
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="10" height="10" fill="blue" x="3"/>)~"
                    R"~(<use id="u" xlink:href="#r" fill="red" width="20"/>)~"));
    auto* use = static_cast<SVGUseNode*>(h.node("u"));
    // The copy exists only once the reference has been resolved, and the lines below dereference
    // it.
    ASSERT_TRUE(use->copy());
    EXPECT_EQ(use->copy()->fillColour, 0xFF0000);
    EXPECT_EQ(h.node("r")->fillColour, 0x0000FF);
    // Width reads the use node's; x stays the copy's own.
    EXPECT_EQ(use->copy()->graphicsCommands()[0].values[2], 20);
    EXPECT_EQ(use->copy()->drawSprite->x(), 3);
    // The copy registers no id: the lookup still finds the rect.
    EXPECT_EQ(h.node("r"), h.viewer->svgRoot()->getNode("r"));
}

// A clip path is applied by building a copy of its content below the clipped node and using that
// as a mask. The copy must ignore the original's red fill, blue stroke and 0.2 opacity, since a
// mask needs only the shape.
TEST(LookupTest, MaskCopiesPaintOpaqueBlackWithoutLine) {
    SvgHarness h;
    h.render(svgDoc(R"~(<clipPath id="c"><rect id="inner" width="5" height="5" fill="red" stroke="blue" stroke-width="3" opacity="0.2"/></clipPath>)~"
                    R"~(<rect id="r" width="10" height="10" clip-path="url(#c)"/>)~"));
    SVGNode* r = h.node("r");
    ASSERT_EQ(r->svgClipPathMask, h.node("c"));
    EXPECT_TRUE(r->clipSprite->mask());
    // With a clip in force the masked sprite is a separate one, not the node's top sprite.
    EXPECT_NE(r->clipSprite, r->topSprite);
    // The clip path in the tree is hidden; its content is still captured.
    EXPECT_FALSE(h.node("c")->topSprite->visible());
    // The copy's shape: black, no stroke, full opacity; captured with width 0.
    bool sawCopy = false;
    r->forEachInSubtree([&](SVGNode& n) {
        // The walk also visits the clipped rect itself and the containers around the copy, so both
        // are skipped.
        if (&n == r || n.kind() != SVGNode::Kind::Rect) return;
        sawCopy = true;
        EXPECT_EQ(n.fillColour, 0);
        EXPECT_EQ(n.fillAlpha, 1);
        EXPECT_EQ(n.lineWidth, 0);
        EXPECT_EQ(n.drawSprite->alpha(), 1);
    });
    // Without this the test would pass if the walk found no copy at all, because the checks above
    // would never run.
    EXPECT_TRUE(sawCopy);
    std::size_t widthZero = 0, widthThree = 0;
    // The conditional picks which counter to raise; any width other than 0 lands in the second
    // one.
    for (const auto& p : h.paths()) (p.width == 0 ? widthZero : widthThree) += 1;
    // A rect is captured as four paths. The clip path's own rect gives four with its stroke, and
    // the clipped rect and the mask copy give four each without one.
    EXPECT_EQ(widthThree, 4u);  // the clip path's own rect
    EXPECT_EQ(widthZero, 8u);   // r itself and the copy's rect
}

// A clip path is looked up when the node is built and there is no second attempt once it appears.
// Document order therefore matters here, unlike for gradients, where the user draws again.
TEST(LookupTest, ClipPathBuiltAfterTheNodeIsNotApplied) {
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="10" height="10" clip-path="url(#c)"/><g><clipPath id="c"/></g>)~"));
    EXPECT_FALSE(h.node("r")->clipSprite->mask());
    EXPECT_EQ(h.node("r")->svgClipPathMask, nullptr);
}

// Hiding works by visibility alone: the child node still exists and its line is still among the
// captured paths.
TEST(LookupTest, DisplayNoneHidesButStillBuildsAndCaptures) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g id="g" display="none"><line id="l" x1="0" y1="0" x2="1" y2="0"/></g>)~"));
    EXPECT_FALSE(h.node("g")->topSprite->visible());
    ASSERT_TRUE(h.node("l"));
    EXPECT_EQ(h.paths().size(), 1u);
}

// A miter join is honoured only when shape-rendering comes from a style. The outer line finds
// crispEdges in the root's style. For the inner one the search stops at the nested svg and returns
// the default "auto", so its join is round, while the stroke attribute still passes through and
// makes it red.
TEST(LookupTest, StyleOnlyLookupEndsAtANestedRoot) {
    SvgHarness h;
    h.render(svgDoc(R"~(<line id="out" x1="0" y1="0" x2="1" y2="0" stroke="red" stroke-linejoin="miter"/>)~"
                    R"~(<svg id="nested"><line id="in" x1="0" y1="0" x2="1" y2="0" stroke-linejoin="miter"/></svg>)~",
                    R"~(style="shape-rendering:crispEdges" stroke="red")~"));
    EXPECT_EQ(lastGroup(h.node("out")).strokes[0].style.joints, pv::JointStyle::Miter);
    // The style does not reach inside the nested svg; the attribute does.
    EXPECT_EQ(h.node("in")->getStyle("shape-rendering"), std::optional<std::string>("auto"));
    EXPECT_EQ(lastGroup(h.node("in")).strokes[0].style.joints, pv::JointStyle::Round);
    EXPECT_EQ(h.node("in")->lineColour, 0xFF0000);
    // An id inside the nested svg registers with the top root.
    EXPECT_EQ(h.viewer->svgRoot()->getNode("in"), h.node("in"));
}

// Each path isolates one rule of the paint set-up, and the checks below follow the order of the
// paths as far as possible.
TEST(PaintTest, FillAndLineSetUp) {
    SvgHarness h;
    h.render(svgDoc(R"~(<path id="red" d="M0 0 L10 0 L10 10 Z" fill="red"/>)~"
                    R"~(<path id="blue" d="M0 0 L10 0 L10 10" fill="none" stroke="blue" stroke-width="3" stroke-opacity="0.5"/>)~"
                    R"~(<path id="rgba" d="M0 0 L10 10" fill="rgba(255,0,0,0.5)" fill-opacity="0.5" stroke="rgba(255,0,0,0.5)" stroke-opacity="0.7"/>)~"
                    R"~(<path id="cur" d="M0 0 L10 10" fill="currentColor" color="blue"/>)~"
                    R"~(<path id="hid" d="M0 0 L10 10" fill="red" stroke="red" visibility="hidden"/>)~"
                    R"~(<path id="caps" d="M0 0 L10 10" stroke="red" stroke-linecap="square" stroke-linejoin="bevel" stroke-miterlimit="7"/>)~"
                    R"~(<path id="miter" d="M0 0 L10 10" stroke="red" stroke-linejoin="miter" shape-rendering="crispEdges"/>)~"
                    R"~(<path id="crisp" d="M0 0 L10 10" stroke="red" stroke-linejoin="miter" style="shape-rendering:crispEdges"/>)~"));
    SVGNode* red = h.node("red");
    EXPECT_TRUE(red->hasFill);
    EXPECT_EQ(lastGroup(red).fill.kind, pv::FillStyle::Kind::Solid);
    EXPECT_EQ(lastGroup(red).fill.color, 0xFF0000u);
    // Without a stroke attribute both alpha and width are 0, so the line disappears whichever of
    // the two is read.
    EXPECT_EQ(red->lineAlpha, 0);
    EXPECT_EQ(red->lineWidth, 0);

    SVGNode* blue = h.node("blue");
    EXPECT_FALSE(blue->hasFill);
    // at(0) throws if the path has no stroke, which fails the test clearly instead of reading past
    // the end.
    const auto& line = lastGroup(blue).strokes.at(0).style;
    EXPECT_EQ(lastGroup(blue).fill.kind, pv::FillStyle::Kind::None);
    EXPECT_EQ(line.thickness, 3);
    EXPECT_EQ(line.color, 0x0000FFu);
    EXPECT_EQ(line.alpha, 0.5);
    EXPECT_EQ(line.caps, pv::CapsStyle::None);
    EXPECT_EQ(line.joints, pv::JointStyle::Round);

    SVGNode* rgba = h.node("rgba");
    // Fill multiplies the colour's own alpha by fill-opacity, 0.5 * 0.5 = 0.25. Stroke does not:
    // stroke-opacity alone decides, so the result is 0.7 and not 0.35.
    EXPECT_DOUBLE_EQ(rgba->fillAlpha, 0.25);
    EXPECT_DOUBLE_EQ(rgba->lineAlpha, 0.7);
    EXPECT_EQ(rgba->lineColour, 0xFF0000);

    // currentColor is taken from the color attribute of the same element.
    EXPECT_EQ(h.node("cur")->fillColour, 0x0000FF);

    SVGNode* hid = h.node("hid");
    EXPECT_EQ(hid->lineAlpha, 0);
    EXPECT_EQ(hid->lineWidth, 0);
    // A hidden path may either draw nothing or draw a group without a fill; both are accepted.
    EXPECT_TRUE(hid->drawSprite->graphics().groups().empty() ||
                hid->drawSprite->graphics().groups().back().fill.kind == pv::FillStyle::Kind::None);

    const auto& caps = lastGroup(h.node("caps")).strokes.at(0).style;
    EXPECT_EQ(caps.caps, pv::CapsStyle::Square);
    EXPECT_EQ(caps.joints, pv::JointStyle::Bevel);
    EXPECT_EQ(caps.miterLimit, 7);
    // "miter" gives round joins unless a style property names another hint.
    EXPECT_EQ(lastGroup(h.node("miter")).strokes.at(0).style.joints, pv::JointStyle::Round);
    EXPECT_EQ(lastGroup(h.node("crisp")).strokes.at(0).style.joints, pv::JointStyle::Miter);
}

// The third constructor argument turns on outline rendering, which paints fills white. The last
// one is the line colour: a real colour replaces the stroke's own, here red for blue.
TEST(PaintTest, OutlineRendering) {
    // The gradient has no stops and comes after its user, yet the path must still end up white,
    // because outline rendering needs no colours from it.
    const std::string doc = svgDoc(R"~(<path id="p" d="M0 0 L10 0 L10 10 Z" fill="green" stroke="blue"/>)~"
                                   R"~(<path id="g" d="M0 0 L10 10" fill="url(#grad)" fill-opacity="0.4"/>)~"
                                   R"~(<linearGradient id="grad"/>)~");
    SvgHarness red(std::make_shared<SVGViewer>("mode_flipchart", nullptr, true, false, 0xFF0000));
    red.render(doc);
    EXPECT_EQ(lastGroup(red.node("p")).fill.color, 0xFFFFFFu);
    EXPECT_EQ(lastGroup(red.node("p")).strokes.at(0).style.color, 0xFF0000u);
    // A gradient fill becomes white at its fill-opacity.
    EXPECT_EQ(lastGroup(red.node("g")).fill.color, 0xFFFFFFu);
    EXPECT_DOUBLE_EQ(lastGroup(red.node("g")).fill.alpha, 0.4);
    // Both 0 and -1 mean that no replacement colour is given, so the stroke keeps its blue. Black
    // therefore cannot be requested as an outline colour this way.
    for (int colour : {0, -1}) {
        SvgHarness keep(std::make_shared<SVGViewer>("mode_flipchart", nullptr, true, false, colour));
        keep.render(doc);
        EXPECT_EQ(lastGroup(keep.node("p")).fill.color, 0xFFFFFFu);
        EXPECT_EQ(lastGroup(keep.node("p")).strokes.at(0).style.color, 0x0000FFu);
    }
}

// Unlike the paths above, a rect without a stroke still gets a visible line: thickness 0 with
// alpha 1, in black.
TEST(PaintTest, PlainRectHasABlackHairlineBorder) {
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="10" height="10" fill="yellow"/>)~"));
    const auto& groups = h.node("r")->drawSprite->graphics().groups();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].fill.color, 0xFFFF00u);
    ASSERT_FALSE(groups[0].strokes.empty());
    EXPECT_EQ(groups[0].strokes[0].style.thickness, 0);
    EXPECT_EQ(groups[0].strokes[0].style.color, 0u);
    EXPECT_EQ(groups[0].strokes[0].style.alpha, 1);
}

// The two rects overlap from x 5 to 10, the strip where fading them one by one would show. The
// layer blend mode goes with an opacity below 1, and a group without opacity keeps the normal
// mode.
TEST(PaintTest, GroupOpacityFlattensTheContent) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g id="half" opacity="0.5"><rect width="10" height="10"/><rect x="5" width="10" height="10"/></g>)~"
                    R"~(<g id="moved" opacity="0.5" transform="translate(1,1)"/><g id="full"/>)~"));
    EXPECT_EQ(h.node("half")->topSprite->blendMode(), pv::BlendMode::Layer);
    EXPECT_EQ(h.node("half")->drawSprite->alpha(), 0.5);
    // The same holds for a group that also has a transform; here the mode is read from the inner
    // drawing sprite.
    EXPECT_EQ(h.node("moved")->drawSprite->blendMode(), pv::BlendMode::Layer);
    EXPECT_EQ(h.node("full")->topSprite->blendMode(), pv::BlendMode::Normal);
}

// Stands in for a real brush renderer: it notes what it was asked to paint and then adds a shape
// to the layer, as a brush would.
class RecordingPainter : public SVGBrushPainter {
public:
    // Holds copies of the arguments, so they can be read after render has returned.
    struct Call {
        VectorPath path;
        double width;
        uint32_t colour;
        double alpha, scale;
        int brush;
    };
    std::vector<Call> calls;
    // The node has already begun its fill on this layer. Clearing the line style before drawing
    // keeps the marks free of strokes, which is what lets the test below expect an empty stroke
    // list.
    void paintPath(pv::Sprite& layer, const VectorPath& path, double lineWidth, uint32_t lineColour, double lineAlpha,
                   double lineScale, const BrushProperties& brush) override {
        calls.push_back({path, lineWidth, lineColour, lineAlpha, lineScale, brush.brush});
        // Marks drawn by the brush land inside the fill the node began.
        layer.graphics().lineStyle();
        layer.graphics().drawPath(path.commands, path.data);
    }
};

// Runs one document through three set-ups: a brush with a painter, a brush without one, and brush
// number 0 with a painter.
TEST(PaintTest, BrushHandOff) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    ElementProperties record(ElementProperties::TYPE_DRAWING);
    record.brush = 2;
    auto brush = std::make_shared<BrushProperties>(record);
    const std::string doc =
        svgDoc(R"~(<linearGradient id="g"/>)~"
               R"~(<path id="solid" d="M0 0 L10 0 L10 10" fill="red" stroke="blue" stroke-width="2"/>)~"
               R"~(<path id="grad" d="M0 0 L10 10" fill="url(#g)" stroke="blue"/>)~"
               R"~(<path id="clear" d="M0 0 L10 10" fill="red" fill-opacity="0" stroke="blue"/>)~"
               R"~(<path id="nostroke" d="M0 0 L10 10" fill="red"/>)~");
    {
        SvgHarness h(std::make_shared<SVGViewer>("mode_flipchart", brush, false, false, -1, true));
        auto painter = std::make_shared<RecordingPainter>();
        // Set before render, because the hand-off happens while nodes draw.
        h.viewer->setBrushPainter(painter);
        h.render(doc);
        // Only the solid, stroked, visible path is brushed, with the sketch scale.
        ASSERT_EQ(painter->calls.size(), 1u);
        // One move and two lines, matching "M0 0 L10 0 L10 10": the painter gets the path itself,
        // not its separate segments.
        EXPECT_EQ(painter->calls[0].path.commands, (std::vector<int32_t>{1, 2, 2}));
        EXPECT_EQ(painter->calls[0].width, 2);
        EXPECT_EQ(painter->calls[0].colour, 0x0000FFu);
        EXPECT_EQ(painter->calls[0].alpha, 1);
        EXPECT_DOUBLE_EQ(painter->calls[0].scale, 0.15);
        EXPECT_EQ(painter->calls[0].brush, 2);
        // The brushed path is still captured; its fill stays begun on the layer.
        EXPECT_EQ(h.paths().size(), 4u);
        EXPECT_EQ(lastGroup(h.node("solid")).fill.color, 0xFF0000u);
        // The brush replaces the plain line, so no stroke is recorded for this path. The
        // gradient-filled path below was not brushed and keeps its own.
        EXPECT_TRUE(lastGroup(h.node("solid")).strokes.empty());
        EXPECT_FALSE(lastGroup(h.node("grad")).strokes.empty());
    }
    {
        testing_support::LogCapture log;
        SvgHarness h(std::make_shared<SVGViewer>("mode_flipchart", brush));
        h.render(doc);
        // Without a painter the brush setting is reported in the log and the stroke falls back to
        // an ordinary line, so the drawing still shows.
        EXPECT_TRUE(log.contains("no brush renderer"));
        EXPECT_FALSE(lastGroup(h.node("solid")).strokes.empty());
    }
    // Number 0 means no brush: the painter is present but is never called.
    record.brush = 0;
    {
        SvgHarness h(std::make_shared<SVGViewer>("mode_flipchart", std::make_shared<BrushProperties>(record)));
        auto painter = std::make_shared<RecordingPainter>();
        h.viewer->setBrushPainter(painter);
        h.render(doc);
        EXPECT_TRUE(painter->calls.empty());
    }
}

} // namespace
