// The projects screen in a real window, for the Xvfb test, over a storage
// folder of a few projects made here. One line on standard output per bus
// message the screen tells:
//   projects_scene                        window of 1024 x 768; "ready" once laid out
//   projects_scene --headless FILE.png    the same screen after 2 s on a headless stage, as PNG
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/SelectProject.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/projects/FilterProjectsDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Stage.h"
#include "platform/shell/HeadlessStage.h"
#include "platform/shell/SdlWindow.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Flushed line by line, because output into a pipe is block-buffered and the reader would
// otherwise get the messages late, perhaps only at exit.
void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Three projects, one in a folder, each with a plain coloured thumbnail.
void makeProjects() {
    DrawGlobals::setStoragePaths();
    DrawingData::xmlDrawData.reset();
    DrawingData::openOrCreateData();
    struct P {
        const char* title;
        uint32_t id;
        const char* folder;
        uint32_t colour;
    };
    for (const P& p : {P{"Road trip", 101, "", 0xFF2E7D32}, P{"Garden", 102, "Work", 0xFF1565C0},
                       P{"Birthday", 103, "", 0xFFC62828}}) {
        const std::string file = std::to_string(p.id) + ".drawing";
        // The storage folder may hold the index of an earlier run. Looking the id up first keeps a
        // project from being listed twice, while its files are rewritten either way: id 101 gives
        // 101.drawing and 101.drawing.thumb.
        if (!DrawingData::findItem(p.id)) DrawingData::appendItem(p.title, p.id, file, p.folder);
        DrawGlobals::docsPath(file).writeFile(pv::Bytes{'P', 'K'});
        pv::BitmapData thumb(DrawGlobals::DRAW_THUMBNAIL_WIDTH, DrawGlobals::DRAW_THUMBNAIL_HEIGHT, false, p.colour);
        DrawGlobals::docsPath(file + ".thumb").writeFile(pv::PNGEncoder::encode(thumb));
    }
    DrawingData::writeDataFile();
}

void listen() {
    VantrelBus::init();
    VantrelBus::listen(BrowseProjects::MSG_EDIT_PLOTLET, VantrelBus::fn([](const BusData& d) {
        // The pointer form of any_cast yields null for another payload type, so such a message
        // prints nothing. A selection titled Garden in folder Work prints "edit:Garden:Work";
        // outside a folder the line ends in a colon.
        if (auto* p = std::any_cast<std::shared_ptr<SelectProject>>(&d))
            line("edit:" + (*p)->selectedTitle + ":" + (*p)->selectedFolder);
    }));
    VantrelBus::listen(BrowseProjects::MSG_CREATE_NEW_DRAWING, VantrelBus::fn([](const BusData&) { line("create"); }));
    VantrelBus::listen(BrowseProjects::MSG_SHOW_ABOUT, VantrelBus::fn([](const BusData&) { line("about"); }));
    VantrelBus::listen(BrowseProjects::MSG_SHOW_DEFAULTS, VantrelBus::fn([](const BusData&) { line("defaults"); }));
    VantrelBus::listen(FilterProjectsDialog::MSG_APPLY_PROJECTS_FILTER, VantrelBus::fn([](const BusData& d) {
        // Unlike the edit handler, this takes the payload by value, so a payload other than a
        // string throws bad_any_cast.
        line("filter:" + std::any_cast<std::string>(d));
    }));
}

int headless(const std::string& file) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    pv::HeadlessStage host(loop, kWidth, kHeight);
    DrawGlobals::stage = host.stagePtr();
    DrawGlobals::screenWidth = kWidth;
    DrawGlobals::screenHeight = kHeight;
    host.stage().setColor(0xFFFFFF);
    makeProjects();
    listen();
    auto screen = std::make_shared<BrowseProjects>();
    InstantDialog::showOnDisplayRoot(screen);
    loop.advance(1000);
    // The condition is never true, so the loop runs for its whole bound of 500.
    loop.runUntil([&] { return false; }, 500); // the thumbnails decode
    loop.advance(1000);
    auto png = pv::PNGEncoder::encode(*host.snapshot());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // The snapshot is taken before this, since hiding the screen would leave it out of the
    // picture.
    screen->hide(false);
    // The static pointer is dropped while the host still exists, so that it does not keep the
    // stage beyond the host that made it.
    DrawGlobals::stage.reset();
    return 0;
}

int window() {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "projects scene", kWidth, kHeight, 1);
    // Without a display there is nothing to run, and the exit code 1 tells the calling test so.
    if (!window.ok()) return 1;
    DrawGlobals::stage = window.stagePtr();
    DrawGlobals::screenWidth = kWidth;
    DrawGlobals::screenHeight = kHeight;
    window.stage().setColor(0xFFFFFF);
    makeProjects();
    listen();
    // The handlers capture the window by reference, which holds because loop.run() returns before
    // the window leaves scope.
    VantrelBus::listen("msg_scene_quit", VantrelBus::fn([&](const BusData&) { window.requestClose(); }));
    auto screen = std::make_shared<BrowseProjects>();
    InstantDialog::showOnDisplayRoot(screen);
    // The About button ends the scene after telling its message.
    VantrelBus::listen(BrowseProjects::MSG_SHOW_ABOUT, VantrelBus::fn([&](const BusData&) { window.requestClose(); }));
    // A fixed timer of two seconds tells "ready", not a signal from the layout, and it fires only
    // once loop.run() is turning.
    loop.setTimeout([] { line("ready"); }, 2000);
    loop.run();
    screen->hide(false);
    DrawGlobals::stage.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SupportLog::resetRun();
    // Just this exact form renders to a file; with any other arguments the scene opens a window.
    // The std::string makes the comparison one of text, not of pointers.
    if (argc == 3 && std::string(argv[1]) == "--headless") return headless(argv[2]);
    return window();
}
