/*
 * Draws each built-in picture twice, once with the program's own path code and once by handing its
 * SVG text to rsvg-convert, and compares the two bitmaps pixel by pixel. Scratch files go to the
 * fixture's private folder.
 */
#include "UiFixture.h"
#include "app/ui/defines/UiArt.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Sprite.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <fstream>

namespace {

class UiArtTest : public UiTest {};

// Our path reader draws each art file as an outside SVG renderer does.
TEST_F(UiArtTest, EveryFileDrawsAsRsvgConvertDrawsIt) {
    if (!testing_support::haveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert missing";
    auto names = UiArt::names();
    ASSERT_GE(names.size(), 10u);
    for (const auto& name : names) {
        auto sprite = pv::Sprite::create();
        double w = 0, h = 0;
        ASSERT_TRUE(UiArt::draw(name, sprite->graphics(), &w, &h)) << name;
        ASSERT_GT(w, 0) << name;
        auto ours = pv::BitmapData::create(int(w), int(h), true, 0);
        ours->draw(*sprite, {}, {}, pv::BlendMode::Normal, std::nullopt, true);

        auto svg = home.path() / (name + ".svg");
        auto png = home.path() / (name + ".png");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the converter reads it.
        std::ofstream(svg) << UiArt::svgOf(name);
        std::string cmd = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
        auto theirs = pv::ImageDecoder::decodeFile(png.string());
        ASSERT_TRUE(theirs) << name;
        ASSERT_EQ(theirs.bitmap->width(), ours->width()) << name;
        ASSERT_EQ(theirs.bitmap->height(), ours->height()) << name;
        long off = 0;
        for (int y = 0; y < ours->height(); ++y)
            for (int x = 0; x < ours->width(); ++x) {
                uint32_t a = ours->getPixel32(x, y), b = theirs.bitmap->getPixel32(x, y);
                for (int shift : {0, 8, 16, 24}) {
                    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
                    // A channel may differ by up to 48, which leaves room for different edge
                    // smoothing. The break counts a pixel once however many channels are off.
                    if (d > 48 || d < -48) {
                        ++off;
                        break;
                    }
                }
            }
        // Under one percent may differ: a 30 x 30 picture has 900 pixels, so 8 pass and 9 fail.
        EXPECT_LT(double(off) / (w * h), 0.01) << name << ": " << off << " pixels differ";
    }
}

} // namespace
