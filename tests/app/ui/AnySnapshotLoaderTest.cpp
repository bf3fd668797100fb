#include "UiFixture.h"
#include "app/dataStore/FilePro.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/Files.h"

#include <string>

namespace {

std::vector<uint8_t> pngOf(int w, int h, uint32_t argb = 0xFF2060A0) {
    auto b = pv::BitmapData::create(w, h, true, argb);
    return pv::PNGEncoder::encode(*b);
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

const std::string kWideSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                             R"(<rect x="0" y="0" width="200" height="100" fill="#ff0000"/></svg>)";

class AnySnapshotLoaderTest : public UiTest {
protected:
    struct Outcome {
        int complete = 0, ioError = 0;
    };
    std::shared_ptr<AnySnapshotLoader> make(int w, int h, bool keep) {
        auto l = std::make_shared<AnySnapshotLoader>(w, h, keep);
        auto o = std::make_shared<Outcome>();
        outcomes[l.get()] = o;
        conns += l->addEventListener("complete", [o](pv::Event&) { ++o->complete; });
        conns += l->addEventListener("ioError", [o](pv::Event&) { ++o->ioError; });
        stage().addChild(l);
        return l;
    }
    Outcome& of(const std::shared_ptr<AnySnapshotLoader>& l) { return *outcomes[l.get()]; }
    // Turns and frames until something is told (bounded).
    void settle(const std::shared_ptr<AnySnapshotLoader>& l) {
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
    EXPECT_NEAR(l->picture()->width(), 120, 1e-9);
}

TEST_F(AnySnapshotLoaderTest, SvgFileIsReadInBlocksTenMillisecondsApart) {
    std::string text = kWideSvg;
    text.insert(text.size() - 6, "<!--" + std::string(25000, 'x') + "-->");
    pv::Files::write(dir() + "big.SVG", bytesOf(text));
    auto l = make(80, 80, true);
    l->loadFromFile(FilePro(dir() + "big.SVG"));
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
             pv::Files::write(dir() + "blocker", bytesOf("x"));
             l.loadFromBytes(pngOf(4, 4), true, FilePro(dir() + "blocker/sub/out.thumb"));
         }},
    };
    for (const auto& c : cases) {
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
    never->loadBitmapURLNow();
    EXPECT_FALSE(never->loading());

    auto l = make(80, 80, true);
    l->setupBitmapFromURL("file://" + dir() + "p.png");
    EXPECT_FALSE(l->loading());
    l->loadBitmapURLNow();
    EXPECT_TRUE(l->loading());
    EXPECT_TRUE(l->loadingAnimationShown());
    settle(l);
    EXPECT_EQ(of(l).complete, 1);
    EXPECT_FALSE(l->loadingAnimationShown());
    l->loadBitmapURLNow();
    l->loadFromBytes(pngOf(5, 5), true);
    EXPECT_TRUE(logHas("second load"));
    for (int i = 0; i < 5; ++i) loop.advance(20);
    EXPECT_EQ(of(l).complete, 1);
    EXPECT_EQ(l->getBitmapData()->width(), 10);
}

TEST_F(AnySnapshotLoaderTest, KillAtEveryStageEndsQuietly) {
    std::string text = kWideSvg;
    text.insert(text.size() - 6, "<!--" + std::string(25000, 'x') + "-->");
    pv::Files::write(dir() + "k.svg", bytesOf(text));
    pv::Files::write(dir() + "k.png", pngOf(10, 10));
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

} // namespace
