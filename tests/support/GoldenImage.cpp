/*
 * Compares two pictures pixel by pixel under two separate limits: one caps the worst single
 * channel, the other the share of pixels that differ noticeably. A few strong differences
 * therefore fail the first limit, and many slight ones the second.
 */
#include "support/GoldenImage.h"

#include "support/TempHome.h"

#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace testing_support {

void expectGolden(const pv::BitmapData& got, const std::string& fixturePath, int maxChannelDiff,
                  double maxDifferingShare) {
    constexpr int kNoise = 2; // rounding differences below this do not count as differing
    auto path = fixture(fixturePath);
    // After rewriting, the function goes on to compare, so the new file is decoded and checked
    // against the picture it came from.
    if (std::getenv("PENVELLA_UPDATE_GOLDEN")) {
        auto bytes = pv::PNGEncoder::encode(got);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    auto want = pv::ImageDecoder::decodeFile(path.string());
    ASSERT_TRUE(want) << "missing golden " << path;
    // The sizes must match before the loop, which reads both pictures at the same coordinates. A
    // failed ASSERT leaves only this function; the calling test continues.
    ASSERT_EQ(want.bitmap->width(), got.width());
    ASSERT_EQ(want.bitmap->height(), got.height());
    int worst = 0;
    long differing = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            uint32_t a = got.getPixel32(x, y), b = want.bitmap->getPixel32(x, y);
            int d = 0;
            // Shifts of 0, 8, 16 and 24 take out the four channels, alpha included, and the
            // largest gap stands for the pixel. Channels 0x10 and 0x13 give 3, which counts as
            // differing; a gap of 2 does not.
            for (int sh = 0; sh < 32; sh += 8) d = std::max(d, std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)));
            worst = std::max(worst, d);
            differing += d > kNoise;
        }
    EXPECT_LE(worst, maxChannelDiff) << fixturePath;
    EXPECT_LE(double(differing) / (got.width() * got.height()), maxDifferingShare) << fixturePath;
}

} // namespace testing_support
