/*
 * Checks the paint that an SVG element takes from another one: linear and radial gradients,
 * patterns and blur filters. The geometry tests call getMatrix on the gradient and compare where
 * known points land; the others render a document and read the fill, stroke or filter that ended
 * up on the node's drawSprite. Gradients share one fixed space in which -819.2 to 819.2 spans the
 * colour ramp, so a matrix can be judged by mapping these ends onto the shape. The remaining cases
 * cover references that are missing, cyclic or unusable, which must leave a shape without paint
 * and still let the document finish.
 */
#include "SvgHarness.h"

#include "app/svg/nodes/SVGFilterNode.h"
#include "app/svg/nodes/SVGLinearGradient.h"
#include "app/svg/nodes/SVGPatternNode.h"
#include "app/svg/nodes/SVGRadialGradient.h"

#include "platform/display/BitmapData.h"
#include "platform/display/BlurFilter.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Pt {
    double x, y;
};

// Where a shape point lies along a linear gradient: -819.2 is ratio 0, 819.2 ratio 255.
double gradientX(const pv::Matrix& m, Pt shapePoint) { return m.inverted().transformPoint({shapePoint.x, shapePoint.y}).x; }

// Maps forward, from gradient space to the shape, whereas gradientX goes the opposite way. The
// text names the table row when a check fails.
void expectPoint(const pv::Matrix& m, Pt gradientPoint, Pt expected, const std::string& what) {
    pv::Point p = m.transformPoint({gradientPoint.x, gradientPoint.y});
    EXPECT_NEAR(p.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(p.y, expected.y, 1e-6) << what;
}

// The first fill of a node's drawing layer.
const pv::FillStyle& firstFill(SVGNode* n) {
    // Groups without a fill are skipped, since a node may record a stroke-only group before the
    // one that is of interest.
    const auto& groups = n->drawSprite->graphics().groups();
    // Static, so that the reference returned for a node without any fill stays valid after the
    // function ends.
    static const pv::FillStyle none;
    for (const auto& g : groups)
        if (g.fill.kind != pv::FillStyle::Kind::None) return g.fill;
    return none;
}

// Skips inactive lines and hairlines of thickness 0, and returns null if nothing else is found.
// The pointer leads into the node's graphics, so it lasts only as long as the harness.
const pv::LineStyle* firstStroke(SVGNode* n) {
    for (const auto& g : n->drawSprite->graphics().groups())
        for (const auto& run : g.strokes)
            if (run.style.active() && run.style.thickness > 0) return &run.style;
    return nullptr;
}

// Each row names the two shape points where the ramp must start and end. The default vector runs
// across the box at half its height, from (0, 50) to (200, 50) on a 200 by 100 rect.
TEST(PaintServersTest, LinearBoxTransformsPlaceRatiosOnTheShape) {
    struct Case {
        const char* what;
        const char* gradient; // attributes of linearGradient id="g"
        const char* shape;    // a shape with id="s"
        Pt ratio0, ratio255;
    };
    // A rect is drawn from its own corner, so user-space x 10 on a rect at x 10 becomes 10 - 10 =
    // 0; a circle gets no such shift. The circle at 100.4 has its left edge at 50.4, which is
    // rounded to 50. The last row adds its translation to the corner, 10 + 5 = 15.
    const Case cases[] = {
        {"defaults on a rect: left edge to right edge", "", R"~(<rect id="s" width="200" height="100"/>)~", {0, 50}, {200, 50}},
        {"user space on a rect at x 10", R"~(gradientUnits="userSpaceOnUse" x1="10" x2="110" y1="0" y2="0")~",
         R"~(<rect id="s" x="10" width="200" height="100"/>)~", {0, 0}, {100, 0}},
        {"user space on a circle is not shifted", R"~(gradientUnits="userSpaceOnUse" x1="10" x2="110" y1="0" y2="0")~",
         R"~(<circle id="s" cx="100" cy="100" r="50" fill="url(#g)"/>)~", {10, 0}, {110, 0}},
        {"box on a circle: the rounded corner", "", R"~(<circle id="s" cx="100.4" cy="100" r="50"/>)~", {50, 100}, {150, 100}},
        {"box on a polyline: its bounds", "", R"~(<polyline id="s" points="10,20 110,20 110,70"/>)~", {10, 45}, {110, 45}},
        {"vertical vector", R"~(x2="0%" y2="100%")~", R"~(<rect id="s" width="200" height="100"/>)~", {100, 0}, {100, 100}},
        {"gradient transform before the corner", R"~(gradientTransform="translate(5,0)")~",
         R"~(<path id="s" d="M10 10 H110 V60 H10 Z"/>)~", {15, 35}, {115, 35}},
    };
    for (const Case& c : cases) {
        SvgHarness h;
        h.render(svgDoc(std::string("<linearGradient id=\"g\" ") + c.gradient +
                        "><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>" +
                        c.shape));
        auto* g = static_cast<SVGLinearGradient*>(h.node("g"));
        ASSERT_NE(g, nullptr);
        // The matrix depends on the shape as well as on the gradient, so it is asked for per node.
        // The result is optional, because a gradient may have no usable vector.
        std::optional<pv::Matrix> m = g->getMatrix(*h.node("s"));
        ASSERT_TRUE(m) << c.what;
        EXPECT_NEAR(gradientX(*m, c.ratio0), -819.2, 1e-6) << c.what;
        EXPECT_NEAR(gradientX(*m, c.ratio255), 819.2, 1e-6) << c.what;
        // Constant across the vector.
        const double dx = c.ratio255.x - c.ratio0.x, dy = c.ratio255.y - c.ratio0.y;
        // Steps from the start point at a right angle to the vector, where the colour must not
        // change. In the first row that is (0, 50) plus (0, 200), so (0, 250) must still map to
        // -819.2.
        EXPECT_NEAR(gradientX(*m, {c.ratio0.x - dy, c.ratio0.y + dx}), -819.2, 1e-6) << c.what;
    }
}

// The focal ratio is the distance of the focal point from the centre divided by the radius. With
// fx at 75% of a box from 50 to 150 the point is at 125, so (125 - 100)/50 = 0.5. At 200% it would
// be 150/50 = 3, which is held at 1.
TEST(PaintServersTest, RadialBoxTransformsAndFocalRatios) {
    struct Case {
        const char* what;
        const char* gradient;
        const char* shape;
        Pt centre, edge; // images of (0,0) and, for unturned ones, (819.2,0)
        double focal;
    };
    const Case cases[] = {
        {"defaults coincide with the circle", "", R"~(<circle id="s" cx="100" cy="100" r="50" fill="url(#g)"/>)~", {100, 100}, {150, 100}, 0},
        {"focal point off centre", R"~(fx="75%" fy="50%")~", R"~(<circle id="s" cx="100" cy="100" r="50" fill="url(#g)"/>)~", {100, 100},
         {150, 100}, 0.5},
        {"user space on a path", R"~(gradientUnits="userSpaceOnUse" cx="100" cy="100" r="50" fx="125")~",
         R"~(<path id="s" d="M0 0 H200 V200 H0 Z" fill="url(#g)"/>)~", {100, 100}, {150, 100}, 0.5},
        {"focal point outside is held on the edge", R"~(fx="200%")~", R"~(<circle id="s" cx="100" cy="100" r="50" fill="url(#g)"/>)~",
         {100, 100}, {150, 100}, 1},
    };
    for (const Case& c : cases) {
        SvgHarness h;
        h.render(svgDoc(std::string("<radialGradient id=\"g\" ") + c.gradient +
                        "><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></radialGradient>" +
                        c.shape));
        auto* g = static_cast<SVGRadialGradient*>(h.node("g"));
        std::optional<pv::Matrix> m = g->getMatrix(*h.node("s"));
        ASSERT_TRUE(m) << c.what;
        expectPoint(*m, {0, 0}, c.centre, c.what);
        // Checked only for a centred focus, because otherwise the gradient may be turned towards
        // the focal point and (819.2, 0) can lie elsewhere on the circle.
        if (c.focal == 0) expectPoint(*m, {819.2, 0}, c.edge, c.what);
        // The ratio is kept on the gradient object rather than returned with the matrix, so it is
        // read after getMatrix has run for this shape.
        EXPECT_NEAR(g->focalRatio, c.focal, 1e-9) << c.what;
        // The drawn fill carries the same gradient.
        const pv::FillStyle& f = firstFill(h.node("s"));
        // Fatal, because the gradient fields below mean something only for this kind of fill.
        ASSERT_EQ(f.kind, pv::FillStyle::Kind::Gradient) << c.what;
        EXPECT_EQ(f.gradient.type, pv::GradientType::Radial);
        EXPECT_NEAR(f.gradient.focalPointRatio, c.focal, 1e-9);
    }
}

TEST(PaintServersTest, StopDataReadsOffsetsColoursAndOpacities) {
    SvgHarness h;
    h.render(svgDoc(R"~(<linearGradient id="g" color="#00ff00">)~"
                    R"~(<stop offset="0.25" stop-color="red"/>)~"
                    R"~(<stop offset="50%" style="stop-color:currentColor;stop-opacity:0.5"/>)~"
                    R"~(<stop offset="junk" stop-color="blue"/>)~"
                    R"~(<stop offset="1.5" stop-color="#123456" stop-opacity="0.25"/></linearGradient>)~"
                    R"~(<rect id="s" width="10" height="10" fill="url(#g)"/>)~"));
    auto* g = static_cast<SVGGradient*>(h.node("g"));
    // The second argument is the opacity of the user, and it multiplies every stop: 0.5 * 0.5 =
    // 0.25 for the second one and 0.25 * 0.5 = 0.125 for the last.
    auto stops = g->getStopData(*h.node("s"), 0.5);
    ASSERT_TRUE(stops);
    // The second stop's currentColor comes from the color attribute of the gradient element, not
    // from the shape being painted.
    EXPECT_EQ(stops->colors, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x123456}));
    // Unreadable offsets are 0; offsets are held within 0..1 and never go back.
    EXPECT_EQ(stops->ratios, (std::vector<double>{63.75, 127.5, 127.5, 255}));
    // The ratios above are offsets times 255, so 0.25 gives 63.75. The unreadable third offset
    // counts as 0 and is then raised to its predecessor's 127.5, and 1.5 is cut to 1, giving 255.
    EXPECT_EQ(stops->alphas, (std::vector<double>{0.5, 0.25, 0.5, 0.125}));
}

// Gradient b refers to a and both have stops: the referenced ones win, so the lime pair is
// ignored. Attributes work the other way round, with b's own value first and a's used just for
// what b lacks.
TEST(PaintServersTest, ReferencedGradientGivesStopsAndMissingAttributes) {
    for (const char* hrefAttr : {"xlink:href", "href"}) {
        SvgHarness h;
        h.render(svgDoc(std::string(R"~(<linearGradient id="a" x1="10%" spreadMethod="reflect">)~"
                                    R"~(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)~"
                                    R"~(<linearGradient id="b" )~") +
                        hrefAttr +
                        R"~(="#a" x2="50%"><stop offset="0" stop-color="lime"/><stop offset="1" stop-color="lime"/></linearGradient>)~"
                        R"~(<rect id="s" width="200" height="100" fill="url(#b)"/>)~"));
        const pv::FillStyle& f = firstFill(h.node("s"));
        ASSERT_EQ(f.kind, pv::FillStyle::Kind::Gradient) << hrefAttr;
        EXPECT_EQ(f.gradient.colors, (std::vector<uint32_t>{0xFF0000, 0x0000FF})) << hrefAttr;
        EXPECT_EQ(f.gradient.spread, pv::SpreadMethod::Reflect);
        // The start comes from a (10% of 200 = 20) and the end from b (50% of 200 = 100), so a
        // single vector is put together from both elements.
        expectPoint(f.gradient.matrix, {-819.2, 0}, {20, 50}, hrefAttr);
        expectPoint(f.gradient.matrix, {819.2, 0}, {100, 50}, hrefAttr);
    }
}

// A gradient that cannot form a ramp paints one solid colour. With a single stop that is the
// stop's colour; with a vector of no length or a radius of 0 it is the last stop's, blue and lime
// here. Without stops there is no paint at all.
TEST(PaintServersTest, OneStopAndDegenerateGradientsPaintPlainly) {
    SvgHarness h;
    h.render(svgDoc(R"~(<linearGradient id="one"><stop offset="0" stop-color="#336699" stop-opacity="0.5"/></linearGradient>)~"
                    R"~(<linearGradient id="flat" x2="0%"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)~"
                    R"~(<radialGradient id="dot" r="0"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="lime"/></radialGradient>)~"
                    R"~(<linearGradient id="none"/>)~"
                    R"~(<path id="fillOne" d="M0 0 H10 V10 Z" fill="url(#one)"/>)~"
                    R"~(<path id="fillFlat" d="M0 0 H10 V10 Z" fill="url(#flat)"/>)~"
                    R"~(<path id="fillDot" d="M0 0 H10 V10 Z" fill="url(#dot)"/>)~"
                    R"~(<path id="fillNone" d="M0 0 H10 V10 Z" fill="url(#none)"/>)~"
                    R"~(<path id="line" d="M0 0 H10 V10" fill="none" stroke="url(#one)" stroke-width="7" stroke-linecap="square"/>)~"
                    R"~(<path id="thin" d="M0 0 H10" fill="none" stroke="url(#none)" stroke="red" stroke-width="3"/>)~"));
    struct Case {
        const char* id;
        uint32_t colour;
        double alpha;
    };
    for (const Case c : {Case{"fillOne", 0x336699, 0.5}, Case{"fillFlat", 0x0000FF, 1}, Case{"fillDot", 0x00FF00, 1}}) {
        const pv::FillStyle& f = firstFill(h.node(c.id));
        // Fatal, because color and alpha belong to a solid fill and would mislead for another
        // kind.
        ASSERT_EQ(f.kind, pv::FillStyle::Kind::Solid) << c.id;
        EXPECT_EQ(f.color, c.colour) << c.id;
        EXPECT_DOUBLE_EQ(f.alpha, c.alpha) << c.id;
    }
    EXPECT_EQ(firstFill(h.node("fillNone")).kind, pv::FillStyle::Kind::None);
    // A one-stop stroke: a default line of the stroke width in the stop's colour.
    const pv::LineStyle* line = firstStroke(h.node("line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->thickness, 7);
    EXPECT_EQ(line->color, 0x336699u);
    EXPECT_DOUBLE_EQ(line->alpha, 0.5);
    // The path asks for square caps, but this fallback line takes over only the width, so the caps
    // are round.
    EXPECT_EQ(line->caps, pv::CapsStyle::Round);
    EXPECT_FALSE(line->gradient);
}

// Outline rendering turns the gradient fill white but leaves the gradient on the stroke, with its
// width of 4 and both colours.
TEST(PaintServersTest, GradientStrokeKeepsWidthAndSurvivesOutlineRendering) {
    auto viewer = std::make_shared<SVGViewer>(SVGViewer::MODE_FLIPCHART, nullptr, true);
    SvgHarness h(viewer);
    h.render(svgDoc(R"~(<path id="s" d="M0 0 H100 V50 Z" fill="url(#g)" stroke="url(#g)" stroke-width="4"/>)~"
                    R"~(<linearGradient id="g"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)~"));
    // The gradient comes after its user: the user drew again with it.
    const pv::FillStyle& f = firstFill(h.node("s"));
    // The fill must be solid even though it refers to a usable gradient with two stops.
    ASSERT_EQ(f.kind, pv::FillStyle::Kind::Solid);
    EXPECT_EQ(f.color, 0xFFFFFFu);
    const pv::LineStyle* line = firstStroke(h.node("s"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->thickness, 4);
    // The gradient is optional on a line style, so its presence is checked before its colours are
    // read.
    ASSERT_TRUE(line->gradient);
    EXPECT_EQ(line->gradient->colors, (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
}

// An unknown value such as "sideways" falls back to pad instead of failing.
TEST(PaintServersTest, SpreadMethods) {
    const std::pair<const char*, pv::SpreadMethod> cases[] = {
        {"pad", pv::SpreadMethod::Pad}, {"reflect", pv::SpreadMethod::Reflect},
        {"repeat", pv::SpreadMethod::Repeat}, {"sideways", pv::SpreadMethod::Pad}};
    for (const auto& [value, expected] : cases) {
        SvgHarness h;
        h.render(svgDoc(std::string("<linearGradient id=\"g\" spreadMethod=\"") + value + "\"/>"));
        EXPECT_EQ(static_cast<SVGGradient*>(h.node("g"))->getSpreadMethod(), expected) << value;
    }
}

// Covers a pair of gradients and a pair of patterns that refer to each other, and a gradient that
// refers to itself. Following such a chain without a guard would never end. The self-reference has
// a stop of its own, yet it too gives no paint.
TEST(PaintServersTest, ReferenceCyclesEndWithoutPaint) {
    testing_support::LogCapture log;
    SvgHarness h;
    h.render(svgDoc(R"~(<linearGradient id="a" xlink:href="#b"/><linearGradient id="b" xlink:href="#a"/>)~"
                    R"~(<linearGradient id="self" href="#self"><stop offset="0" stop-color="red"/></linearGradient>)~"
                    R"~(<pattern id="p" xlink:href="#q" width="4" height="4"/><pattern id="q" xlink:href="#p"/>)~"
                    R"~(<path id="s" d="M0 0 H10 V10 Z" fill="url(#a)" stroke="url(#b)" x2="inherit"/>)~"
                    R"~(<path id="t" d="M0 0 H10 V10 Z" fill="url(#p)"/>)~"
                    R"~(<path id="u" d="M0 0 H10 V10 Z" fill="url(#self)"/>)~"));
    // Reaching this line with one completion shows that the chains were cut off during rendering.
    EXPECT_EQ(h.allDone, 1);
    EXPECT_EQ(firstFill(h.node("s")).kind, pv::FillStyle::Kind::None);
    EXPECT_EQ(firstFill(h.node("t")).kind, pv::FillStyle::Kind::None);
    EXPECT_EQ(firstFill(h.node("u")).kind, pv::FillStyle::Kind::None);
    EXPECT_TRUE(log.contains("cycle"));
}

// The expected blur is the deviation times 1.5 times the group's horizontal scale: 2 * 1.5 * 2 =
// 6. Rotation and mirroring do not change the size of that scale. The last row has a vertical
// scale of 3, which is not used, so both sizes stay 3.
TEST(PaintServersTest, BlurSizes) {
    struct Case {
        const char* what;
        const char* blurs;   // children of the filter
        const char* groupTransform;
        double x, y;
    };
    // With several blur elements only the last counts, giving 3 and not 13.5. One deviation serves
    // both directions, while two are read as horizontal and vertical.
    const Case cases[] = {
        {"scaled group", R"~(<feGaussianBlur stdDeviation="2"/>)~", "scale(2)", 6, 6},
        {"two values", R"~(<feGaussianBlur stdDeviation=" 3  1 "/>)~", "translate(0,0)", 4.5, 1.5},
        {"no deviation", R"~(<feGaussianBlur/>)~", "translate(0,0)", 0, 0},
        {"the last primitive", R"~(<feGaussianBlur stdDeviation="9"/><feGaussianBlur stdDeviation="2"/>)~", "translate(0,0)", 3, 3},
        {"a turned group still blurs", R"~(<feGaussianBlur stdDeviation="2"/>)~", "rotate(90) scale(2)", 6, 6},
        {"a flipped group still blurs", R"~(<feGaussianBlur stdDeviation="2"/>)~", "scale(-2,1)", 6, 6},
        {"the vertical size uses the horizontal scale", R"~(<feGaussianBlur stdDeviation="2"/>)~", "scale(1,3)", 3, 3},
    };
    for (const Case& c : cases) {
        SvgHarness h;
        h.render(svgDoc(std::string("<filter id=\"f\">") + c.blurs + "</filter><g transform=\"" + c.groupTransform +
                        "\"><path id=\"s\" d=\"M0 0 H10 V10 Z\" filter=\"url(#f)\"/></g>"));
        const auto& filters = h.node("s")->drawSprite->filters();
        // A filter is attached even when the deviation is missing; its sizes are then 0.
        ASSERT_EQ(filters.size(), 1u) << c.what;
        auto* blur = dynamic_cast<pv::BlurFilter*>(filters[0].get());
        ASSERT_NE(blur, nullptr);
        EXPECT_NEAR(blur->blurX, c.x, 1e-9) << c.what;
        EXPECT_NEAR(blur->blurY, c.y, 1e-9) << c.what;
        EXPECT_EQ(blur->quality, 8);
    }
    // Two references that must give no filter at all: a filter element without a blur in it, and
    // an id that belongs to a group instead of a filter.
    SvgHarness none;
    none.render(svgDoc(R"~(<filter id="f"><feOffset dx="2"/></filter><path id="n" d="M0 0 H1" filter="url(#f)"/>)~"
                       R"~(<g id="g"/><path id="m" d="M0 0 H1" filter="url(#g)"/>)~"));
    EXPECT_TRUE(none.node("n")->drawSprite->filters().empty());
    EXPECT_TRUE(none.node("m")->drawSprite->filters().empty());
}

// The tile is 10 by 10 with a black square in its upper left quarter, and the rest of it is white,
// not transparent.
TEST(PaintServersTest, PatternTileRepeatsItsContentOnWhite) {
    SvgHarness h;
    h.render(svgDoc(R"~(<pattern id="p" width="10" height="10"><path d="M0 0 H5 V5 H0 Z" fill="black"/></pattern>)~"
                    R"~(<path id="a" d="M0 0 H20 V20 H0 Z" fill="url(#p)"/>)~"
                    R"~(<path id="b" d="M30 0 H50 V20 H30 Z" fill="url(#p)"/>)~"));
    // Starts transparent, so white from the tile can be told apart from untouched canvas.
    auto bmp = pv::BitmapData::create(60, 30, true, 0);
    bmp->draw(*h.viewer);
    // The tile repeats every 10 pixels, so (12, 12) shows tile pixel (2, 2), black, and (17, 17)
    // shows (7, 7), white. The point (55, 5) lies right of both shapes and stays empty.
    const struct {
        int x, y;
        uint32_t argb;
    } pixels[] = {{2, 2, 0xFF000000}, {7, 2, 0xFFFFFFFF}, {2, 7, 0xFFFFFFFF}, {12, 12, 0xFF000000},
                  {17, 17, 0xFFFFFFFF}, {32, 2, 0xFF000000}, {55, 5, 0}};
    for (const auto& p : pixels) EXPECT_EQ(bmp->getPixel32(p.x, p.y), p.argb) << p.x << "," << p.y;
    // Both fills use one tile.
    const pv::FillStyle& fa = firstFill(h.node("a"));
    const pv::FillStyle& fb = firstFill(h.node("b"));
    // Checked first, because the bitmap of another kind of fill may be unset.
    ASSERT_EQ(fa.kind, pv::FillStyle::Kind::Bitmap);
    EXPECT_EQ(fa.bitmap->width(), 10);
    EXPECT_EQ(fa.bitmap, fb.bitmap);
}

// Three patterns cannot make a tile: 3000 * 3000 is 9 million pixels against a limit of 4, one has
// no size, and one is scaled to nothing. Their users stay unfilled and the document still
// completes.
TEST(PaintServersTest, PatternsThatCannotTileDoNotFill) {
    testing_support::LogCapture log;
    SvgHarness h;
    h.render(svgDoc(R"~(<pattern id="huge" width="3000" height="3000"><path d="M0 0 H5 V5 Z"/></pattern>)~"
                    R"~(<pattern id="empty"/>)~"
                    R"~(<pattern id="flat" width="4" height="4" patternTransform="scale(0)"><path d="M0 0 H5 V5 Z"/></pattern>)~"
                    R"~(<pattern id="self" width="4" height="4"><path id="inner" d="M0 0 H5 V5 Z" fill="url(#self)"/></pattern>)~"
                    R"~(<path id="a" d="M0 0 H20 V20 Z" fill="url(#huge)"/>)~"
                    R"~(<path id="b" d="M0 0 H20 V20 Z" fill="url(#empty)"/>)~"
                    R"~(<path id="c" d="M0 0 H20 V20 Z" fill="url(#flat)"/>)~"
                    R"~(<path id="d" d="M0 0 H20 V20 Z" fill="url(#self)"/>)~"));
    EXPECT_EQ(h.allDone, 1);
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(firstFill(h.node(id)).kind, pv::FillStyle::Kind::None) << id;
    // A pattern whose own content refers back to it is different: the tile can still be built, so
    // the outer path gets its bitmap fill.
    EXPECT_EQ(firstFill(h.node("d")).kind, pv::FillStyle::Kind::Bitmap);
    // The size and scale cases leave a log message, so an unfilled shape can be traced to its
    // cause.
    EXPECT_TRUE(log.contains("4M pixels"));
    EXPECT_TRUE(log.contains("singular"));
}

} // namespace
