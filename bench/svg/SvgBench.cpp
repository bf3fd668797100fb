// The SVG engine beside librsvg on the same documents, in the same run:
// generated drawings and fixtures both draw fully; the gradient, pattern,
// blur, text and image documents exercise the paint servers, filters, text
// fields and picture decoding (text is laid out in each renderer's own way).
//
//   prepare_<doc>/ours   parse, build the node tree, render every level
//                        frame by frame into the display tree's vector
//                        drawing, capture the strokes, kill the tree: the
//                        engine's whole job for an element.
//   picture_<doc>/ours   the same, then the picture rasterised once at its
//                        own size, as an element's preparation does next.
//   */baseline           librsvg parsing the text and rendering it into a
//                        Cairo surface of the same size.
//
// The picture pair is the fair end-to-end one (text in, pixels out); the
// prepare pair shows the engine's own share.
#include "app/svg/core/SVGViewer.h"

#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/codec/Base64.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = 400, kH = 300;

// A drawing of `count` shapes in nested groups with transforms: paths with
// cubics and arcs, circles, rects, lines and polygons; stroked, or (like
// most clip art) filled only.
std::string makeDrawing(int count, bool stroked = true) {
    std::mt19937 rng(count);
    std::uniform_real_distribution<double> u(0, 1);
    auto n = [&](double lo, double hi) { return std::to_string(int(lo + u(rng) * (hi - lo))); };
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kW << "\" height=\"" << kH << "\" viewBox=\"0 0 "
      << kW << " " << kH << "\">";
    int open = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 25 == 0) {
            while (open > 0 && u(rng) < 0.5) {
                s << "</g>";
                --open;
            }
            if (open < 4) {
                s << "<g transform=\"translate(" << n(-20, 20) << "," << n(-20, 20) << ") rotate(" << n(-10, 10)
                  << ")\"";
                if (stroked)
                    s << " stroke=\"#" << (i % 2 ? "336699" : "993333") << "\" stroke-width=\"" << n(1, 4) << "\"";
                else
                    s << " fill=\"#" << (i % 2 ? "336699" : "993333") << "\"";
                s << ">";
                ++open;
            }
        }
        switch (i % 5) {
        case 0:
            s << "<path" << (stroked ? " fill=\"none\"" : "") << " d=\"M" << n(0, kW) << " " << n(0, kH) << " C" << n(0, kW) << " " << n(0, kH)
              << " " << n(0, kW) << " " << n(0, kH) << " " << n(0, kW) << " " << n(0, kH) << " A" << n(5, 40) << " "
              << n(5, 40) << " " << n(0, 90) << " 0 1 " << n(0, kW) << " " << n(0, kH) << " q10 10 20 0 t20 0\"/>";
            break;
        case 1:
            s << "<circle cx=\"" << n(0, kW) << "\" cy=\"" << n(0, kH) << "\" r=\"" << n(2, 30)
              << "\" fill=\"#eecc88\"/>";
            break;
        case 2:
            s << "<rect x=\"" << n(0, kW) << "\" y=\"" << n(0, kH) << "\" width=\"" << n(5, 60) << "\" height=\""
              << n(5, 60) << "\" fill=\"#88ccee\"/>";
            break;
        case 3:
            s << "<line x1=\"" << n(0, kW) << "\" y1=\"" << n(0, kH) << "\" x2=\"" << n(0, kW) << "\" y2=\""
              << n(0, kH) << "\"/>";
            break;
        default:
            s << "<polygon fill=\"#aaddaa\" points=\"" << n(0, kW) << "," << n(0, kH) << " " << n(0, kW) << ","
              << n(0, kH) << " " << n(0, kW) << "," << n(0, kH) << "\"/>";
            break;
        }
    }
    while (open-- > 0) s << "</g>";
    s << "</svg>";
    return s.str();
}

std::string header() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(kW) + "\" height=\"" + std::to_string(kH) + "\">";
}

// `count` shapes, each filled with one of a few gradients, some of which
// inherit their stops from another (href chains), linear and radial.
std::string makeGradients(int count) {
    std::ostringstream s;
    s << header() << "<defs>"
      << "<linearGradient id=\"base\"><stop offset=\"0\" stop-color=\"#f0c020\"/><stop offset=\"0.5\" "
         "stop-color=\"#d04020\"/><stop offset=\"1\" stop-color=\"#2040a0\"/></linearGradient>"
      << "<linearGradient id=\"l1\" xlink:href=\"#base\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>"
      << "<linearGradient id=\"l2\" xlink:href=\"#l1\" spreadMethod=\"reflect\" x2=\"0.3\"/>"
      << "<radialGradient id=\"r1\" xlink:href=\"#base\" fx=\"0.3\" fy=\"0.3\"/>"
      << "<radialGradient id=\"r2\" xlink:href=\"#r1\" gradientUnits=\"userSpaceOnUse\" cx=\"200\" cy=\"150\" "
         "r=\"120\" spreadMethod=\"repeat\"/>"
      << "</defs>";
    const char* ids[] = {"base", "l1", "l2", "r1", "r2"};
    std::mt19937 rng(count);
    std::uniform_int_distribution<int> x(0, kW - 60), y(0, kH - 60), w(10, 60);
    for (int i = 0; i < count; ++i)
        s << "<path d=\"M" << x(rng) << " " << y(rng) << " l" << w(rng) << " 0 l0 " << w(rng) << " l-" << w(rng)
          << " 0 z\" fill=\"url(#" << ids[i % 5] << ")\"/>";
    s << "</svg>";
    return s.str();
}

// One pattern tile (shapes of its own) filling `count` shapes.
std::string makePattern(int count) {
    std::ostringstream s;
    s << header() << "<defs><pattern id=\"p\" width=\"12\" height=\"12\" patternUnits=\"userSpaceOnUse\">"
      << "<circle cx=\"6\" cy=\"6\" r=\"4\" fill=\"#336699\"/><path d=\"M0 0 L12 12\" stroke=\"#993333\"/>"
      << "</pattern></defs>";
    for (int i = 0; i < count; ++i)
        s << "<path d=\"M" << (i * 37) % (kW - 40) << " " << (i * 53) % (kH - 40) << " h40 v40 h-40 z\" "
          << "fill=\"url(#p)\"/>";
    s << "</svg>";
    return s.str();
}

// `count` groups blurred by growing amounts.
std::string makeBlur(int count) {
    std::ostringstream s;
    s << header() << "<defs>";
    for (int i = 0; i < count; ++i)
        s << "<filter id=\"b" << i << "\"><feGaussianBlur stdDeviation=\"" << 1 + i % 6 << "\"/></filter>";
    s << "</defs>";
    for (int i = 0; i < count; ++i)
        s << "<g filter=\"url(#b" << i << ")\"><circle cx=\"" << (i * 47) % kW << "\" cy=\"" << (i * 31) % kH
          << "\" r=\"20\" fill=\"#2a6f3c\"/></g>";
    s << "</svg>";
    return s.str();
}

// `count` lines of text with spans in two sizes and styles.
std::string makeText(int count) {
    std::ostringstream s;
    s << header();
    for (int i = 0; i < count; ++i)
        s << "<text x=\"10\" y=\"" << 14 + (i * 14) % (kH - 20) << "\" font-family=\"sans-serif\" font-size=\"12\">"
          << "Line " << i << " of the <tspan font-weight=\"bold\">story</tspan> with <tspan font-size=\"9\" "
          << "fill=\"#993333\">small print</tspan></text>";
    s << "</svg>";
    return s.str();
}

// `count` embedded pictures (one 32 x 32 PNG, placed at different sizes).
std::string makeImages(int count) {
    auto b = pv::BitmapData::create(32, 32, true, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) b->setPixel32(x, y, 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x80);
    const std::string address = "data:image/png;base64," + pv::Base64::encode(pv::PNGEncoder::encode(*b));
    std::ostringstream s;
    s << header();
    for (int i = 0; i < count; ++i)
        s << "<image x=\"" << (i * 41) % (kW - 60) << "\" y=\"" << (i * 29) % (kH - 60) << "\" width=\""
          << 20 + i % 40 << "\" height=\"" << 20 + (i * 7) % 40 << "\" xlink:href=\"" << address << "\"/>";
    s << "</svg>";
    return s.str();
}

std::string readFixture(const char* name) {
    std::ifstream in(std::string(PENVELLA_FIXTURE_DIR) + "/svg/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void prepareOurs(benchmark::State& state, const std::string& doc, bool rasterise) {
    pv::Log::setSink([](int, std::string_view, std::string_view) {});
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    std::size_t strokes = 0;
    for (auto _ : state) {
        auto viewer = std::make_shared<SVGViewer>();
        bool done = false;
        pv::Connection c = viewer->addEventListener(SVGViewer::ALL_DONE, [&](pv::Event&) { done = true; });
        viewer->setXmlText(doc);
        while (!done) loop.runFrames(1);
        strokes = viewer->allCommands->size();
        if (rasterise) {
            auto bmp = pv::BitmapData::create(kW, kH, true, 0x00000000);
            bmp->draw(*viewer);
            benchmark::DoNotOptimize(bmp->getPixel32(kW / 2, kH / 2));
        }
        viewer->kill();
    }
    state.counters["strokes"] = double(strokes);
    pv::Log::setSink(nullptr);
}

void renderBaseline(benchmark::State& state, const std::string& doc) {
    for (auto _ : state) {
        GError* error = nullptr;
        RsvgHandle* handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(doc.data()), doc.size(), &error);
        if (!handle) {
            state.SkipWithError("librsvg could not read the document");
            if (error) g_error_free(error);
            return;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, double(kW), double(kH)};
        rsvg_handle_render_document(handle, cr, &viewport, &error);
        if (error) g_error_free(error);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(handle);
    }
}

struct Case {
    std::string name;
    std::string doc;
};

std::vector<Case> cases() {
    std::vector<Case> list;
    for (int count : {10, 100, 1000, 5000}) list.push_back({"drawing_" + std::to_string(count), makeDrawing(count)});
    list.push_back({"filled_1000", makeDrawing(1000, false)});
    list.push_back({"gradients_200", makeGradients(200)});
    list.push_back({"pattern_50", makePattern(50)});
    list.push_back({"blur_20", makeBlur(20)});
    list.push_back({"text_40", makeText(40)});
    list.push_back({"images_30", makeImages(30)});
    // use_cycles_with_clip is a fuzzer's find that once took seconds; librsvg
    // refuses its bytes (not all UTF-8), so its baseline reports an error.
    for (const char* f : {"nested_groups.svg", "symbol_twice.svg", "clip_path.svg", "path_commands.svg",
                          "use_cycles_with_clip.svg"}) {
        std::string name = f;
        list.push_back({"fixture_" + name.substr(0, name.size() - 4), readFixture(f)});
    }
    return list;
}

const bool registered = [] {
    static const std::vector<Case> all = cases();
    for (const Case& c : all) {
        for (bool raster : {false, true}) {
            const std::string name = (raster ? "picture_" : "prepare_") + c.name;
            benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                         [&c, raster](benchmark::State& s) { prepareOurs(s, c.doc, raster); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                         [&c](benchmark::State& s) { renderBaseline(s, c.doc); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
