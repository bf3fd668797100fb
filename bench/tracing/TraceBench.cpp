// Outline tracing of one 239 x 239 mask (the largest the bitmap import
// analyses): several blobs, some with holes, a ring round an island, thin
// and thick strokes.
//
// trace_239/ours: split the mask into every region (shapes and holes) and
// walk each region's clockwise outline.
// trace_239/baseline: libpotrace tracing the same mask with its default
// settings. Both start from the same ARGB pixel array and end with every
// outline of the mask, so the ratio says whether our tracer is in the same
// class as a well-known one. potrace also fits curves to its outlines, which
// ours leaves to the stroke renderer; its path decomposition alone is the
// part comparable to our walk, and it is included in what it measures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <potracelib.h>

#include "app/tracing/BitmapShapeExtractor.h"
#include "app/tracing/MarchingSquares.h"

namespace {

constexpr int N = 239;

bool inDisk(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

const PixelImage& mask() {
    static const PixelImage img = [] {
        PixelImage m(N, N, true, 0);
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                bool on = false;
                // Disk with two holes.
                on |= inDisk(px, py, 60, 60, 45) && !inDisk(px, py, 45, 50, 12) &&
                      !inDisk(px, py, 75, 72, 10);
                // Ring round an island.
                on |= (inDisk(px, py, 170, 65, 48) && !inDisk(px, py, 170, 65, 30)) ||
                      inDisk(px, py, 170, 65, 14);
                // Frame with three windows.
                on |= px > 20 && px < 120 && py > 130 && py < 225 &&
                      !(px > 32 && px < 62 && py > 142 && py < 172) &&
                      !(px > 75 && px < 108 && py > 142 && py < 172) &&
                      !(px > 32 && px < 108 && py > 185 && py < 212);
                // Ellipse and a thick diagonal stroke.
                const double ex = (px - 180) / 45, ey = (py - 175) / 25;
                on |= ex * ex + ey * ey <= 1;
                on |= std::abs((px - 130) - (py - 120)) < 6 && px > 130 && px < 235 && py < 232;
                // A scatter of small dots.
                on |= (x % 23 == 5 && y % 29 == 3) && (x < 130 && y > 110 && y < 128);
                if (on) m.setPixel32(x, y, 0xFF000000u);
            }
        }
        return m;
    }();
    return img;
}

void trace_ours(benchmark::State& state) {
    const PixelImage& m = mask();
    size_t points = 0, regions = 0;
    for (auto _ : state) {
        ExtractedShapeCollection shapes = BitmapShapeExtractor::extractShapes(m);
        points = 0;
        regions = 0;
        for (const auto* list : {&shapes.shapes, &shapes.negative_shapes}) {
            for (const RegionBitmap& r : *list) {
                Outline o = MarchingSquares::getBlobOutlinePointsClockwise(r);
                points += o.size();
                ++regions;
                benchmark::DoNotOptimize(o.data());
            }
        }
    }
    state.counters["regions"] = double(regions);
    state.counters["points"] = double(points);
}

void trace_baseline(benchmark::State& state) {
    const PixelImage& m = mask();
    const int bits = int(sizeof(potrace_word) * 8);
    const int dy = (N + bits - 1) / bits;
    std::vector<potrace_word> words(static_cast<size_t>(dy) * N);
    potrace_param_t* param = potrace_param_default();
    size_t paths = 0;
    for (auto _ : state) {
        std::fill(words.begin(), words.end(), 0);
        // potrace's rows run bottom-up.
        for (int y = 0; y < N; ++y) {
            potrace_word* row = words.data() + static_cast<size_t>(N - 1 - y) * dy;
            for (int x = 0; x < N; ++x) {
                if (m.pixels[static_cast<size_t>(y) * N + x] != 0)
                    row[x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
            }
        }
        potrace_bitmap_t bm{N, N, dy, words.data()};
        potrace_state_t* st = potrace_trace(param, &bm);
        paths = 0;
        if (st && st->status == POTRACE_STATUS_OK)
            for (potrace_path_t* p = st->plist; p; p = p->next) ++paths;
        benchmark::DoNotOptimize(st);
        potrace_state_free(st);
    }
    potrace_param_free(param);
    state.counters["paths"] = double(paths);
}

} // namespace

BENCHMARK(trace_ours)->Name("trace_239/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(trace_baseline)->Name("trace_239/baseline")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
