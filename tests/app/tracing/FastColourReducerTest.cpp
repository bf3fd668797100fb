#include <gtest/gtest.h>

#include "app/tracing/FastColourReducer.h"

namespace {

uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A picture holding each colour in as many pixels as asked, laid out
// column by column so that the scan meets them in the given order.
PixelImage picture(const std::vector<std::pair<uint32_t, int>>& colours) {
    int total = 0;
    for (auto& c : colours) total += c.second;
    const int h = 4;
    const int w = (total + h - 1) / h;
    PixelImage img(w, h, true, 0xFF000000u);
    int i = 0;
    for (auto& [colour, n] : colours)
        for (int k = 0; k < n; ++k, ++i) img.setPixel32(i / h, i % h, 0xFF000000u | colour);
    // Pad the rest with one colour that is always left out.
    for (; i < w * h; ++i) img.setPixel32(i / h, i % h, 0xFFFFFFFFu);
    return img;
}

TEST(FastColourReducer, SimilarityBoundaryIsTheToleranceInclusive) {
    struct Case { uint32_t a, b; bool similar; };
    const Case cases[] = {
        {rgb(100, 100, 100), rgb(150, 130, 110), true},   // 2500 + 900 + 100 = 3500
        {rgb(100, 100, 100), rgb(150, 130, 111), false},  // 3521
        {rgb(150, 130, 110), rgb(100, 100, 100), true},   // order does not matter
        {rgb(0, 0, 0), rgb(59, 0, 0), true},              // 3481
        {rgb(0, 0, 0), rgb(60, 0, 0), false},             // 3600
        {0xFF123456u, 0x00123456u, true},                 // alpha ignored
        {0x00000000u, 0xFF202020u, true},                 // transparent is black
        {rgb(255, 0, 0), rgb(0, 0, 255), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FastColourReducer::similar(c.a, c.b), c.similar)
            << std::hex << c.a << " vs " << c.b;
    }
}

TEST(FastColourReducer, BlackAndWhiteBandIsOnePackedComparison) {
    struct Case { uint32_t colour; bool counted; };
    const Case cases[] = {
        {0x333333, false}, {0x333334, true}, {0xCCCCCB, true}, {0xCCCCCC, false},
        {0xFF0000, false},  // pure red: above the band as a number
        {0x00FF00, false},  // pure green: below it
        {0x808080, true},   {0x340000, true}, {0xCBFFFF, true},  // any red 0x34..0xCB
        {0x33FF00, true},   {0xCC0000, true}, {0xCCCD00, false},
    };
    for (const Case& c : cases) {
        auto list = FastColourReducer::indexColours(picture({{c.colour & 0xFFFFFF, 3}}));
        EXPECT_EQ(list.size(), c.counted ? 1u : 0u) << std::hex << c.colour;
        auto all = FastColourReducer::indexColours(picture({{c.colour & 0xFFFFFF, 3}}), true, false);
        EXPECT_FALSE(all.empty());
    }
}

TEST(FastColourReducer, EverythingOutsideTheBandGivesAnEmptyList) {
    auto list = FastColourReducer::indexColours(
        picture({{0x101010, 5}, {0xF0F0F0, 5}, {0xE01020, 5}, {0x2080F0, 5}}));
    EXPECT_TRUE(list.empty());
}

TEST(FastColourReducer, SinglePixelColoursNeverEnterTheList) {
    const auto img = picture({{0x808080, 1}, {0x404080, 2}, {0x808081, 1}});
    for (bool merge : {false, true}) {
        auto list = FastColourReducer::indexColours(img, true, true, merge);
        ASSERT_EQ(list.size(), 1u) << merge;
        EXPECT_EQ(list[0], ColourInfo(0x404080, 2));
    }
}

TEST(FastColourReducer, MergingFollowsTheEntrysCurrentColour) {
    // P founds the entry, Q (similar to P) takes it over with 15 > 10, R is
    // compared with Q and does not take over since 20 is not above 25.
    const uint32_t P = rgb(100, 100, 100), Q = rgb(130, 100, 100), R = rgb(160, 100, 100);
    ASSERT_FALSE(FastColourReducer::similar(P, R));
    const auto img = picture({{P, 10}, {Q, 15}, {R, 20}});
    auto merged = FastColourReducer::indexColours(img, true, true, true);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], ColourInfo(Q, 45));

    auto plain = FastColourReducer::indexColours(img, false, true, false);
    EXPECT_EQ(plain, (std::vector<ColourInfo>{{P, 10}, {Q, 15}, {R, 20}}));
    auto sorted = FastColourReducer::indexColours(img, true, true, false);
    EXPECT_EQ(sorted, (std::vector<ColourInfo>{{R, 20}, {Q, 15}, {P, 10}}));
}

TEST(FastColourReducer, ScanIsColumnByColumnAndTiesKeepThatOrder) {
    // In row order A would come first; the scan goes down column 0 first.
    PixelImage img(2, 2, true, 0);
    img.setPixel32(0, 0, 0xFF000000 | 0x505050);  // A
    img.setPixel32(1, 0, 0xFF000000 | 0x505050);
    img.setPixel32(0, 1, 0xFF000000 | 0x909090);  // B, second in column 0
    img.setPixel32(1, 1, 0xFF000000 | 0x909090);
    auto list = FastColourReducer::indexColours(img);
    EXPECT_EQ(list, (std::vector<ColourInfo>{{0x505050, 2}, {0x909090, 2}}));
    img.setPixel32(0, 0, 0xFF000000 | 0x909090);
    img.setPixel32(0, 1, 0xFF000000 | 0x505050);
    list = FastColourReducer::indexColours(img);
    EXPECT_EQ(list, (std::vector<ColourInfo>{{0x909090, 2}, {0x505050, 2}}));
}

TEST(FastColourReducer, WithoutTheBandTransparentPixelsCountAsBlack) {
    PixelImage img(3, 1, true, 0);
    img.setPixel32(2, 0, 0xFFFFFFFF);
    auto list = FastColourReducer::indexColours(img, true, false);
    EXPECT_EQ(list, (std::vector<ColourInfo>{{0, 2}}));
}

TEST(FastColourReducer, ReduceTakesTheFirstSimilarEntryAndMakesItOpaque) {
    const std::vector<ColourInfo> palette = {
        {0, 999}, {rgb(120, 120, 120), 5}, {rgb(100, 100, 100), 5}, {0x404040, 1},
        {0x505050, 1}, {rgb(200, 40, 40), 1}};
    PixelImage img(5, 1, true, 0);
    img.setPixel32(0, 0, 0);                              // transparent -> black
    img.setPixel32(1, 0, 0xFF000000 | rgb(105, 105, 105)); // nearer 100 but 120 comes first
    img.setPixel32(2, 0, 0x80000000 | rgb(200, 50, 40));   // sixth entry, made opaque
    img.setPixel32(3, 0, 0x80000000 | rgb(0, 0, 255));     // similar to none: kept as is
    img.setPixel32(4, 0, 0x40000000 | rgb(10, 10, 10));
    FastColourReducer::reduce(img, palette);
    EXPECT_EQ(img.getPixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(img.getPixel32(1, 0), 0xFF000000u | rgb(120, 120, 120));
    EXPECT_EQ(img.getPixel32(2, 0), 0xFF000000u | rgb(200, 40, 40));
    EXPECT_EQ(img.getPixel32(3, 0), 0x80000000u | rgb(0, 0, 255));
    EXPECT_EQ(img.getPixel32(4, 0), 0xFF000000u);
    for (uint32_t p : img.pixels) EXPECT_NE(p, 0u);
}

} // namespace
