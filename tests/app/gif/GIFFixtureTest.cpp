#include "GifTestSupport.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <gif_lib.h>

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

namespace {

// A larger animation written by giflib's encoder: 256 colours of noisy
// content (the LZW table fills and is cleared many times, codes reach 12
// bits), an interlaced frame, a local table, and disposals 1, 3 and 2.
void writeGiflibAnimation(const std::filesystem::path& path) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    ASSERT_NE(gif, nullptr);
    GifColorType colours[256], local[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = {GifByteType(i), GifByteType((i * 7) & 255), GifByteType(255 - i)};
        local[i] = {GifByteType((i * 3) & 255), GifByteType(i), GifByteType((i * 11) & 255)};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    ColorMapObject* localMap = GifMakeMapObject(256, local);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 160, 120, 8, 0, map);
    struct Frame {
        int x, y, w, h, dispose, transparent;
        bool interlace, local;
    };
    const Frame frames[] = {
        {0, 0, 160, 120, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false, false},
        {10, 7, 120, 90, DISPOSE_PREVIOUS, 5, true, false},
        {40, 30, 60, 50, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, false, true},
        {30, 20, 100, 80, DISPOSE_DO_NOT, 9, false, false},
    };
    std::uint32_t seed = 12345;
    std::vector<GifByteType> line(160);
    for (const Frame& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.dispose;
        gcb.DelayTime = 3;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, f.x, f.y, f.w, f.h, f.interlace, f.local ? localMap : nullptr);
        // Interlaced images take their rows in pass order.
        std::vector<int> order;
        if (f.interlace) {
            for (int start : {0, 4, 2, 1})
                for (int r = start; r < f.h; r += (start == 0 ? 8 : start * 2)) order.push_back(r);
        } else {
            for (int r = 0; r < f.h; ++r) order.push_back(r);
        }
        for (int r : order) {
            for (int x = 0; x < f.w; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Mostly smooth runs with noise, so that both long strings
                // and fresh literals occur.
                line[std::size_t(x)] = GifByteType(((seed >> 16) & 7) == 0 ? (seed >> 8) : (x / 5 + r * 3));
            }
            EGifPutLine(gif, line.data(), f.w);
        }
    }
    GifFreeMapObject(map);
    GifFreeMapObject(localMap);
    ASSERT_EQ(EGifCloseFile(gif, &err), GIF_OK);
}

} // namespace

TEST(GIFFixtures, LargerAnimationEqualsCoalescedFrames) {
    if (!testing_support::haveTool("convert")) GTEST_SKIP() << "ImageMagick convert missing";
    testing_support::TempHome home;
    auto path = home.path() / "anim.gif";
    writeGiflibAnimation(path);
    Decoded d;
    d.status = d.decoder.read(readFile(path));
    ASSERT_EQ(d.status, GIFDecoder::STATUS_OK);
    ASSERT_EQ(d.decoder.getFrameCount(), 4);
    int status = -1;
    auto out = home.path() / "frames.rgba";
    command("convert '" + path.string() + "' -coalesce rgba:'" + out.string() + "'", &status);
    auto raw = readFile(out);
    const std::size_t n = 160 * 120;
    ASSERT_EQ(raw.size(), 4 * n * 4);
    for (int f = 0; f < 4; ++f) {
        auto ours = framePixels(d.decoder, f);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &raw[(std::size_t(f) * n + i) * 4];
            std::uint32_t ref =
                p[3] == 0 ? 0u : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
            ASSERT_EQ(ours[i], ref) << "frame " << f << " pixel " << i;
        }
    }
}

// Restore-to-previous goes back to the canvas the frame before started
// from: after a frame that was itself restored or cleared, what that frame
// removed stays removed (the decoder once brought back the frame two before).
TEST(GIFRestorePrevious, AfterDisposedFramesEqualsCoalescedFrames) {
    if (!testing_support::haveTool("convert")) GTEST_SKIP() << "ImageMagick convert missing";
    for (const char* name : {"dispose_previous_twice.gif", "dispose_background_previous.gif"}) {
        SCOPED_TRACE(name);
        Decoded d;
        decodeFixture(name, d);
        ASSERT_EQ(d.status, GIFDecoder::STATUS_OK);
        ASSERT_EQ(d.decoder.getFrameSize(), pv::Rectangle(0, 0, 6, 6));
        auto ref = coalesced(name, 6, 6);
        ASSERT_EQ(ref.size(), 4u);
        ASSERT_EQ(d.decoder.getFrameCount(), 4);
        for (int f = 0; f < 4; ++f) EXPECT_EQ(framePixels(d.decoder, f), ref[std::size_t(f)]) << "frame " << f;
        // The red box of the second frame is gone from the last.
        EXPECT_NE(framePixels(d.decoder, 3)[0], 0xFFFF0000u);
    }
}
