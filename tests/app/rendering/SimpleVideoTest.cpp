/*
 * Renders small canvas projects through SimpleVideo and checks the movie, the progress events and
 * the state the canvas is left in. RenderRig owns the canvas' surroundings; driver() wires a
 * SimpleVideo to them and feeds its events into reports and two counters, and finish() pumps the
 * harness loop until one of those counters moves. The movies are then read back as atoms, compared
 * byte for byte or handed to ffprobe and ffmpeg.
 */
#include "../drawing/CanvasHarness.h"
#include "MovFile.h"

#include "app/rendering/CaptureVideo.h"
#include "app/rendering/SimpleVideo.h"
#include "app/soundTools/BackingTrack.h"
#include "platform/display/Bitmap.h"
#include "platform/media/Sound.h"
#include "platform/net/ProgressEvent.h"
#include "support/LogCapture.h"
#include "support/Tones.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

using namespace mov_test;

namespace {

// Works as a plain object as well as a fixture base, so a test can build a second rig beside its
// own. The counters and reports gather events from all drivers made on the rig and are not reset
// by driver().
struct RenderRig : CanvasHarness {
    testing_support::LogCapture capture;
    std::shared_ptr<pv::Sprite> view = std::make_shared<pv::Sprite>();
    std::shared_ptr<pv::Bitmap> preview = pv::Bitmap::create();
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    int completions = 0, failures = 0;
    pv::Connections heard;

    RenderRig() {
        DrawGlobals::setStoragePaths();
        view->addChild(canvas);
    }
    ~RenderRig() { heard.clear(); }

    // Elements whose draw, pause and move times are given in ms.
    void project(std::initializer_list<std::array<double, 3>> times) {
        double x = 150;
        for (const auto& t : times) {
            auto r = record(t[0], t[1], t[2]);
            r->currentPos = {x, 300};
            x += 300;
            add(r);
        }
    }
    std::unique_ptr<SimpleVideo> driver(int width = 160, int height = 90) {
        auto v = std::make_unique<SimpleVideo>(preview, "mov", width, height, *canvas, *view);
        heard += v->addEventListener(SimpleVideo::PROGRESS, [this](pv::Event& e) {
            auto& p = static_cast<pv::ProgressEvent&>(e);
            // The byte fields of the event carry step numbers here: {10, 25} is step 10 of 25.
            reports.emplace_back(p.bytesLoaded, p.bytesTotal);
        });
        heard += v->addEventListener(SimpleVideo::COMPLETE, [this](pv::Event&) { ++completions; });
        heard += v->addEventListener(SimpleVideo::FAILED, [this](pv::Event&) { ++failures; });
        return v;
    }
    bool finish(SimpleVideo&) {
        // A failure ends the wait too, so a true result says the render is over, not that it
        // succeeded.
        return loop.runUntil([&] { return completions + failures > 0; }, 60000);
    }
    std::filesystem::path output() const { return DrawGlobals::cachePath("output.data").file(); }
    std::filesystem::path mixed() const { return DrawGlobals::cachePath("render.mixedaudio.dat").file(); }
    static std::shared_ptr<BackingTrack> track(std::vector<float> samples, double volume) {
        auto t = std::make_shared<BackingTrack>("", false, true);
        t->sound->loadSamples(samples);
        t->setVolume(volume);
        return t;
    }
    // The state the canvas must be back in after a render, whether it completed, failed or was
    // cancelled.
    void expectEditing() {
        EXPECT_TRUE(canvas->editMode());
        EXPECT_FALSE(canvas->slowMode());
        EXPECT_TRUE(canvas->allowResize());
        EXPECT_TRUE(canvas->logo->visible());
        EXPECT_DOUBLE_EQ(canvas->logo->scaleX(), 1);
    }
};

struct Render : ::testing::Test, RenderRig {};

// The stsz body starts with 4 bytes of version and flags and 4 of common sample size, so the
// sample count stands at offset 8.
uint32_t videoSamples(const Movie& m) { return be32(m.bytes, m.root.at("moov/trak/mdia/minf/stbl/stsz").body() + 8); }

// The movie with its creation and modification times cleared.
Bytes withoutTimes(const std::filesystem::path& p) {
    // In version 0 of these three box types the two 32-bit times fill body bytes 4 to 11. The
    // blanking happens in memory; the file on disk stays as it was.
    Movie m = parse(p);
    std::vector<const Atom*> boxes{&m.root.at("moov/mvhd")};
    for (const Atom& t : m.root.at("moov").children)
        if (t.type == "trak") {
            boxes.push_back(&t.child("tkhd"));
            boxes.push_back(&t.at("mdia/mdhd"));
        }
    for (const Atom* a : boxes)
        std::fill(m.bytes.begin() + long(a->body() + 4), m.bytes.begin() + long(a->body() + 12), 0);
    return m.bytes;
}

} // namespace

TEST_F(Render, StepsReportsAndStoredFrames) {
    // The expected steps fit the summed times divided by 40 ms plus 25, cut to a whole number: 0
    // gives 25, 200 ms gives 5 + 25 = 30, and 10,500 ms gives 262.5 + 25 = 287.5, so 287. An empty
    // reports list selects the spot checks further down.
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> times;
        int steps, seconds;
        std::vector<std::pair<uint64_t, uint64_t>> reports;
    } cases[] = {
        {"times adding up to 0", {{0, 0, 0}}, 25, 1, {{0, 1}, {10, 25}, {20, 25}, {1, 1}}},
        {"30 steps", {{100, 100, 0}}, 30, 1, {{0, 1}, {10, 30}, {20, 30}, {1, 1}}},
        {"10.5 s", {{4000, 500, 1000}, {3000, 1000, 1000}}, 287, 11, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one rig: without this the elements would add up and finish() would see
        // the previous row's completion.
        canvas->clear();
        reports.clear();
        completions = 0;
        for (const auto& t : c.times) {
            auto r = record(t[0], t[1], t[2]);
            add(r);
        }
        auto v = driver();
        EXPECT_EQ(v->totalFrames, c.steps);
        EXPECT_EQ(v->movieSeconds(), c.seconds);
        // Building the driver is enough to put the canvas into slow mode; start() has not run yet.
        EXPECT_TRUE(canvas->slowMode());
        v->start();
        ASSERT_TRUE(finish(*v));
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(v->renderingFrame, c.steps);
        // One canvas tick per step. The count has to begin again for each row, or the second would
        // end at 25 + 30 = 55.
        EXPECT_EQ(canvas->DItick, c.steps);
        if (!c.reports.empty()) EXPECT_EQ(reports, c.reports);
        else {
            // An opening report, one per ten steps and a closing {1, 1}: 2 + 286 / 10 = 30
            // reports. The minus 1 matters when the total is a multiple of ten: 30 steps report 10
            // and 20, but not {30, 30}.
            ASSERT_EQ(reports.size(), 2u + std::size_t(c.steps - 1) / 10);
            EXPECT_EQ(reports[1], (std::pair<uint64_t, uint64_t>{10, 287}));
            EXPECT_EQ(reports[reports.size() - 2], (std::pair<uint64_t, uint64_t>{280, 287}));
        }
        Movie m = parse(output());
        // The movie holds whole seconds of 25 frames, which can be fewer than the steps: 287 steps
        // leave 25 * 11 = 275 samples, and 30 steps leave 25.
        EXPECT_EQ(videoSamples(m), uint32_t(25 * c.seconds));
        // The movie lasts T' seconds at the time scale of its header.
        const Atom& mvhd = m.root.at("moov/mvhd");
        EXPECT_EQ(be32(m.bytes, mvhd.body() + 16), be32(m.bytes, mvhd.body() + 12) * uint32_t(c.seconds));
        expectEditing();
        EXPECT_FALSE(std::filesystem::exists(mixed()));
    }
}

TEST_F(Render, EveryFrameShowsInThePreviewAndTheLastHoldsTheProject) {
    project({{400, 200, 200}});
    auto v = driver(160, 90);
    // The preview shares the bitmap the capture draws into, so after the render it holds the last
    // frame before JPEG compression. That is why the colour below can be matched exactly, with
    // just the alpha byte masked off.
    ASSERT_EQ(preview->bitmapData(), v->captureVideo->drawData);
    v->start();
    ASSERT_TRUE(finish(*v));
    // The box of the drawing is in the last frame.
    auto frame = preview->bitmapData();
    int blue = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            if ((frame->getPixel32(x, y) & 0xFFFFFF) == 0x336699) ++blue;
    EXPECT_GT(blue, 50);
}

TEST_F(Render, CancelAndCompletionGiveTheCanvasBackAndKeepOnlyACompleteMovie) {
    project({{2000, 500, 500}});
    {
        // Cancelled mid-render: no movie, no mixed sound, no further step.
        canvas->voiceoverTrack = track(testing_support::tone(440, 4), 1);
        auto v = driver();
        v->start();
        ASSERT_TRUE(loop.runUntil([&] { return v->renderingFrame >= 20; }, 60000));
        canvas->setWidth(300); // held back during the render
        // 160 is the width handed to driver(): the canvas has the movie's width while rendering,
        // and the 300 takes effect once cancel() gives the canvas back.
        EXPECT_DOUBLE_EQ(canvas->width(), 160);
        v->cancel();
        EXPECT_DOUBLE_EQ(canvas->width(), 300);
        const int at = v->renderingFrame;
        loop.runFrames(5);
        EXPECT_EQ(v->renderingFrame, at);
        expectEditing();
        EXPECT_FALSE(std::filesystem::exists(output()));
        EXPECT_FALSE(std::filesystem::exists(v->captureVideo->partialFile().file()));
        EXPECT_FALSE(std::filesystem::exists(mixed()));
        v->cancel();
        expectEditing();
    }
    {
        // Cancelled while the sound is mixed: the mix-down stops, nothing stays.
        auto v = driver();
        v->start();
        // The voice track set in the block above is still on the canvas, so start() begins with
        // the mix-down and returns before it is done. No step has run yet, which the frame count
        // of 0 confirms.
        ASSERT_TRUE(v->captureVideo->mixing());
        v->cancel();
        loop.runFrames(5);
        EXPECT_EQ(v->renderingFrame, 0);
        EXPECT_FALSE(std::filesystem::exists(mixed()));
        EXPECT_FALSE(std::filesystem::exists(v->captureVideo->partialFile().file()));
        EXPECT_EQ(completions, 0);
    }
    // The next render equals a fresh one, and cancels after completion
    // keep the movie.
    auto v = driver();
    v->start();
    ASSERT_TRUE(finish(*v));
    // output() goes through the global storage paths, which the second rig sets again, so the
    // first movie is read into memory before that rig exists.
    Bytes after = readFile(output());
    v->cancel();
    v->cancel();
    expectEditing();
    EXPECT_EQ(readFile(output()), after);

    RenderRig fresh;
    fresh.project({{2000, 500, 500}});
    fresh.canvas->voiceoverTrack = track(testing_support::tone(440, 4), 1);
    // The first canvas kept the width of 300 set during its cancelled render; the fresh one needs
    // the same width for the movies to match byte for byte, header times included.
    fresh.canvas->setWidth(300);
    auto w = fresh.driver();
    w->start();
    ASSERT_TRUE(fresh.finish(*w));
    EXPECT_EQ(readFile(fresh.output()), after);
}

TEST_F(Render, NoStepRunsAfterTheDriverIsDropped) {
    project({{2000, 500, 500}});
    auto v = driver();
    v->start();
    ASSERT_TRUE(loop.runUntil([&] { return v->renderingFrame >= 5; }, 60000));
    v->cancel();
    v.reset();
    // With the driver gone its frame counter cannot be read, so the canvas tick, which advances
    // once per step, tells whether a step still ran.
    const int ticks = canvas->DItick;
    loop.runFrames(10);
    EXPECT_EQ(canvas->DItick, ticks);

    // Dropped without a cancel: the posted step finds no driver.
    auto w = driver();
    w->start();
    ASSERT_TRUE(loop.runUntil([&] { return w->renderingFrame >= 5; }, 60000));
    w.reset();
    const int later = canvas->DItick;
    loop.runFrames(10);
    EXPECT_EQ(canvas->DItick, later);
}

TEST_F(Render, AMovieThatCannotBeWrittenFailsTheRenderAndLeavesNoFile) {
    project({{400, 200, 200}});
    canvas->backingTrack = track(testing_support::tone(440, 3), 0.5);
    // A folder where the unfinished movie goes: the writer cannot be made.
    std::filesystem::create_directories(DrawGlobals::cachePath("output.data.part").file());
    auto v = driver();
    v->start();
    ASSERT_TRUE(finish(*v));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(v->failed());
    EXPECT_TRUE(capture.contains("the render failed"));
    expectEditing();
    EXPECT_FALSE(std::filesystem::exists(output()));
    EXPECT_FALSE(std::filesystem::exists(mixed()));
    // The canvas still plays in the editor.
    canvas->run(false, false, false);
    EXPECT_FALSE(canvas->editMode());
    canvas->setEditMode(true);
}

TEST_F(Render, TrackVolumesAreHandedOnAsWholePercentages) {
    // Fractions of a percent are rounded to the nearest: 0.005 is 0.5 percent and goes up to 1,
    // 0.333 is 33.3 and goes down to 33. Volumes above 1 stop at 100, and NaN gives 0.
    struct Case {
        double volume;
        int percent;
    } cases[] = {{1, 100}, {0.5, 50}, {0.333, 33}, {0.005, 1}, {0, 0}, {NAN, 0}, {1.5, 100}};
    for (const auto& c : cases) EXPECT_EQ(SimpleVideo::percentOf(c.volume), c.percent) << c.volume;
}

// The movie does not depend on the time a step takes.
TEST(RenderDeterminism, AManualClockAndASlowRealClockWriteTheSameMovie) {
    auto render = [](bool real) {
        CanvasHarness h;
        DrawGlobals::setStoragePaths();
        std::unique_ptr<pv::EventLoop> realLoop;
        auto view = std::make_shared<pv::Sprite>();
        view->addChild(h.canvas);
        for (double x : {200.0, 600.0}) {
            auto r = CanvasHarness::record(600, 200, 400);
            r->currentPos = {x, 300};
            h.add(r);
        }
        h.canvas->voiceoverTrack = std::make_shared<BackingTrack>("", false, true);
        h.canvas->voiceoverTrack->sound->loadSamples(testing_support::tone(440, 3));
        if (real) realLoop = std::make_unique<pv::EventLoop>();
        pv::EventLoop& loop = real ? *realLoop : h.loop;
        SimpleVideo v(nullptr, "mov", 160, 90, *h.canvas, *view);
        int done = 0;
        auto c = v.addEventListener(SimpleVideo::COMPLETE, [&](pv::Event&) { ++done; });
        v.start();
        EXPECT_TRUE(loop.runUntil(
            [&] {
                // The condition is checked again and again while the loop runs, so sleeping in it
                // stretches the real time between steps.
                if (real) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return done > 0;
            },
            120000));
        return withoutTimes(DrawGlobals::cachePath("output.data").file());
    };
    Bytes manual = render(false);
    Bytes slow = render(true);
    ASSERT_FALSE(manual.empty());
    EXPECT_EQ(manual, slow);
}

// Outside judges read a rendered project: the picture track at its size
// and length, the last frame showing the drawing, and one sound channel at
// 44,100 a second for the whole movie.
TEST_F(Render, OutsideToolsReadTheRenderedProject) {
    if (!testing_support::haveTool("ffprobe") || !testing_support::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg missing";
    project({{800, 400, 300}});
    canvas->backingTrack = track(testing_support::tone(440, 4), 1);
    canvas->voiceoverTrack = track(testing_support::tone(15000, 1), 0.8);
    auto v = driver(320, 180);
    v->start();
    ASSERT_TRUE(finish(*v));
    ASSERT_EQ(completions, 1);
    const std::string file = output().string();
    Command probe = run("ffprobe -v error -count_frames -show_streams -of json '" + file + "'");
    ASSERT_EQ(probe.status, 0) << probe.out;
    auto j = nlohmann::json::parse(probe.out);
    auto& streams = j["streams"];
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "mjpeg");
    EXPECT_EQ(streams[0]["width"], 320);
    EXPECT_EQ(streams[0]["height"], 180);
    // 1,500 ms of project become a movie of 2 whole seconds, so 50 frames. ffprobe writes this
    // count as a JSON string.
    EXPECT_EQ(streams[0]["nb_read_frames"], "50");
    EXPECT_EQ(streams[1]["sample_rate"], "44100");
    EXPECT_EQ(streams[1]["channels"], 1);
    const auto raw = home.path() / "sound.f32";
    Command ex = run("ffmpeg -nostdin -v error -y -i '" + file + "' -map 0:a -f f32le '" + raw.string() + "' 2>&1");
    ASSERT_EQ(ex.status, 0) << ex.out;
    EXPECT_EQ(readFile(raw).size(), std::size_t(44100) * 2 * 4);
    const auto rgb = home.path() / "last.rgb";
    // Seeking 0.04 s back from the end, one frame at 25 a second, leaves the last picture to
    // decode.
    Command fr = run("ffmpeg -nostdin -v error -y -sseof -0.04 -i '" + file +
                     "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + rgb.string() + "' 2>&1");
    ASSERT_EQ(fr.status, 0) << fr.out;
    Bytes px = readFile(rgb);
    ASSERT_EQ(px.size(), std::size_t(320 * 180 * 3));
    int blue = 0;
    // These pixels have been through JPEG, so each channel may be off by up to 19.
    for (std::size_t i = 0; i + 2 < px.size(); i += 3)
        if (std::abs(px[i] - 0x33) < 20 && std::abs(px[i + 1] - 0x66) < 20 && std::abs(px[i + 2] - 0x99) < 20) ++blue;
    EXPECT_GT(blue, 200);
}
