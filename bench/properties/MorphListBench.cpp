// morph_list_500: the morph grid of the last of 500 drawings, built again
// as after each choice of a source, and every tile drawn once. The
// baseline is plain Cairo drawing the same 499 thumbnails, each fitted
// into 50 x 50 on its white 52 x 52 tile.
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/screens/edit/properties/controls/DrawMoveMorphControl.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The last element is the one being edited, which leaves 499 possible sources.
constexpr int kElements = 500;

// Set-up shared by both benchmarks. The members are destroyed in reverse order, so the canvas goes
// before the store, and the loop before the clock it was given.
struct Scene {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> store;
    std::shared_ptr<DrawCanvas> canvas;
    std::shared_ptr<ElementProperties> last;
    std::vector<uint32_t> ids;

    Scene() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, hence the mutable string. The
        // variable is set before AppData is constructed, so storage found through it is a fresh
        // folder.
        setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        store = std::make_unique<AppData>();
        DrawGlobals::appData = store.get();
        canvas = std::make_shared<DrawCanvas>();
        canvas->showProgress = [](double) {};
        for (int i = 0; i < kElements; ++i) {
            auto doc = std::make_shared<pugi::xml_document>();
            // Widths run from 60 to 149 and repeat every 90 elements, so the tiles do not all have
            // the same proportions.
            pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"" + std::to_string(60 + i % 90) +
                                     "\" height=\"40\" fill=\"#3366aa\"/></svg>");
            auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "e", doc);
            r->setTargetTime(1000);
            ids.push_back(canvas->addElement(r, true)->properties->elementID);
        }
        // Turns the loop one frame at a time, for at most 5000 frames, until every drawing is
        // prepared. The inner scan stops at the first one that is not.
        for (int i = 0; i < 5000; ++i) {
            bool all = true;
            for (int k = 0; k < kElements && all; ++k) all = canvas->getDrawImageAtIndex(k)->prepared();
            if (all) break;
            loop.runFrames(1);
        }
        // The control gets a clone, so it does not work on the properties object the canvas itself
        // holds.
        last = std::shared_ptr<ElementProperties>(canvas->getDrawImageAtIndex(kElements - 1)->properties->clone());
    }
};

// Built on first use and outside the timed loops, since both benchmarks call it before they start
// iterating.
Scene& scene() {
    static Scene s;
    return s;
}

void ours(benchmark::State& state) {
    Scene& s = scene();
    DrawMoveMorphControl control(s.last, s.canvas.get(), -1);
    auto scratch = pv::BitmapData::create(52, 52, false, 0xFFFFFF);
    size_t pick = 0;
    for (auto _ : state) {
        // Walks through elements 0 to 498 and wraps round, so each iteration picks another source
        // and never the edited element itself.
        control.chooseSource(s.ids[pick++ % (kElements - 1)]);
        // Fetched again after each choice, because choosing a source rebuilds the grid.
        ScrollGrid& grid = *control.morphGrid();
        for (int i = 0; i < grid.itemCount(); ++i) scratch->draw(*grid.getItem(i)->displayObject);
        benchmark::DoNotOptimize(scratch->getPixel32(26, 26));
    }
    // Reported beside the time, so a run shows how many tiles the grid really held.
    state.counters["tiles"] = double(control.morphGrid()->itemCount());
}

void baseline(benchmark::State& state) {
    Scene& s = scene();
    std::vector<cairo_surface_t*> thumbs;
    // These surfaces are borrowed from the canvas snapshots, so they are not destroyed at the end;
    // only the target is.
    for (int k = 0; k < kElements - 1; ++k) thumbs.push_back(s.canvas->getDrawImageAtIndex(k)->snapshot->surface());
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 52, 52);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(out);
        for (cairo_surface_t* t : thumbs) {
            cairo_save(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 0, 0, 52, 52);
            cairo_fill(cr);
            const double w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
            // The smaller ratio keeps the proportions: a 100 x 40 thumbnail gets 0.5, becomes 50 x
            // 20 and is centred at offset (1, 16).
            const double f = std::min(50 / w, 50 / h);
            // Translated before scaling, so the offset is in tile pixels and is not shrunk by the
            // factor.
            cairo_translate(cr, (52 - w * f) / 2, (52 - h * f) / 2);
            cairo_scale(cr, f, f);
            cairo_set_source_surface(cr, t, 0, 0);
            // The filter belongs to the pattern made by the line above, so it has to be set anew
            // for every thumbnail.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly.
        cairo_surface_flush(out);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out)[0]);
    }
    cairo_surface_destroy(out);
}

} // namespace

BENCHMARK(ours)->Name("morph_list_500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(baseline)->Name("morph_list_500/baseline")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
