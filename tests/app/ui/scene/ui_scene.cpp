// The toolkit scene in a real window, for the Xvfb test (one line on
// standard output per callback), or its headless picture:
//   ui_scene                        window of 1024 x 768; "ready" once shown; quits after the cross
//   ui_scene --headless FILE.png    the same scene after 1 s on a headless stage, as PNG
//   ui_scene --grid                 the paged grid scene in a window; "ready" once shown; Q quits
#include "GridScene.h"
#include "SceneLog.h"
#include "UiScene.h"
#include "app/DrawGlobals.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/EventLoop.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Stage.h"
#include "platform/shell/HeadlessStage.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/SdlWindow.h"

#include <fstream>
#include <string>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

int headless(const std::string& file) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    pv::HeadlessStage host(loop, kWidth, kHeight);
    DrawGlobals::stage = host.stagePtr();
    SceneLog log;
    UiScene scene(host.stage(), log);
    loop.advance(1000);
    auto png = pv::PNGEncoder::encode(*host.snapshot());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    DrawGlobals::stage.reset();
    return 0;
}

int window() {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "ui scene", kWidth, kHeight, 1);
    if (!window.ok()) return 1;
    DrawGlobals::stage = window.stagePtr();
    SceneLog log;
    UiScene scene(window.stage(), log);
    loop.setTimeout([&log] { log.line("ready"); }, 1000);
    // The cross hides the dialog; once it has gone the program ends.
    pv::Connection watch = loop.addFrameCallback([&] {
        if (!scene.dialog->parent()) window.requestClose();
    });
    loop.run();
    DrawGlobals::stage.reset();
    return 0;
}

int gridWindow() {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "grid scene", kWidth, kHeight, 1);
    if (!window.ok()) return 1;
    DrawGlobals::stage = window.stagePtr();
    SceneLog log;
    {
        GridScene scene(window.stage(), log);
        loop.setTimeout(
            [&] {
                scene.printTiles();
                log.line("ready");
            },
            1000);
        // T prints the tiles of the page shown (after a folder opens), Q quits.
        pv::Connection keys = window.stage().addEventListener(pv::KeyboardEvent::KEY_DOWN, [&](pv::Event& ev) {
            auto& k = static_cast<pv::KeyboardEvent&>(ev);
            if (k.keyCode == 'T') {
                scene.printTiles();
                log.line("tiles");
            } else if (k.keyCode == 'Q') {
                window.requestClose();
            }
        });
        loop.run();
    }
    DrawGlobals::stage.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--headless") return headless(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--grid") return gridWindow();
    return window();
}
