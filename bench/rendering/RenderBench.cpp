// render_10s_1280x720: a real 9 s project (two drawings revealed by the
// hand, a handwriting text, camera moves between them, music and a
// voiceover) through the render driver: 250 frames of a 10 s movie, from
// the driver's construction to its completion (sound mix-down, every canvas
// step, every capture and store, the movie closed). The baseline is
// libjpeg-turbo alone encoding the frames the writer encoded (captured
// first, quality 90, the writer's settings): the unavoidable part, so the
// ratio is everything else the render costs.
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/fontTools/PNFont.h"
#include "app/rendering/CaptureVideo.h"
#include "app/rendering/SimpleVideo.h"
#include "app/soundTools/BackingTrack.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/media/Sound.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;

// A rectangle, a circle and a zigzag of 79 segments. The x steps by 4 up to 316, and y wraps at
// 150, so i changes the shape as well as the rectangle's colour: with i = 0, point 29 is at 145
// and point 30 is back at 0.
std::string drawingSvg(int i) {
    std::string d = "M0 0";
    for (int k = 1; k < 80; ++k) d += " L" + std::to_string(k * 4) + " " + std::to_string((k * (i + 5)) % 150);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"320\" height=\"180\" fill=\"#" +
           std::string(i ? "3366aa" : "aa6633") + "\"/><circle cx=\"160\" cy=\"90\" r=\"60\" fill=\"#ffcc33\"/><path d=\"" +
           d + "\" stroke=\"black\" stroke-width=\"4\" fill=\"none\"/></svg>";
}

// Mono sine at 44100 Hz, with level as its peak amplitude.
std::vector<float> tone(double hz, double seconds, double level) {
    std::vector<float> out(std::size_t(seconds * 44100));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = float(level * std::sin(2 * M_PI * hz * double(i) / 44100));
    return out;
}

// The project under test, built once and shared: the canvas sits inside a view, and both the real
// render and the frame capture draw that view.
struct Scene {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> store;
    std::shared_ptr<pv::Sprite> view = std::make_shared<pv::Sprite>();
    std::shared_ptr<DrawCanvas> canvas;

    Scene() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-bench-XXXXXX").string();
        setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
        // Called once the variable above is set, so the paths are worked out for the temporary
        // folder.
        DrawGlobals::setStoragePaths();
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        store = std::make_unique<AppData>();
        DrawGlobals::appData = store.get();
        // Comes before the elements are made, as the text element below takes its font from
        // PNFont::fonts.
        store->getFonts();
        canvas = std::make_shared<DrawCanvas>();
        canvas->showProgress = [](double) {};
        view->addChild(canvas);
        canvas->setWidth(kW);
        canvas->setHeight(kH);
        canvas->drawOptions.zoomAtEnd = false;
        // 2.5 + 0.5 + 1 | 2 + 0.5 + 1 | 1.5 + 0 + 0: 9 s.
        const double times[3][3] = {{2500, 500, 1000}, {2000, 500, 1000}, {1500, 0, 0}};
        // Elements 0 and 1 are drawings and element 2 is the text. Each row of times gives target,
        // pause and transition time in milliseconds.
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<ElementProperties> r;
            if (i < 2) {
                auto doc = std::make_shared<pugi::xml_document>();
                pv::Xml::parse(*doc, drawingSvg(i));
                r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", doc);
                r->targetHeight = -1;
            } else {
                r = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "t", nullptr, "Hello there");
                // With no font found, the text keeps the one it was created with.
                if (!PNFont::fonts.empty()) r->setFont(PNFont::fonts[0]);
            }
            // Places the elements at (200, 200), (900, 450) and (1600, 700), far enough apart that
            // the camera has to travel between them.
            r->currentPos = {200.0 + i * 700, 200.0 + i * 250};
            auto e = canvas->addElement(r, true);
            // Waits for this element to be prepared, for at most 2000 turns of the loop, before
            // its times are set.
            for (int k = 0; k < 2000 && !e->prepared(); ++k) loop.runFrames(1);
            r->setTargetTime(times[i][0]);
            r->setPauseTime(times[i][1]);
            r->transitionTime = times[i][2];
        }
        canvas->backingTrack = std::make_shared<BackingTrack>("", false, true);
        // Twelve seconds of music outlast the 10 s movie, while the six-second voiceover stops
        // part way, so the mix has stretches with both sounds and with music alone.
        canvas->backingTrack->sound->loadSamples(tone(440, 12, 0.4));
        canvas->voiceoverTrack = std::make_shared<BackingTrack>("", false, true);
        canvas->voiceoverTrack->sound->loadSamples(tone(1500, 6, 0.4));
    }

    // One whole render, start to completion.
    void render() {
        SimpleVideo v(nullptr, "mov", kW, kH, *canvas, *view);
        bool done = false;
        auto c = v.addEventListener(SimpleVideo::COMPLETE, [&](pv::Event&) { done = true; });
        // Failure sets the same flag as completion, so a failed render also ends the wait below.
        auto f = v.addEventListener(SimpleVideo::FAILED, [&](pv::Event&) { done = true; });
        v.start();
        while (!done) loop.processPending();
    }
    // The frames a render stores, drawn as the capture draws them, each
    // kept when it differs from the one before (repeats cost no encode).
    std::vector<std::vector<uint8_t>> capturedFrames() {
        std::vector<std::vector<uint8_t>> frames;
        // Never started: the canvas is stepped by hand with tick() below, and cancel() ends the
        // video after the last frame.
        SimpleVideo v(nullptr, "mov", kW, kH, *canvas, *view);
        auto bmp = pv::BitmapData::create(kW, kH, false, 0xFFFFFF);
        pv::Matrix m;
        // Cancels the canvas's own position inside the view, so its origin lands on pixel (0, 0)
        // of the bitmap.
        m.translate(-canvas->x(), -canvas->y());
        std::vector<uint8_t> last;
        // 250 frames are the 10 s movie at 25 frames a second.
        for (int i = 0; i < 250; ++i) {
            canvas->tick();
            bmp->draw(*view, m, {}, pv::BlendMode::Normal, std::nullopt, true, pv::StageQuality::Best);
            std::vector<uint8_t> px(std::size_t(kW) * kH * 4);
            // Copied row by row through row(), so the result is tightly packed, 5120 bytes per
            // row, as the encoder loop in Baseline indexes it.
            for (int y = 0; y < kH; ++y) std::memcpy(&px[std::size_t(y) * kW * 4], bmp->row(y), std::size_t(kW) * 4);
            // The first frame is always kept, because last is still empty. The push copies px, so
            // it must come before the move on the next line.
            if (px != last) frames.push_back(px);
            last = std::move(px);
        }
        v.cancel();
        return frames;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void Ours(benchmark::State& state) {
    Scene& s = scene();
    // Each iteration renders the same scene again from start to completion, through a new
    // SimpleVideo.
    for (auto _ : state) s.render();
    state.SetItemsProcessed(state.iterations() * 250);
}

void Baseline(benchmark::State& state) {
    Scene& s = scene();
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the costly capture then runs once, outside the timed loop.
    static const std::vector<std::vector<uint8_t>> frames = s.capturedFrames();
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    for (auto _ : state) {
        for (const auto& px : frames) {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            // With a null buffer and size 0 libjpeg allocates the memory itself and leaves it to
            // the caller, hence the free after each frame.
            jpeg_mem_dest(&c, &out, &size);
            c.image_width = kW;
            c.image_height = kH;
            c.input_components = 4;
            // A libjpeg-turbo extension that reads the bitmap's 32-bit pixels as they lie in
            // memory, so no conversion pass is timed.
            c.in_color_space = JCS_EXT_BGRA;
            // Needs the input colour space set beforehand, and resets the quality, so
            // jpeg_set_quality has to follow it.
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, 90, TRUE);
            jpeg_start_compress(&c, TRUE);
            while (c.next_scanline < c.image_height) {
                // The row type is not const, but compression only reads the samples.
                JSAMPROW row = const_cast<JSAMPROW>(&px[std::size_t(c.next_scanline) * kW * 4]);
                jpeg_write_scanlines(&c, &row, 1);
            }
            jpeg_finish_compress(&c);
            benchmark::DoNotOptimize(out);
            // Freed only after jpeg_finish_compress, which stores the final buffer address and
            // size in out and size.
            std::free(out);
        }
    }
    jpeg_destroy_compress(&c);
    // Shows how many of the 250 frames differed from the one before and were therefore encoded.
    state.counters["frames_encoded"] = double(frames.size());
    // Counts movie frames, not encoded ones, so the rate can be compared directly with the one
    // from Ours.
    state.SetItemsProcessed(state.iterations() * 250);
}

} // namespace

BENCHMARK(Ours)->Name("render_10s_1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Name("render_10s_1280x720/baseline")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
