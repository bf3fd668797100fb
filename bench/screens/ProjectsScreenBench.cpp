// The projects screen over an index of 1,000 (and 5,000) projects.
//
// projects_list_N/ours: the screen built until its local list is built,
// sorted and laid out (index read by the project store, a stat per project
// file, one card per project, the grid's layout); the thumbnail loads that
// layout starts are only started here and belong to projects_show. Baseline: the index alone read with pugixml
// and one stat per project file, the least any listing pays.
//
// projects_show_1000/ours: the same until the first page is drawn with its
// thumbnails decoded. Baseline: the index read, the first page's thumbnails
// decoded with libpng and drawn scaled into a screen-sized surface with
// plain Cairo: the work a page of pictures cannot avoid.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/DrawingData.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/projects/EachProjectCard.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Stage.h"
#include "platform/shell/HeadlessStage.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;

struct Home {
    std::filesystem::path root;
    explicit Home(int projects) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-bench-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        setenv("PENVELLA_HOME", root.c_str(), 1);
        pv::Log::setStderrLevel(5);
        DrawGlobals::setStoragePaths();
        // A thumbnail at the size projects store theirs, with some detail to decode.
        pv::BitmapData thumb(DrawGlobals::DRAW_THUMBNAIL_WIDTH, DrawGlobals::DRAW_THUMBNAIL_HEIGHT, false);
        for (int y = 0; y < thumb.height(); y += 8)
            for (int x = 0; x < thumb.width(); x += 8)
                thumb.fillRect({double(x), double(y), 8, 8}, 0xFF000000u | (uint32_t((x * 7) ^ (y * 13)) & 0xFFFFFFu));
        const auto png = pv::PNGEncoder::encode(thumb);
        DrawingData::xmlDrawData.reset();
        for (int i = 0; i < projects; ++i) {
            const uint32_t id = uint32_t(100000 + i);
            const std::string file = std::to_string(id) + ".drawing";
            DrawingData::appendItem("Project " + std::to_string(i), id, file, i % 10 == 0 ? "Folder" : "");
            DrawGlobals::docsPath(file).writeFile(pv::Bytes{'P', 'K'});
            DrawGlobals::docsPath(file + ".thumb").writeFile(png);
        }
        DrawingData::writeDataFile();
        DrawingData::xmlDrawData.reset();
    }
    ~Home() {
        DrawingData::xmlDrawData.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path docs(const std::string& name) const { return root / "Documents" / name; }
};

Home& home(int projects) {
    // One storage folder at a time, made on first use.
    static std::unique_ptr<Home> current;
    static int size = -1;
    if (size != projects) {
        current.reset();
        current = std::make_unique<Home>(projects);
        size = projects;
    }
    return *current;
}

struct Screen {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    pv::HeadlessStage host{loop, kScreenW, kScreenH};
    std::shared_ptr<BrowseProjects> screen;
    // The screen made and its list laid out at once (the grid would wait
    // for the additions to settle); thumbnail loads are only started.
    Screen() {
        SupportLog::resetRun();
        DrawGlobals::stage = host.stagePtr();
        DrawGlobals::screenWidth = kScreenW;
        DrawGlobals::screenHeight = kScreenH;
        VantrelBus::init();
        DrawingData::xmlDrawData.reset();
        DrawingData::openOrCreateData();
        screen = std::make_shared<BrowseProjects>();
        InstantDialog::showOnDisplayRoot(screen);
        screen->projectList->refresh();
    }
    ~Screen() {
        screen->hide(false);
        screen.reset();
        loop.advance(1000);
        DrawGlobals::stage.reset();
    }
    std::vector<EachProjectCard*> firstPage() {
        std::vector<EachProjectCard*> out;
        const int perPage = screen->projectList->itemsAcross() * screen->projectList->itemsDown();
        const auto& laid = screen->projectList->laidTiles();
        for (int i = 0; i < perPage && i < int(laid.size()); ++i)
            if (auto* c = dynamic_cast<EachProjectCard*>(laid[size_t(i)]->displayObject.get())) out.push_back(c);
        return out;
    }
};

// The index text, read and parsed, and a stat of each project file: what
// any listing of the index pays.
int readIndexAlone(const Home& h, std::vector<std::string>* thumbs) {
    pugi::xml_document doc;
    doc.load_file(h.docs(DrawingData::DRAW_DATA).c_str());
    int found = 0;
    for (auto item : doc.child("data").children("item")) {
        struct stat st {};
        const std::string file = item.child("enclosure").attribute("url").value();
        if (::stat(h.docs(file).c_str(), &st) == 0) ++found;
        if (thumbs) thumbs->push_back(item.child("media:thumbnail").attribute("url").value());
    }
    return found;
}

template <int N>
void projectsList_ours(benchmark::State& state) {
    home(N);
    for (auto _ : state) {
        auto s = std::make_unique<Screen>();
        if (s->screen->cards().size() != std::size_t(N)) {
            state.SkipWithError(("cards: " + std::to_string(s->screen->cards().size())).c_str());
            break;
        }
        benchmark::DoNotOptimize(s->screen->projectList->laidTiles().size());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * N);
}

template <int N>
void projectsList_baseline(benchmark::State& state) {
    const Home& h = home(N);
    for (auto _ : state) benchmark::DoNotOptimize(readIndexAlone(h, nullptr));
    state.SetItemsProcessed(state.iterations() * N);
}

void projectsShow_ours(benchmark::State& state) {
    home(1000);
    for (auto _ : state) {
        auto s = std::make_unique<Screen>();
        auto page = s->firstPage();
        s->loop.runUntil(
            [&] {
                for (auto* c : page)
                    if (!c->thumbnailDecoded()) return false;
                return true;
            },
            60000);
        auto shot = s->host.snapshot();
        benchmark::DoNotOptimize(shot.get());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// How many cards the first page shows (the same grid as the screen's).
std::size_t firstPageCards() {
    static const std::size_t n = [] {
        home(1000);
        Screen s;
        return s.firstPage().size();
    }();
    return n;
}

void projectsShow_baseline(benchmark::State& state) {
    const Home& h = home(1000);
    const std::size_t cards = firstPageCards();
    for (auto _ : state) {
        std::vector<std::string> thumbs;
        readIndexAlone(h, &thumbs);
        cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kScreenW, kScreenH);
        cairo_t* cr = cairo_create(screen);
        for (std::size_t i = 0; i < cards && i < thumbs.size(); ++i) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, h.docs(thumbs[i]).c_str())) continue;
            image.format = PNG_FORMAT_BGRA;
            std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
            png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
            cairo_surface_t* picture = cairo_image_surface_create_for_data(
                pixels.data(), CAIRO_FORMAT_ARGB32, int(image.width), int(image.height), int(image.width * 4));
            cairo_save(cr);
            cairo_translate(cr, double(i % 3) * 300, double(i / 3) * 180);
            cairo_scale(cr, 292.0 / image.width, 165.0 / image.height);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(picture);
        }
        cairo_surface_flush(screen);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(screen));
        cairo_destroy(cr);
        cairo_surface_destroy(screen);
    }
}

} // namespace

BENCHMARK(projectsList_ours<1000>)->Name("projects_list_1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(projectsList_baseline<1000>)->Name("projects_list_1000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(projectsList_ours<5000>)->Name("projects_list_5000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(projectsList_baseline<5000>)->Name("projects_list_5000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(projectsShow_ours)->Name("projects_show_1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(projectsShow_baseline)->Name("projects_show_1000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
