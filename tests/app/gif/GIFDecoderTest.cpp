#include "GifBytes.h"
#include "GifTestSupport.h"

#include "app/gif/FileTypeError.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace gif_test;

namespace {

int readBytes(GIFDecoder& d, const Bytes& b) { return d.read(b); }

Bytes fill(int n, int index) { return Bytes(std::size_t(n), std::uint8_t(index)); }

} // namespace

TEST(GIFDecoder, ReadsFramesDelaysAndScreenSize) {
    GifBytes g;
    g.screen(3, 2, kFour).comment("made by hand").control(1, false, 7, 0).pixels(0, 0, 3, 2, {1, 2, 3, 3, 2, 1});
    g.control(1, false, 0, 0).pixels(0, 0, 1, 1, {0}).trailer();
    g.raw({0x12, 0x34}); // bytes after the trailer are ignored
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), GIFDecoder::STATUS_OK);
    EXPECT_EQ(d.getFrameCount(), 2);
    EXPECT_EQ(d.getDelay(0), 70);
    EXPECT_EQ(d.getDelay(1), 0);
    EXPECT_EQ(d.getDelay(2), -1);
    EXPECT_EQ(d.getDelay(-1), -1);
    EXPECT_EQ(d.getFrameSize(), pv::Rectangle(0, 0, 3, 2));
    EXPECT_EQ(framePixels(d.getImage()), (std::vector<std::uint32_t>{R, G, B, B, G, R}));
    EXPECT_EQ(framePixels(d, 1), (std::vector<std::uint32_t>{W, G, B, B, G, R}));
    EXPECT_THROW(d.getFrame(2), std::out_of_range);
    try {
        d.getFrame(-1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Wrong frame number passed");
    }
}

TEST(GIFDecoder, StatusCodesForMissingAndForeignData) {
    GIFDecoder d;
    EXPECT_EQ(d.read({}), GIFDecoder::STATUS_OPEN_ERROR);
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    try {
        readBytes(d, png);
        FAIL() << "no FileTypeError";
    } catch (const FileTypeError& e) {
        EXPECT_STREQ(e.what(), "Invalid file type");
    }
    EXPECT_EQ(d.getStatus(), GIFDecoder::STATUS_FORMAT_ERROR);
    // Only "GIF" is checked; the version is not.
    GifBytes g;
    g.screen(1, 1, kFour, 0, "GIF12z").pixels(0, 0, 1, 1, {2}).trailer();
    EXPECT_EQ(readBytes(d, g.b), GIFDecoder::STATUS_OK);
    EXPECT_EQ(framePixels(d, 0)[0], G);
}

// Disposal and transparency rules, each case two frames on a 2 x 1 screen:
// a first image over the whole screen, then a one-pixel image at x 1.
TEST(GIFDecoder, StartingPixelsFollowThePreviousDisposal) {
    struct Case {
        const char* name;
        int firstDispose;    // -1: no control extension before the first image
        bool secondTransparent;
        int secondIndex;     // the second image's one pixel
        int bgIndex;
        std::vector<std::uint32_t> second;
    };
    const Case cases[] = {
        {"leave, opaque pixel", 1, false, 3, 0, {R, B}},
        {"leave, transparent pixel shows the previous frame", 1, true, 0, 0, {R, R}},
        {"disposal 0 reads as 1", 0, true, 0, 0, {R, R}},
        {"undefined disposal 5 keeps the previous frame", 5, true, 0, 0, {R, R}},
        // Disposal 2 with a transparent colour in the next image: the area
        // becomes transparent.
        {"background, next image transparent", 2, true, 0, 2, {T, T}},
        // Without a transparent colour it takes the background colour of
        // the global table (green here).
        {"background, next image opaque", 2, false, 3, 2, {G, B}},
        // The background index equals the transparent index of the image
        // that used the global table: the background is transparent from
        // then on.
        {"background index equals transparent index", 2, false, 3, 0, {T, B}},
        // No control extension before the first frame: the second starts
        // transparent.
        {"no control extension", -1, false, 3, 2, {T, B}},
        // Disposal 3 on the second frame: there is no frame two before.
        {"previous, second frame", 3, false, 3, 0, {T, B}},
    };
    for (const Case& c : cases) {
        GifBytes g;
        g.screen(2, 1, kFour, c.bgIndex);
        if (c.firstDispose >= 0) g.control(c.firstDispose, false, 0, 0);
        g.pixels(0, 0, 2, 1, {1, 1});
        g.control(1, c.secondTransparent, 0, 0).pixels(1, 0, 1, 1, {std::uint8_t(c.secondIndex)}).trailer();
        GIFDecoder d;
        ASSERT_EQ(readBytes(d, g.b), 0) << c.name;
        ASSERT_EQ(d.getFrameCount(), 2) << c.name;
        EXPECT_EQ(framePixels(d, 1), c.second) << c.name;
    }
}

TEST(GIFDecoder, DisposalThreeRestoresTheFrameTwoBefore) {
    GifBytes g;
    g.screen(3, 1, kFour).control(1, false, 0, 9).pixels(0, 0, 3, 1, {1, 1, 1});
    g.control(1, false, 0, 9).pixels(0, 0, 1, 1, {2});
    g.control(3, false, 0, 9).pixels(1, 0, 1, 1, {3});
    g.control(1, false, 0, 9).pixels(2, 0, 1, 1, {0}).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    ASSERT_EQ(d.getFrameCount(), 4);
    EXPECT_EQ(framePixels(d, 2), (std::vector<std::uint32_t>{G, B, R}));
    EXPECT_EQ(framePixels(d, 3), (std::vector<std::uint32_t>{G, R, W}));
}

TEST(GIFDecoder, LocalTableServesItsImageOnly) {
    GifBytes g;
    g.screen(2, 1, kFour).control(1, false, 0, 0).pixels(0, 0, 2, 1, {1, 0}, false, {0x000000, 0x123456});
    g.control(1, true, 0, 3).pixels(0, 0, 2, 1, {3, 2}).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    EXPECT_EQ(framePixels(d, 0), (std::vector<std::uint32_t>{0xFF123456, K}));
    // Index 3 is this image's transparent colour: the pixel below stays.
    EXPECT_EQ(framePixels(d, 1), (std::vector<std::uint32_t>{0xFF123456, G}));
}

TEST(GIFDecoder, IndicesBeyondTheTableLeaveThePixel) {
    // A two-colour global table: indices 2 and above have no colour.
    GifBytes g;
    g.screen(3, 1, {0xFF0000, 0x00FF00}).control(1, false, 0, 9).pixels(0, 0, 3, 1, {0, 1, 1});
    g.control(1, false, 0, 0).pixels(0, 0, 3, 1, {2, 255, 0}).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    EXPECT_EQ(framePixels(d, 1), (std::vector<std::uint32_t>{R, G, R}));
}

TEST(GIFDecoder, InterlacedRowsFollowTheFourPasses) {
    struct Case {
        int rows;
        std::vector<int> imageRowOfDataRow;
    };
    const Case cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        // Data row r is coloured with index r mod 4 plus a marker column.
        std::vector<std::uint32_t> table;
        for (int i = 0; i < c.rows; ++i) table.push_back(0x010000u * std::uint32_t(i + 1));
        Bytes idx;
        for (int r = 0; r < c.rows; ++r) idx.push_back(std::uint8_t(r));
        GifBytes g;
        g.screen(1, c.rows, table).pixels(0, 0, 1, c.rows, idx, true).trailer();
        GIFDecoder d;
        ASSERT_EQ(readBytes(d, g.b), 0);
        auto px = framePixels(d, 0);
        for (int r = 0; r < c.rows; ++r)
            EXPECT_EQ(px[std::size_t(c.imageRowOfDataRow[std::size_t(r)])], 0xFF000000u | table[std::size_t(r)])
                << c.rows << " rows, data row " << r;
    }
}

TEST(GIFDecoder, ImagesAreClippedToTheScreen) {
    // 10 wide at x 95 on a screen 100 wide: 5 columns written, and nothing
    // wraps into the next row; rows below the screen are dropped.
    GifBytes g;
    Bytes idx = fill(10 * 3, 1);
    g.screen(100, 2, kFour).pixels(95, 1, 10, 3, idx).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    auto px = framePixels(d, 0);
    int painted = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 100; ++x)
            if (px[std::size_t(y * 100 + x)] != 0) {
                ++painted;
                EXPECT_EQ(y, 1);
                EXPECT_GE(x, 95);
            }
    EXPECT_EQ(painted, 5);
}

// Codes a GIF decoder must handle beyond plain literals: the KwKwK case,
// strings of earlier entries, and the code width growing from 3 to 4 bits.
TEST(GIFDecoder, DecodesStringCodesAndWideningCodes) {
    // Min code size 2: clear 4, end 5, first free entry 6.
    // 1 -> "1"; 6 (KwKwK) -> "11" adds 6="11"; 6 -> "11" adds 7="111";
    // 2 -> "2" adds 8 (code width 4 from here); 7 -> "111".
    std::vector<int> codes{4, 1, 6, 6, 2, 7, 5};
    GifBytes g;
    g.screen(9, 1, kFour).image(0, 0, 9, 1, 2, packCodes(2, codes)).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    EXPECT_EQ(framePixels(d, 0), (std::vector<std::uint32_t>{R, R, R, R, R, G, R, R, R}));
}

TEST(GIFDecoder, ImageEndsEarlyPixelsTakeIndexZero) {
    struct Case {
        const char* name;
        std::vector<int> codes;
    };
    // Min code size 2 (clear 4, end 5); the image is 4 pixels of index 1
    // when fully decoded.
    const Case cases[] = {
        {"end code", {4, 1, 1, 5, 1, 1}},
        {"code beyond the next free entry", {4, 1, 7, 1}},
        {"data runs out", {4, 1, 1}},
        {"first code names the free entry", {4, 6, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        GifBytes g;
        g.screen(4, 1, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}).image(0, 0, 4, 1, 2, packCodes(2, c.codes)).trailer();
        GIFDecoder d;
        ASSERT_EQ(readBytes(d, g.b), 0) << c.name;
        auto px = framePixels(d, 0);
        std::size_t red = std::size_t(std::count(px.begin(), px.end(), R));
        std::size_t black = std::size_t(std::count(px.begin(), px.end(), K));
        EXPECT_EQ(red + black, 4u) << c.name;
        EXPECT_EQ(px[0], c.name == std::string("first code names the free entry") ? K : R) << c.name;
        EXPECT_EQ(px[3], K) << c.name;
    }
}

// The table holds 4096 entries. A stream that fills it without a clear code
// ends the image at the code that would add the 4097th: the rest of the image
// takes index 0. (giflib instead keeps decoding with the full table; this
// reader stops, so such files show their tail in colour 0.)
TEST(GIFDecoder, FullTableWithoutClearEndsTheImage) {
    const int n = 6000;
    std::vector<int> codes{4};
    for (int i = 0; i < n; ++i) codes.push_back(1);
    GifBytes g;
    g.screen(100, 60, {0x000000, 0xFF0000, 0, 0}).image(0, 0, 100, 60, 2, packCodes(2, codes)).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    auto px = framePixels(d, 0);
    // Entries 6..4095 come from the 2nd to the 4091st code: 4091 pixels.
    EXPECT_EQ(std::count(px.begin(), px.end(), R), 4091);
    EXPECT_EQ(px[4090], R);
    EXPECT_EQ(px[4091], K);
    EXPECT_EQ(px.back(), K);
}

// Once the table is full the code width stays at 12 bits: a clear code sent
// then is read at that width and the pixels after it are decoded.
TEST(GIFDecoder, ClearCodeAfterAFullTableIsReadAtTwelveBits) {
    std::vector<int> codes{4};
    for (int i = 0; i < 4091; ++i) codes.push_back(1); // entries 6..4095
    const std::vector<int> tail{2, 3, 1, 2, 2, 0, 3, 1, 2};
    codes.push_back(4);
    codes.insert(codes.end(), tail.begin(), tail.end());
    codes.push_back(5);
    GifBytes g;
    g.screen(100, 41, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}).image(0, 0, 100, 41, 2, packCodes(2, codes)).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    auto px = framePixels(d, 0);
    ASSERT_EQ(px.size(), 4100u);
    EXPECT_EQ(std::count(px.begin(), px.begin() + 4091, R), 4091);
    const std::uint32_t col[4] = {K, R, G, B};
    for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(px[4091 + i], col[tail[i]]) << i;
}

TEST(GIFDecoder, ClearCodesResetTheTable) {
    // 6000 literals with a clear every 1000: every pixel decoded.
    Bytes idx(6000);
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = std::uint8_t(i % 3);
    GifBytes g;
    g.screen(100, 60, {0x000000, 0xFF0000, 0x00FF00}).image(0, 0, 100, 60, 2, literalCodes(2, idx)).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    auto px = framePixels(d, 0);
    const std::uint32_t col[3] = {K, R, G};
    for (std::size_t i = 0; i < idx.size(); ++i) ASSERT_EQ(px[i], col[idx[i]]) << i;
}

TEST(GIFDecoder, ControlValuesHoldUntilTheNextExtension) {
    GifBytes g;
    g.screen(1, 1, kFour).control(1, true, 25, 2).pixels(0, 0, 1, 1, {1});
    g.pixels(0, 0, 1, 1, {2}).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    EXPECT_EQ(d.getDelay(1), 250);
    EXPECT_EQ(framePixels(d, 1)[0], R); // index 2 still transparent
}

TEST(GIFDecoder, SubBlocksOfAnySizeAndZeroBytesBetweenBlocks) {
    Bytes idx(50);
    std::iota(idx.begin(), idx.end(), 0);
    for (auto& v : idx) v %= 4;
    Bytes data = literalCodes(2, idx);
    GifBytes g;
    g.screen(10, 5, kFour).byte(0).byte(0);
    g.imageHead(0, 0, 10, 5, false, {}).byte(2).raw(subBlocks(data, 1));
    g.byte(0).trailer();
    GIFDecoder d;
    ASSERT_EQ(readBytes(d, g.b), 0);
    auto px = framePixels(d, 0);
    const std::uint32_t col[4] = {W, R, G, B};
    for (std::size_t i = 0; i < idx.size(); ++i) EXPECT_EQ(px[i], col[idx[i]]);
}
