// Reading and writing a whole project document of 500 elements: parse the
// text, read every element record by the reading rules (nested content,
// filters, options, hands), write the document again and serialise it.
// The baseline is pugixml alone parsing and serialising the same text, the
// floor any reader on top of it pays, so the ratio shows what the element
// model's reading and writing rules cost. Items are elements.
#include "app/dataStore/AppData.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/drawing/ElementProperties.h"
#include "platform/codec/Xml.h"
#include "platform/core/Log.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// Sets both the size of the generated document and the item count reported to the benchmark
// library. The registered names spell out 500, so they must change along with it.
constexpr int kElements = 500;

// Builds the project in memory and lets writeProject turn it into text, so the input has the shape
// the writer itself produces. The store must already hold at least one hand, because front() is
// taken without a check.
std::string makeDocument(AppData& store) {
    ProjectState p;
    p.uniqueID = 4242;
    p.drawingName = "Benchmark";
    p.defaultHand = store.hands.front();
    for (int i = 0; i < kElements; ++i) {
        std::unique_ptr<ElementProperties> e;
        // Every fifth element is text and the rest are drawings: 100 text elements and 400
        // drawings out of 500.
        if (i % 5 == 4) {
            e = std::make_unique<ElementProperties>("text", "", nullptr, "Line " + std::to_string(i));
        } else {
            // Each drawing gets its own SVG tree, and the index is mixed into the path data so the
            // drawings are not all alike.
            auto svg = std::make_shared<pugi::xml_document>();
            std::ostringstream s;
            s << R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="150"><g stroke="#123456" fill="none">)";
            for (int k = 0; k < 6; ++k)
                s << "<path d=\"M" << k * 7 << " " << i % 90 << " C 10 20 30 " << k << " 40." << k << " 50 L 90 " << k * 3 << "\"/>";
            s << "</g></svg>";
            pv::Xml::parse(*svg, s.str());
            e = std::make_unique<ElementProperties>("drawing", "", svg);
            e->filters = {VantrelFilter("drop", 3, 40), VantrelFilter("brightness", -1, 20)};
        }
        e->elementID = uint32_t(1000 + i);
        e->currentPos = pv::Point(i * 13.25, i * -7.5);
        e->scales = pv::Point(0.75, 1.25);
        // Only some elements carry camera values: indices 0, 7, 14 up to 497, which is 72 of the
        // 500.
        if (i % 7 == 0) {
            e->cameraPosition = pv::Point(-i, i);
            e->cameraScale = 1.5;
            e->cameraCanvasWidHei = pv::Point(1280, 720);
        }
        p.elements.push_back(std::move(e));
    }
    return pv::Xml::toString(*PlotletFileStructure::writeProject(p));
}

// Holds what both benchmarks share. The order in the constructor matters: the temporary directory
// is made and named in PENVELLA_HOME before AppData is constructed, and the text is made last
// because makeDocument needs the store.
struct Setup {
    std::filesystem::path home;
    std::unique_ptr<AppData> store;
    std::string text;
    Setup() {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template has to be a writable
        // string and not a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-bench-XXXXXX").string();
        home = mkdtemp(tmpl.data());
        setenv("PENVELLA_HOME", home.c_str(), 1);
        pv::Log::setStderrLevel(5);
        store = std::make_unique<AppData>();
        text = makeDocument(*store);
    }
    ~Setup() { std::filesystem::remove_all(home); }
};

// The static is built on the first call and reused afterwards. Both benchmarks call this before
// their loops, so building the document is never timed and both work on the same bytes.
Setup& setup() {
    static Setup s;
    return s;
}

void projectDoc_ours(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        pugi::xml_document doc;
        pv::Xml::parse(doc, s.text);
        ProjectState p = PlotletFileStructure::readProject(doc, *s.store, 1);
        // The document writeProject returns is a temporary that lives until the end of this
        // statement, long enough to be serialised.
        std::string out = pv::Xml::toString(*PlotletFileStructure::writeProject(p));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.SetBytesProcessed(state.iterations() * int64_t(s.text.size()));
}

void projectDoc_baseline(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy of the text, so the shared string stays intact for the
        // next iteration.
        doc.load_buffer(s.text.data(), s.text.size());
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        benchmark::DoNotOptimize(out.str().data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
    state.SetBytesProcessed(state.iterations() * int64_t(s.text.size()));
}

} // namespace

BENCHMARK(projectDoc_ours)->Name("project_doc_500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(projectDoc_baseline)->Name("project_doc_500/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
