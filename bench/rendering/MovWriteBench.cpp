// mov_write_1280x720: one second of movie (25 frames that all differ, with
// sound) through WriteMOV, from construction to closeData: compare with the
// last frame, JPEG encoding, the copy kept for the next compare, the sound
// chunk read and converted, the writes and the index. The baseline is
// libjpeg-turbo alone encoding the same 25 frames from the same rows at the
// same quality (90) into memory: the unavoidable part of the work, so the
// ratio is the writer's own overhead.
// mov_write_1280x720_still/ours: the same second with one unchanging
// frame: the 24 repeats must cost a pixel compare each, not an encode.
#include "app/rendering/WriteMOV.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <random>
#include <unistd.h>

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 25;

std::vector<std::shared_ptr<pv::BitmapData>> makeFrames() {
    std::vector<std::shared_ptr<pv::BitmapData>> frames;
    std::mt19937 rng(7);
    for (int f = 0; f < kFrames; ++f) {
        auto b = pv::BitmapData::create(kW, kH, false, 0xFFFFFFFF);
        // A drawing-like picture: white paper, coloured strokes, a grey
        // gradient band and some noise, different in every frame.
        for (int y = 0; y < kH; ++y) {
            std::uint32_t* row = b->row(y);
            for (int x = 0; x < kW; ++x) {
                std::uint32_t v = 0xFFFFFFFF;
                if (y > 500) v = 0xFF000000u | std::uint32_t((x + f * 3) & 255) * 0x010101u;
                if (((x - f * 17) / 3 + y / 3) % 97 == 0) v = 0xFF2040C0;
                if ((rng() & 63) == 0) v ^= 0x00101010;
                row[x] = v;
            }
        }
        b->markDirty();
        frames.push_back(b);
    }
    return frames;
}

const std::vector<std::shared_ptr<pv::BitmapData>>& frames() {
    static const auto f = makeFrames();
    return f;
}

std::filesystem::path tempDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("mov_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        std::ofstream snd(d / "render.mixedaudio.dat", std::ios::binary);
        std::vector<char> second(352800, 0x3c);
        snd.write(second.data(), std::streamsize(second.size()));
        return d;
    }();
    return dir;
}

void writeOneSecond(benchmark::State& state, bool still) {
    const auto& fr = frames();
    const auto dir = tempDir();
    for (auto _ : state) {
        WriteMOV mov(25, kW, kH, 1, dir / "output.data", dir / "render.mixedaudio.dat", 90);
        for (int i = 0; i < kFrames; ++i) mov.saveFrame(fr[still ? 0 : std::size_t(i)].get());
        mov.closeData();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void Ours(benchmark::State& state) { writeOneSecond(state, false); }
void Still(benchmark::State& state) { writeOneSecond(state, true); }

void Baseline(benchmark::State& state) {
    const auto& fr = frames();
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            jpeg_mem_dest(&c, &out, &size);
            c.image_width = kW;
            c.image_height = kH;
            c.input_components = 4;
            c.in_color_space = JCS_EXT_BGRA;
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, 90, TRUE);
            jpeg_start_compress(&c, TRUE);
            const pv::BitmapData& b = *fr[std::size_t(i)];
            while (c.next_scanline < c.image_height) {
                JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(b.row(int(c.next_scanline))));
                jpeg_write_scanlines(&c, &row, 1);
            }
            jpeg_finish_compress(&c);
            benchmark::DoNotOptimize(out);
            std::free(out);
        }
    }
    jpeg_destroy_compress(&c);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(Ours)->Name("mov_write_1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Name("mov_write_1280x720/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Still)->Name("mov_write_1280x720_still/ours")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(tempDir());
    return 0;
}
