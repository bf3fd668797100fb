// The brush renderer beside plain Cairo drawing the same marks.
//
//   brush_dabs_10000/ours       an airfoil brush along a path of 10,000
//                               points in fill mode, rasterised once.
//   brush_dabs_10000/baseline   Cairo filling the same discs and stroking
//                               the same thin lines into a surface.
//   brush_reveal_frame/ours/N   one reveal step of 100 new points after N
//                               drawn ones, the reveal layer drawn into its
//                               persistent bitmap and the frame composed, at
//                               the stage's playback quality.
//   brush_reveal_memory/100000  a whole reveal of 100,000 points, step by
//                               step; counters: heap bytes held by the
//                               brush and its drawing, per point.
//   brush_reveal_frame/baseline/N  Cairo drawing those 100 discs into a
//                               persistent surface and showing it: painted
//                               onto a cleared frame, as our stage does.
#include "app/drawing/ElementProperties.h"
#include "app/drawing/brushUtils/Brush.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/MultiBrush.h"

#include "platform/display/BitmapData.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kW = 800, kH = 600;

// Playback shows the stage at medium quality (Cairo's "good" antialiasing);
// both sides of the reveal pair draw at it.
constexpr pv::StageQuality kStageQuality = pv::StageQuality::Medium;

// A zigzag of `points` resampled points (1.5 apart at scale 1), in strokes of 600 points.
CommandStructure zigzag(int points) {
    CommandStructure s;
    const double length = points * 1.5;
    double done = 0;
    int row = 0;
    while (done < length) {
        const double y = 20 + (row % 40) * 14;
        s.commands.push_back(1);
        s.data.insert(s.data.end(), {20, y});
        s.commands.push_back(2);
        s.data.insert(s.data.end(), {20 + 700, y + 7});
        done += 700;
        ++row;
    }
    s.line_width.assign(s.commands.size(), 12);
    s.line_color.assign(s.commands.size(), 0x203040);
    s.line_alpha.assign(s.commands.size(), 1);
    s.nodeChanges.assign(s.commands.size(), false);
    for (std::size_t i = 0; i < s.commands.size(); i += 2) s.nodeChanges[i] = true;
    s.theScale = 1;
    return s;
}

BrushProperties airfoil() {
    ElementProperties record{ElementProperties::TYPE_DRAWING};
    record.brush = Brush::AIRFOIL;
    return BrushProperties(record);
}

void drawMarksWithCairo(cairo_t* cr, const MultiBrush& b, std::size_t from, std::size_t to) {
    const ProcessedStructure& p = b.processedStructure;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        const MultiBrush::Mark& m = b.shapeArray[i - 1];
        cairo_set_source_rgba(cr, 0.125, 0.19, 0.25, 1);
        if (m.width() < b.spacing) {
            cairo_set_line_width(cr, std::max(m.width(), 0.1));
            cairo_move_to(cr, m.x, m.y);
            cairo_line_to(cr, p.px[i], p.py[i]);
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, m.x, m.y, m.radius, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
}

void dabsOurs(benchmark::State& state) {
    const CommandStructure s = zigzag(10000);
    for (auto _ : state) {
        pv::Sprite scope;
        scope.graphics().beginFill(0xFFFFFF, 0);
        MultiBrush b(scope, s, airfoil(), true);
        b.comIndex = int(s.commands.size()) - 1;
        b.render();
        scope.graphics().endFill();
        auto bmp = pv::BitmapData::create(kW, kH, true, 0);
        bmp->draw(scope);
        benchmark::DoNotOptimize(bmp->getPixel32(10, 10));
    }
}

void dabsBaseline(benchmark::State& state) {
    const CommandStructure s = zigzag(10000);
    pv::Sprite scope;
    MultiBrush b(scope, s, airfoil(), true);
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        cairo_t* cr = cairo_create(surface);
        drawMarksWithCairo(cr, b, 1, b.shapeArray.size());
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
}

void revealOurs(benchmark::State& state) {
    const int before = int(state.range(0));
    const CommandStructure s = zigzag(before + 30000);
    // The reveal layer as the stroke reveal keeps it: a cached picture on the stage.
    pv::Sprite root;
    auto scope = std::make_shared<pv::Sprite>();
    scope->setCacheAsBitmap(true);
    root.addChild(scope);
    MultiBrush b(*scope, s, airfoil(), false);
    pv::Renderer::Options options;
    options.useRootTransform = true;
    options.quality = kStageQuality;
    auto bmp = pv::BitmapData::create(kW, kH, true, 0);
    // Reveal by points: comIndex follows the command that holds the point reached.
    auto commandAt = [&](int point) {
        const auto& lookup = b.processedStructure.commandLookup;
        return int(std::upper_bound(lookup.begin(), lookup.end(), point) - lookup.begin());
    };
    int reached = before;
    b.comIndex = commandAt(reached);
    b.render();
    pv::Renderer::render(root, *bmp, options);
    for (auto _ : state) {
        reached += 100;
        b.comIndex = commandAt(reached);
        b.render();
        pv::Renderer::render(root, *bmp, options);
        benchmark::DoNotOptimize(bmp->getPixel32(10, 10));
    }
}

void revealMemory(benchmark::State& state) {
    const int points = int(state.range(0));
    double held = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        {
            const CommandStructure s = zigzag(points);
            pv::Sprite root;
            auto scope = std::make_shared<pv::Sprite>();
            scope->setCacheAsBitmap(true);
            root.addChild(scope);
            auto b = std::make_unique<MultiBrush>(*scope, s, airfoil(), false);
            auto bmp = pv::BitmapData::create(kW, kH, true, 0);
            pv::Renderer::Options options;
            options.useRootTransform = true;
            const auto& lookup = b->processedStructure.commandLookup;
            for (int reached = 100; reached <= points; reached += 100) {
                b->comIndex = int(std::upper_bound(lookup.begin(), lookup.end(), reached) - lookup.begin());
                b->render();
                pv::Renderer::render(root, *bmp, options);
            }
            held = double(mallinfo2().uordblks - before);
        }
    }
    state.counters["bytes"] = held;
    state.counters["bytes_per_point"] = held / points;
}

void revealBaseline(benchmark::State& state) {
    const int before = int(state.range(0));
    const CommandStructure s = zigzag(before + 30000);
    pv::Sprite scope;
    MultiBrush b(scope, s, airfoil(), false);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* fr = cairo_create(frame);
    drawMarksWithCairo(cr, b, 1, std::size_t(before));
    std::size_t reached = std::size_t(before);
    for (auto _ : state) {
        drawMarksWithCairo(cr, b, reached, reached + 100);
        reached += 100;
        cairo_surface_flush(surface);
        cairo_set_operator(fr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(fr);
        cairo_set_operator(fr, CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(fr, surface, 0, 0);
        cairo_paint(fr);
        cairo_surface_flush(frame);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(frame));
    }
    cairo_destroy(fr);
    cairo_surface_destroy(frame);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(dabsOurs)->Name("brush_dabs_10000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(dabsBaseline)->Name("brush_dabs_10000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(revealOurs)->Name("brush_reveal_frame/ours")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(revealMemory)->Name("brush_reveal_memory")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(revealBaseline)->Name("brush_reveal_frame/baseline")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_MAIN();
