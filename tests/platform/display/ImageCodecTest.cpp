/*
 * Feeds image files and byte buffers through the decoder, the encoders and the asynchronous
 * loader, and compares pixels, sizes and error texts. Decoder results are tested as a boolean
 * before their bitmap is touched, and a failed one carries an error text. The loader tests start a
 * load, then turn the event loop by hand, because completion or failure is reported by an event on
 * a later turn. One test also runs a local HTTP server on a second thread, and another builds
 * JPEGs too large for a bitmap with libjpeg directly.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/ImageLoader.h"
#include "platform/display/JPEGEncoder.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/FileUrl.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>
#include <jpeglib.h>
#include <cstdio>

#include <fstream>
#include <iterator>
#include <thread>

using namespace pv;
using testing_support::fixture;

namespace {
// Reads the whole file in binary mode. A file that can't be opened gives an empty vector and no
// error, so a missing fixture shows up later as a failed decode.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string fx(const char* name) { return fixture(std::string("display/") + name).string(); }
} // namespace

TEST(ImageDecoder, PngVariants) {
    auto r = ImageDecoder::decodeFile(fx("rgba_3x2.png"));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.format, ImageDecoder::Format::PNG);
    // Pixels come row by row as unpremultiplied ARGB: the first three values are the top row, the
    // last three the bottom one.
    EXPECT_EQ(r.bitmap->getPixels(r.bitmap->rect()),
              (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0, 0xFF0000FF, 0xFFFFFFFF, 0x40000000}));
    auto p = ImageDecoder::decodeFile(fx("palette_trns_2x1.png"));
    ASSERT_TRUE(p) << p.error;
    EXPECT_EQ(p.bitmap->getPixel32(0, 0), 0xFFFF0000u);
    // Only alpha is compared here, so the test does not depend on which colour sits behind a fully
    // transparent palette entry.
    EXPECT_EQ(p.bitmap->getPixel32(1, 0) >> 24, 0u);
    auto g = ImageDecoder::decodeFile(fx("gray16_2x1.png"));
    ASSERT_TRUE(g) << g.error;
    // Sixteen-bit grey is reduced to eight bits and copied to all three colour channels, with full
    // alpha.
    EXPECT_EQ(g.bitmap->getPixel32(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(g.bitmap->getPixel32(1, 0), 0xFF808080u);
}

TEST(ImageDecoder, JpegIsOpaque) {
    auto r = ImageDecoder::decodeFile(fx("green_16x8.jpg"));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.bitmap->width(), 16);
    EXPECT_EQ(r.bitmap->height(), 8);
    EXPECT_FALSE(r.bitmap->transparent());
    uint32_t p = r.bitmap->getPixel32(5, 5);
    EXPECT_EQ(p >> 24, 0xFFu);
    // JPEG is lossy, so green is checked by thresholds and not by an exact value; alpha is exact,
    // because the format carries none.
    EXPECT_GT((p >> 8) & 0xFF, 240u);
    EXPECT_LT((p >> 16) & 0xFF, 16u);
}

TEST(ImageDecoder, GifFirstFrameOnlyPlacedOnTheScreenWithTransparency) {
    auto r = ImageDecoder::decodeFile(fx("first_frame_4x3.gif"));
    ASSERT_TRUE(r) << r.error;
    ASSERT_EQ(r.bitmap->width(), 4);
    ASSERT_EQ(r.bitmap->height(), 3);
    EXPECT_EQ(r.bitmap->getPixels(r.bitmap->rect()),
              (std::vector<uint32_t>{0, 0, 0, 0,                          //
                                     0, 0xFFFF0000, 0xFF00FF00, 0,        // index 3 transparent
                                     0, 0xFF0000FF, 0, 0xFFFF0000}));
}

TEST(ImageDecoder, CorruptInputFailsWithALogLine) {
    for (const char* name : {"truncated.png", "truncated.jpg", "truncated.gif"}) {
        // A new capture for each file keeps the log line of one failure from satisfying the check
        // for the next.
        testing_support::LogCapture log;
        auto r = ImageDecoder::decodeFile(fx(name));
        EXPECT_FALSE(r) << name;
        EXPECT_FALSE(r.error.empty()) << name;
        EXPECT_TRUE(log.contains("image decode failed")) << name;
    }
    testing_support::LogCapture log;
    std::vector<uint8_t> junk = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(ImageDecoder::decode(junk));
    EXPECT_FALSE(ImageDecoder::decode(nullptr, 0));
    // A PNG header claiming a huge size is refused before any allocation.
    auto png = readFile(fx("rgba_3x2.png"));
    // Width is stored big-endian in bytes 16 to 19. The fixture is 3 wide, so bytes 16 and 17 are
    // already zero, and 0x2328 in the last two makes 9000.
    png[18] = 0x23; // width 9000: more than a bitmap side may be, less than the PNG library's own limit
    png[19] = 0x28;
    // The header's checksum must stay right, or the refusal would be for the checksum.
    uLong crc = crc32(0L, &png[12], 17); // "IHDR" and its 13 bytes
    // The checksum follows the 17 bytes it covers, 12 + 17 = 29, and is written high byte first:
    // the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    auto huge = ImageDecoder::decode(png);
    EXPECT_FALSE(huge);
    // The exact text proves that the size check refused the file; a checksum or truncation error
    // would read differently.
    EXPECT_EQ(huge.error, "PNG size 9000x2 out of range");
}

TEST(ImageEncoders, PngRoundTripsExactly) {
    auto b = BitmapData::create(5, 3, true, 0);
    b->setPixel32(0, 0, 0x80FF0000);
    b->setPixel32(4, 2, 0xFF123456);
    b->setPixel32(2, 1, 0x01FFFFFF);
    auto bytes = PNGEncoder::encode(*b);
    auto back = ImageDecoder::decode(bytes);
    ASSERT_TRUE(back);
    // The decoded pixels are compared with what the source bitmap returns, not with the literals
    // set above, so any rounding done when storing a pixel is the same on both sides.
    EXPECT_EQ(back.bitmap->getPixels(back.bitmap->rect()), b->getPixels(b->rect()));
    auto opaque = BitmapData::create(2, 2, false, 0xFF336699);
    auto ob = ImageDecoder::decode(PNGEncoder::encode(*opaque));
    ASSERT_TRUE(ob);
    EXPECT_EQ(ob.bitmap->getPixel32(1, 1), 0xFF336699u);
}

TEST(ImageEncoders, JpegQualityTradesSizeForFidelity) {
    auto b = BitmapData::create(64, 64, false, 0xFF000000);
    // Red grows by 4 per column and green by 4 per row, so the expected colour at any point can be
    // worked out. The exclusive-or in blue adds fine detail, which gives the quality setting
    // something to save on.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b->setPixel32(x, y, 0xFF000000u | ((x * 4) << 16) | ((y * 4) << 8) | ((x ^ y) & 0xFF));
    auto low = JPEGEncoder(10).encode(*b), high = JPEGEncoder(95).encode(*b);
    ASSERT_FALSE(low.empty());
    EXPECT_LT(low.size(), high.size());
    auto dec = ImageDecoder::decode(high);
    ASSERT_TRUE(dec);
    uint32_t p = dec.bitmap->getPixel32(40, 20);
    // At column 40 and row 20 the source has red 40 * 4 = 160 and green 20 * 4 = 80; 12 levels of
    // JPEG loss are allowed.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 160, 12);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 80, 12);
    // Transparent pixels come out over white.
    auto t = BitmapData::create(8, 8, true, 0);
    auto w = ImageDecoder::decode(JPEGEncoder(90).encode(*t));
    ASSERT_TRUE(w);
    EXPECT_GT(w.bitmap->getPixel32(4, 4) & 0xFF, 245u);
}

TEST(ImageLoader, BytesDecodeOnALaterTurn) {
    ManualClock clock;
    EventLoop loop(clock);
    ImageLoader loader(loop);
    std::shared_ptr<BitmapData> got;
    Connection c = loader.on<ImageLoadEvent>(Event::COMPLETE, [&](ImageLoadEvent& e) { got = e.bitmap; });
    loader.loadBytes(readFile(fx("rgba_3x2.png")));
    EXPECT_EQ(got, nullptr); // never inside the call
    // One pass over the pending work must be enough to deliver the result; the manual clock is not
    // advanced.
    loop.processPending();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->width(), 3);
    // The event and the loader must hand out the same bitmap object, not two equal ones.
    EXPECT_EQ(loader.bitmap(), got);
}

TEST(ImageLoader, CorruptBytesEndInIoError) {
    ManualClock clock;
    EventLoop loop(clock);
    testing_support::LogCapture log;
    ImageLoader loader(loop);
    std::string error;
    Connection c = loader.on<ImageLoadEvent>(ImageLoadEvent::IO_ERROR, [&](ImageLoadEvent& e) { error = e.error; });
    // The decoder's failure has to travel through the loader: it is logged as in a direct decode
    // and also reaches the listener as the event's error text.
    loader.loadBytes(readFile(fx("truncated.png")));
    loop.processPending();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.contains("image decode failed"));
}

TEST(ImageLoader, CloseForgetsThePendingLoad) {
    ManualClock clock;
    EventLoop loop(clock);
    ImageLoader loader(loop);
    int events = 0;
    Connection c = loader.addEventListener(Event::COMPLETE, [&](Event&) { ++events; });
    loader.loadBytes(readFile(fx("rgba_3x2.png")));
    // Closing before the loop turns means the result, already on its way, must find nobody to
    // tell.
    loader.close();
    loop.processPending();
    EXPECT_EQ(events, 0);
}

TEST(ImageLoader, FilesFileUrlsAndHttp) {
    ManualClock clock;
    EventLoop loop(clock);
    httplib::Server server;
    // The system picks a free port, so parallel test runs don't collide. Binding happens before
    // the thread starts, which makes the port known here.
    int port = server.bind_to_any_port("127.0.0.1");
    auto gif = readFile(fx("first_frame_4x3.gif"));
    server.Get("/img.gif", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(gif.begin(), gif.end()), "image/gif");
    });
    server.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // The call blocks while the server runs, hence the thread. The loop after it waits until the
    // server accepts requests, or the first HTTP case could be refused.
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    struct Case {
        std::string source;
        int width; // 0: must fail
    };
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    const Case cases[] = {
        {fx("green_16x8.jpg"), 16},
        {FileUrl::fromPath(fx("rgba_3x2.png")), 3},
        {base + "/img.gif", 4},
        {base + "/missing.png", 0},
        {fx("no_such_file.png"), 0},
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        ImageLoader loader(loop);
        bool done = false, ok = false;
        Connections keep;
        // Completion sets both flags and an error sets done alone, so waiting on done ends either
        // way and ok tells which event came.
        keep += loader.addEventListener(Event::COMPLETE, [&](Event&) { done = ok = true; });
        keep += loader.addEventListener(ImageLoadEvent::IO_ERROR, [&](Event&) { done = true; });
        loader.load(c.source);
        // The limit of 10000 keeps a load that never answers from hanging the test; the wait then
        // returns false and the source is printed.
        EXPECT_TRUE(loop.runUntil([&] { return done; }, 10000)) << c.source;
        EXPECT_EQ(ok, c.width > 0) << c.source;
        if (c.width) {
            ASSERT_NE(loader.bitmap(), nullptr);
            EXPECT_EQ(loader.bitmap()->width(), c.width);
        } else {
            EXPECT_FALSE(loader.error().empty());
        }
    }
    // Stopping makes the blocking listen call return; joining first would wait for ever. The join
    // also ends the thread's use of the server and of the captured picture bytes.
    server.stop();
    t.join();
}

TEST(ImageDecoder, GreyAndCmykJpegsBecomeRgb) {
    auto g = ImageDecoder::decodeFile(fx("gray_8x8.jpg"));
    ASSERT_TRUE(g) << g.error;
    uint32_t p = g.bitmap->getPixel32(4, 4);
    // Equal red and blue are enough to show that one grey channel was spread over the colours.
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF); // grey
    auto c = ImageDecoder::decodeFile(fx("cmyk_8x8.jpg"));
    ASSERT_TRUE(c) << c.error;
    uint32_t q = c.bitmap->getPixel32(4, 4);
    // The CMYK fixture is expected to come out red. Inks read with the wrong polarity would give a
    // very different colour, far outside these thresholds.
    EXPECT_GT((q >> 16) & 0xFF, 230u); // red
    EXPECT_LT((q >> 8) & 0xFF, 30u);
    EXPECT_LT(q & 0xFF, 30u);
}

namespace {
// A JPEG too large for a bitmap, written row by row: red above, blue below.
std::vector<uint8_t> hugeJpeg(int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg needs its error manager in place before the compressor is created, since creation
    // can already report errors.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates and grows this buffer itself and stores its address and length in the
    // two variables, which must outlive the compression.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    while (c.next_scanline < c.image_height) {
        // The library advances next_scanline with each row written, so it serves as both the loop
        // counter and the current row number.
        const bool top = c.next_scanline < JDIMENSION(h / 2);
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 3] = top ? 220 : 20;
            row[size_t(x) * 3 + 1] = 20;
            row[size_t(x) * 3 + 2] = top ? 20 : 220;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Length and contents are final only after the compression has been finished. The bytes are
    // copied first, then the buffer, which belongs to the caller, is freed.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}
} // namespace

TEST(ImageDecoder, OversizedJpegsDecodeReducedOnRequest) {
    struct Case {
        int w, h, wantW, wantH;
    } cases[] = {{9000, 2000, 4500, 1000}, {6000, 4000, 3000, 2000}, {12000, 6000, 3000, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const auto bytes = hugeJpeg(c.w, c.h);
        // The same bytes must be refused by a plain decode; shrinking happens on request and not
        // silently.
        EXPECT_FALSE(ImageDecoder::decode(bytes));
        auto r = ImageDecoder::decodeReduced(bytes);
        ASSERT_TRUE(r);
        EXPECT_EQ(r.bitmap->width(), c.wantW);
        EXPECT_EQ(r.bitmap->height(), c.wantH);
        // Ten pixels from the top and from the bottom are well clear of the colour change in the
        // middle, where JPEG blocks may mix red and blue.
        const uint32_t top = r.bitmap->getPixel32(10, 10), bottom = r.bitmap->getPixel32(10, c.wantH - 10);
        EXPECT_GT((top >> 16) & 0xFF, 180u);
        EXPECT_GT(bottom & 0xFF, 180u);
    }
    // Other formats are unchanged by the request.
    const auto png = PNGEncoder::encode(*BitmapData::create(3, 2, true, 0xFF00FF00));
    auto r = ImageDecoder::decodeReduced(png);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.bitmap->width(), 3);
}
