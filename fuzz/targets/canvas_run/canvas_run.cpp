// Project documents from anywhere are loaded onto a canvas, played in render
// mode for a bounded number of frames, cancelled part way on some inputs,
// and written back: the run ends at most once and nothing signals after it.
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/Hand.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
AppData* g_store = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-fuzz-XXXXXX").string();
    setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
    pv::Log::setSink([](int, std::string_view, std::string_view) {});
    g_store = new AppData();
    DrawGlobals::appData = g_store;
    // Small documents keep every input quick.
    DrawGlobals::maxProjectElements = 40;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says when to cancel (0: never), the rest is the document.
    const int cancelAt = data[0] * 4;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    pugi::xml_document doc;
    if (!pv::Xml::parse(doc, text)) return 0;
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    auto canvas = std::make_shared<DrawCanvas>();
    canvas->showProgress = [](double) {};
    int finished = 0, loaded = 0;
    auto a = canvas->addEventListener(DrawCanvas::FINISHED_RUN, [&](pv::Event&) { ++finished; });
    auto b = canvas->addEventListener(DrawCanvas::FULLY_LOADED, [&](pv::Event&) { ++loaded; });
    canvas->createFromXML(doc.document_element());
    for (int i = 0; i < 2000 && loaded == 0; ++i) loop.advance(10);
    if (loaded != 1) abort();
    canvas->run(false, true, false);
    const int frames = int((std::min(canvas->totalTimeInSeconds(), 20.0) + 2) * DrawGlobals::renderFrameRate);
    for (int i = 0; i < frames && finished == 0; ++i) {
        if (cancelAt != 0 && i == cancelAt) break;
        canvas->tick();
        loop.runFrames(1);
    }
    canvas->stopAllRuns();
    canvas->setSlowMode(false);
    canvas->setEditMode(true);
    const int before = finished;
    loop.advance(5000);
    if (finished > 1 || finished != before) abort();
    if (canvas->hand->showing()) abort();
    auto out = canvas->getXML();
    (void)out;
    canvas->clear();
    if (loop.pendingTimers() != 0) abort();
    if (g_store->hands.size() > 64) g_store->resetHands();
    return 0;
}
