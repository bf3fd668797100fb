// The bitmap import, unpaced, on a photo-like 1024 x 768 JPEG made here.
//
// bitmap_import_1024x768/ours: decode, the PNG copy and the analysis
// bitmap, the palette, every colour's outlines and the documents of tiles 1
// and 2 (outlines only, and outlines over the embedded picture).
// bitmap_import_1024x768/baseline: the same steps from well-known parts:
// libjpeg decoding, Cairo scaling to the same two sizes, libpng writing the
// copy, libpotrace tracing the same colour masks, SVG path text of its
// curves and Base64 of the copy, twice (one document without the picture).
//
// import_trace_masks/ours|baseline: tracing and writing alone, on the masks
// of the analysis above: our outlines and document text against libpotrace
// with path text.
//
// bitmap_import_6000x4000/peak_memory: one import of a camera-sized JPEG,
// with the process's peak memory as a counter.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>
#include <potracelib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/screens/edit/images/BitmapImportTracing.h"
#include "platform/codec/Base64.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"

namespace {

// Sky, sun, hills, a house and grain: many colours, soft edges. Written
// row by row with libjpeg, so that camera sizes need no bitmap of ours.
std::vector<uint8_t> photo(int w, int h) {
    // Shapes are placed by fractions of the width and height, so each size shows the same scene.
    // The seed is fixed, which makes the bytes the same on each run with the same libjpeg.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // With a null buffer and size 0, libjpeg allocates the memory itself and enlarges it as
    // needed. It belongs to the caller afterwards, hence the free() at the end.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality then
    // adjusts the tables made here.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(w) * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            // Painted from back to front: each test below overwrites the colour chosen so far, so
            // the order decides what covers what, with the door last, over the house.
            double r = 120 + 100 * fy, g = 170 + 60 * fy, bl = 240 - 40 * fy;
            const double sx = fx - 0.8, sy = fy - 0.2;
            if (sx * sx + sy * sy < 0.01) r = 250, g = 220, bl = 60;
            const double hill = 0.65 + 0.08 * std::sin(fx * 9) + 0.04 * std::sin(fx * 23);
            if (fy > hill) r = 60 + 40 * fy, g = 140 - 30 * fy, bl = 50;
            if (fx > 0.2 && fx < 0.45 && fy > 0.45 && fy < 0.8) r = 200, g = 80, bl = 60;
            if (fx > 0.28 && fx < 0.36 && fy > 0.6 && fy < 0.8) r = 90, g = 60, bl = 40;
            seed = seed * 1103515245u + 12345u;
            // Gives -16 to 15, one value for all three channels, so the grain changes brightness
            // and not hue. The clamp matters in the sun, where 250 + 15 would overflow a byte.
            const double n = double((seed >> 16) & 31) - 16;
            auto c = [&](double v) { return static_cast<unsigned char>(std::clamp(v + n, 0.0, 255.0)); };
            row[size_t(x) * 3] = c(r);
            row[size_t(x) * 3 + 1] = c(g);
            row[size_t(x) * 3 + 2] = c(bl);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Only after jpeg_finish_compress do mem and memSize describe the whole file. They are plain
    // variables, so destroying the compressor does not touch them.
    std::vector<uint8_t> out(mem, mem + memSize);
    std::free(mem);
    return out;
}

const std::vector<uint8_t>& jpeg() {
    static const std::vector<uint8_t> bytes = photo(1024, 768);
    return bytes;
}

// The analysis and its non-empty colour masks, computed once and shared by the benchmarks that
// leave those steps untimed.
struct Prepared {
    BitmapImportTracing::Analysis analysis;
    std::vector<PixelImage> masks;
};

const Prepared& prepared() {
    static const Prepared p = [] {
        Prepared out;
        auto decoded = pv::ImageDecoder::decode(jpeg());
        out.analysis = *BitmapImportTracing::analyse(*decoded.bitmap, 1024);
        for (int i = 0; i < out.analysis.maxColours; ++i) {
            PixelImage m = BitmapImportTracing::maskForColour(out.analysis.simpleColourBitmap,
                                                              out.analysis.colours[size_t(i)].colour);
            // A colour without a mask is dropped, so masks may hold fewer entries than maxColours
            // and its indices need not match those of colours.
            if (m.width > 0) out.masks.push_back(std::move(m));
        }
        return out;
    }();
    return p;
}

std::string ours(const std::vector<uint8_t>& bytes) {
    auto decoded = pv::ImageDecoder::decodeReduced(bytes);
    auto a = BitmapImportTracing::analyse(*decoded.bitmap, 1024);
    // Each call below adds its colour's outlines to this one list, so the tracing is done once and
    // serves both documents.
    std::vector<ColourPoints> points;
    for (int i = 0; i < a->maxColours; ++i)
        BitmapImportTracing::buildPointsForColour(a->simpleColourBitmap, a->colours[size_t(i)].colour, a->scalePoint,
                                                  points);
    std::string one = BitmapImportTracing::createXMLFromPoints(points, a->pngSize, 0, true, a->pngBytes);
    std::string two = BitmapImportTracing::createXMLFromPoints(points, a->pngSize, 0, false, a->pngBytes);
    // Joining them lets callers measure the total size and keeps both results in use.
    return one + two;
}

// --- the baseline's parts ------------------------------------------------

cairo_surface_t* decodeJpeg(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output space, so the override comes after it and before
    // decompression starts. BGRX, an extension of libjpeg-turbo, is the byte order of Cairo's
    // RGB24 on little-endian machines, so rows decode straight into the surface.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(cinfo.output_width), int(cinfo.output_height));
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Cairo may pad its rows, so the offset uses the stride and not width times 4.
        // output_scanline moves on with each row read and ends the loop.
        JSAMPROW row = data + size_t(cinfo.output_scanline) * size_t(stride);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // The pixels were written without Cairo's knowledge; this makes it drop anything it had cached
    // about them.
    cairo_surface_mark_dirty(s);
    return s;
}

// Returns a new ARGB32 surface that the caller must destroy. At an unchanged size it still
// converts: an RGB24 source has no alpha, and the result is opaque, as writePng() needs.
cairo_surface_t* scaled(cairo_surface_t* src, int w, int h) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, double(w) / cairo_image_surface_get_width(src), double(h) / cairo_image_surface_get_height(src));
    cairo_set_source_surface(cr, src, 0, 0);
    // The filter belongs to the source pattern, so it can be set only once the source is in place.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

// Expects an ARGB32 surface with opaque pixels. Cairo stores colour multiplied by alpha and PNG
// does not; at full alpha the two agree, so rows go out unconverted.
std::vector<uint8_t> writePng(cairo_surface_t* s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        nullptr);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Cairo's pixels lie in memory as B, G, R, A on little-endian machines; libpng swaps them to
    // RGBA while writing.
    png_set_bgr(png);
    png_write_info(png, info);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) png_write_row(png, data + size_t(y) * size_t(stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void appendNumber(std::string& out, double v) {
    char buf[32];
    // The trailing space separates a number from the next one, so callers add none: 7.5 becomes
    // "7.50 ".
    std::snprintf(buf, sizeof buf, "%.2f ", v);
    out += buf;
}

// potrace on one mask; its curves as SVG path text.
void potracePaths(const PixelImage& m, potrace_param_t* param, std::string& out) {
    const int bits = int(sizeof(potrace_word) * 8);
    // Words per row, rounded up: a width of 1000 with 64-bit words takes 1063 / 64 = 16.
    const int dy = (m.width + bits - 1) / bits;
    std::vector<potrace_word> words(size_t(dy) * size_t(m.height), 0);
    for (int y = 0; y < m.height; ++y) {
        // potrace counts rows from the bottom, so the mask's top row goes into the last one.
        potrace_word* row = words.data() + size_t(m.height - 1 - y) * size_t(dy);
        for (int x = 0; x < m.width; ++x)
            if (m.pixels[size_t(y) * size_t(m.width) + size_t(x)] != 0)
                row[x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
    }
    potrace_bitmap_t bm{m.width, m.height, dy, words.data()};
    potrace_state_t* st = potrace_trace(param, &bm);
    if (st && st->status == POTRACE_STATUS_OK) {
        for (potrace_path_t* p = st->plist; p; p = p->next) {
            const potrace_curve_t& c = p->curve;
            out += "<path d=\"M";
            // The curve is closed and stores only end points, so it starts where its last segment
            // ends.
            appendNumber(out, c.c[c.n - 1][2].x);
            appendNumber(out, c.c[c.n - 1][2].y);
            for (int i = 0; i < c.n; ++i) {
                // A corner is two straight lines, through point 1 to point 2, and its point 0 is
                // not used. Four numbers after one L draw both. A curve segment takes points 0 and
                // 1 as controls and point 2 as its end.
                if (c.tag[i] == POTRACE_CORNER) {
                    out += "L";
                    appendNumber(out, c.c[i][1].x);
                    appendNumber(out, c.c[i][1].y);
                } else {
                    out += "C";
                    appendNumber(out, c.c[i][0].x);
                    appendNumber(out, c.c[i][0].y);
                    appendNumber(out, c.c[i][1].x);
                    appendNumber(out, c.c[i][1].y);
                }
                appendNumber(out, c.c[i][2].x);
                appendNumber(out, c.c[i][2].y);
            }
            out += "Z\" stroke=\"#000\" fill=\"none\"/>\n";
        }
    }
    potrace_state_free(st);
}

std::string baselineTraceAndWrite(const std::vector<PixelImage>& masks, potrace_param_t* param) {
    std::string paths;
    for (const auto& m : masks) potracePaths(m, param, paths);
    return paths;
}

void bitmap_import_ours(benchmark::State& state) {
    const auto& bytes = jpeg();
    size_t size = 0;
    for (auto _ : state) {
        std::string docs = ours(bytes);
        size = docs.size();
        benchmark::DoNotOptimize(docs.data());
    }
    state.counters["bytes"] = double(size);
}

void bitmap_import_baseline(benchmark::State& state) {
    const auto& bytes = jpeg();
    const Prepared& p = prepared();
    // The size our analysis chose for its reduced bitmap, so that the baseline scales to the same
    // one.
    const int aw = p.analysis.simpleColourBitmap.width, ah = p.analysis.simpleColourBitmap.height;
    potrace_param_t* param = potrace_param_default();
    size_t size = 0;
    for (auto _ : state) {
        cairo_surface_t* src = decodeJpeg(bytes);
        cairo_surface_t* copy = scaled(src, cairo_image_surface_get_width(src), cairo_image_surface_get_height(src));
        // Made for the cost of the scaling step; the tracing below works on the masks prepared
        // beforehand, so separating the colours is not part of the baseline's time.
        cairo_surface_t* small = scaled(src, aw, ah);
        std::vector<uint8_t> png = writePng(copy);
        // Traced once and used in both documents, as ours() does with its points.
        std::string paths = baselineTraceAndWrite(p.masks, param);
        std::string one = "<svg>" + paths + "</svg>";
        std::string two = "<svg><image href=\"data:image/png;base64," + pv::Base64::encode(png) + "\"/>" + paths + "</svg>";
        size = one.size() + two.size();
        benchmark::DoNotOptimize(one.data());
        benchmark::DoNotOptimize(two.data());
        // Freed inside the loop, because each iteration creates three new surfaces.
        cairo_surface_destroy(small);
        cairo_surface_destroy(copy);
        cairo_surface_destroy(src);
    }
    potrace_param_free(param);
    state.counters["bytes"] = double(size);
}

void trace_masks_ours(benchmark::State& state) {
    const Prepared& p = prepared();
    const auto& a = p.analysis;
    size_t size = 0;
    // An empty picture keeps PNG bytes out of this measurement; the document holds outlines only.
    const std::vector<uint8_t> noPicture;
    for (auto _ : state) {
        // Must start empty in each iteration, since buildPointsForColour() appends to it.
        std::vector<ColourPoints> points;
        for (int i = 0; i < a.maxColours; ++i)
            BitmapImportTracing::buildPointsForColour(a.simpleColourBitmap, a.colours[size_t(i)].colour, a.scalePoint,
                                                      points);
        std::string doc = BitmapImportTracing::createXMLFromPoints(points, a.pngSize, 0, true, noPicture);
        size = doc.size();
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["bytes"] = double(size);
}

void trace_masks_baseline(benchmark::State& state) {
    const Prepared& p = prepared();
    potrace_param_t* param = potrace_param_default();
    size_t size = 0;
    for (auto _ : state) {
        std::string paths = baselineTraceAndWrite(p.masks, param);
        size = paths.size();
        benchmark::DoNotOptimize(paths.data());
    }
    potrace_param_free(param);
    state.counters["bytes"] = double(size);
}

// One import of a 6000 x 4000 camera picture: the process's peak memory
// after it (and before it, with the picture's JPEG made) as counters.
void import_6000x4000_peak(benchmark::State& state) {
    // photo() holds one row of 18,000 bytes and the compressed output, never the full bitmap, so
    // making the picture adds little to the peak.
    const std::vector<uint8_t> big = photo(6000, 4000);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    size_t size = 0;
    for (auto _ : state) size = ours(big).size();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a high-water mark for the whole process, in KiB on Linux, and never falls.
    // Benchmarks run earlier in the same process count too, so the figure describes the import
    // only when this one is run alone through the benchmark filter.
    state.counters["peak_rss_kib"] = double(after.ru_maxrss);
    state.counters["rss_before_kib"] = double(before.ru_maxrss);
    state.counters["bytes"] = double(size);
}

} // namespace

BENCHMARK(bitmap_import_ours)->Name("bitmap_import_1024x768/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(bitmap_import_baseline)->Name("bitmap_import_1024x768/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(trace_masks_ours)->Name("import_trace_masks/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(trace_masks_baseline)->Name("import_trace_masks/baseline")->Unit(benchmark::kMicrosecond);

// One iteration, because repeating the import could not lower the peak and would only take longer.
BENCHMARK(import_6000x4000_peak)->Name("bitmap_import_6000x4000/peak_memory")->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
