/*
 * Feeds the GIF decoder damaged or oversized input and checks that it answers with a status, logs
 * the cause and keeps only sound frames. The inputs are assembled byte by byte with GifBytes,
 * mostly from a valid file with one thing changed. The later tests set frame sizes and counts
 * against the memory limit, which applies to all frames of a file together.
 */
#include "GifBytes.h"
#include "GifTestSupport.h"

#include "app/gif/FileTypeError.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace gif_test;

namespace {

// A valid file with varied structure, so that cuts fall in many kinds of block: a comment, a full
// 8 by 6 frame, an interlaced frame with a transparent index, and a frame with its own colour
// table.
Bytes threeFrames() {
    GifBytes g;
    g.screen(8, 6, kFour).comment("three frames").control(1, false, 5, 0);
    Bytes idx(48);
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = std::uint8_t(i % 4);
    g.pixels(0, 0, 8, 6, idx);
    g.control(2, true, 5, 0).pixels(2, 1, 4, 3, Bytes(12, 2), true);
    g.control(1, false, 5, 0).pixels(1, 1, 3, 3, Bytes(9, 3), false, {0x101010, 0x202020, 0x303030, 0x404040});
    return g.trailer().b;
}

} // namespace

// Every cut of a valid file: a status (or the file-type error while not
// even "GIF" is there), never a crash, and the frames read before the cut
// are exactly those of the whole file.
TEST(GIFBadInput, EveryTruncationFailsCleanly) {
    Bytes full = threeFrames();
    GIFDecoder whole;
    ASSERT_EQ(whole.read(full), GIFDecoder::STATUS_OK);
    ASSERT_EQ(whole.getFrameCount(), 3);
    testing_support::LogCapture log;
    // The full length is left out, so each cut lacks at least the trailer byte.
    for (std::size_t n = 0; n < full.size(); ++n) {
        Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        GIFDecoder d;
        int status = -1;
        try {
            status = d.read(cut);
        } catch (const FileTypeError&) {
            // The exception is allowed only while fewer than three bytes are there, too few to
            // hold the signature.
            EXPECT_LT(n, 3u);
            continue;
        }
        if (n == 0) {
            EXPECT_EQ(status, GIFDecoder::STATUS_OPEN_ERROR);
            continue;
        }
        ASSERT_EQ(status, GIFDecoder::STATUS_FORMAT_ERROR) << "cut at " << n;
        ASSERT_LE(d.getFrameCount(), 3);
        // A frame cut off halfway must not be counted, or its pixels would differ from the
        // reference here.
        for (int f = 0; f < d.getFrameCount(); ++f)
            ASSERT_EQ(framePixels(d, f), framePixels(whole, f)) << "cut at " << n << ", frame " << f;
    }
    EXPECT_TRUE(log.contains("GIF read failed"));
}

TEST(GIFBadInput, MissingTrailerKeepsFramesButFails) {
    Bytes b = threeFrames();
    // The trailer is a single byte, so all the image data is still complete.
    b.pop_back();
    GIFDecoder d;
    EXPECT_EQ(d.read(b), GIFDecoder::STATUS_FORMAT_ERROR);
    EXPECT_EQ(d.getFrameCount(), 3);
}

TEST(GIFBadInput, MalformedStructuresGiveFormatError) {
    struct Case {
        const char* name;
        Bytes bytes;
        // Text the log must contain. All cases return the same status, so only this shows that the
        // decoder stopped for the intended reason.
        const char* logged;
    };
    // Correct data for a 2 by 2 image of index 1, shared by the cases so that the fault lies in
    // what surrounds it.
    auto lzw = literalCodes(2, Bytes(4, 1));
    std::vector<Case> cases;
    {
        GifBytes g;
        g.screen(2, 2, kFour).imageHead(0, 0, 2, 2, false, {}).byte(2).byte(200).raw(lzw); // sub-block claims 200
        cases.push_back({"sub-block past the end", g.b, "sub-block"});
    }
    {
        GifBytes g;
        // The length byte is right this time, but the zero byte that closes the image data is
        // absent.
        g.screen(2, 2, kFour).imageHead(0, 0, 2, 2, false, {}).byte(2).byte(std::uint8_t(lzw.size())).raw(lzw);
        cases.push_back({"image data without its empty sub-block", g.b, "ends early"});
    }
    {
        GifBytes g;
        g.screen(2, 2, kFour);
        // Four colours take 12 bytes; dropping the last 4 leaves 8, which ends inside the third
        // colour.
        Bytes cut(g.b.begin(), g.b.end() - 4);
        cases.push_back({"global table cut short", cut, "colour table"});
    }
    {
        GifBytes g;
        // A minimum code size of 12 would need first codes of 13 bits, while GIF codes have at
        // most 12.
        g.screen(2, 2, kFour).image(0, 0, 2, 2, 12, lzw).trailer();
        cases.push_back({"LZW code size out of range", g.b, "code size"});
    }
    {
        GifBytes g;
        g.screen(2, 2, kFour).byte(0x99).trailer();
        cases.push_back({"unknown block", g.b, "unknown block"});
    }
    {
        GifBytes g;
        g.screen(2, 2, {}).image(0, 0, 2, 2, 2, lzw).trailer();
        cases.push_back({"no colour table at all", g.b, "colour table"});
    }
    {
        GifBytes g;
        g.screen(0, 5, kFour).image(0, 0, 2, 2, 2, lzw).trailer();
        cases.push_back({"empty logical screen", g.b, "empty logical screen"});
    }
    {
        GifBytes g;
        g.screen(9000, 4, kFour).image(0, 0, 2, 2, 2, lzw).trailer();
        cases.push_back({"screen wider than a bitmap can be", g.b, "bitmap"});
    }
    for (const Case& c : cases) {
        // A fresh capture for each case, so a message from an earlier one cannot satisfy the
        // check.
        testing_support::LogCapture log;
        GIFDecoder d;
        EXPECT_EQ(d.read(c.bytes), GIFDecoder::STATUS_FORMAT_ERROR) << c.name;
        EXPECT_EQ(d.getFrameCount(), 0) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
}

// A 30-byte file can name a 65535 x 65535 screen: 16 GiB per frame. The
// reader refuses before allocating anything of that size.
TEST(GIFBadInput, HugeScreenIsRefusedBeforeAllocating) {
    GifBytes g;
    // The image itself is a valid single pixel, which leaves the screen size as the only ground
    // for refusal.
    g.screen(65535, 65535, kFour).image(0, 0, 1, 1, 2, literalCodes(2, {1})).trailer();
    testing_support::LogCapture log;
    GIFDecoder d;
    EXPECT_EQ(d.read(g.b), GIFDecoder::STATUS_FORMAT_ERROR);
    EXPECT_EQ(d.getFrameCount(), 0);
    EXPECT_TRUE(log.contains("frame memory limit"));
}

TEST(GIFBadInput, TotalFrameMemoryIsCapped) {
    GifBytes g;
    g.screen(200, 200, kFour);
    for (int i = 0; i < 100; ++i) g.control(1, false, 1, 0).image(i, i, 1, 1, 2, literalCodes(2, {1}));
    g.trailer();
    GIFDecoder unlimited;
    // Without a limit set by the test, 100 frames of 160,000 bytes, 16 MB in all, are accepted;
    // the failure below thus comes from the lower limit alone.
    EXPECT_EQ(unlimited.read(g.b), GIFDecoder::STATUS_OK);
    EXPECT_EQ(unlimited.getFrameCount(), 100);

    testing_support::LogCapture log;
    GIFDecoder d;
    d.setMaxFrameMemory(1 << 20); // room for the canvas and 5 frames of 160,000 bytes
    EXPECT_EQ(d.read(g.b), GIFDecoder::STATUS_FORMAT_ERROR);
    // The canvas and five frames take 960,000 of 1,048,576 bytes; a sixth frame would need
    // 1,120,000. Frames read before the limit stay available.
    EXPECT_EQ(d.getFrameCount(), 5);
    EXPECT_TRUE(log.contains("frame memory limit"));

    // Countless one-pixel frames are bounded as well: each frame counts
    // what its bitmap costs besides its pixels.
    GifBytes tiny;
    tiny.screen(1, 1, kFour);
    for (int i = 0; i < 2000; ++i) tiny.image(0, 0, 1, 1, 2, literalCodes(2, {1}));
    tiny.trailer();
    GIFDecoder t;
    // Counting pixels alone, 2000 frames of 4 bytes would need only 8,000 of these 102,400 bytes.
    // Stopping between 50 and 100 frames means that each is charged roughly 1 to 2 KB.
    t.setMaxFrameMemory(100 * 1024);
    EXPECT_EQ(t.read(tiny.b), GIFDecoder::STATUS_FORMAT_ERROR);
    EXPECT_LT(t.getFrameCount(), 100);
    EXPECT_GT(t.getFrameCount(), 50);
}
