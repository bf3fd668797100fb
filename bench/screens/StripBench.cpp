// The element strip's two hot paths.
//
// strip_reorder/ours/N: one drag step of the selected (middle) tile over its
// neighbour and the drop: the list arranges the tiles, the record moves, the
// canvas moves the element and the strip reselects it, opening the room for
// the popup again. strip_reorder/baseline/N is the bare list operation the
// same drop comes down to: a record moved in a std::vector, the child moved
// in its container and the same tile tweens started (the two tiles that
// trade places and the tiles after the popup). The ratio is the strip's own
// overhead; both grow with N only through the tiles that must move.
//
// strip_scroll_frame/N: one frame of a strip of N tiles scrolling: the
// holder moves and the strip's 1024 x 114 area is rendered. Only about ten
// tiles show, so the frame should cost nearly the same at 500 as at 20.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/screens/edit/elementDisplay/CreateItemElement.h"
#include "app/screens/edit/elementDisplay/DragDisplayList.h"
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"
#include "app/screens/edit/elementDisplay/PopupProperties.h"
#include "app/utilities/MultipleSelectionController.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Renderer.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/HeadlessStage.h"
#include "platform/tween/Tween.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Storage for the application's folders, made once for the program.
void useTempHome() {
    static std::string home = [] {
        std::string t = (std::filesystem::temp_directory_path() / "penvella-bench-XXXXXX").string();
        char* made = mkdtemp(t.data());
        return std::string(made ? made : "/tmp");
    }();
    setenv("PENVELLA_HOME", home.c_str(), 1);
}

std::shared_ptr<ElementProperties> record() {
    auto doc = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"50\" height=\"40\"/></svg>");
    auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", doc);
    r->setTargetTime(3000);
    return r;
}

// A canvas of n elements (not prepared: the strip needs only their order and
// thumbnails) and the strip filled from it, on a headless stage.
struct StripWorld {
    pv::ManualClock clock{1767225600000.0};
    pv::EventLoop loop{clock};
    pv::HeadlessStage host{loop, 1024, 768};
    std::unique_ptr<AppData> appData;
    std::shared_ptr<DrawCanvas> canvas;
    std::shared_ptr<ElementDisplayManager> strip;
    pv::Connection shown;

    explicit StripWorld(int n) {
        useTempHome();
        VantrelBus::init();
        DrawGlobals::resetDefaults();
        DrawGlobals::stage = host.stagePtr();
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        MultipleSelectionController::instance().removeAll();
        canvas = std::make_shared<DrawCanvas>();
        canvas->setWidth(1024);
        canvas->setHeight(593);
        host.stage().addChild(canvas);
        auto thumb = pv::BitmapData::create(110, 110, true, 0x80406080);
        for (int i = 0; i < n; ++i) canvas->addElement(record(), false)->snapshot = thumb;
        strip = std::make_shared<ElementDisplayManager>();
        strip->setY(654);
        strip->setWidth(1024);
        host.stage().addChild(strip);
        strip->show(canvas.get());
        strip->populateList();
        shown = canvas->addEventListener(DrawCanvas::SHOW_PROPERTIES, [this](pv::Event&) {
            if (DrawImage* e = canvas->currentEdit) strip->showProperties(e, e->properties, canvas->timeTo(e));
        });
    }
    ~StripWorld() {
        shown.disconnect();
        strip.reset();
        canvas.reset();
        MultipleSelectionController::instance().removeAll();
        DrawGlobals::appData = nullptr;
        DrawGlobals::stage.reset();
    }
    double stageX(double contentX) const { return 16 + strip->list().scrollPosition() + contentX; }
};

void strip_reorder_ours(benchmark::State& state) {
    const int n = int(state.range(0));
    StripWorld w(n);
    auto& input = w.host.input();
    DrawImage* dragged = w.canvas->getDrawImageAtIndex(n / 2);
    dragged->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    w.loop.advance(600);
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto& popup = w.strip->popup();
        const double py = 654 + 30;
        const double px = w.stageX(popup.x() + 60);
        input.pointerMove(px, py);
        input.pointerDown(px, py);
        w.loop.advance(180);
        w.loop.advance(300);
        CreateItemElement* self = w.strip->tileOf(dragged);
        const int at = w.strip->list().elementData.indexOfDO(self);
        CreateItemElement* neighbour = w.strip->tileAt(right ? at + 1 : at - 1);
        const double nx = w.stageX(neighbour->x() + 55);
        state.ResumeTiming();

        input.pointerMove(nx, py);
        input.pointerUp(nx, py);

        state.PauseTiming();
        if (!w.strip->popup().visible()) state.SkipWithError("the drop did not reselect");
        w.loop.advance(600);
        right = !right;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void strip_reorder_baseline(benchmark::State& state) {
    const int n = int(state.range(0));
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    auto holder = pv::Sprite::create();
    std::vector<std::shared_ptr<EachDragElement>> records;
    for (int i = 0; i < n; ++i) {
        auto tile = std::make_shared<CreateItemElement>(nullptr);
        tile->setX(110.0 * i);
        holder->addChild(tile);
        records.push_back(std::make_shared<EachDragElement>(tile, false));
    }
    auto moveTo = [](pv::DisplayObject* o, double x, double seconds) {
        pv::Tween::to(o, {{[o] { return o->x(); }, [o](double v) { o->setX(v); }, x}},
                      {.duration = seconds, .ease = pv::Ease::sineOut});
    };
    int at = n / 2;
    bool right = true;
    for (auto _ : state) {
        const int to = right ? at + 1 : at - 1;
        auto record = records[at];
        records.erase(records.begin() + at);
        records.insert(records.begin() + to, record);
        holder->setChildIndex(record->displayObject.get(), to);
        // The two tiles that trade places, then the room after the popup.
        moveTo(records[at]->displayObject.get(), 110.0 * at, 0.1);
        moveTo(record->displayObject.get(), 110.0 * to, 0.1);
        for (int k = to + 1; k < n; ++k) moveTo(records[k]->displayObject.get(), 110.0 * k + 111, 0.2);
        state.PauseTiming();
        loop.advance(600);
        at = to;
        right = !right;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void strip_scroll_frame(benchmark::State& state) {
    const int n = int(state.range(0));
    StripWorld w(n);
    auto target = pv::BitmapData::create(1024, 114, true, 0);
    pv::Renderer::Options options;
    options.matrix = pv::Matrix::translation(0, 0);
    options.smoothing = true;
    auto& list = w.strip->list();
    const double range = -list.minimumScroll();
    double x = 0;
    for (auto _ : state) {
        // A scroll drag moves the holder by a few pixels a frame.
        x = x + 7 > range ? 0 : x + 7;
        list.setScrollPosition(-x);
        w.loop.runFrames(1);
        pv::Renderer::render(*w.strip, *target, options);
        benchmark::DoNotOptimize(target->getPixel32(500, 57));
    }
}

} // namespace

BENCHMARK(strip_reorder_ours)->Name("strip_reorder/ours")->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(strip_reorder_baseline)->Name("strip_reorder/baseline")->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(strip_scroll_frame)->Name("strip_scroll_frame")->Arg(20)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
