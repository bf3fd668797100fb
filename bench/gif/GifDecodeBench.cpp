// gif_decode: reading a 100-frame 320 x 240 animation into full-screen
// frames. Ours is GIFDecoder::read (LZW, disposal, one bitmap per frame).
// The baseline is giflib doing the same work: DGifSlurp from memory, then
// compositing each image onto a canvas with its disposal method and
// transparency and keeping a full ARGB copy per frame. Both end with 100
// complete frames, so the ratio is the cost of our reader against the
// reference library's.
#include "app/gif/GIFDecoder.h"
#include "platform/core/Log.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Encodes one animation in memory and times two ways of turning it into complete frames.
// makeAnimation() runs once, behind the static in animation(), and both benchmarks fetch its bytes
// before their loops, so encoding is not timed. Each iteration decodes from the first byte with a
// fresh decoder and includes freeing the result. Later images cover only part of the screen and
// are partly transparent, so a frame is right only if all those before it were composited in
// order.
constexpr int kW = 320, kH = 240, kFrames = 100;

std::vector<std::uint8_t> makeAnimation() {
    std::vector<std::uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* p, int n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(g->UserData);
        v->insert(v->end(), p, p + n);
        // giflib takes any count other than n as a failed write.
        return n;
    }, &err);
    if (!gif) throw std::runtime_error("EGifOpen");
    GifColorType colours[64];
    // 64 entries, because a GIF colour map's size must be a power of two. Red climbs from 0 to 252
    // while green falls from 255 to 3.
    for (int i = 0; i < 64; ++i) colours[i] = {GifByteType(i * 4), GifByteType(255 - i * 4), GifByteType((i * 37) & 255)};
    ColorMapObject* map = GifMakeMapObject(64, colours);
    // Graphics control extensions belong to GIF89a, so the version is chosen before the header is
    // written.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kW, kH, 6, 0, map);
    std::vector<GifByteType> line(kW);
    for (int f = 0; f < kFrames; ++f) {
        // The first frame covers the screen; later ones redraw a moving
        // half-size area, with a transparent index, left in place.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = 4;
        gcb.TransparentColor = f == 0 ? NO_TRANSPARENT_COLOR : 63;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The control block applies to the image that follows it, so it goes out ahead of the
        // image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        // The wrap keeps the half-size area on the screen: frame 30 starts at x = 210 % 160 = 50,
        // y = 150 % 120 = 30, and the largest x0, 159, ends at 319.
        int x0 = f == 0 ? 0 : (f * 7) % (kW / 2), y0 = f == 0 ? 0 : (f * 5) % (kH / 2);
        int w = f == 0 ? kW : kW / 2, h = f == 0 ? kH : kH / 2;
        EGifPutImageDesc(gif, x0, y0, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) {
            // The mask with 63 keeps each index inside the map. In frame 0, x = 200, y = 100 gives
            // 53 ^ 156 = 169, and 169 & 63 = 41.
            for (int x = 0; x < w; ++x)
                line[std::size_t(x)] = GifByteType((((x + f) / 6 + (y / 5)) ^ ((x * y + f) >> 7)) & 63);
            EGifPutLine(gif, line.data(), w);
        }
    }
    GifFreeMapObject(map);
    // Closing writes the trailer into out, so it has to come before the return.
    EGifCloseFile(gif, &err);
    return out;
}

const std::vector<std::uint8_t>& animation() {
    static const std::vector<std::uint8_t> a = makeAnimation();
    return a;
}

void Ours(benchmark::State& state) {
    pv::Log::setStderrLevel(5);
    const auto& bytes = animation();
    for (auto _ : state) {
        GIFDecoder d;
        if (d.read(bytes) != GIFDecoder::STATUS_OK || d.getFrameCount() != kFrames) state.SkipWithError("decode");
        benchmark::DoNotOptimize(d.getFrame(kFrames - 1).bitmapData.get());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// A read position over borrowed bytes, handed to giflib as its user data.
struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos;
};

void Baseline(benchmark::State& state) {
    const auto& bytes = animation();
    for (auto _ : state) {
        Reader r{&bytes, 0};
        int err = 0;
        GifFileType* gif = DGifOpen(&r, [](GifFileType* g, GifByteType* p, int n) {
            auto* rd = static_cast<Reader*>(g->UserData);
            // Near the end fewer than n bytes may be left; the short count tells giflib that the
            // input ran out.
            int k = int(std::min<std::size_t>(std::size_t(n), rd->bytes->size() - rd->pos));
            std::memcpy(p, rd->bytes->data() + rd->pos, std::size_t(k));
            rd->pos += std::size_t(k);
            return k;
        }, &err);
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib");
            break;
        }
        std::vector<std::uint32_t> canvas(std::size_t(kW) * kH, 0);
        std::vector<std::vector<std::uint32_t>> frames;
        frames.reserve(std::size_t(gif->ImageCount));
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& im = gif->SavedImages[i];
            GraphicsControlBlock gcb{};
            DGifSavedExtensionToGCB(gif, i, &gcb);
            const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
            // Zero marks a pixel to skip. Map colours get alpha 255, so even black is 0xFF000000
            // and cannot be mistaken for it.
            std::uint32_t table[256] = {};
            for (int c = 0; c < map->ColorCount; ++c)
                table[c] = 0xFF000000u | std::uint32_t(map->Colors[c].Red) << 16 |
                           std::uint32_t(map->Colors[c].Green) << 8 | map->Colors[c].Blue;
            if (gcb.TransparentColor >= 0) table[gcb.TransparentColor] = 0;
            const GifImageDesc& d = im.ImageDesc;
            // Both loops stop at the canvas edge, while src still steps by the image's full width.
            for (int y = 0; y < d.Height && d.Top + y < kH; ++y) {
                std::uint32_t* dst = canvas.data() + std::size_t(d.Top + y) * kW;
                const GifByteType* src = im.RasterBits + std::size_t(y) * std::size_t(d.Width);
                for (int x = 0; x < d.Width && d.Left + x < kW; ++x)
                    if (std::uint32_t c = table[src[x]]) dst[d.Left + x] = c;
            }
            // Copies the whole canvas, 307,200 bytes a frame. The canvas itself carries on to the
            // next image, as each frame here is written with DISPOSE_DO_NOT.
            frames.push_back(canvas);
        }
        benchmark::DoNotOptimize(frames.back().data());
        DGifCloseFile(gif, &err);
    }
    // Counts frames as items, so the reported rate is frames per second.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(Ours)->Name("gif_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Name("gif_decode/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
