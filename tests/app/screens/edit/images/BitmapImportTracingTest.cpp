/*
 * Takes small pictures through bitmap tracing to finished SVG text and checks the results along
 * the way. analyse turns a picture into a PNG copy and a reduced bitmap without its white
 * background, maskForColour and buildPointsForColour get scaled points from that bitmap, and
 * createXMLFromPoints writes them as a document. The narrower tests pin sizes, point lists and
 * exact text to hand-worked values; the last one renders the documents and compares pixels. Two
 * coordinate systems are in play, reduced-bitmap pixels and PNG-copy pixels, and scalePoint
 * converts the first to the second.
 */
#include "app/screens/edit/images/BitmapImportTracing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SvgHarness.h"
#include "app/svg/nodes/SVGImageNode.h"
#include "platform/display/BitmapData.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ImageDecoder.h"

namespace {

std::shared_ptr<pv::BitmapData> flat(int w, int h, uint32_t argb) { return pv::BitmapData::create(w, h, true, argb); }

// A white picture with a ring of one colour: outer square side 0.8, hole 0.4.
std::shared_ptr<pv::BitmapData> ring(int w, int h, uint32_t rgb) {
    auto b = flat(w, h, 0xFFFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // u and v are distances from the centre as shares of a whole side, so the ring keeps
            // its proportions at any picture size. In the middle row of a 200 pixel wide picture,
            // x = 20 gives 79.5 / 200 = 0.3975 and is coloured, x = 19 gives 0.4025 and stays
            // white, and the hole begins at x = 60 with 0.1975.
            const double u = std::abs(x + 0.5 - w / 2.0) / w, v = std::abs(y + 0.5 - h / 2.0) / h;
            const double d = std::max(u, v);
            if (d < 0.4 && d >= 0.2) b->setPixel32(x, y, 0xFF000000u | rgb);
        }
    return b;
}

} // namespace

TEST(BitmapImportTracingTest, PictureSizesGiveTheirCopiesScalesAndWidths) {
    // In the first row the copy shrinks to 1024 by 512 and the zigzag step is 50, so segEach is 50
    // * 0.75 = 37.5 and its stroke is 38 wide. The two smaller pictures keep their size in the PNG
    // copy but are enlarged for analysis, which puts their scalePoint below 1.
    struct Case {
        int w, h;
        int pngW, pngH, anaW, anaH;
        double scalePoint, seg;
        int zigzagWidth, outlineWidth;
    } cases[] = {
        {2000, 1000, 1024, 512, 239, 119, 1024.0 / 240.0, 50, 38, 11},
        {100, 50, 100, 50, 239, 119, 100.0 / 240.0, 15, 12, 1},
        {20, 20, 20, 20, 239, 239, 20.0 / 240.0, 6, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto a = BitmapImportTracing::analyse(*flat(c.w, c.h, 0xFF808080), 400);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->pngSize.x, c.pngW);
        EXPECT_EQ(a->pngSize.y, c.pngH);
        EXPECT_EQ(a->simpleColourBitmap.width, c.anaW);
        EXPECT_EQ(a->simpleColourBitmap.height, c.anaH);
        EXPECT_NEAR(a->scalePoint, c.scalePoint, 1e-9);
        auto png = pv::ImageDecoder::decode(a->pngBytes);
        ASSERT_TRUE(png);
        EXPECT_EQ(png.bitmap->width(), c.pngW);
        double segEach = 0;
        BitmapImportTracing::createColourInPoints(a->pngSize.x, a->pngSize.y, segEach);
        EXPECT_DOUBLE_EQ(segEach, c.seg * 0.75);
        // Fractional widths go up rather than to the nearest whole number: 11.25 gives 12 and 4.5
        // gives 5.
        EXPECT_EQ(BitmapImportTracing::strokeWidth(segEach, a->pngSize), c.zigzagWidth);
        EXPECT_EQ(BitmapImportTracing::strokeWidth(0, a->pngSize), c.outlineWidth);
    }
    // A larger image quality setting raises the copy's limit.
    auto big = BitmapImportTracing::analyse(*flat(2000, 1000, 0xFF808080), 1500);
    ASSERT_TRUE(big);
    // With the setting at 400 the same picture came out 1024 wide, so a low setting does not bring
    // the copy below that.
    EXPECT_EQ(big->pngSize.x, 1500);
    EXPECT_EQ(big->pngSize.y, 750);
}

TEST(BitmapImportTracingTest, OverlongPicturesGiveNoAnalysis) {
    // Reduced to 240 across, a 2410 by 10 picture would be 10 * 240 / 2410 = 0.996 pixels high,
    // less than one row, while 1190 by 10 still comes to about 2.02.
    EXPECT_FALSE(BitmapImportTracing::analyse(*flat(2410, 10, 0xFF808080), 400));
    EXPECT_TRUE(BitmapImportTracing::analyse(*flat(1190, 10, 0xFF808080), 400));
}

TEST(BitmapImportTracingTest, ZigzagsSweepFromCornerToCorner) {
    double segEach = 0;
    auto z = BitmapImportTracing::createColourInPoints(60, 40, segEach);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].colour, 0u);
    EXPECT_DOUBLE_EQ(segEach, 7.5);
    // The step is 7.5 / 0.75 = 10. One end of the strokes runs along the top edge and then down
    // the right side, the other runs down the left side and then along the bottom, and the list
    // alternates between them. The left end turns the corner after (0, 40) and goes on at (10,
    // 40); both ends meet at (60, 40), which is therefore listed twice.
    const std::vector<pv::Point> want = {{10, 0},  {0, 10},  {20, 0},  {0, 20},  {30, 0},  {0, 30},  {40, 0},
                                         {0, 40},  {50, 0},  {10, 40}, {60, 0},  {20, 40}, {60, 10}, {30, 40},
                                         {60, 20}, {40, 40}, {60, 30}, {50, 40}, {60, 40}, {60, 40}};
    EXPECT_EQ(z[0].points, want);

    z = BitmapImportTracing::createColourInPoints(300, 200, segEach);
    ASSERT_GE(z[0].points.size(), 6u);
    // Elements 2 to 5 are the second stroke of a larger picture. Between (100, 0) and (0, 100) it
    // gains the midpoint (50, 50), and its starting point is listed twice.
    const std::vector<pv::Point> second(z[0].points.begin() + 2, z[0].points.begin() + 6);
    EXPECT_EQ(second, (std::vector<pv::Point>{{100, 0}, {100, 0}, {50, 50}, {0, 100}}));
    EXPECT_EQ(z[0].points.back(), pv::Point(300, 200));
}

TEST(BitmapImportTracingTest, SimplificationSamplesAndKeepsTheLastPoint) {
    // For 26 points every second one is taken, 0 to 24, which makes 13, and the last point, 25, is
    // added as the 14th. With 101 points sampling already ends on point 100, so nothing is added
    // and the count stays 51. With 1000 points the step grows to 20, which keeps the count at 51
    // as well.
    struct Case {
        size_t n, count, lastSampled;
    } cases[] = {{26, 14, 24}, {100, 51, 98}, {101, 51, 100}, {1000, 51, 980}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Outline o;
        for (size_t i = 0; i < c.n; ++i) o.push_back({double(i), 1});
        const Outline s = BitmapImportTracing::simplifyPoints(o, 2);
        ASSERT_EQ(s.size(), c.count);
        EXPECT_EQ(s[0], pv::Point(0, 2));
        // The last sampled point is the final element when sampling hit the end of the outline,
        // otherwise the one before it. The factor 2.0 is the scale passed to simplifyPoints.
        EXPECT_EQ(s[s.size() - (c.lastSampled == c.n - 1 ? 1 : 2)].x, 2.0 * c.lastSampled);
        EXPECT_EQ(s.back().x, 2.0 * (c.n - 1));
    }
}

TEST(BitmapImportTracingTest, OnlyNearWhiteIsRemoved) {
    PixelImage img(5, 1, true, 0);
    // A pixel goes when all three channels are at least 0xFE. The fourth pixel stays because its
    // blue is 0xFD, although red and green are full.
    img.pixels = {0xFFFFFFFF, 0xFFFEFEFE, 0xFFFF0000, 0xFFFFFFFD, 0xFFFEFFFE};
    BitmapImportTracing::removeBackground(img);
    EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0, 0, 0xFFFF0000, 0xFFFFFFFD, 0}));

    // A red picture keeps its red: black's mask covers it all and red is traced.
    auto a = BitmapImportTracing::analyse(*ring(200, 150, 0xFF0000), 400);
    ASSERT_TRUE(a);
    EXPECT_FALSE(BitmapImportTracing::maskForColour(a->simpleColourBitmap, 0).empty());

    // All white: black alone, with nothing in its mask, and no path written.
    auto white = BitmapImportTracing::analyse(*flat(100, 80, 0xFFFFFFFF), 400);
    ASSERT_TRUE(white);
    ASSERT_EQ(white->colours.size(), 1u);
    EXPECT_EQ(white->colours[0], ColourInfo(0, 999));
    std::vector<ColourPoints> pts;
    BitmapImportTracing::buildPointsForColour(white->simpleColourBitmap, 0, white->scalePoint, pts);
    // An empty mask adds no entry to pts, and createXMLFromPoints still has to give a document for
    // the empty list.
    EXPECT_TRUE(pts.empty());
    const std::string doc = BitmapImportTracing::createXMLFromPoints(pts, white->pngSize, 0, true, {});
    EXPECT_EQ(doc.find("<path"), std::string::npos);
}

TEST(BitmapImportTracingTest, MasksHoldThePixelsWithEveryBitOfTheColour) {
    PixelImage img(4, 1, true, 0);
    // The test is on bits, not on equal colours. 0x4060C1 has all the bits of 0x4060C0 and one
    // more, so it counts; 0x406040 lacks the top bit of 0xC0 in blue, so it does not.
    img.pixels = {0xFF4060C0, 0xFF4060C1, 0xFF406040, 0x80000000};
    const PixelImage m = BitmapImportTracing::maskForColour(img, 0x4060C0);
    EXPECT_EQ(m.pixels, (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0, 0}));
    const PixelImage black = BitmapImportTracing::maskForColour(img, 0);
    // Colour 0 has no bits to miss, so all four pixels pass, and the half-transparent one keeps
    // its alpha of 0x80 in the mask.
    EXPECT_EQ(black.pixels, (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000000, 0x80000000}));
    EXPECT_TRUE(BitmapImportTracing::maskForColour(img, 0x123456).empty());
}

TEST(BitmapImportTracingTest, DocumentsKeepTheirTextForms) {
    std::vector<ColourPoints> pts = {ColourPoints({{0, 0}, {1.5, 2}, {10, 0.1}}, 0),
                                     ColourPoints({{3, 4}, {5, 6}}, 0x4060c0)};
    const std::string outline = BitmapImportTracing::createXMLFromPoints(pts, {100, 50}, 0, true, {});
    // The exact text matters here, down to the doubled spaces and carriage returns. Colours are
    // hex without padding, so black is "#0", and coordinates carry no trailing zeros.
    EXPECT_EQ(outline,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?> \r"
              "<!-- CREATED IN VANTREL PENVELLA -->\r"
              "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1 Tiny//EN\" "
              "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-tiny.dtd\">\r"
              "<svg version=\"1.1\" baseProfile=\"tiny\" id=\"Layer_1\" xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"  x=\"0px\" y=\"0px\" width=\"100px\" height=\"50px\" "
              "viewBox=\"0 0 100 50\">\r"
              "<path fill=\"none\" stroke=\"#0\"  stroke-width=\"1\" d=\"M0,0,L1.5,2,L10,0.1\" />\r"
              "<path fill=\"none\" stroke=\"#4060c0\"  stroke-width=\"1\" d=\"M3,4,L5,6\" />\r"
              "\r</svg>");

    const std::vector<uint8_t> png(70, 0xAB);
    const std::string picture = BitmapImportTracing::createXMLFromPoints(pts, {2000, 50}, 37.5, false, png);
    EXPECT_NE(picture.find("<path fill=\"none\" stroke=\"#0\" stroke-opacity = \"0\" stroke-width=\"38\" d=\"M0,0"),
              std::string::npos);
    // The outline document has two carriage returns before its closing tag; with a picture there
    // is one.
    const std::string tail = "\" />\r</svg>";
    EXPECT_EQ(picture.substr(picture.size() - tail.size()), tail);
    EXPECT_NE(picture.find("<image width=\"2000\" height=\"50\" xlink:href=\"data:image/png;base64,"),
              std::string::npos);
    // Line feeds only inside the Base64 text; lines end with CR alone.
    EXPECT_GT(picture.find('\n'), picture.find("base64,"));
    EXPECT_EQ(picture.substr(0, picture.find("base64,")).find('\n'), std::string::npos);
    // Small values must come out without an exponent. The second value is 1024 / 240, the scale of
    // the 2000 by 1000 picture above.
    EXPECT_EQ(BitmapImportTracing::pathNumber(1e-7), "0.0000001");
    EXPECT_EQ(BitmapImportTracing::pathNumber(4.2666666666666666), "4.266666666666667");
}

namespace {

// Even-odd fill of a path's polygons, sampled at pixel centres.
std::vector<uint8_t> fillEvenOdd(const std::vector<CapturedPath>& paths, int w, int h) {
    // Polygons of all the paths go into one list, so an inner outline cuts a hole in an outer one
    // even when the two are separate paths. The command list must begin with a MOVE_TO, because
    // the other commands add to the last polygon.
    std::vector<uint8_t> out(size_t(w) * h, 0);
    std::vector<std::vector<pv::Point>> polys;
    for (const CapturedPath& p : paths) {
        size_t k = 0;
        for (int32_t c : p.path.commands) {
            if (c == VectorPath::MOVE_TO) polys.emplace_back();
            // A curve takes four numbers, control point first and end point second. Just the end
            // point is kept, so curves are treated as straight chords, and k has to move by 4 to
            // stay in step with the commands.
            if (c == VectorPath::CURVE_TO) {
                polys.back().push_back({p.path.data[k + 2], p.path.data[k + 3]});
                k += 4;
                continue;
            }
            polys.back().push_back({p.path.data[k], p.path.data[k + 1]});
            k += 2;
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            bool in = false;
            for (const auto& poly : polys)
                for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                    const pv::Point a = poly[i], b = poly[j];
                    // A ray to the right of the pixel centre flips the state at each edge it
                    // crosses. Comparing both ends with the same strict > counts a shared corner
                    // once and leaves out horizontal edges, so the division by b.y - a.y cannot be
                    // by zero.
                    if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) in = !in;
                }
            out[size_t(y) * w + x] = in;
        }
    return out;
}

// Needs the xmllint program: without it the command fails and this returns false. It checks that
// the text is well formed, and --nonet stops it from fetching the DTD named in the document.
bool xmllintAccepts(const std::string& doc) {
    const std::string path = ::testing::TempDir() + "bitmap_import_doc.svg";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xmllint reads it. Binary mode keeps the carriage returns as they are.
    std::ofstream(path, std::ios::binary) << doc;
    return std::system(("xmllint --noout --nonet '" + path + "' 2>/dev/null").c_str()) == 0;
}

} // namespace

TEST(BitmapImportTracingTest, DocumentsReadBackThroughTheEngine) {
    struct Case {
        const char* name;
        int w, h;
        uint32_t rgb;
    } cases[] = {{"blue ring", 200, 150, 0x4060C0}, {"red ring", 320, 160, 0xFF0000}, {"black ring", 150, 150, 0x101010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = ring(c.w, c.h, c.rgb);
        auto a = BitmapImportTracing::analyse(*picture, 400);
        ASSERT_TRUE(a);
        std::vector<ColourPoints> points;
        // Black is used for all three rings because its mask takes in whatever is left once the
        // white has gone, whatever the ring's colour.
        BitmapImportTracing::buildPointsForColour(a->simpleColourBitmap, 0, a->scalePoint, points);
        ASSERT_FALSE(points.empty());

        // Outlines against the traced mask, in PNG-copy pixels.
        const std::string outlines = BitmapImportTracing::createXMLFromPoints(points, a->pngSize, 0, true, {});
        EXPECT_TRUE(xmllintAccepts(outlines));
        SvgHarness h;
        h.render(outlines);
        ASSERT_EQ(h.allDone, 1);
        const int W = int(a->pngSize.x), H = int(a->pngSize.y);
        const auto filled = fillEvenOdd(h.paths(), W, H);
        // The traced mask: black's mask after the blur that joins fragments.
        auto maskBitmap = BitmapImportTracing::maskForColour(a->simpleColourBitmap, 0).toBitmapData();
        auto blurred = pv::BitmapData::create(maskBitmap->width(), maskBitmap->height(), true, 0);
        // The blur reads from maskBitmap and writes to a second bitmap of the same size, so the
        // result can be sampled at the same coordinates as the mask.
        blurred->applyFilter(*maskBitmap, maskBitmap->rect(), {0, 0}, pv::BlurFilter(4, 4, 1));
        const PixelImage mask = PixelImage::fromBitmapData(*blurred);
        long inter = 0, uni = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Dividing by scalePoint leads from a copy pixel back to the reduced bitmap. For
                // the 200 wide picture the scale is 200 / 240, so x = 100 reads mask column 120.
                const bool m = mask.getPixel32(int(x / a->scalePoint), int(y / a->scalePoint)) != 0;
                const bool f = filled[size_t(y) * W + x] != 0;
                inter += m && f;
                uni += m || f;
            }
        ASSERT_GT(uni, 0);
        // Intersection over union penalises missing and surplus area alike; the 0.1 of slack
        // leaves room for simplified outlines and the change of scale.
        EXPECT_GE(double(inter) / double(uni), 0.9);

        // The picture style shows the PNG copy at (0, 0) under invisible strokes.
        const std::string withPicture =
            BitmapImportTracing::createXMLFromPoints(points, a->pngSize, 0, false, a->pngBytes);
        EXPECT_TRUE(xmllintAccepts(withPicture));
        SvgHarness hp;
        hp.render(withPicture);
        ASSERT_EQ(hp.allDone, 1);
        auto shown = pv::BitmapData::create(W, H, true, 0);
        shown->draw(*hp.viewer);
        auto copy = pv::ImageDecoder::decode(a->pngBytes);
        ASSERT_TRUE(copy);
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) differing += shown->getPixel32(x, y) != copy.bitmap->getPixel32(x, y);
        // The strokes have an opacity of 0, so one pixel that differs from the decoded copy means
        // that a stroke shows or the image is misplaced or resampled.
        EXPECT_EQ(differing, 0);
    }
}
