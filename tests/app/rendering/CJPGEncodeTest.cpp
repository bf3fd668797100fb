#include "app/rendering/CJPGEncode.h"
#include "platform/display/BitmapData.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded decode(const pv::ByteBuffer& jpeg) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    Decoded out;
    out.width = int(d.output_width);
    out.height = int(d.output_height);
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.rgb.data() + std::size_t(d.output_scanline) * std::size_t(out.width) * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

} // namespace

TEST(CJPGEncode, ArgbBytesBecomeOneCompleteImage) {
    const int w = 20, h = 10;
    std::vector<std::uint8_t> argb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool left = x < w / 2;
            argb.insert(argb.end(), {0xFF, std::uint8_t(left ? 200 : 10), 30, std::uint8_t(left ? 40 : 220)});
        }
    pv::ByteBuffer jpeg = CJPGEncode::shared().encode(argb.data(), w, h, 90);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.bytes()[0], 0xFF);
    EXPECT_EQ(jpeg.bytes()[1], 0xD8);
    EXPECT_EQ(jpeg.bytes()[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.bytes()[jpeg.size() - 1], 0xD9);
    Decoded d = decode(jpeg);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    EXPECT_NEAR(d.rgb[(5 * w + 2) * 3 + 0], 200, 10);
    EXPECT_NEAR(d.rgb[(5 * w + 2) * 3 + 2], 40, 10);
    EXPECT_NEAR(d.rgb[(5 * w + 17) * 3 + 0], 10, 10);
    EXPECT_NEAR(d.rgb[(5 * w + 17) * 3 + 2], 220, 10);
}

// The bitmap path reads the bitmap's own rows; for the same colours it must
// give exactly the bytes of the ARGB path, also where pixels are not opaque.
TEST(CJPGEncode, BitmapRowsEncodeLikeTheirArgbBytes) {
    const int w = 17, h = 9;
    auto bmp = pv::BitmapData::create(w + 3, h + 2, true, 0xFF336699);
    bmp->fillRect(pv::Rectangle(2, 2, 5, 3), 0x80FF0000);
    bmp->fillRect(pv::Rectangle(9, 1, 4, 6), 0xFF00FF00);
    std::vector<std::uint8_t> argb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = bmp->getPixel32(x, y);
            argb.insert(argb.end(), {std::uint8_t(c >> 24), std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
        }
    for (int q : {50, 90}) {
        auto a = CJPGEncode::shared().encode(argb.data(), w, h, q);
        auto b = CJPGEncode::shared().encode(*bmp, w, h, q);
        EXPECT_EQ(a.bytes(), b.bytes()) << q;
    }
    EXPECT_THROW(CJPGEncode::shared().encode(*bmp, w + 4, h, 90), std::invalid_argument);
}
