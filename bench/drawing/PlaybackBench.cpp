// playback_frame_1280x720: one real-time display frame of a playing project
// of 30 elements at 1280 x 720: the reveal pass of the element being drawn,
// the camera tween's step, the hand, and the canvas drawn into the frame.
// The baseline is plain Cairo painting the same pictures at the same
// matrices, the one being drawn through an A8 mask that gains the same
// strokes each frame, then the paper overlay, vignette, logo and a hand
// picture. "_fitted" is the same with the camera fitting all elements.
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/OverPlotlets.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Times the canvas's own playback against a hand-written Cairo paint of the same scene. One Scene,
// built at the first call and kept for the process, serves each benchmark, so its set-up falls
// outside the timed loops. Both sides call start() to bring the canvas to the same moment of
// playback; ours() then steps the event loop and draws the canvas, while baseline() reads matrices
// and bitmaps out of the canvas once and paints them itself. Both return the canvas to edit mode
// at the end, since the next benchmark reuses it.
constexpr int kW = 1280, kH = 720, kElements = 30;

// A 180 x 110 rectangle under a zigzag of 59 segments. The factor i + 3 gives each element its own
// line: for i = 0 point k = 31 lies at x = 93, y = 93 % 90 = 3, while i = 1 puts the same point at
// y = 124 % 90 = 34.
std::string drawingSvg(int i) {
    std::string d = "M0 0";
    for (int k = 1; k < 60; ++k) d += " L" + std::to_string(k * 3) + " " + std::to_string((k * (i + 3)) % 90);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"180\" height=\"110\" fill=\"#" +
           std::string(i % 2 ? "3366aa" : "aa6633") + "\"/><path d=\"" + d +
           "\" stroke=\"black\" stroke-width=\"3\" fill=\"none\"/></svg>";
}

// Member order matters: the loop holds the clock, so the clock comes first, and destruction runs
// backwards, which takes the canvas down before the store that DrawGlobals points to.
struct Scene {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> store;
    std::shared_ptr<DrawCanvas> canvas;
    std::shared_ptr<pv::BitmapData> frame = pv::BitmapData::create(kW, kH, false, 0xFFFFFF);

    Scene() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // buffer. The variable is set before AppData is constructed below.
        setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        store = std::make_unique<AppData>();
        // A plain pointer; the store member keeps ownership.
        DrawGlobals::appData = store.get();
        loop.setFrameRate(60);
        canvas = std::make_shared<DrawCanvas>();
        canvas->showProgress = [](double) {};
        canvas->setWidth(kW);
        canvas->setHeight(kH);
        canvas->drawOptions.paperStyle = 2;
        canvas->drawOptions.vignette = 1;
        canvas->drawOptions.zoomAtEnd = false;
        canvas->reflectOptions();
        for (int i = 0; i < kElements; ++i) {
            auto doc = std::make_shared<pugi::xml_document>();
            pv::Xml::parse(*doc, drawingSvg(i));
            auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "e", doc);
            r->targetHeight = -1;
            // Ten minutes for the first element, or 36,000 frames at 60 a second, keeps its reveal
            // running while frames are timed, so the measurement does not slide into the next
            // element.
            r->setTargetTime(i == 0 ? 600000 : 1000);
            // Six columns by five rows: the last element, i = 29, lands in column 5, row 4, at x =
            // 1170, y = 650.
            r->currentPos = {120.0 + (i % 6) * 210, 90.0 + (i / 6) * 140};
            canvas->addElement(r, true);
        }
        // Preparation advances with the loop, so frames are run until each element reports ready.
        // The bound of 2,000 frames keeps the wait finite.
        for (int i = 0; i < 2000; ++i) {
            bool all = true;
            for (int k = 0; k < kElements; ++k) all = all && canvas->getDrawImageAtIndex(k)->prepared();
            if (all) break;
            loop.runFrames(1);
        }
    }
    void start(bool fitted) {
        canvas->setEditMode(true);
        canvas->run(false, false, false);
        loop.advance(30); // the first jump: the first element draws
        // Comes after the first jump, so that the fitted camera replaces the position the jump
        // chose.
        if (fitted) canvas->zoomToFitAllInstant();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void ours(benchmark::State& state, bool fitted) {
    Scene& s = scene();
    s.start(fitted);
    for (auto _ : state) {
        // The loop runs on a manual clock, so each iteration is one step of project time however
        // long the drawing takes.
        s.loop.runFrames(1);
        s.frame->fillRect({0, 0, kW, kH}, 0xFFFFFFFF);
        s.frame->draw(*s.canvas);
        benchmark::DoNotOptimize(s.frame->getPixel32(kW / 2, kH / 2));
    }
    s.canvas->setEditMode(true);
}

void baseline(benchmark::State& state, bool fitted) {
    Scene& s = scene();
    s.start(fitted);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 1024, 1024);
    cairo_surface_t* hand = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 160);
    cairo_surface_t* logo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 40);
    auto paper = OverPlotlets::texture(2);
    // Matrices and pictures as the canvas holds them after the camera move.
    struct Item {
        cairo_surface_t* picture;
        cairo_matrix_t m;
    };
    std::vector<Item> items;
    for (int k = 0; k < kElements; ++k) {
        auto* e = s.canvas->getDrawImageAtIndex(k);
        if (!e->originalDrawing || !e->originalDrawing->bitmapData()) continue;
        pv::Matrix m = e->originalDrawing->concatenatedMatrix();
        // The fields go in cairo_matrix_t's order: xx, yx, xy, yy, x0, y0. The surface is borrowed
        // from the canvas's bitmap and must not be destroyed here.
        items.push_back({e->originalDrawing->bitmapData()->surface(), {m.a, m.b, m.c, m.d, m.tx, m.ty}});
    }
    // Counts on across frames, as the mask is never cleared: frame 0 adds strokes 0 and 1, frame 1
    // adds strokes 2 and 3.
    int stroke = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(out);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The mask gains the strokes of one frame.
        cairo_t* mc = cairo_create(mask);
        cairo_set_line_width(mc, 3);
        for (int i = 0; i < 2; ++i, ++stroke) {
            cairo_move_to(mc, (stroke * 3) % 180, (stroke * 7) % 110);
            cairo_line_to(mc, (stroke * 3 + 3) % 180, (stroke * 7 + 7) % 110);
        }
        cairo_stroke(mc);
        cairo_destroy(mc);
        for (size_t i = 0; i < items.size(); ++i) {
            cairo_save(cr);
            cairo_transform(cr, &items[i].m);
            cairo_set_source_surface(cr, items[i].picture, 0, 0);
            // The mask is placed under the item's matrix too, so its strokes are in the picture's
            // own coordinates and follow the camera.
            if (i == 0) cairo_mask_surface(cr, mask, 0, 0);
            else cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_pattern_t* tex = cairo_pattern_create_for_surface(paper->surface());
        cairo_pattern_set_extend(tex, CAIRO_EXTEND_REPEAT);
        // Multiply lets the paper only darken what lies below. The operator stays set on the
        // context, hence the return to OVER before the vignette.
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_set_source(cr, tex);
        cairo_paint_with_alpha(cr, 0.5);
        cairo_pattern_destroy(tex);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The radius is half the diagonal, about 734, so the darkest value, 0.6, falls on the
        // corners; the middle of the left edge, 640 away, gets about 0.52.
        cairo_pattern_t* vig = cairo_pattern_create_radial(kW / 2.0, kH / 2.0, 0, kW / 2.0, kH / 2.0, std::hypot(kW, kH) / 2);
        cairo_pattern_add_color_stop_rgba(vig, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(vig, 1, 0, 0, 0, 0.6);
        cairo_set_source(cr, vig);
        cairo_paint(cr);
        cairo_pattern_destroy(vig);
        cairo_set_source_surface(cr, logo, kW - 122, kH - 42);
        cairo_paint_with_alpha(cr, 0.5);
        cairo_set_source_surface(cr, hand, 300, 200);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out)[0]);
    }
    cairo_surface_destroy(out);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(hand);
    cairo_surface_destroy(logo);
    s.canvas->setEditMode(true);
}

} // namespace

BENCHMARK_CAPTURE(ours, one, false)->Name("playback_frame_1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(baseline, one, false)->Name("playback_frame_1280x720/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, fitted, true)->Name("playback_frame_1280x720_fitted/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(baseline, fitted, true)->Name("playback_frame_1280x720_fitted/baseline")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
