/*
 * Checks how SVG image elements get their picture and how that affects the completion of a
 * document. The Base64 cases come first because embedded pictures travel as Base64 text; after
 * them come placement, cropping and failing addresses, which need no network. The LinkedImagesTest
 * fixture then serves pictures and faults from a local server. Documents with embedded data go
 * through the harness's render, while linked ones go through renderLinked, since transfers need
 * real time. The usual measure is allDone, which counts completions: it must reach exactly 1
 * whether the pictures arrive or not, and stay 0 after an early kill.
 */
#include "SvgHarness.h"

#include "app/svg/nodes/SVGImageNode.h"
#include "app/svg/utils/Base64.h"

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/net/FakeServer.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// A picture of w x h: red, with a blue pixel at (10, 10) and a green one at (59, 49).
std::vector<uint8_t> pngOf(int w, int h) {
    // Colours are ARGB, so the leading FF makes the picture opaque; the crop and drawing tests
    // compare whole 32-bit pixels.
    auto b = pv::BitmapData::create(w, h, true, 0xFFFF0000);
    // Smaller pictures skip the markers and stay plain red, which keeps both pixels inside the
    // bitmap. The markers are the first and last pixel of a 50 by 40 area starting at (10, 10),
    // the one CropToTheOneRectOfAClipPath cuts out.
    if (w > 60 && h > 50) {
        b->setPixel32(10, 10, 0xFF0000FF);
        b->setPixel32(59, 49, 0xFF00FF00);
    }
    return pv::PNGEncoder::encode(*b);
}

// The type changes just the label of the address; the bytes are PNG whatever it says. That lets a
// test offer a readable picture under a type that must not be shown.
std::string dataAddress(int w, int h, const std::string& type = "image/png") {
    return "data:" + type + ";base64," + Base64::encode(pngOf(w, h));
}

// The cast is unchecked, so the id must belong to an image element of the rendered document.
SVGImageNode* image(SvgHarness& h, const std::string& id) { return static_cast<SVGImageNode*>(h.node(id)); }

// Renders until "all_done" on real time for the transfers (bounded).
void renderLinked(SvgHarness& h, const std::string& doc) {
    // Loading starts here and advances only as frames run, so the loop alternates frames with
    // short sleeps that give the transfer time. If completion never comes, the loop gives up after
    // 15 seconds and the caller's check of allDone fails instead of the run hanging.
    h.viewer->setXmlText(doc);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (h.allDone == 0 && std::chrono::steady_clock::now() < end) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Runs on past completion, so that a second completion or late work would still show up in the
    // caller's checks.
    for (int i = 0; i < 3; ++i) h.frame();
}

// The break follows the input byte count, not the text width, so lines are uneven. After 64 bytes
// (512 bits) 85 whole characters are out, after 128 bytes 170, after 192 bytes 256, which gives
// lines of 85, 85 and 86.
TEST(Base64Test, EncoderBreaksLinesAfterEvery64thByte) {
    struct Case {
        std::size_t bytes;
        std::vector<std::size_t> lineLengths;
    };
    // With 64 bytes the break falls inside the last group: 85 characters, then the remaining 3
    // with their padding. With 192 bytes nothing follows the third break, so the text ends in a
    // newline and the last length is 0.
    const Case cases[] = {
        {0, {0}}, {1, {4}}, {63, {84}}, {64, {85, 3}}, {192, {85, 85, 86, 0}}, {200, {85, 85, 86, 12}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.bytes);
        // The factor 37 is odd, so no value repeats within 256 bytes and a swapped or lost byte
        // cannot go unnoticed.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
        const std::string text = Base64::encode(bytes);
        // Starting with one open line makes empty text count as {0} and a final newline as a
        // trailing 0, matching the table.
        std::vector<std::size_t> lengths{0};
        for (char ch : text) {
            if (ch == '\n') lengths.push_back(0);
            else ++lengths.back();
        }
        EXPECT_EQ(lengths, c.lineLengths) << c.bytes << " bytes";
        EXPECT_EQ(Base64::decode(text), bytes) << c.bytes << " bytes";
    }
    EXPECT_EQ(Base64::encode(std::vector<uint8_t>{'M', 'a'}), "TWE=");
    // The first six bits of the 64th byte make character 85. Its last two bits come after the
    // break as "A", followed by the padding.
    EXPECT_EQ(Base64::encode(std::vector<uint8_t>(64, 0)).substr(85), "\nA==");
}

TEST(Base64Test, DecoderSkipsForeignCharactersAndStopsAtPadding) {
    using B = std::vector<uint8_t>;
    // The results fit one rule: the first "=" drops the last byte and ends decoding. In "TWE="
    // that removes the half-filled third byte, in "TWFu=" a real one, and in "=TWFu" there is
    // nothing to drop yet. Without padding the half-filled byte is kept: F is 5, its low two bits
    // are 01, and shifted to the top they give 0x40.
    const std::pair<const char*, B> cases[] = {
        {"TWFu", {'M', 'a', 'n'}},
        {" T W\nF\r\tu-_", {'M', 'a', 'n'}},
        {"TWE=", {'M', 'a'}},
        {"TQ==", {'M'}},
        {"=TWFu", {}},
        {"TWFu=", {'M', 'a'}},      // a complete group loses its last byte
        {"TWF", {'M', 'a', 0x40}},  // the unfinished byte stays
        {"T", {0x4C}},
        {"", {}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(Base64::decode(text), bytes) << text;
}

// The round trip above uses our own decoder, so a mistake shared by both directions would cancel
// out. Here the base64 command must accept the uneven lines and return the same bytes; the test
// therefore needs a shell with that command.
TEST(Base64Test, SystemDecoderReadsOurText) {
    std::vector<uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 7919) >> 3);
    // mkstemp writes the chosen name over the six X characters, so this must be a writable array
    // rather than a pointer to a literal.
    char in[] = "/tmp/b64inXXXXXX";
    int fd = mkstemp(in);
    ASSERT_GE(fd, 0);
    const std::string text = Base64::encode(bytes);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    const std::string out = std::string(in) + ".out";
    ASSERT_EQ(std::system(("base64 -d " + std::string(in) + " > " + out).c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
    std::remove(in);
    std::remove(out.c_str());
}

// A 400 by 400 picture goes into a 200 by 100 box. Meet takes the smaller ratio, 100/400 = 0.25,
// and the 100 units left over in width are split or put on one side. Slice takes the larger,
// 200/400 = 0.5, so the 200 high picture overhangs by 100 and starts at -50.
TEST(ImagesTest, PlacementInTheBox) {
    struct Case {
        const char* what;
        const char* attrs;
        double sx, sy, x, y;
    };
    // Without a box the expected numbers describe a world of 1024 by 768: 768/400 = 1.92, and
    // (1024 - 768)/2 = 128 on the left. A width of 0 turns scaling off altogether, even though a
    // height is given.
    const Case cases[] = {
        {"centred meet", R"(width="200" height="100")", 0.25, 0.25, 50, 0},
        {"centred slice", R"(width="200" height="100" preserveAspectRatio="xMidYMid slice")", 0.5, 0.5, 0, -50},
        {"none", R"(width="200" height="100" preserveAspectRatio="none")", 0.5, 0.25, 0, 0},
        {"right and top, meet", R"(width="200" height="100" preserveAspectRatio="xMaxYMin")", 0.25, 0.25, 100, 0},
        {"no box: the engine's world", "", 1.92, 1.92, 128, 0},
        {"zero width keeps the natural size", R"(width="0" height="100")", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SvgHarness h;
        h.render(svgDoc(std::string("<image id=\"i\" ") + c.attrs + " xlink:href=\"" + dataAddress(400, 400) + "\"/>"));
        EXPECT_EQ(h.allDone, 1) << c.what;
        SVGImageNode* n = image(h, "i");
        // Fatal, because the matrix is read through this pointer next.
        ASSERT_TRUE(n->bitmap) << c.what;
        const pv::Matrix m = n->bitmap->matrix();
        EXPECT_NEAR(m.a, c.sx, 1e-9) << c.what;
        EXPECT_NEAR(m.d, c.sy, 1e-9) << c.what;
        EXPECT_NEAR(m.tx, c.x, 1e-9) << c.what;
        EXPECT_NEAR(m.ty, c.y, 1e-9) << c.what;
        EXPECT_TRUE(h.viewer->containsBitmap);
        // With a single embedded picture the viewer hands out the very same bitmap object as the
        // node, not an equal one.
        EXPECT_EQ(h.viewer->bitmapData, n->bitmapData);
        // A picture adds nothing to the captured paths.
        EXPECT_TRUE(h.paths().empty());
    }
}

TEST(ImagesTest, ImportedPictureShowsAtNaturalSizeAndHoldsCompletion) {
    SvgHarness h;
    // Sampled inside the completion callback, because after render returns the picture is there in
    // any case and the order could no longer be seen.
    bool placedAtDone = false;
    h.onDone = [&](SVGViewer&) { placedAtDone = image(h, "i")->bitmap != nullptr; };
    h.render(svgDoc("<path d=\"M0 0 L5 5\" stroke=\"black\"/><image id=\"i\" width=\"80\" height=\"60\" xlink:href=\"" +
                    dataAddress(80, 60) + "\"/>"));
    SVGImageNode* n = image(h, "i");
    ASSERT_TRUE(n->bitmap);
    // Box and picture are both 80 by 60, so no scaling or shift is expected and the matrix is the
    // identity.
    EXPECT_EQ(n->bitmap->matrix(), pv::Matrix());
    EXPECT_EQ(n->imageWidth, 80);
    // The canvas starts fully transparent, so alpha 0 at (90, 30), right of the 80 wide picture,
    // proves that nothing was painted there.
    auto bmp = pv::BitmapData::create(100, 100, true, 0);
    bmp->draw(*h.viewer);
    EXPECT_EQ(bmp->getPixel32(40, 30), 0xFFFF0000u);
    EXPECT_EQ(bmp->getPixel32(90, 30) >> 24, 0u);
    // The picture is decoded on a later turn: completion waited for it.
    EXPECT_TRUE(placedAtDone);
}

// The picture is cut to the clip rectangle, columns 10 to 59 and rows 10 to 49. Its blue marker
// (10, 10) therefore becomes pixel (0, 0) and its green one (59, 49) becomes (49, 39). The spaces
// inside "url( #c )" must not prevent the match.
TEST(ImagesTest, CropToTheOneRectOfAClipPath) {
    SvgHarness h;
    h.render(svgDoc(R"~(<clipPath id="c"><rect x="10" y="10" width="50" height="40"/></clipPath>)~"
                    "<image id=\"i\" width=\"400\" height=\"400\" clip-path=\"url( #c )\" xlink:href=\"" +
                    dataAddress(400, 400) + "\"/>"));
    SVGImageNode* n = image(h, "i");
    ASSERT_TRUE(n->bitmap);
    ASSERT_TRUE(n->clipRect);
    const auto& shown = n->bitmap->bitmapData();
    EXPECT_EQ(shown->width(), 50);
    EXPECT_EQ(shown->height(), 40);
    EXPECT_EQ(shown->getPixel32(0, 0), 0xFF0000FFu);
    EXPECT_EQ(shown->getPixel32(49, 39), 0xFF00FF00u);
    // The cut-out is moved by the rectangle's corner, so what remains visible stays where it was
    // in the full picture.
    EXPECT_EQ(n->bitmap->matrix().tx, 10);
    EXPECT_EQ(n->bitmap->matrix().ty, 10);
    // The viewer exposes the cropped bitmap, not the full 400 by 400 one.
    EXPECT_EQ(h.viewer->bitmapData, shown);
}

// An image that never shows must still be counted as finished. The cases cover no address, a
// readable picture under plain href, an empty payload, three zero bytes ("AAAA"), an SVG type with
// and without a box, and a linked picture while fetching is off.
TEST(ImagesTest, AddressesWithoutAPictureStillComplete) {
    const std::string cases[] = {
        R"(<image width="5" height="5"/>)",
        R"(<image width="5" height="5" href="data:image/png;base64,)" + Base64::encode(pngOf(4, 4)) + "\"/>",
        R"(<image width="5" height="5" xlink:href="data:image/png;base64,"/>)",
        R"(<image width="5" height="5" xlink:href="data:image/png;base64,AAAA"/>)",
        "<image xlink:href=\"" + dataAddress(4, 4, "image/svg+xml") + "\"/>",
        "<image width=\"5\" height=\"5\" xlink:href=\"" + dataAddress(4, 4, "image/svg+xml") + "\"/>",
        R"(<image width="5" xlink:href="http://127.0.0.1:1/x.png"/>)",
    };
    for (const std::string& body : cases) {
        SvgHarness h;
        // Must be set before render, which starts the loading; it keeps the linked case off the
        // network.
        h.viewer->fetchLinkedImages = false;
        h.render(svgDoc("<g>" + body + "</g>"));
        // The text is cut because an embedded picture would flood the failure message.
        EXPECT_EQ(h.allDone, 1) << body.substr(0, 80);
        EXPECT_FALSE(h.viewer->containsBitmap) << body.substr(0, 80);
    }
}

// A thousand failing nodes must add up to one completion of the document, not one for each node.
TEST(ImagesTest, ManyUsesOfAFailingImageComplete) {
    std::string body;
    for (int i = 0; i < 1000; ++i) body += R"(<image width="5" height="5" xlink:href="http://127.0.0.1:1/x.png"/>)";
    SvgHarness h;
    h.viewer->fetchLinkedImages = false;
    h.render(svgDoc(body));
    EXPECT_EQ(h.allDone, 1);
}

// Serves one good picture and several kinds of bad answer. The gate lets a test hold a request
// open for as long as it needs.
class LinkedImagesTest : public ::testing::Test {
protected:
    testing_support::FakeServer server;
    // Atomic because the server's handler raises it on another thread while the test thread reads
    // it.
    std::atomic<int> pictureRequests{0};
    std::vector<uint8_t> png = pngOf(30, 20);

    // The routes are registered before start, so no request can arrive ahead of its handler.
    void SetUp() override {
        auto& s = server.server();
        s.Get("/pic.png", [this](const httplib::Request&, httplib::Response& r) {
            ++pictureRequests;
            r.set_content(std::string(png.begin(), png.end()), "image/png");
        });
        s.Get("/missing.png", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        s.Get("/junk.png", [](const httplib::Request&, httplib::Response& r) { r.set_content("not a picture", "image/png"); });
        // The handler blocks until openGate is called, so a test that requests this path has to
        // open the gate before it ends.
        s.Get("/hang.png", [this](const httplib::Request&, httplib::Response& r) {
            server.waitGate();
            r.set_content("late", "image/png");
        });
        s.Get("/big.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(64 * 1024, 'x'), "image/png");
        });
        s.Get("/to-file.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/hostname", 302);
        });
        server.start();
    }
    // The box has the same 30 by 20 size as the served picture, so no scaling is involved.
    std::string img(const std::string& id, const std::string& path) {
        return "<image id=\"" + id + "\" width=\"30\" height=\"20\" xlink:href=\"" + server.url(path) + "\"/>";
    }
};

TEST_F(LinkedImagesTest, OneRequestPerAddressSharedByItsNodes) {
    SvgHarness h;
    renderLinked(h, svgDoc(img("a", "/pic.png") + img("b", "/pic.png")));
    EXPECT_EQ(h.allDone, 1);
    EXPECT_EQ(pictureRequests, 1);
    ASSERT_TRUE(image(h, "a")->bitmap);
    ASSERT_TRUE(image(h, "b")->bitmap);
    // Compares pointers: both nodes hold the same decoded bitmap, so the picture was neither
    // fetched nor decoded twice.
    EXPECT_EQ(image(h, "a")->bitmap->bitmapData(), image(h, "b")->bitmap->bitmapData());
    EXPECT_EQ(image(h, "a")->bitmap->bitmapData()->getPixel32(3, 3), 0xFFFF0000u);
    EXPECT_TRUE(h.viewer->containsBitmap);
    // The viewer's own bitmapData stays empty here although containsBitmap is true, unlike the
    // embedded pictures above.
    EXPECT_FALSE(h.viewer->bitmapData);
    // A third node asking after the picture came is told at once.
    pugi::xml_node el = h.viewer->xml().append_child("image");
    el.append_attribute("width") = "30";
    el.append_attribute("height") = "20";
    el.append_attribute("xlink:href") = server.url("/pic.png").c_str();
    auto third = std::unique_ptr<SVGNode>(SVGNode::create(h.viewer->svgRoot(), el));
    third->init();
    // The raw pointer has to be taken before the move below, which leaves third empty and gives
    // the node to the root.
    auto* thirdImage = static_cast<SVGImageNode*>(third.get());
    h.viewer->svgRoot()->addSVGChild(std::move(third));
    // No frame runs between this call and the check, so a picture already loaded must be handed
    // over inside loadImage itself.
    thirdImage->loadImage();
    ASSERT_TRUE(thirdImage->bitmap);
    EXPECT_EQ(pictureRequests, 1);
}

// Two nodes share each bad address. A failure that is logged must give one line per address rather
// than one per node, and the silent failures must give none.
TEST_F(LinkedImagesTest, FailuresAndRefusalsEndTheDocument) {
    struct Case {
        const char* path;
        const char* logged; // empty: silent
    };
    const Case cases[] = {
        {"/missing.png", ""},
        {"/junk.png", ""},
        {"/hang.png", "transfer failed"},
        {"/big.png", "limit"},
        {"/to-file.png", ""},
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        SvgHarness h;
        // The gate stays closed during the loop, so this time limit is what ends the hanging
        // request. The size limit of 16 KiB is well below the 64 KiB body of the big answer.
        h.viewer->imageTimeoutMs = 300;
        h.viewer->imageMaxBytes = 16 * 1024;
        renderLinked(h, svgDoc(img("a", c.path) + img("b", c.path)));
        EXPECT_EQ(h.allDone, 1) << c.path;
        EXPECT_FALSE(image(h, "a")->bitmap) << c.path;
        EXPECT_FALSE(h.viewer->containsBitmap) << c.path;
        int imageLines = 0;
        for (const auto& line : log.lines())
            if (line.source == "SVGImageNode") ++imageLines;
        // Tests the first character: an empty string in the table means that no line from the
        // image node is expected.
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.path;
            EXPECT_EQ(imageLines, 1) << c.path;
        } else {
            EXPECT_EQ(imageLines, 0) << c.path;
        }
    }
    // Releases the handlers still waiting for the hanging path.
    server.openGate();
}

TEST_F(LinkedImagesTest, LocalFilesAndPicturesOverTheBudgetAreRefused) {
    {
        testing_support::LogCapture log;
        SvgHarness h;
        // The second image reaches a local file indirectly, through an upper-case scheme in
        // xml:base joined to a relative name. The check has to apply to the resolved address and
        // ignore case.
        renderLinked(h, svgDoc(R"~(<image width="5" height="5" xlink:href="file:///etc/hostname"/>)~"
                               R"~(<image width="5" height="5" xml:base="FILE:///etc/" xlink:href="hostname"/>)~"));
        EXPECT_EQ(h.allDone, 1);
        EXPECT_TRUE(log.contains("only http and https"));
    }
    {
        testing_support::LogCapture log;
        SvgHarness h;
        // Room for 610 pixels. The embedded picture uses 600 of them, which leaves 10, so the
        // linked one with another 600 is refused. Embedded and linked pictures thus draw on the
        // same budget.
        h.viewer->imagePixelBudget = 30 * 20 + 10;
        const std::string local = "<image id=\"c\" width=\"30\" height=\"20\" xlink:href=\"" + dataAddress(30, 20) + "\"/>";
        renderLinked(h, svgDoc("<g>" + local + "</g><g><g>" + img("a", "/pic.png") + "</g></g>"));
        EXPECT_EQ(h.allDone, 1);
        EXPECT_TRUE(image(h, "c")->bitmap);
        EXPECT_FALSE(image(h, "a")->bitmap);
        EXPECT_TRUE(log.contains("pixel budget"));
    }
}

TEST_F(LinkedImagesTest, KillDuringALoadEndsQuietly) {
    SvgHarness h;
    h.viewer->setXmlText(svgDoc(img("a", "/hang.png")));
    // A few frames get the request under way, so that kill meets a load in progress.
    for (int i = 0; i < 5; ++i) h.frame();
    h.viewer->kill();
    server.openGate();
    // The condition is never true, so the loop runs to its limit of 200 and the late answer has
    // time to arrive at the killed viewer.
    h.loop.runUntil([] { return false; }, 200);
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_EQ(h.allDone, 0);
}

TEST_F(LinkedImagesTest, KillFromAllDoneInsideACompletion) {
    SvgHarness h;
    // Kills the viewer from inside its own completion callback, while the code that delivered the
    // picture is still on the stack. renderLinked then runs three more frames on the killed
    // viewer, and none of them may report completion again.
    h.onDone = [](SVGViewer& v) { v.kill(); };
    renderLinked(h, svgDoc(img("a", "/pic.png") + img("b", "/pic.png")));
    EXPECT_EQ(h.allDone, 1);
    EXPECT_TRUE(h.viewer->killed());
}

} // namespace
