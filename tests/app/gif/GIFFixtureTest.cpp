#include "GifTestSupport.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

using namespace gif_test;

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string command(const std::string& cmd, int* status = nullptr) {
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int s = pclose(p);
        if (status) *status = s;
    }
    return out;
}

struct Decoded {
    GIFDecoder decoder;
    int status = -1;
};

void decodeFixture(const std::string& name, Decoded& d) {
    auto bytes = readFile(testing_support::fixture("gif/" + name));
    ASSERT_FALSE(bytes.empty()) << name;
    d.status = d.decoder.read(bytes);
}

// ImageMagick's coalesced frames as ARGB; transparent pixels read as 0.
std::vector<std::vector<std::uint32_t>> coalesced(const std::string& name, int w, int h) {
    testing_support::TempHome home;
    auto out = home.path() / "frames.rgba";
    int status = -1;
    command("convert '" + testing_support::fixture("gif/" + name).string() + "' -coalesce rgba:'" + out.string() + "'",
            &status);
    auto raw = readFile(out);
    std::vector<std::vector<std::uint32_t>> frames;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (std::size_t f = 0; (f + 1) * n * 4 <= raw.size(); ++f) {
        std::vector<std::uint32_t> px(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &raw[(f * n + i) * 4];
            px[i] = p[3] == 0 ? 0u : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
        frames.push_back(std::move(px));
    }
    return frames;
}

const char* const kAgreeing[] = {"dispose_leave.gif", "dispose_background.gif", "dispose_previous.gif", "interlaced.gif"};
const char* const kAll[] = {"dispose_leave.gif",    "dispose_background.gif", "dispose_previous.gif",
                            "interlaced.gif",       "no_control.gif",         "dispose_bgcolour.gif"};

} // namespace

// giftext is the judge of the fixtures themselves: each is a complete GIF
// whose images we read one frame each, with giftext's delays.
TEST(GIFFixtures, ReadAsGiftextDescribesThem) {
    if (!testing_support::haveTool("giftext")) GTEST_SKIP() << "giftext missing";
    for (const char* name : kAll) {
        SCOPED_TRACE(name);
        std::string text = command("giftext '" + testing_support::fixture(std::string("gif/") + name).string() + "'");
        ASSERT_NE(text.find("GIF file terminated normally."), std::string::npos) << text;
        std::smatch sm;
        ASSERT_TRUE(std::regex_search(text, sm, std::regex("Width = (\\d+), Height = (\\d+)")));
        Decoded d;
        decodeFixture(name, d);
        ASSERT_EQ(d.status, GIFDecoder::STATUS_OK);
        EXPECT_EQ(d.decoder.getFrameSize(), pv::Rectangle(0, 0, std::stoi(sm[1]), std::stoi(sm[2])));
        std::vector<int> delays;
        bool anyControl = false;
        std::regex images("Image #\\d+|DelayTime: (\\d+)");
        int pendingDelay = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), images); it != std::sregex_iterator(); ++it) {
            if ((*it)[1].matched) {
                pendingDelay = std::stoi((*it)[1]) * 10;
                anyControl = true;
            } else {
                delays.push_back(pendingDelay);
            }
        }
        ASSERT_EQ(d.decoder.getFrameCount(), int(delays.size()));
        for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(d.decoder.getDelay(int(i)), delays[i]) << i;
        (void)anyControl;
    }
}

// Where this reader and the GIF standard agree, every frame equals
// ImageMagick's coalesced frame pixel for pixel.
TEST(GIFFixtures, FramesEqualCoalescedFrames) {
    if (!testing_support::haveTool("convert")) GTEST_SKIP() << "ImageMagick convert missing";
    for (const char* name : kAgreeing) {
        SCOPED_TRACE(name);
        Decoded d;
        decodeFixture(name, d);
        ASSERT_EQ(d.status, GIFDecoder::STATUS_OK);
        auto size = d.decoder.getFrameSize();
        auto ref = coalesced(name, int(size.width), int(size.height));
        ASSERT_EQ(int(ref.size()), d.decoder.getFrameCount());
        for (int f = 0; f < d.decoder.getFrameCount(); ++f) {
            auto ours = framePixels(d.decoder, f);
            for (std::size_t i = 0; i < ours.size(); ++i)
                ASSERT_EQ(ours[i], ref[std::size_t(f)][i])
                    << "frame " << f << " pixel " << i;
        }
    }
}

// Where this reader deliberately differs from the standard: a file without
// any graphic control extension leaves no disposal method behind, so the
// second frame starts transparent (the standard, and ImageMagick, keep the
// first frame below it).
TEST(GIFFixtures, NoControlExtensionStartsEachFrameClear) {
    Decoded d;
    decodeFixture("no_control.gif", d);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(framePixels(d.decoder, 0), (std::vector<std::uint32_t>(8, R)));
    EXPECT_EQ(framePixels(d.decoder, 1), (std::vector<std::uint32_t>{T, B, B, T, T, T, T, T}));
}

// Also deliberate: disposal 2 before an image without a transparent colour
// restores the background colour of the global table (blue here), where
// ImageMagick clears to transparent; and the first frame starts transparent
// outside its image, where ImageMagick shows the background colour.
TEST(GIFFixtures, BackgroundDisposalUsesTheBackgroundColour) {
    Decoded d;
    decodeFixture("dispose_bgcolour.gif", d);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(framePixels(d.decoder, 0), (std::vector<std::uint32_t>{R, R, T, T, R, R, T, T, T, T, T, T}));
    EXPECT_EQ(framePixels(d.decoder, 1), (std::vector<std::uint32_t>{B, B, T, T, B, B, T, T, T, T, T, G}));
}
