// The paged grid and the thumbnail loader beside the least a program could
// do for the same picture.
//
// grid_layout_<n>: a grid of n tiles (a shared 80 x 80 bitmap and a caption)
// laid out once and its first page rendered, against the same objects placed
// by plain arithmetic in a sprite holding only the first page's tiles. The
// ratio is the grid's layout pass plus what its strip costs the renderer.
//
// grid_page_<n>: one page step with every frame of its 1 s slide rendered at
// 60 fps, against a sprite of only the tiles seen in the slide moved the same
// way. Flat from 500 to 5,000 means the tiles off the page cost nothing.
//
// thumb_load_<n>: n PNGs of 734 x 416 shown in 266 x 150 thumbnail loaders
// until every one has told "complete", cold (empty picture cache) and warm
// (every picture cached), against libpng decoding and Cairo scaling each
// into a 266 x 150 surface in a loop. Counter max_turn_ms: the longest turn
// of the loop while ours ran.
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageCache.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times the app's own classes against baselines that draw a like picture with far less machinery.
// The grid cases take their tiles from tile() and render into a 1024 x 768 bitmap, with GridScene
// holding the real grid and Arithmetic giving the baselines their positions. The thumbnail cases
// share PNG files that thumbFolder() writes to the temporary folder, and thumbs_ours() alters the
// process-wide image cache, then restores its default capacity. registerAll() ties each function
// to a name and a size, and has to run before the benchmarks are started.
constexpr int kW = 1024, kH = 718;
constexpr double kSpacing = 5;

std::shared_ptr<pv::BitmapData> tilePicture() {
    static std::shared_ptr<pv::BitmapData> pic = [] {
        auto b = pv::BitmapData::create(80, 80, true, 0);
        // Each channel stays inside its byte: x * 3 and y * 3 reach 237 at 79, and x ^ y stays
        // below 128.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                b->setPixel32(x, y, 0xFF000000u | uint32_t((x * 3) << 16) | uint32_t((y * 3) << 8) | uint32_t(x ^ y));
        return b;
    }();
    return pic;
}

// The caption runs from y = 80 to 98, right under the picture, which is where the 98 in
// Arithmetic's vertical pitch comes from.
std::shared_ptr<pv::Sprite> tile(int i) {
    auto s = pv::Sprite::create();
    s->addChild(pv::Bitmap::create(tilePicture(), true));
    auto caption = std::make_shared<pv::TextField>();
    caption->setWidth(80);
    caption->setHeight(18);
    caption->setY(80);
    caption->setText(std::to_string(i + 1));
    s->addChild(caption);
    return s;
}

// Members are built in the order declared, and loop is built from clock, so clock must stay above
// it. Destruction runs the other way, so the clock also outlives the loop.
struct GridScene {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    pv::Stage stage{kW, kH + 50};
    std::shared_ptr<ScrollGrid> grid = std::make_shared<ScrollGrid>(true);
    std::shared_ptr<pv::BitmapData> target = pv::BitmapData::create(kW, kH + 50, false, 0xFFFFFFFF);

    explicit GridScene(int n) {
        loop.setFrameRate(60);
        grid->xSpacing = kSpacing;
        grid->ySpacing = kSpacing;
        grid->setWidth(kW);
        grid->setHeight(kH + 50);
        stage.addChild(grid);
        for (int i = 0; i < n; ++i) grid->addItem(std::make_shared<ScrollGridItem>(tile(i), std::to_string(i + 1)));
        // Laid out once after the last item, so the first layout falls outside the timed loops.
        grid->refresh();
    }
};

// Where the grid puts tile i: across, then down, page after page.
struct Arithmetic {
    int across, down;
    double pitchX, pitchY;
    // The pitches are 85 and 103, so 12 tiles fit across (1024 / 85 = 12.05) and 6 down (718 / 103
    // = 6.97), 72 to a page. The tile size and kSpacing here must follow tile() and GridScene, or
    // the baseline draws another picture.
    Arithmetic() {
        pitchX = 80 + kSpacing;
        pitchY = 98 + kSpacing;
        across = int(std::floor(kW / pitchX));
        down = int(std::floor(kH / pitchY));
    }
    int perPage() const { return across * down; }
    // Tile 85 is on page 1 at place 13, so column 1 and row 1: x = 1024 + 5 + 85 = 1114 and y = 5
    // + 103 = 108.
    void place(pv::DisplayObject& o, int i) const {
        const int page = i / perPage(), at = i % perPage();
        o.setX(page * kW + kSpacing + (at % across) * pitchX);
        o.setY(kSpacing + (at / across) * pitchY);
    }
};

void grid_layout_ours(benchmark::State& state, int n) {
    GridScene scene(n);
    for (auto _ : state) {
        scene.grid->refresh();
        scene.stage.render(*scene.target);
        benchmark::DoNotOptimize(scene.target->data());
    }
}

// All n tiles are placed but at most 72 are added, so the arithmetic grows with n while the
// renderer sees a single page.
void grid_layout_baseline(benchmark::State& state, int n) {
    std::vector<std::shared_ptr<pv::Sprite>> tiles;
    for (int i = 0; i < n; ++i) tiles.push_back(tile(i));
    Arithmetic a;
    pv::Stage stage(kW, kH + 50);
    auto strip = pv::Sprite::create();
    stage.addChild(strip);
    auto target = pv::BitmapData::create(kW, kH + 50, false, 0xFFFFFFFF);
    for (auto _ : state) {
        // Emptied each time, so that every iteration pays for adding the page's tiles again.
        strip->removeChildren();
        for (int i = 0; i < n; ++i) a.place(*tiles[size_t(i)], i);
        for (int i = 0; i < std::min(n, a.perPage()); ++i) strip->addChild(tiles[size_t(i)]);
        stage.render(*target);
        benchmark::DoNotOptimize(target->data());
    }
}

void grid_page_ours(benchmark::State& state, int n) {
    GridScene scene(n);
    int page = 1;
    for (auto _ : state) {
        // Going back and forth between pages 1 and 2 gives every iteration a slide of the same
        // length, however many iterations are run.
        page = page == 1 ? 2 : 1;
        scene.grid->setCurrentPage(page);
        // 60 frames at the scene's 60 fps cover the whole second of the slide, so the next step
        // starts from a finished one.
        for (int f = 0; f < 60; ++f) {
            scene.loop.runFrames(1);
            scene.stage.render(*scene.target);
        }
        benchmark::DoNotOptimize(scene.target->data());
    }
}

void grid_page_baseline(benchmark::State& state, int n) {
    Arithmetic a;
    pv::Stage stage(kW, kH + 50);
    auto strip = pv::Sprite::create();
    stage.addChild(strip);
    // A slide between pages 1 and 2 can show only their tiles, 144 at most.
    for (int i = 0; i < std::min(n, 2 * a.perPage()); ++i) {
        auto t = tile(i);
        a.place(*t, i);
        strip->addChild(t);
    }
    auto target = pv::BitmapData::create(kW, kH + 50, false, 0xFFFFFFFF);
    int page = 1;
    for (auto _ : state) {
        // Page 1 puts the strip at 0 and page 2 at -1024. The start is taken before page changes
        // and the end after it.
        const double from = -(page - 1) * kW;
        page = page == 1 ? 2 : 1;
        const double to = -(page - 1) * kW;
        for (int f = 1; f <= 60; ++f) {
            double t = f / 60.0;
            // Quadratic ease in and out. On the way to page 2, frame 15 has t = 0.25 and e =
            // 0.125, so x = -128; both halves meet at e = 0.5, and frame 60 lands exactly on the
            // target.
            double e = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
            strip->setX(from + (to - from) * e);
            stage.render(*target);
        }
        benchmark::DoNotOptimize(target->data());
    }
}

// ---- thumbnails

std::filesystem::path thumbFolder(int n) {
    auto dir = std::filesystem::temp_directory_path() / ("penvella-bench-thumbs-" + std::to_string(n));
    // Files are written in rising order, so the last one stands for the whole set. A folder found
    // this way is reused between runs: after a change to the pattern or picture size below, it
    // must be deleted by hand.
    if (std::filesystem::exists(dir / std::to_string(n - 1).append(".png"))) return dir;
    std::filesystem::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        auto b = pv::BitmapData::create(734, 416, false, 0xFFFFFFFF);
        for (int y = 0; y < 416; ++y)
            for (int x = 0; x < 734; ++x)
                b->setPixel32(x, y, 0xFF000000u | uint32_t(((x + i) & 0xFF) << 16) | uint32_t((y & 0xFF) << 8) |
                                        uint32_t((x * y + i) & 0xFF));
        auto png = pv::PNGEncoder::encode(*b);
        std::ofstream(dir / (std::to_string(i) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    return dir;
}

// Each call of once() makes n new loaders, starts them all, then turns the loop until each has
// been heard from. The same lambda serves to fill the cache before a warm run and as the timed
// body.
void thumbs_ours(benchmark::State& state, int n, bool warm) {
    auto dir = thumbFolder(n);
    pv::EventLoop loop;
    // Big enough for the whole set: the warm case measures hits.
    pv::ImageCache::shared().setCapacity(std::size_t(2) << 30);
    pv::ImageCache::shared().clear();
    double maxTurn = 0;
    auto once = [&] {
        std::vector<std::shared_ptr<AnySnapshotLoader>> loaders;
        pv::Connections heard;
        int done = 0;
        for (int i = 0; i < n; ++i) {
            auto l = std::make_shared<AnySnapshotLoader>(266, 150, true);
            heard += l->addEventListener(pv::Event::COMPLETE, [&done](pv::Event&) { ++done; });
            // A failed load counts as done too, otherwise one unreadable file would keep the loop
            // below waiting forever.
            heard += l->addEventListener(AnySnapshotLoader::IO_ERROR, [&done](pv::Event&) { ++done; });
            l->loadFromFile(FilePro((dir / (std::to_string(i) + ".png")).string()));
            loaders.push_back(l);
        }
        while (done < n) {
            // Only processPending() is inside the measured turn; the sleep between turns does not
            // count towards maxTurn.
            auto t0 = std::chrono::steady_clock::now();
            loop.processPending();
            maxTurn = std::max(maxTurn, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (done < n) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The listeners hold a reference to the local done, so they are dropped before the loaders
        // are killed.
        heard.clear();
        for (auto& l : loaders) l->kill();
    };
    if (warm) once();
    for (auto _ : state) {
        if (!warm) {
            // Emptying the cache is preparation for a cold pass and is kept out of the time.
            state.PauseTiming();
            pv::ImageCache::shared().clear();
            state.ResumeTiming();
        }
        once();
    }
    state.counters["max_turn_ms"] = maxTurn;
    // The rate is n pictures per iteration over the elapsed time, then inverted to seconds per
    // picture: 500 pictures in 2 s give 0.004.
    state.counters["per_item_us"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The cache is shared by the whole process, so its contents and capacity are reset for
    // whatever runs next.
    pv::ImageCache::shared().clear();
    pv::ImageCache::shared().setCapacity(pv::ImageCache::DEFAULT_CAP_BYTES);
}

void thumb_cold_ours(benchmark::State& state, int n) { thumbs_ours(state, n, false); }
void thumb_warm_ours(benchmark::State& state, int n) { thumbs_ours(state, n, true); }

void thumb_baseline(benchmark::State& state, int n) {
    auto dir = thumbFolder(n);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 266, 150);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            png_image img{};
            img.version = PNG_IMAGE_VERSION;
            const std::string path = (dir / (std::to_string(i) + ".png")).string();
            if (!png_image_begin_read_from_file(&img, path.c_str())) continue;
            // On a little-endian machine BGRA bytes are Cairo's ARGB32 layout. Cairo expects
            // premultiplied alpha, which makes no difference here as the pictures are opaque.
            img.format = PNG_FORMAT_BGRA;
            cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(img.width), int(img.height));
            // Cairo asks for a flush before its pixels are written directly and a mark_dirty
            // after, so that it does not draw from stale data.
            cairo_surface_flush(src);
            png_image_finish_read(&img, nullptr, cairo_image_surface_get_data(src),
                                  cairo_image_surface_get_stride(src), nullptr);
            cairo_surface_mark_dirty(src);
            cairo_t* cr = cairo_create(out);
            // The smaller ratio keeps the whole picture in view: 150 / 416 = 0.3606 beats 266 /
            // 734 = 0.3624, giving about 265 x 150.
            const double s = std::min(266.0 / img.width, 150.0 / img.height);
            cairo_scale(cr, s, s);
            cairo_set_source_surface(cr, src, 0, 0);
            // The filter belongs to the current source pattern, so it has to be set after the
            // source.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(src);
        }
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out));
    }
    state.counters["per_item_us"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    cairo_surface_destroy(out);
}

// Registered by case name alone: the size is in the name.
void registerAll() {
    // fn and n are captured by value because the lambda runs long after this call has returned.
    auto add = [](const char* name, void (*fn)(benchmark::State&, int), int n) {
        return benchmark::RegisterBenchmark(name, [fn, n](benchmark::State& s) { fn(s, n); })
            ->Unit(benchmark::kMillisecond);
    };
    add("grid_layout_5000/ours", grid_layout_ours, 5000);
    add("grid_layout_5000/baseline", grid_layout_baseline, 5000);
    add("grid_page_500/ours", grid_page_ours, 500);
    add("grid_page_500/baseline", grid_page_baseline, 500);
    add("grid_page_5000/ours", grid_page_ours, 5000);
    add("grid_page_5000/baseline", grid_page_baseline, 5000);
    // Wall time is used because the loop sleeps between turns, and the main thread's CPU time
    // would leave that waiting out.
    add("thumb_load_500/ours", thumb_cold_ours, 500)->UseRealTime();
    add("thumb_load_500_warm/ours", thumb_warm_ours, 500)->UseRealTime();
    add("thumb_load_500/baseline", thumb_baseline, 500)->UseRealTime();
    // One pass is enough for 2,000 pictures; without the fixed count the library may choose to
    // repeat it.
    add("thumb_load_2000/ours", thumb_cold_ours, 2000)->UseRealTime()->Iterations(1);
    add("thumb_load_2000/baseline", thumb_baseline, 2000)->UseRealTime()->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
