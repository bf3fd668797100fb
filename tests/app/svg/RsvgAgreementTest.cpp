// Where standard SVG and this engine's dialect agree, an outside renderer
// (rsvg-convert) is the judge, with ImageMagick's `compare` counting the
// pixels that differ beyond antialiasing and interpolation noise: filled
// paths with default gradients, and image placement.
#include "SvgHarness.h"

#include "platform/codec/Base64.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Both renderers draw at this size, so the two pictures can be compared pixel by pixel.
constexpr int kW = 120, kH = 80;

// The shell's exit status is 0 only when the tool is found; its output is discarded.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Pixels differing by more than `fuzz` percent, as `compare -metric AE` counts them.
long differingPixels(const std::string& a, const std::string& b, int fuzz) {
    // The compare tool prints its count on standard error, so that stream is redirected into the
    // pipe; "null:" discards the difference picture.
    const std::string cmd = "compare -metric AE -fuzz " + std::to_string(fuzz) + "% '" + a + "' '" + b + "' null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // A negative result marks a pipe that could not be opened, which the caller's ASSERT_GE turns
    // into a failure.
    if (!p) return -1;
    char buf[128] = {};
    // One byte is held back so that the terminator written below always fits.
    const std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[n] = 0;
    return std::strtol(buf, nullptr, 10);
}

std::string tinyPngDataAddress() {
    // 4 x 4: four quadrants of distinct colours, so placement errors show.
    auto b = pv::BitmapData::create(4, 4, true, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b->setPixel32(x, y, x < 2 ? (y < 2 ? 0xFFE03020 : 0xFF20A040) : (y < 2 ? 0xFF2040E0 : 0xFFF0C020));
    // Embedding the picture as a data address means both renderers get the same bytes with no
    // extra file.
    auto png = pv::PNGEncoder::encode(*b);
    return "data:image/png;base64," + pv::Base64::encode(png);
}

struct Case {
    const char* name;
    std::string body;
    int fuzz;
};

class RsvgAgreementTest : public testing::TestWithParam<Case> {};

TEST_P(RsvgAgreementTest, MatchesTheOutsideRenderer) {
    // Missing tools skip the test instead of failing it, so the suite still runs on machines
    // without them.
    if (!have("rsvg-convert") || !have("compare")) GTEST_SKIP() << "rsvg-convert or ImageMagick compare not installed";
    testing_support::TempHome home;
    const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                            std::to_string(kW) + "\" height=\"" + std::to_string(kH) + "\">" + GetParam().body + "</svg>";
    const std::string svgPath = (home.path() / "doc.svg").string(), theirs = (home.path() / "theirs.png").string(),
                      ours = (home.path() / "ours.png").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // converter reads it.
    std::ofstream(svgPath) << doc;
    ASSERT_EQ(std::system(("rsvg-convert -w " + std::to_string(kW) + " -h " + std::to_string(kH) + " -o '" + theirs +
                           "' '" + svgPath + "'")
                              .c_str()),
              0);

    auto viewer = std::make_shared<SVGViewer>();
    // The images in these cases are embedded, so nothing has to be fetched.
    viewer->fetchLinkedImages = false;
    SvgHarness h(viewer);
    h.render(doc);
    ASSERT_EQ(h.allDone, 1);
    auto bmp = pv::BitmapData::create(kW, kH, true, 0);
    bmp->draw(*viewer);
    auto png = pv::PNGEncoder::encode(*bmp);
    // Binary mode keeps the PNG bytes unchanged, and the stream is again closed before the
    // comparison opens the file.
    std::ofstream(ours, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    // Edges antialias a little differently: allow one pixel in forty.
    const long differing = differingPixels(ours, theirs, GetParam().fuzz);
    ASSERT_GE(differing, 0);
    // At 120 by 80 the limit is 9600 / 40 = 240 pixels.
    EXPECT_LE(differing, kW * kH / 40) << GetParam().name;
}

// The image cases allow a larger fuzz, 12 against 8. In imageMeet a square picture goes into an 80
// by 50 box, so by default it is scaled to 50 by 50 and centred, covering x 35 to 85. In
// imageExact the box is square too, and each source pixel becomes 16 by 16. The case name becomes
// part of the test name, so it must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Agreeing, RsvgAgreementTest,
    testing::Values(
        Case{"linear",
             R"~(<defs><linearGradient id="g"><stop offset="0" stop-color="#d02020"/><stop offset="1" stop-color="#2040d0"/></linearGradient></defs>)~"
             R"~(<path d="M10 10 L110 10 L110 70 L10 70 Z" fill="url(#g)"/>)~",
             8},
        Case{"linearThreeStops",
             R"~(<defs><linearGradient id="g"><stop offset="0" stop-color="#ffffff"/><stop offset="0.3" stop-color="#20a040"/><stop offset="1" stop-color="#000000"/></linearGradient></defs>)~"
             R"~(<path d="M5 40 L60 5 L115 40 L60 75 Z" fill="url(#g)"/>)~",
             8},
        Case{"radial",
             R"~(<defs><radialGradient id="g"><stop offset="0" stop-color="#ffe000"/><stop offset="1" stop-color="#0030c0"/></radialGradient></defs>)~"
             R"~(<path d="M20 10 L100 10 L100 70 L20 70 Z" fill="url(#g)"/>)~",
             8},
        Case{"imageMeet", "<image x=\"20\" y=\"15\" width=\"80\" height=\"50\" xlink:href=\"" + tinyPngDataAddress() + "\"/>",
             12},
        Case{"imageExact", "<image x=\"8\" y=\"8\" width=\"64\" height=\"64\" xlink:href=\"" + tinyPngDataAddress() + "\"/>",
             12}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
