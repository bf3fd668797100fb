// The display layer's hot paths beside plain Cairo (or libjpeg-turbo alone)
// doing the same work in the same run. The baselines are what a program
// drawing straight onto Cairo image surfaces would write: the ratio
// ours/baseline is the layer's overhead (tree walk, guards, layers,
// unpremultiplied API, command lists).
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/JPEGEncoder.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace pv;

namespace {

// Frame size for the composite, stroke and encoder benchmarks. Their registered names or segment
// positions assume 1280x720, so a change here has to be carried over to them.
constexpr int kW = 1280, kH = 720;

// A deterministic picture with gradients and some transparency.
std::shared_ptr<BitmapData> picture(int w, int h, bool transparent) {
    auto b = BitmapData::create(w, h, transparent, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha rises from 128 at the left edge to 254 at the right: for w = 200 the last
            // column gives 128 + 199 * 127 / 200 = 254. A transparent picture therefore has no
            // fully clear and no fully opaque pixel, and every one needs real blending.
            uint32_t a = transparent ? uint32_t(128 + (x * 127) / w) : 255;
            b->setPixel32(x, y, (a << 24) | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | ((x ^ y) & 0xFF));
        }
    return b;
}

// Position of one bitmap's top left corner and whether it is multiplied. Both composite benchmarks
// take the same list, so they blend the same overlaps in the same order.
struct Placement {
    double x, y;
    bool multiply;
};

std::vector<Placement> placements() {
    std::vector<Placement> p;
    // The remainders keep each 200x150 picture wholly inside the frame. For i = 12, x is 1164 %
    // 1080 = 84 and y is 732 % 570 = 162; i is even, so that one is blended normally.
    for (int i = 0; i < 50; ++i) p.push_back({double((i * 97) % (kW - 200)), double((i * 61) % (kH - 150)), i % 2 == 1});
    return p;
}

// ---- composite: 50 bitmaps of 200x150 with alpha 0.7, every second one multiplied.

void composite_ours(benchmark::State& state) {
    // The tree is built once, outside the loop, and all 50 bitmaps share one picture, so only
    // rendering is timed.
    Stage stage(kW, kH);
    auto pic = picture(200, 150, true);
    for (auto& p : placements()) {
        auto b = Bitmap::create(pic, true);
        b->setX(p.x);
        b->setY(p.y);
        b->setAlpha(0.7);
        if (p.multiply) b->setBlendMode(BlendMode::Multiply);
        stage.addChild(b);
    }
    auto target = BitmapData::create(kW, kH, false, 0xFFFFFFFF);
    for (auto _ : state) {
        stage.render(*target);
        benchmark::DoNotOptimize(target->data());
    }
}

void composite_baseline(benchmark::State& state) {
    auto pic = picture(200, 150, true);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    auto places = placements();
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        // The target surface outlives the iteration, so it is painted white first; otherwise each
        // frame would blend over the previous one.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (auto& p : places) {
            // Save and restore undo the translation and the clip for each bitmap. Without them the
            // offsets would add up and the clips would intersect until nothing was drawn.
            cairo_save(cr);
            cairo_set_operator(cr, p.multiply ? CAIRO_OPERATOR_MULTIPLY : CAIRO_OPERATOR_OVER);
            cairo_translate(cr, p.x, p.y);
            cairo_rectangle(cr, 0, 0, 200, 150);
            cairo_clip(cr);
            cairo_set_source_surface(cr, pic->surface(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint_with_alpha(cr, 0.7);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(target);
}

// ---- blur of a 512x512 bitmap: blurX = blurY = 8, two passes.

// Plain separable box blur on the premultiplied words, integer sums.
void boxBlurBaseline(uint32_t* px, int w, int h, int stride, int r, int passes) {
    // The pass writes its results back in place, so each row or column is copied here first and
    // the sums read unblurred values. The longer side is enough for both directions.
    std::vector<uint32_t> line(std::max(w, h));
    // The window covers the pixel and r neighbours on each side: r = 4 gives 9 pixels.
    const int win = 2 * r + 1;
    for (int p = 0; p < passes; ++p) {
        for (int dir = 0; dir < 2; ++dir) {
            // Direction 0 blurs along the rows and direction 1 down the columns, working on the
            // result of direction 0. The stride counts 32-bit words, not bytes.
            int n = dir == 0 ? w : h, lines = dir == 0 ? h : w;
            for (int l = 0; l < lines; ++l) {
                uint32_t* base = dir == 0 ? px + std::size_t(l) * stride : px + l;
                int step = dir == 0 ? 1 : stride;
                for (int i = 0; i < n; ++i) line[i] = base[std::size_t(i) * step];
                uint32_t s[4] = {0, 0, 0, 0};
                // Starts the sums with the window around pixel 0. The neighbours before the edge
                // are missing and so count as zero.
                for (int i = 0; i <= r && i < n; ++i)
                    for (int c = 0; c < 4; ++c) s[c] += (line[i] >> (8 * c)) & 0xFF;
                for (int i = 0; i < n; ++i) {
                    uint32_t v = 0;
                    // The divisor stays the full window even at the edges, so colour fades out
                    // there as if the surroundings were transparent. Division truncates: a lone
                    // 255 with r = 4 spreads as 255 / 9 = 28 over nine pixels. An average cannot
                    // exceed 255, so no channel spills into the next.
                    for (int c = 0; c < 4; ++c) v |= (s[c] / win) << (8 * c);
                    base[std::size_t(i) * step] = v;
                    // Slides the window one pixel on, which keeps the cost per pixel independent
                    // of r. With r = 4, moving from i = 4 to i = 5 drops pixel 0 and adds pixel 9.
                    int out = i - r, in = i + r + 1;
                    for (int c = 0; c < 4; ++c) {
                        if (out >= 0) s[c] -= (line[out] >> (8 * c)) & 0xFF;
                        if (in < n) s[c] += (line[in] >> (8 * c)) & 0xFF;
                    }
                }
            }
        }
    }
}

void blur_ours(benchmark::State& state) {
    auto src = picture(512, 512, true);
    auto dst = BitmapData::create(512, 512, true, 0);
    BlurFilter blur(8, 8, 2);
    for (auto _ : state) {
        dst->applyFilter(*src, src->rect(), {0, 0}, blur);
        benchmark::DoNotOptimize(dst->data());
    }
}

void blur_baseline(benchmark::State& state) {
    auto src = picture(512, 512, true);
    // Same output area as ours: the picture plus the blur's reach on every side.
    const int pad = 8;
    const int w = 512 + 2 * pad, h = 512 + 2 * pad;
    std::vector<uint32_t> buf(std::size_t(w) * h);
    for (auto _ : state) {
        // The blur works in place, so the buffer still holds the last result, including what
        // spread into the padding. It has to be cleared before the picture is copied in again.
        std::fill(buf.begin(), buf.end(), 0);
        // The padded buffer is wider than the picture (528 against 512 words), so rows are copied
        // one at a time, each starting pad words in.
        for (int y = 0; y < 512; ++y) std::memcpy(&buf[std::size_t(y + pad) * w + pad], src->row(y), 512 * 4);
        // A blur of 8 corresponds to radius 4 here. Two passes reach 4 + 4 = 8 pixels, exactly the
        // padding, so nothing is cut off.
        boxBlurBaseline(buf.data(), w, h, w, 4, 2);
        benchmark::DoNotOptimize(buf.data());
    }
}

// ---- drop shadow on a 512x512 bitmap drawn into a bitmap: distance 6, blur 8, one pass.

void shadow_ours(benchmark::State& state) {
    // The filter is attached to the bitmap once, and the loop times drawing the holder with it.
    auto holder = Sprite::create();
    auto b = Bitmap::create(picture(512, 512, true));
    b->setFilters({std::make_shared<DropShadowFilter>(6, 45, 0x000000, 0.8, 8, 8, 1, 1)});
    holder->addChild(b);
    auto target = BitmapData::create(540, 540, true, 0);
    for (auto _ : state) {
        target->draw(*holder);
        benchmark::DoNotOptimize(target->data());
    }
}

void shadow_baseline(benchmark::State& state) {
    auto pic = picture(512, 512, true);
    // Room for the blur radius of 4 plus the shadow offset: 6 * cos 45° is about 4.24, rounded up
    // to 5. That makes the plane 530 pixels square.
    const int pad = 4 + 5, w = 512 + 2 * pad, h = 512 + 2 * pad;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 540, 540);
    for (auto _ : state) {
        // Alpha of the picture, offset, blurred, painted in the shadow colour, then the picture.
        cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* s = cairo_create(shadow);
        // Drawing into an A8 surface keeps only the picture's alpha. The shadow offset, 4 whole
        // pixels each way, is added here on top of the padding.
        cairo_set_source_surface(s, pic->surface(), pad + 4, pad + 4);
        cairo_paint(s);
        cairo_destroy(s);
        // Cairo must finish its pending drawing before the bytes are touched directly, and must be
        // told through cairo_surface_mark_dirty once they have changed.
        cairo_surface_flush(shadow);
        uint8_t* a = cairo_image_surface_get_data(shadow);
        // Rows of an A8 surface may be padded, so they are addressed by Cairo's stride and not by
        // w.
        int st = cairo_image_surface_get_stride(shadow);
        // The alpha goes into the top byte of a word so that boxBlurBaseline can be reused. The
        // other three channels are zero but are still summed.
        std::vector<uint32_t> plane(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plane[std::size_t(y) * w + x] = uint32_t(a[y * st + x]) << 24;
        boxBlurBaseline(plane.data(), w, h, w, 4, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) a[y * st + x] = uint8_t(plane[std::size_t(y) * w + x] >> 24);
        cairo_surface_mark_dirty(shadow);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
        // The blurred alpha acts as a stencil for the black source at 0.8. Shifting by -pad
        // cancels the padding, so the shadow ends up 4 pixels right of and below the picture,
        // which is painted over it next.
        cairo_mask_surface(cr, shadow, -pad, -pad);
        cairo_set_source_surface(cr, pic->surface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(shadow);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(target);
}

// ---- stroke reveal: N short stroked segments drawn one by one into one
// persistent bitmap (the cost per segment must not grow with N).

void segment(int i, double& x0, double& y0, double& x1, double& y1) {
    // The segment depends on i alone, so both sides draw the same marks. For i = 0 it runs from
    // (660, 660) to (666, 660). Every segment is 6 long and stays inside the 1280x720 frame.
    double t = i * 0.37;
    x0 = 640 + 500 * std::sin(t * 0.11) + 20 * std::cos(t);
    y0 = 360 + 300 * std::cos(t * 0.07) + 20 * std::sin(t);
    x1 = x0 + 6 * std::cos(t * 1.3);
    y1 = y0 + 6 * std::sin(t * 1.3);
}

void reveal_ours(benchmark::State& state) {
    const int n = int(state.range(0));
    // The canvas is kept across segments and iterations without being cleared, so later iterations
    // redraw the same marks over the earlier ones.
    auto canvas = BitmapData::create(kW, kH, true, 0);
    auto seg = Shape::create();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double x0, y0, x1, y1;
            segment(i, x0, y0, x1, y1);
            Graphics& g = seg->graphics();
            // The one shape is reused and must be emptied each time. Otherwise it would still hold
            // all earlier segments, and every draw would repeat them, making the cost grow with i.
            g.clear();
            g.lineStyle(3, 0x202020, 1, false, LineScaleMode::Normal, CapsStyle::Round, JointStyle::Round);
            g.moveTo(x0, y0);
            g.lineTo(x1, y1);
            canvas->draw(*seg, {}, {}, BlendMode::Normal, std::nullopt, true);
        }
        benchmark::DoNotOptimize(canvas->data());
    }
    // Counting segments as items gives a rate per segment that can be compared directly between N
    // = 1000 and N = 10000.
    state.SetItemsProcessed(state.iterations() * n);
}

void reveal_baseline(benchmark::State& state) {
    const int n = int(state.range(0));
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double x0, y0, x1, y1;
            segment(i, x0, y0, x1, y1);
            // A new context for each segment matches the separate draw call that the other side
            // makes for each segment.
            cairo_t* cr = cairo_create(canvas);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST); // the quality BitmapData::draw uses by default
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_set_line_width(cr, 3);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
            cairo_stroke(cr);
            cairo_destroy(cr);
        }
        cairo_surface_flush(canvas);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
    }
    cairo_surface_destroy(canvas);
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- one display frame of a reveal through a mask: a cached 800x600
// picture shown through a cached vector drawing that already holds N strokes
// and gains 40 more this frame. Baseline: plain Cairo strokes the 40 new
// segments onto a persistent mask surface and paints the picture through it.

void revealFrame_ours(benchmark::State& state) {
    // The whole scene is set up before the loop. The vector drawing in reveal acts as the mask of
    // the picture, and both are marked for caching.
    const int n = int(state.range(0));
    auto holder = Sprite::create();
    auto shown = Bitmap::create(picture(800, 600, false));
    shown->setCacheAsBitmap(true);
    auto reveal = Sprite::create();
    auto strokes = Shape::create();
    reveal->addChild(strokes);
    reveal->setCacheAsBitmap(true);
    holder->addChild(shown);
    holder->addChild(reveal);
    shown->setMask(reveal);
    // Appends a stroke and never clears, so the drawing keeps growing. The line style is set only
    // with stroke 0 and holds for all later ones, so strokes must be added in order from 0.
    auto add = [&](int i) {
        double x0, y0, x1, y1;
        segment(i, x0, y0, x1, y1);
        Graphics& g = strokes->graphics();
        if (i == 0) g.lineStyle(3, 0);
        // The segments are laid out for 1280x720; the factors 0.6 and 0.8 bring them inside the
        // 800x600 picture, for example (660, 660) to (396, 528).
        g.moveTo(x0 * 0.6, y0 * 0.8);
        g.lineTo(x1 * 0.6, y1 * 0.8);
    };
    for (int i = 0; i < n; ++i) add(i);
    auto target = BitmapData::create(800, 600, true, 0);
    holder->setX(0);
    // An untimed first draw deals with the N existing strokes, so the loop measures frames that
    // each add only 40.
    target->draw(*holder);
    // The index runs on across iterations: after k frames the drawing holds N + 40k strokes, so N
    // is only the starting size.
    int next = n;
    for (auto _ : state) {
        for (int k = 0; k < 40; ++k) add(next++);
        // The target is transparent and reused, so the last frame has to be wiped before the next
        // is drawn.
        target->fillRect(target->rect(), 0);
        target->draw(*holder);
        benchmark::DoNotOptimize(target->data());
    }
}

void revealFrame_baseline(benchmark::State& state) {
    const int n = int(state.range(0));
    auto pic = picture(800, 600, false);
    // The mask needs only coverage, so one alpha byte per pixel is enough. It persists between
    // frames, which is why only the new strokes have to be added.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 800, 600);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    // Adds segments from up to but not including to, gathered in one path and stroked once. The
    // context's default source is opaque black, which writes full coverage into the mask.
    auto strokeRange = [&](int from, int to) {
        cairo_t* cr = cairo_create(mask);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (int i = from; i < to; ++i) {
            double x0, y0, x1, y1;
            segment(i, x0, y0, x1, y1);
            cairo_move_to(cr, x0 * 0.6, y0 * 0.8);
            cairo_line_to(cr, x1 * 0.6, y1 * 0.8);
        }
        cairo_stroke(cr);
        cairo_destroy(cr);
    };
    strokeRange(0, n);
    int next = n;
    for (auto _ : state) {
        strokeRange(next, next + 40);
        next += 40;
        cairo_t* cr = cairo_create(target);
        // With the source operator, painting transparent black replaces the old pixels; with the
        // over operator it would leave them unchanged. Over is then restored for the picture.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(cr, pic->surface(), 0, 0);
        // Paints the picture through the mask's alpha, so it shows only where strokes have been
        // drawn.
        cairo_mask_surface(cr, mask, 0, 0);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(mask);
    cairo_surface_destroy(target);
}

// ---- encoders on a 1280x720 picture.

cairo_status_t toVector(void* closure, const unsigned char* data, unsigned int len) {
    // Cairo hands over the PNG in several chunks, so each is appended. The closure is the vector
    // passed to cairo_surface_write_to_png_stream.
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + len);
    return CAIRO_STATUS_SUCCESS;
}

void png_ours(benchmark::State& state) {
    auto pic = picture(kW, kH, true);
    for (auto _ : state) benchmark::DoNotOptimize(PNGEncoder::encode(*pic));
}

void png_baseline(benchmark::State& state) {
    auto pic = picture(kW, kH, true);
    for (auto _ : state) {
        // A new vector for each iteration, since toVector only appends and a reused one would
        // collect every encoded file.
        std::vector<uint8_t> out;
        cairo_surface_write_to_png_stream(pic->surface(), toVector, &out);
        benchmark::DoNotOptimize(out);
    }
}

void jpeg_ours(benchmark::State& state) {
    // JPEG has no alpha, so this picture is opaque. The quality of 80 must match the value in
    // jpeg_beaseline for the ratio to mean anything.
    auto pic = picture(kW, kH, false);
    JPEGEncoder enc(80);
    for (auto _ : state) benchmark::DoNotOptimize(enc.encode(*pic));
}

// libjpeg-turbo alone, fed the same pixels as RGB rows.
void jpeg_baseline(benchmark::State& state) {
    auto pic = picture(kW, kH, false);
    std::vector<uint8_t> line(kW * 3);
    for (auto _ : state) {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error handler has to be in place before jpeg_create_compress, which already reports
        // through it. The standard handler ends the process on a fatal error.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 the library allocates the output itself and enlarges it as
        // needed. The caller owns it afterwards, hence the free at the end of the iteration.
        jpeg_mem_dest(&c, &buf, &size);
        c.image_width = kW;
        c.image_height = kH;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set first. The quality comes
        // after, because the defaults would overwrite it.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 80, TRUE);
        jpeg_start_compress(&c, TRUE);
        // jpeg_write_scanlines advances next_scanline, which is what ends this loop; each pass
        // hands over one row.
        while (c.next_scanline < c.image_height) {
            const uint32_t* in = pic->row(int(c.next_scanline));
            for (int x = 0; x < kW; ++x) {
                // Unpacks the ARGB word into R, G, B bytes and drops alpha. The picture is opaque,
                // so premultiplied and plain colour are the same here.
                line[x * 3] = uint8_t(in[x] >> 16);
                line[x * 3 + 1] = uint8_t(in[x] >> 8);
                line[x * 3 + 2] = uint8_t(in[x]);
            }
            JSAMPROW r = line.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        // Finishing writes out the remaining data and sets buf and size to their final values, so
        // the buffer must not be read before this.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        benchmark::DoNotOptimize(buf);
        free(buf);
    }
}

} // namespace

// Each pair shares a name up to the last part, so ours and baseline can be matched for the ratio.
// The two starting sizes show whether the frame cost depends on the strokes already drawn.
BENCHMARK(revealFrame_ours)->Name("reveal_mask_frame/ours")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(revealFrame_baseline)->Name("reveal_mask_frame/baseline")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(composite_ours)->Name("composite_50_bitmaps_1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(composite_baseline)->Name("composite_50_bitmaps_1280x720/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(blur_ours)->Name("blur_512x512/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(blur_baseline)->Name("blur_512x512/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(shadow_ours)->Name("drop_shadow_512x512/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(shadow_baseline)->Name("drop_shadow_512x512/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(reveal_ours)->Name("reveal_strokes/ours")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(reveal_baseline)->Name("reveal_strokes/baseline")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(png_ours)->Name("png_encode_1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(png_baseline)->Name("png_encode_1280x720/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(jpeg_ours)->Name("jpeg_encode_1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(jpeg_baseline)->Name("jpeg_encode_1280x720/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
