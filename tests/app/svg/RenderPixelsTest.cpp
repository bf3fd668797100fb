/*
 * Renders a document, draws the viewer into a transparent bitmap and reads single pixels, so that
 * compositing, clipping and stroking are judged by their visible result. Sample points lie well
 * inside shapes, except where an edge is the subject.
 */
#include "SvgHarness.h"

#include "platform/display/BitmapData.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<pv::BitmapData> rasterise(SVGViewer& viewer, int w, int h) {
    auto bmp = pv::BitmapData::create(w, h, true, 0x00000000);
    bmp->draw(viewer);
    return bmp;
}

int alphaAt(const pv::BitmapData& b, int x, int y) { return int(b.getPixel32(x, y) >> 24); }

TEST(RenderPixelsTest, GroupOpacityDoesNotDarkenOverlaps) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g opacity="0.5" transform="translate(0,0)"><path d="M0 0 H20 V20 H0 Z"/><path d="M10 0 H30 V20 H10 Z"/></g>)~"));
    auto bmp = rasterise(*h.viewer, 40, 30);
    // The paths cover x 0 to 20 and 10 to 30, so 5 lies in one and 15 in both. Half opacity gives
    // about 128; applied per path, the overlap would reach about 191.
    const int single = alphaAt(*bmp, 5, 10), overlap = alphaAt(*bmp, 15, 10);
    EXPECT_NEAR(single, 128, 3);
    EXPECT_EQ(overlap, single);
    EXPECT_EQ(alphaAt(*bmp, 35, 10), 0);
}

TEST(RenderPixelsTest, ClipPathClipsByShape) {
    SvgHarness h;
    // The clip path's own fill and opacity must not weaken the clip, which counts only its
    // outline.
    h.render(svgDoc(R"~(<clipPath id="c"><path d="M0 0 H50 V100 H0 Z" fill="none" opacity="0.1"/></clipPath>)~"
                    R"~(<path d="M0 0 H100 V100 H0 Z" fill="red" clip-path="url(#c)"/>)~"));
    auto bmp = rasterise(*h.viewer, 110, 110);
    // Inside the clip: opaque red; outside: nothing. The clip path itself is not shown.
    EXPECT_EQ(bmp->getPixel32(25, 50), 0xFFFF0000u);
    EXPECT_EQ(alphaAt(*bmp, 75, 50), 0);
}

TEST(RenderPixelsTest, PlainRectShowsItsFillInsideAHairline) {
    SvgHarness h;
    h.render(svgDoc(R"~(<rect x="10" y="10" width="20" height="20" fill="#00ff00"/>)~"));
    auto bmp = rasterise(*h.viewer, 40, 40);
    EXPECT_EQ(bmp->getPixel32(20, 20), 0xFF00FF00u);
    // The border pixel is darkened by the black hairline.
    uint32_t edge = bmp->getPixel32(10, 20);
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT((edge >> 8) & 0xFF, 0xFFu);
}

} // namespace
