/*
 * Checks how a GIF held in XML is prepared, timed and played, both by the player itself and by the
 * drawing element that owns one. The bytes are built in memory by animated(), wrapped by
 * GIFtoXML::encode and handed to prep(), which has to succeed before a run starts. A run then
 * moves either with the event loop, whose clock the tests advance by hand, or with explicit tick()
 * calls, so expected step counts are exact. The canvas pause flag is global and therefore shared
 * between players.
 */
#include "GifBytes.h"

#include "app/DrawGlobals.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/GIFtoXML.h"
#include "app/gif/PlayGIF.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using gif_test::GifBytes;

namespace {

const std::vector<std::uint32_t> kTwo{0xFF0000, 0x0000FF};

// `frames` frames on a w x h screen, each image filled with colour index
// i % 2 (the images cover `imageSide` pixels square, the screen when 0),
// with the delay in hundredths.
Bytes animated(int frames, int w, int h, int delayCs, int imageSide = 0) {
    GifBytes g;
    g.screen(w, h, kTwo);
    const int iw = imageSide ? imageSide : w, ih = imageSide ? imageSide : h;
    for (int i = 0; i < frames; ++i) {
        // Disposal 1 leaves each image in place and nothing is transparent, so a full-screen image
        // simply replaces the one before: red, blue, red and so on.
        g.control(1, false, delayCs, 0);
        g.pixels(0, 0, iw, ih, Bytes(size_t(iw) * size_t(ih), std::uint8_t(i % 2)));
    }
    g.trailer();
    return g.b;
}

// Members are built in declaration order: the clock before the loop that uses it, the player
// before the listener attached to it. The pause flag is cleared on both sides of a test, so a
// failed assertion during a pause cannot stall the next one.
struct PlayGIFFixture : ::testing::Test {
    testing_support::TempHome home;
    pv::ManualClock clock{1767225600000.0};
    pv::EventLoop loop{clock};
    std::shared_ptr<PlayGIF> player = PlayGIF::create();
    int done = 0;
    pv::Connection l = player->addEventListener(PlayGIF::ALL_DONE, [this](pv::Event&) { ++done; });
    PlayGIFFixture() { DrawGlobals::isCanvasPaused = false; }
    ~PlayGIFFixture() override { DrawGlobals::isCanvasPaused = false; }
    bool prep(const Bytes& bytes) { return player->prep(GIFtoXML::encode(bytes)->document_element()); }
};

} // namespace

TEST_F(PlayGIFFixture, DescriptionAndDefaultTiming) {
    // Images of 4 x 4 on the large screen keep the file small enough to be padded to an exact
    // size: 46387 / 1024 gives the 45.3K below. Twelve delays of 100 ms make 1200.
    Bytes file = animated(12, 200, 150, 10, 4);
    ASSERT_LT(file.size(), 46387u);
    file.resize(46387, 0); // bytes after the trailer are ignored
    ASSERT_TRUE(prep(file));
    EXPECT_EQ(player->defaultTiming(), 1200);
    EXPECT_EQ(player->getGIFDescription(),
              "Animated GIF, 12 frames (200 wide x 150 high) - 1.2 seconds long, using 45.3K memory");
    auto zero = PlayGIF::create();
    ASSERT_TRUE(zero->prep(GIFtoXML::encode(animated(3, 4, 4, 0))->document_element()));
    // With no delay in any frame the sum would be 0, and 500 is used instead.
    EXPECT_EQ(zero->defaultTiming(), 500);
}

TEST_F(PlayGIFFixture, LongDelaysAreSummedWithoutWrapping) {
    // 4000 frames of 655.35 s: over 2^31 ms in all.
    ASSERT_TRUE(prep(animated(4000, 1, 1, 65535)));
    EXPECT_DOUBLE_EQ(player->defaultTiming(), 4000.0 * 655350);
}

// A step shows the next frame whatever its own delay (500 ms here), and 1000 ms / 40 ms makes 25
// steps.
TEST_F(PlayGIFFixture, StepsEvery40MsAndEndsAfterTheDrawTime) {
    ASSERT_TRUE(prep(animated(3, 4, 4, 50)));
    player->startRunning(1000, false);
    EXPECT_EQ(player->frameIndex(), 0);
    loop.advance(40);
    EXPECT_EQ(player->frameIndex(), 1);
    // 23 more steps make 24, at 960 ms, one short of the end.
    loop.advance(40 * 23);
    EXPECT_EQ(done, 0);
    loop.advance(40);
    EXPECT_EQ(done, 1); // the 25th step
    loop.advance(400);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(player->steps(), 35); // it keeps moving until stopped
    player->stopRunning();
    loop.advance(400);
    EXPECT_EQ(player->steps(), 35);
}

TEST_F(PlayGIFFixture, RenderTicksAndPause) {
    ASSERT_TRUE(prep(animated(1, 4, 4, 50))); // one frame: the picture never changes
    // With true the loop no longer drives the player, so 5000 ms pass without a step.
    player->startRunning(1000, true);
    loop.advance(5000);
    EXPECT_EQ(player->steps(), 0);
    // The argument acts as ticks per second, not milliseconds: at 30 a second, 1000 ms takes 30
    // ticks.
    for (int i = 0; i < 29; ++i) player->tick(30);
    EXPECT_EQ(done, 0);
    player->tick(30);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(player->frameIndex(), 0);

    auto paused = PlayGIF::create();
    int pausedDone = 0;
    auto pl = paused->addEventListener(PlayGIF::ALL_DONE, [&](pv::Event&) { ++pausedDone; });
    ASSERT_TRUE(paused->prep(GIFtoXML::encode(animated(2, 4, 4, 50))->document_element()));
    paused->startRunning(1000, false);
    loop.advance(400);
    DrawGlobals::isCanvasPaused = true;
    const int frame = paused->frameIndex();
    loop.advance(2000);
    EXPECT_EQ(paused->frameIndex(), frame);
    DrawGlobals::isCanvasPaused = false;
    // 400 ms ran before the pause, leaving 600: 590 falls short, and 20 more passes the 25th step.
    loop.advance(590);
    EXPECT_EQ(pausedDone, 0);
    loop.advance(20);
    EXPECT_EQ(pausedDone, 1); // 2 s later than without the pause
}

TEST_F(PlayGIFFixture, BadDrawTimesEndAtTheFirstStep) {
    // Ordered comparisons with NaN are false and infinity is never reached, so a plain
    // elapsed-time check would never end these runs.
    for (double t : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        auto p = PlayGIF::create();
        int ended = 0;
        auto pl = p->addEventListener(PlayGIF::ALL_DONE, [&](pv::Event&) { ++ended; });
        ASSERT_TRUE(p->prep(GIFtoXML::encode(animated(2, 2, 2, 10))->document_element()));
        p->startRunning(t, true);
        p->tick(25);
        EXPECT_EQ(ended, 1) << t;
    }
}

TEST_F(PlayGIFFixture, UnusableFilesAreRefusedWithALogLine) {
    EXPECT_FALSE(prep(Bytes{'P', 'N', 'G', 1, 2, 3, 4, 5}));
    EXPECT_NE(SupportLog::getLog().find("prep: Invalid GIF file: Invalid file type"), std::string::npos);
    Bytes noTrailer = animated(2, 4, 4, 10);
    // Drops the trailer byte, which animated() writes last; the frames before it are intact, yet
    // the file is refused.
    noTrailer.pop_back();
    auto p = PlayGIF::create();
    EXPECT_FALSE(p->prep(GIFtoXML::encode(noTrailer)->document_element()));
    pugi::xml_document empty;
    EXPECT_FALSE(PlayGIF::create()->prep(empty.append_child("data")));
}

TEST_F(PlayGIFFixture, ElementPreparesAtOnceAndEveryRunStartsOnFrameZero) {
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "g",
                                                      GIFtoXML::encode(animated(5, 8, 8, 20)));
    auto e = std::make_shared<DrawImage>(record);
    std::vector<std::string> events;
    auto l1 = e->addEventListener(DrawImage::DRAWING_PREPARED, [&](pv::Event&) { events.push_back("prepared"); });
    auto l2 = e->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { events.push_back("finished"); });
    e->prepare();
    ASSERT_TRUE(e->prepared());
    // Five frames of 200 ms.
    EXPECT_EQ(record->targetTime(), 1000);
    EXPECT_EQ(e->getGIFDescription().rfind("Animated GIF, 5 frames (8 wide x 8 high)", 0), 0u);
    ASSERT_TRUE(e->snapshot);
    // The point lies outside the 8 x 8 picture's own size, so the snapshot is not simply a copy at
    // that size; red is frame 0.
    EXPECT_EQ(e->snapshot->getPixel32(55, 55), 0xFFFF0000u); // in colour
    e->slowMode = true;
    e->draw(nullptr);
    // Seven steps through five frames wrap around: 7 % 5 = 2.
    for (int i = 0; i < 7; ++i) e->tick(25);
    EXPECT_EQ(e->playGIF->frameIndex(), 2);
    e->hideOriginal();
    EXPECT_TRUE(e->playGIF->visible());
    e->initForRun();
    EXPECT_EQ(e->playGIF->frameIndex(), 0);

    auto bad = std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "bad", GIFtoXML::encode(Bytes{1, 2}));
    auto b = std::make_shared<DrawImage>(bad);
    int invalid = 0;
    auto l3 = b->addEventListener(DrawImage::DRAWING_INVALID, [&](pv::Event&) { ++invalid; });
    b->prepare();
    EXPECT_EQ(invalid, 1);
    // Drawn in a run anyway, it ends at once.
    int finished = 0;
    auto l4 = b->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++finished; });
    // The finished event still has to come, or whatever waits for it would hang on a bad file.
    b->draw(nullptr);
    EXPECT_EQ(finished, 1);
}

// Both outcomes pass: all frames read, or a refusal that logs the frame memory. Each frame takes
// 25 bytes, so the file is about 25 MB and is reserved up front, with one byte for the trailer.
TEST_F(PlayGIFFixture, MillionTinyFramesEndPreparedOrRefusedAtTheMemoryCap) {
    GifBytes g;
    g.screen(1, 1, kTwo);
    GifBytes frame;
    frame.control(1, false, 1, 0).pixels(0, 0, 1, 1, Bytes{1});
    g.b.reserve(g.b.size() + frame.b.size() * 1000000 + 1);
    for (int i = 0; i < 1000000; ++i) g.raw(frame.b);
    g.trailer();
    const bool ok = prep(g.b);
    if (ok) {
        EXPECT_EQ(player->gif.getFrameCount(), 1000000);
        EXPECT_DOUBLE_EQ(player->defaultTiming(), 1000000.0 * 10);
    } else {
        EXPECT_NE(SupportLog::getLog().find("frame memory"), std::string::npos);
    }
}
