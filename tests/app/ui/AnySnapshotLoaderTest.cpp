/*
 * Drives the thumbnail loader with an event loop that the tests turn themselves. Pictures and
 * drawings arrive as bytes, files or addresses; a load ends in "complete" or "ioError", and a
 * killed one tells nothing further. The fixture puts each loader on the stage, counts both events
 * for it, and turns the loop until one has come, because results are delivered on later turns and
 * not inside the load call. The tests then compare the fitted picture, the decoded data, the PNG
 * written and the loading state. The picture cache is shared between loaders, so tests that depend
 * on its content clear it before and after.
 */
#include "UiFixture.h"
#include "app/dataStore/FilePro.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/ImageCache.h"
#include "platform/io/Files.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/URLLoader.h"

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <string>

namespace {

std::vector<uint8_t> pngOf(int w, int h, uint32_t argb = 0xFF2060A0) {
    auto b = pv::BitmapData::create(w, h, true, argb);
    return pv::PNGEncoder::encode(*b);
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Twice as wide as high, so that fitting it into a square shows which side set the scale and how
// the rest is centred.
const std::string kWideSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                             R"(<rect x="0" y="0" width="200" height="100" fill="#ff0000"/></svg>)";

class AnySnapshotLoaderTest : public UiTest {
protected:
    struct Outcome {
        int complete = 0, ioError = 0;
    };
    // The listeners share ownership of the Outcome, so an event that comes late still finds its
    // counters. The map is keyed by address: if a new loader lands on the address of a released
    // one, it replaces the old entry and starts again from zero.
    std::shared_ptr<AnySnapshotLoader> make(int w, int h, bool keep) {
        auto l = std::make_shared<AnySnapshotLoader>(w, h, keep);
        auto o = std::make_shared<Outcome>();
        outcomes[l.get()] = o;
        conns += l->addEventListener("complete", [o](pv::Event&) { ++o->complete; });
        conns += l->addEventListener("ioError", [o](pv::Event&) { ++o->ioError; });
        stage().addChild(l);
        return l;
    }
    // Only for loaders that came from make: an unknown one would get an empty pointer from the
    // map, which is then dereferenced.
    Outcome& of(const std::shared_ptr<AnySnapshotLoader>& l) { return *outcomes[l.get()]; }
    // Turns and frames until something is told (bounded).
    void settle(const std::shared_ptr<AnySnapshotLoader>& l) {
        // Gives up after 200 rounds of 20 ms, 4 seconds of loop time, without reporting it.
        // Callers therefore have to check the counts themselves.
        for (int i = 0; i < 200 && of(l).complete + of(l).ioError == 0; ++i) {
            loop.processPending();
            loop.advance(20);
        }
    }
    std::string dir() { return home.path().string() + "/"; }
    std::map<const void*, std::shared_ptr<Outcome>> outcomes;
    pv::Connections conns;
};

TEST_F(AnySnapshotLoaderTest, BitmapsAreFittedOrStretchedToTheBox) {
    // bw and bh are the picture's own size, and x, y, w and h the place expected in the box.
    // Keeping the proportions takes the smaller scale: 200 x 100 in 80 x 80 gives 0.4, so 80 x 40
    // at y (80 - 40) / 2 = 20. For 734 x 416 in 266 x 150 the height decides, 0.3606 against
    // 0.3624, which leaves about 0.67 free on the left.
    struct Case {
        int bw, bh, boxW, boxH;
        bool keep;
        double x, y, w, h;
    } cases[] = {
        {40, 40, 80, 80, true, 0, 0, 80, 80},
        {200, 100, 80, 80, true, 0, 20, 80, 40},
        {200, 100, 266, 150, false, 0, 0, 266, 150},
        {734, 416, 266, 150, true, (266 - 734 * (150.0 / 416)) / 2, 0, 734 * (150.0 / 416), 150},
    };
    for (const auto& c : cases) {
        auto l = make(c.boxW, c.boxH, c.keep);
        l->loadFromBytes(pngOf(c.bw, c.bh), true);
        EXPECT_EQ(of(l).complete, 0); // never inside the call
        settle(l);
        ASSERT_EQ(of(l).complete, 1) << c.bw << "x" << c.bh;
        const auto& p = *l->picture();
        EXPECT_NEAR(p.x(), c.x, 1e-9);
        EXPECT_NEAR(p.y(), c.y, 1e-9);
        EXPECT_NEAR(p.width(), c.w, 1e-9);
        EXPECT_NEAR(p.height(), c.h, 1e-9);
        EXPECT_TRUE(p.smoothing());
        // The decoded data keeps its own size.
        ASSERT_TRUE(l->getBitmapData());
        EXPECT_EQ(l->getBitmapData()->width(), c.bw);
    }
}

// A drawing is rasterised to fit 80 x 80 whatever the box, and is not enlarged afterwards as a
// bitmap would be. Here 200 x 100 becomes 80 x 40 and sits in the 120 box at ((120 - 80) / 2, (120
// - 40) / 2) = (20, 40).
TEST_F(AnySnapshotLoaderTest, SvgIsRasterisedToFit80AndWrittenAsPng) {
    auto l = make(120, 120, true);
    FilePro out(dir() + "wide.thumb");
    l->loadFromBytes(bytesOf(kWideSvg), false, out);
    EXPECT_EQ(l->getBitmapData(), nullptr);
    settle(l);
    ASSERT_EQ(of(l).complete, 1);
    auto data = l->getBitmapData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width(), 80);
    EXPECT_EQ(data->height(), 40);
    EXPECT_DOUBLE_EQ(l->picture()->x(), 20);
    EXPECT_DOUBLE_EQ(l->picture()->y(), 40);
    EXPECT_EQ(data->getPixel32(40, 20) >> 24, 0xFFu);
    EXPECT_EQ(data->getPixel(40, 20), 0xFF0000u);
    // The decoder is given bytes and no name, so the ".thumb" ending plays no part in reading the
    // PNG back.
    auto written = pv::ImageDecoder::decode(*pv::Files::read(out.file()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written.bitmap->width(), 80);
    EXPECT_EQ(written.bitmap->height(), 40);
}

TEST_F(AnySnapshotLoaderTest, GifBytesWriteTheFirstFrameAtItsOwnSize) {
    auto gif = pv::Files::read(std::string(PENVELLA_FIXTURE_DIR) + "/display/first_frame_4x3.gif");
    ASSERT_TRUE(gif);
    auto l = make(120, 120, true);
    FilePro out(dir() + "anim.thumb");
    l->loadFromBytes(*gif, true, out);
    settle(l);
    ASSERT_EQ(of(l).complete, 1);
    auto written = pv::ImageDecoder::decode(*pv::Files::read(out.file()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written.bitmap->width(), 4);
    EXPECT_EQ(written.bitmap->height(), 3);
    // Only the display is enlarged, 4 x 30 = 120 across; the file checked above keeps the 4 x 3 of
    // the frame.
    EXPECT_NEAR(l->picture()->width(), 120, 1e-9);
}

TEST_F(AnySnapshotLoaderTest, SvgFileIsReadInBlocksTenMillisecondsApart) {
    std::string text = kWideSvg;
    // The closing tag is six characters long, so the padding goes in just before it. As an XML
    // comment it leaves the drawing unchanged but makes the text longer than two blocks of 10,240
    // bytes.
    text.insert(text.size() - 6, "<!--" + std::string(25000, 'x') + "-->");
    // The ending is in capitals on purpose of the check below: the file must still be read as a
    // drawing, block by block.
    pv::Files::write(dir() + "big.SVG", bytesOf(text));
    auto l = make(80, 80, true);
    l->loadFromFile(FilePro(dir() + "big.SVG"));
    // The first block is read inside the call itself. The next one is due after 10 ms, so 9 ms
    // change nothing and one more brings the total to 20,480.
    EXPECT_EQ(l->bytesRead(), 10240u);
    loop.advance(9);
    EXPECT_EQ(l->bytesRead(), 10240u);
    loop.advance(1);
    EXPECT_EQ(l->bytesRead(), 20480u);
    settle(l);
    ASSERT_EQ(of(l).complete, 1);
    EXPECT_EQ(l->getBitmapData()->width(), 80);
}

TEST_F(AnySnapshotLoaderTest, FailuresTellIoErrorRemoveTheBookAndNeverComplete) {
    pv::Files::write(dir() + "empty.svg", std::vector<uint8_t>{});
    pv::Files::write(dir() + "corrupt.png", bytesOf("not a picture at all"));
    struct Case {
        const char* name;
        // Starts the load that is bound to fail; the checks after it are the same for each way of
        // loading.
        std::function<void(AnySnapshotLoader&)> start;
    } cases[] = {
        {"corrupt bytes", [](AnySnapshotLoader& l) { l.loadFromBytes(bytesOf("\x89PNG broken"), true); }},
        {"drawing that does not parse", [](AnySnapshotLoader& l) { l.loadFromBytes(bytesOf("<svg"), false); }},
        {"drawing without size",
         [](AnySnapshotLoader& l) { l.loadFromBytes(bytesOf(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)"), false); }},
        {"empty file", [this](AnySnapshotLoader& l) { l.loadFromFile(FilePro(dir() + "empty.svg")); }},
        {"missing drawing", [this](AnySnapshotLoader& l) { l.loadFromFile(FilePro(dir() + "gone.svg")); }},
        {"missing picture", [this](AnySnapshotLoader& l) { l.loadFromFile(FilePro(dir() + "gone.png")); }},
        {"corrupt picture file", [this](AnySnapshotLoader& l) { l.loadFromFile(FilePro(dir() + "corrupt.png")); }},
        {"missing address", [this](AnySnapshotLoader& l) { l.loadBitmapFromURL("file://" + dir() + "nothing.png"); }},
        {"unwritable output",
         [this](AnySnapshotLoader& l) {
             // A plain file stands where the output path needs a folder, so the PNG cannot be
             // written. The picture itself decodes, yet the load counts as failed: writing the
             // output is part of it.
             pv::Files::write(dir() + "blocker", bytesOf("x"));
             l.loadFromBytes(pngOf(4, 4), true, FilePro(dir() + "blocker/sub/out.thumb"));
         }},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that a line logged by an earlier failure does not satisfy the
        // log check at the end.
        SupportLog::resetRun();
        auto l = make(80, 80, true);
        c.start(*l);
        settle(l);
        EXPECT_EQ(of(l).complete, 0) << c.name;
        EXPECT_EQ(of(l).ioError, 1) << c.name;
        EXPECT_FALSE(l->loadingAnimationShown()) << c.name;
        EXPECT_FALSE(l->loading()) << c.name;
        EXPECT_TRUE(logHas("thumbnail not made")) << c.name;
    }
}

TEST_F(AnySnapshotLoaderTest, PreparedLoadsStartOnceAndSecondLoadsAreIgnored) {
    pv::Files::write(dir() + "p.png", pngOf(10, 10));
    auto never = make(80, 80, true);
    // Without an address set up beforehand, the start does nothing.
    never->loadBitmapURLNow();
    EXPECT_FALSE(never->loading());

    auto l = make(80, 80, true);
    // Setting up only keeps the address; loading begins with loadBitmapURLNow.
    l->setupBitmapFromURL("file://" + dir() + "p.png");
    EXPECT_FALSE(l->loading());
    l->loadBitmapURLNow();
    EXPECT_TRUE(l->loading());
    EXPECT_TRUE(l->loadingAnimationShown());
    settle(l);
    EXPECT_EQ(of(l).complete, 1);
    EXPECT_FALSE(l->loadingAnimationShown());
    // A loader serves one load. Once that is done, a repeated start and a load of another kind are
    // both ignored, so the width stays 10 and does not become 5.
    l->loadBitmapURLNow();
    l->loadFromBytes(pngOf(5, 5), true);
    EXPECT_TRUE(logHas("second load"));
    // Plain turns instead of settle, which would return at once because "complete" has already
    // been counted.
    for (int i = 0; i < 5; ++i) loop.advance(20);
    EXPECT_EQ(of(l).complete, 1);
    EXPECT_EQ(l->getBitmapData()->width(), 10);
}

TEST_F(AnySnapshotLoaderTest, KillAtEveryStageEndsQuietly) {
    std::string text = kWideSvg;
    text.insert(text.size() - 6, "<!--" + std::string(25000, 'x') + "-->");
    pv::Files::write(dir() + "k.svg", bytesOf(text));
    pv::Files::write(dir() + "k.png", pngOf(10, 10));
    // The number of turns before the kill: 0 hits the loaders directly after the call, while 30
    // turns of 10 ms leave time for loads to finish. The padded drawing needs several blocks, so
    // early kills can fall between two reads.
    for (int stageAt : {0, 1, 2, 5, 30}) {
        std::vector<std::shared_ptr<AnySnapshotLoader>> all = {make(80, 80, true), make(80, 80, true),
                                                               make(80, 80, true), make(80, 80, true)};
        all[0]->loadFromFile(FilePro(dir() + "k.svg"));
        all[1]->loadFromFile(FilePro(dir() + "k.png"));
        all[2]->loadFromBytes(bytesOf(kWideSvg), false);
        all[3]->loadBitmapFromURL("file://" + dir() + "k.png");
        for (int i = 0; i < stageAt; ++i) {
            loop.processPending();
            loop.advance(10);
        }
        for (auto& l : all) {
            // Read just before each kill, because the loaders later in the list keep running
            // during the 20 turns spent on the earlier ones and may complete meanwhile.
            const int before = of(l).complete;
            l->kill();
            EXPECT_EQ(l->numChildren(), 0);
            for (int i = 0; i < 20; ++i) loop.advance(20);
            EXPECT_EQ(of(l).complete, before);
            EXPECT_EQ(of(l).ioError, 0);
        }
        for (auto& l : all) stage().removeChild(l.get());
    }
}


// One picture loaded twice: the second load is a cache hit that still comes
// on a later turn, writes its own PNG and shows the same pixels; "complete"
// comes only once the PNG is on disk.
TEST_F(AnySnapshotLoaderTest, ACachedPictureStillWritesItsPngAndCompletesAfterIt) {
    pv::ImageCache::shared().clear();
    auto src = pv::BitmapData::create(30, 20, true, 0);
    // Each pixel gets its own colour, so a shifted or mixed-up picture cannot compare equal. The
    // largest values, 29 * 8 = 232 and 19 * 12 = 228, still fit their bytes.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) src->setPixel32(x, y, 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 12));
    pv::Files::write(dir() + "c.png", pv::PNGEncoder::encode(*src));
    std::vector<std::vector<uint32_t>> written;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string out = dir() + "c" + std::to_string(round) + ".thumb";
        auto l = make(266, 150, true);
        bool fileAtComplete = false;
        // Looks for the file at the very moment of the event. A check after settle would not show
        // which of the two came first.
        conns += l->addEventListener("complete", [&](pv::Event&) { fileAtComplete = pv::Files::exists(out); });
        l->loadFromFile(FilePro(dir() + "c.png"), FilePro(out));
        EXPECT_EQ(of(l).complete, 0);
        settle(l);
        ASSERT_EQ(of(l).complete, 1);
        EXPECT_TRUE(fileAtComplete);
        EXPECT_TRUE(pv::ImageCache::shared().contains(pv::ImageCache::fileKey(dir() + "c.png")));
        auto back = pv::ImageDecoder::decodeFile(out);
        ASSERT_TRUE(back) << back.error;
        written.push_back(back.bitmap->getPixels(back.bitmap->rect()));
        // PNG is lossless and the file keeps the picture's own size, not that of the box, so the
        // pixels must match exactly.
        EXPECT_EQ(written.back(), src->getPixels(src->rect()));
        // kill drops the loader's reference only: the shared picture stays usable.
        auto shared = l->getBitmapData();
        l->kill();
        EXPECT_FALSE(shared->disposed());
    }
    EXPECT_EQ(written[0], written[1]);
    pv::ImageCache::shared().clear();
}

TEST_F(AnySnapshotLoaderTest, KilledWhileItsPngIsEncodedNothingIsWrittenOrTold) {
    pv::ImageCache::shared().clear();
    auto l = make(80, 80, true);
    l->loadFromBytes(pngOf(600, 400), true, FilePro(dir() + "k.thumb"));
    // A poller runs between the turn that hands over the decoded picture (the
    // encode then starts on a worker) and the one that delivers the PNG.
    bool killedWhileEncoding = false;
    pv::Connection poll = loop.addPoller([&] {
        // loading() is already false once the picture is handed over, while "complete" waits for
        // the PNG. The kill has to fall into that gap; the flag stays false if "complete" came
        // first, and the check after the loop then fails instead of passing for the wrong reason.
        if (killedWhileEncoding || l->loading()) return;
        killedWhileEncoding = of(l).complete == 0;
        l->kill();
    });
    for (int i = 0; i < 10; ++i) loop.advance(20);
    EXPECT_TRUE(killedWhileEncoding);
    EXPECT_EQ(of(l).complete, 0);
    EXPECT_EQ(of(l).ioError, 0);
    EXPECT_FALSE(pv::Files::exists(dir() + "k.thumb"));
    pv::ImageCache::shared().clear();
}

// Requests against a fake server on 127.0.0.1: a 404 fails the thumbnail;
// a server that never answers keeps the book turning until the loader is
// killed, after which nothing is told.
TEST_F(AnySnapshotLoaderTest, AnAddressThatIsMissingFailsAndOneThatHangsEndsQuietlyOnKill) {
    httplib::Server server;
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    // Counted on a server thread and read by the test, hence atomic.
    std::atomic<int> hanging{0};
    server.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.Get("/hang.png", [&](const httplib::Request&, httplib::Response& res) {
        ++hanging;
        std::unique_lock lock(m);
        // Waiting on the flag and not just on the signal copes with spurious wake-ups and with a
        // release that comes before the wait.
        cv.wait(lock, [&] { return released; });
        res.status = 503;
    });
    server.Get("/good.png", [](const httplib::Request&, httplib::Response& res) {
        auto png = pngOf(12, 6);
        res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    // Binding before the thread starts makes the port known here; the system picks a free one.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    auto releaseAll = [&] {
        {
            // The flag changes under the lock, so a handler between its test of the flag and its
            // sleep cannot miss the signal.
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    };

    struct Case {
        const char* what;
        std::function<void(AnySnapshotLoader&)> start;
        int complete, ioError;
    };
    const Case cases[] = {
        {"bitmap address, 404", [&](AnySnapshotLoader& l) { l.loadBitmapFromURL(base + "/missing.png"); }, 0, 1},
        {"drawing address, 404", [&](AnySnapshotLoader& l) { l.loadSVGFromURL(base + "/missing.png"); }, 0, 1},
        {"bitmap request, 404",
         [&](AnySnapshotLoader& l) {
             auto r = std::make_shared<pv::URLLoader>();
             // The request is handed to the loader first and started afterwards, so the loader has
             // it before an answer can arrive.
             l.loadBitmapFromURLLoader(r);
             r->load(pv::HttpRequest(base + "/missing.png"));
         },
         0, 1},
        {"bitmap address", [&](AnySnapshotLoader& l) { l.loadBitmapFromURL(base + "/good.png"); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto l = make(80, 80, true);
        c.start(*l);
        EXPECT_TRUE(loop.runUntil([&] { return of(l).complete + of(l).ioError > 0; }, 10000));
        // One more turn, so that a second event following the first would show in the counts.
        loop.processPending();
        EXPECT_EQ(of(l).complete, c.complete);
        EXPECT_EQ(of(l).ioError, c.ioError);
        EXPECT_FALSE(l->loadingAnimationShown());
    }

    auto hung = make(80, 80, true);
    hung->loadBitmapFromURL(base + "/hang.png");
    // Waits until the request has reached the server; only then does the kill meet one that is
    // really pending.
    EXPECT_TRUE(loop.runUntil([&] { return hanging.load() > 0; }, 10000));
    for (int i = 0; i < 10; ++i) loop.advance(100);
    EXPECT_TRUE(hung->loading());
    EXPECT_TRUE(hung->loadingAnimationShown());
    hung->kill();
    EXPECT_FALSE(hung->loadingAnimationShown());
    // Released only after the kill, so that the 503 reaches a loader already killed. It must also
    // happen before the server is stopped, as the handler would otherwise wait without end.
    releaseAll();
    // The condition stays false, so the loop runs for the full 200 and a late answer has time to
    // come in.
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(of(hung).complete, 0);
    EXPECT_EQ(of(hung).ioError, 0);
    server.stop();
    // A std::thread that is still joinable when destroyed ends the program, so it is joined after
    // the stop.
    serving.join();
}


// Drawings rasterise a few at a time, in the order asked; a killed one gives
// its turn to the next.
TEST_F(AnySnapshotLoaderTest, DrawingsRenderAFewAtATimeInOrder) {
    std::vector<std::shared_ptr<AnySnapshotLoader>> all;
    std::vector<int> order;
    for (int i = 0; i < 7; ++i) {
        auto l = make(80, 80, true);
        conns += l->addEventListener("complete", [&order, i](pv::Event&) { order.push_back(i); });
        l->loadFromBytes(bytesOf(kWideSvg), false);
        all.push_back(l);
    }
    all[4]->kill(); // waiting: it never takes a turn
    int most = 0;
    // Six results are expected from seven loaders, as the killed one tells nothing.
    for (int i = 0; i < 300 && order.size() < 6; ++i) {
        loop.processPending();
        // Sampled directly after the pending work has run, when drawings just started are still
        // being counted.
        most = std::max(most, AnySnapshotLoader::drawingsRendering());
        loop.advance(20);
    }
    // Equality shows that the limit is reached as well as kept.
    EXPECT_EQ(most, AnySnapshotLoader::DRAWINGS_AT_ONCE);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(AnySnapshotLoader::drawingsRendering(), 0);
    // Killed while rendering, the turn is given back.
    auto a = make(80, 80, true);
    a->loadFromBytes(bytesOf(kWideSvg), false);
    loop.processPending();
    EXPECT_EQ(AnySnapshotLoader::drawingsRendering(), 1);
    // The count must drop inside kill itself, since the loop is not turned before the next check.
    a->kill();
    EXPECT_EQ(AnySnapshotLoader::drawingsRendering(), 0);
}


// Outside judges of a bitmap thumbnail: identify reads the ".thumb" as a PNG
// of the picture's own size, and ImageMagick's resize of the source to the
// box matches what the loader shows there.
TEST_F(AnySnapshotLoaderTest, ThumbnailsAgreeWithIdentifyAndImageMagicksResize) {
    if (!testing_support::haveTool("identify") || !testing_support::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick missing: thumbnails are not judged";
    pv::ImageCache::shared().clear();
    auto src = pv::BitmapData::create(734, 416, false, 0xFFFFFFFF);
    // A smooth gradient, red across and green downwards: different resize filters nearly agree on
    // it, while a wrong offset or scale shifts the colours. The divisors 733 and 415 are the last
    // column and row, so both run from 0 to 255.
    for (int y = 0; y < 416; ++y)
        for (int x = 0; x < 734; ++x)
            src->setPixel32(x, y, 0xFF000000u | uint32_t(x * 255 / 733) << 16 | uint32_t(y * 255 / 415) << 8 | 0x60);
    pv::Files::write(dir() + "wide.png", pv::PNGEncoder::encode(*src));
    auto l = make(266, 150, true);
    l->loadFromFile(FilePro(dir() + "wide.png"), FilePro(dir() + "wide.png.thumb"));
    settle(l);
    ASSERT_EQ(of(l).complete, 1);
    // Error output is merged into the result, so a failing command shows its message in the
    // comparison.
    auto run = [](const std::string& cmd) {
        std::string out;
        if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        return out;
    };
    EXPECT_EQ(run("identify -format '%m %w %h' '" + dir() + "wide.png.thumb'"), "PNG 734 416");
    // The box is fitted across: 266 x 150.7 shows as 266 x 150 from the top.
    run("convert '" + dir() + "wide.png' -resize 266x150! '" + dir() + "judge.png'");
    auto judge = pv::ImageDecoder::decodeFile(dir() + "judge.png");
    ASSERT_TRUE(judge) << judge.error;
    auto ours = pv::BitmapData::create(266, 150, false, 0xFFFFFFFF);
    ours->draw(*l);
    double sum = 0;
    int worst = 0;
    // Two pixels are left out on each side, where resize filters treat the border differently.
    for (int y = 2; y < 148; ++y)
        for (int x = 2; x < 264; ++x) {
            const uint32_t a = ours->getPixel32(x, y), b = judge.bitmap->getPixel32(x, y);
            // Steps through blue, green and red; alpha is not compared. The bytes are cast to int
            // because an unsigned difference would wrap.
            for (int sh = 0; sh < 24; sh += 8) {
                const int d = std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF));
                sum += d;
                worst = std::max(worst, d);
            }
        }
    // 146 rows and 262 columns remain inside the margin, with three channels each. The mean
    // catches a general drift, and the limit below it a single bad spot.
    EXPECT_LT(sum / (146.0 * 262 * 3), 3.0);
    EXPECT_LE(worst, 16);
    pv::ImageCache::shared().clear();
}

} // namespace
