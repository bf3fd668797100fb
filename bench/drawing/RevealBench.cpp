// One frame of a drawing element's reveal in render mode: a tick that adds
// about 20 strokes to the mask, then the element drawn into the frame.
// Early (100 strokes drawn) and late (9,900 drawn) frames should cost the
// same. Baseline: plain Cairo stroking only the new segments onto a kept A8
// mask and painting the picture through it.
#include "app/DrawGlobals.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/DrawPath.h"
#include "app/drawing/Hand.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>

namespace {

// Measures whether a reveal frame's cost depends on how much has already been drawn. Both
// benchmarks take the number of commands drawn so far as their argument, bring a mask to that
// state untimed, then time frames that each add about 20 commands and paint the picture through
// the mask. After about five frames they go back to the starting state with the clock paused, so
// the count stays close to the argument. point() supplies the line to both, which keeps the
// stroked geometry the same.
constexpr int kCommands = 10000;
constexpr double kDrawTime = 20000; // 500 ticks at 25 fps: 20 commands a tick

// The i-th point of a wandering line across an 800 x 600 picture.
void point(int i, double& x, double& y) {
    // The sines keep x within 20 to 780 and y within 20 to 580, so the line stays inside the
    // picture. Point 0 is (400, 535.6).
    x = 400 + 380 * std::sin(i * 0.0071) * std::cos(i * 0.013);
    y = 300 + 280 * std::sin(i * 0.0113 + 1);
}

std::string document() {
    std::string d = "M";
    for (int i = 0; i < kCommands; ++i) {
        double x, y;
        point(i, x, y);
        // The first point follows the M directly and the others each get an L, so the path has
        // exactly kCommands commands.
        d += (i ? " L" : "") + std::to_string(x) + " " + std::to_string(y);
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\">"
           "<rect x=\"0\" y=\"0\" width=\"800\" height=\"600\" fill=\"#f0e0c0\"/>"
           "<path d=\"" + d + "\" stroke=\"#203060\" stroke-width=\"3\" fill=\"none\"/></svg>";
}

struct Scene {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::shared_ptr<DrawImage> element;
    std::shared_ptr<Hand> hand = Hand::create();
    std::shared_ptr<pv::BitmapData> frame = pv::BitmapData::create(820, 620, true, 0);

    Scene() {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        auto doc = std::make_shared<pugi::xml_document>();
        pv::Xml::parse(*doc, document());
        auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "bench", doc);
        record->targetHeight = -1;
        record->drawDetail = true;
        record->setTargetTime(kDrawTime);
        record->currentPos = pv::Point(410, 310);
        element = std::make_shared<DrawImage>(record);
        element->prepare();
        // Preparation needs loop frames to finish; the wait ends at the first ready frame or after
        // 100.
        for (int i = 0; i < 100 && !element->prepared(); ++i) loop.runFrames(1);
        auto right = std::make_shared<CustomHand>();
        right->setMD5(CustomHand::DEFAULT_RIGHT);
        hand->setHand(right);
        element->slowMode = true;
    }
    // A new reveal with `drawn` commands already drawn and rendered once.
    void restart(int drawn) {
        element->stopAndRemovePath();
        element->draw(hand);
        while (element->reveal()->comIndex() < drawn) element->tick(25);
        // Renders the backlog here, so that the first timed frame does not pay for the strokes
        // made by the ticks above.
        render();
    }
    void render() {
        frame->fillRect(frame->rect(), 0);
        // (410, 310) is half the frame's size and equals the record's currentPos.
        frame->draw(*element, pv::Matrix(1, 0, 0, 1, 410, 310));
    }
};

void revealFrame_ours(benchmark::State& state) {
    static Scene scene;
    const int start = int(state.range(0));
    scene.restart(start);
    for (auto _ : state) {
        // With a start of 9,900 only 100 commands remain, which is five frames. Going back after
        // start + 80 keeps each timed tick supplied with new strokes.
        if (scene.element->reveal()->comIndex() > start + 80) {
            state.PauseTiming();
            scene.restart(start);
            state.ResumeTiming();
        }
        scene.element->tick(25);
        scene.render();
        benchmark::DoNotOptimize(scene.frame->data());
    }
}

void revealFrame_baseline(benchmark::State& state) {
    const int start = int(state.range(0));
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 820, 620);
    {
        cairo_t* cr = cairo_create(picture);
        // The document's #f0e0c0 as fractions: 240, 224 and 192 over 255.
        cairo_set_source_rgb(cr, 0.94, 0.88, 0.75);
        cairo_rectangle(cr, 0, 0, 800, 600);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 820, 620);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 820, 620);
    auto strokeRange = [&](int from, int to) {
        cairo_t* cr = cairo_create(mask);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        double x, y;
        // Starts from the last point of the previous range, so that consecutive ranges join: from
        // = 100 moves to point 99 and strokes on to 100. For from = 0 the index is held at 0.
        point(std::max(0, from - 1), x, y);
        cairo_move_to(cr, x, y);
        for (int i = from; i < to; ++i) {
            point(i, x, y);
            cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
        cairo_destroy(cr);
    };
    auto restart = [&] {
        cairo_t* cr = cairo_create(mask);
        // CLEAR sets the mask's alpha to zero; painting with OVER could not remove earlier
        // strokes.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        strokeRange(0, start);
    };
    restart();
    int next = start;
    for (auto _ : state) {
        if (next > start + 80) {
            state.PauseTiming();
            restart();
            next = start;
            state.ResumeTiming();
        }
        strokeRange(next, next + 20);
        next += 20;
        cairo_t* cr = cairo_create(target);
        // SOURCE replaces the pixels, so transparent black empties the target; under OVER it would
        // leave the last frame in place.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_mask_surface(cr, mask, 0, 0);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(picture);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(target);
}

} // namespace

// An argument plus five frames of 20 must not pass kCommands; 9,900 uses the line up exactly.
BENCHMARK(revealFrame_ours)->Name("reveal_frame/ours")->Arg(100)->Arg(9900)->Unit(benchmark::kMillisecond);
BENCHMARK(revealFrame_baseline)->Name("reveal_frame/baseline")->Arg(100)->Arg(9900)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
