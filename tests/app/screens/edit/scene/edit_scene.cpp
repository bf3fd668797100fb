// The edit screen in a real window, for the Xvfb test. The projects screen,
// the image picker and the save dialog are played by this program: Add
// picture answers with the next SVG file named on the command line, the
// save dialog saves at once under the name "scene" (in exit mode it prints
// "save_dialog:exit" and waits for the key L to leave without saving or C
// for its cross), and a closed project is opened again from its file.
// Lines on standard output: "ready", "button:<name>:<x>,<y>" (centres on
// the window), "element:<index>:<x>,<y>" after each selection,
// "saved:<path>", "closed", "loaded" (with the element lines),
// "finished_run", "drag_on" and "order_changed" of the strip, and "up:<n>"
// after each release of the pointer; each selection also prints the
// popup's places ("button:plus", "button:popup_eye", "button:popup"). The key E
// prints the element lines again, then "elements". The key N starts a new project,
// Q quits.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/SelectProject.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/screens/edit/EditScreen.h"
#include "app/screens/edit/ElementDisplayStrip.h"
#include "app/screens/edit/elementDisplay/DragDisplayList.h"
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"
#include "app/screens/edit/elementDisplay/PopupProperties.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/SdlWindow.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SceneEditor : public EditScreen {
public:
    std::vector<std::string> pictures;
    size_t nextPicture = 0;
    std::string pendingClose;

protected:
    void openImagePicker() override {
        if (pictures.empty()) return;
        VantrelBus::tell("msg_image_svg_bytes_add", readAll(pictures[nextPicture++ % pictures.size()]));
    }
    void openSaveDialog(const std::string&, const std::string& closeMessage, bool exitMode) override {
        if (exitMode) {
            pendingClose = closeMessage;
            line("save_dialog:exit");
            return;
        }
        save(closeMessage.empty() ? MSG_SAVED_PLOTLET : closeMessage);
    }

public:
    void save(const std::string& tell) {
        DrawingData::saveDrawingXMLToFile(canvas(), "scene");
        const std::string file = std::to_string(canvas().uniqueID()) + ".drawing";
        line("saved:" + DrawGlobals::docsPath(file).file().string());
        VantrelBus::tell(tell, SelectProject(file, "scene", "", "base", canvas().uniqueID(), true));
    }
};

} // namespace

int main(int argc, char** argv) {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "edit scene", kWidth, kHeight, 1);
    if (!window.ok()) return 1;
    DrawGlobals::stage = window.stagePtr();
    DrawGlobals::setStoragePaths();
    DrawGlobals::resizedScreen();
    VantrelBus::init();
    DrawingData::openOrCreateData();
    AppData store;
    DrawGlobals::appData = &store;

    auto screen = std::make_shared<SceneEditor>();
    for (int i = 1; i < argc; ++i) screen->pictures.push_back(argv[i]);
    window.stage().addChild(screen);
    screen->createNew();

    std::vector<pv::Connection> heard;
    DrawCanvas& canvas = screen->canvas();
    auto printSelection = [&] {
        for (int i = 0; i < canvas.elementCount(); ++i) {
            DrawImage* e = canvas.getDrawImageAtIndex(i);
            pv::Rectangle b = e->getBounds(&window.stage());
            line("element:" + std::to_string(i) + ":" + std::to_string(int(b.x + b.width / 2)) + "," +
                 std::to_string(int(b.y + b.height / 2)));
        }
    };
    auto& strip = dynamic_cast<ElementDisplayStrip&>(screen->strip()).manager();
    auto centreOf = [&](const pv::DisplayObject& o) {
        pv::Rectangle b = o.getBounds(&window.stage());
        return std::to_string(int(b.x + b.width / 2)) + "," + std::to_string(int(b.y + b.height / 2));
    };
    heard.push_back(canvas.addEventListener(DrawCanvas::SHOW_PROPERTIES, [&](pv::Event&) {
        printSelection();
        // The popup takes its place on a later turn.
        loop.setTimeout(
            [&] {
                line("button:plus:" + centreOf(strip.popup().spinner().plusArrow()));
                line("button:popup_eye:" + centreOf(strip.popup().eye()));
                line("button:popup:" + centreOf(strip.popup().well()));
                line("show_properties");
            },
            300);
    }));
    heard.push_back(strip.list().addEventListener(DragDisplayList::DRAG_ON, [&](pv::Event&) { line("drag_on"); }));
    heard.push_back(strip.addEventListener(ElementDisplayManager::ORDER_CHANGED, [&](pv::Event&) {
        loop.setTimeout(
            [&] {
                line("button:plus:" + centreOf(strip.popup().spinner().plusArrow()));
                line("button:popup_eye:" + centreOf(strip.popup().eye()));
                line("order_changed");
            },
            600);
    }));
    heard.push_back(canvas.addEventListener(DrawCanvas::FINISHED_RUN, [&](pv::Event&) { line("finished_run"); }));
    VantrelBus::listen(EditScreen::MSG_PLOTLET_FULLY_LOADED, VantrelBus::fn([&](const BusData&) {
                           printSelection();
                           line("loaded");
                       }));
    int ups = 0;
    heard.push_back(window.stage().addEventListener(pv::MouseEvent::MOUSE_UP, [&](pv::Event&) {
        loop.setTimeout([&] { line("up:" + std::to_string(++ups)); }, 0);
    }));
    std::string lastSaved;
    VantrelBus::listen(EditScreen::MSG_SAVED_PLOTLET, VantrelBus::fn([&](const BusData& d) {
                           if (auto* p = std::any_cast<SelectProject>(&d)) lastSaved = p->selectedURL;
                       }));
    // The controller and the projects screen: a closed project is opened again.
    VantrelBus::listen(EditScreen::MSG_CLOSE_EDIT_SCREEN, VantrelBus::fn([&](const BusData& d) {
                           if (auto* p = std::any_cast<SelectProject>(&d)) lastSaved = p->selectedURL;
                           window.stage().removeChild(screen.get());
                           line("closed");
                           loop.setTimeout(
                               [&] {
                                   if (lastSaved.empty()) {
                                       screen->createNew();
                                   } else {
                                       screen->loadSelectedProject(
                                           SelectProject(lastSaved, "scene", "", "base", 0, true));
                                   }
                                   window.stage().addChild(screen);
                                   screen->setVisible(true);
                               },
                               50);
                       }));
    heard.push_back(window.stage().addEventListener(pv::KeyboardEvent::KEY_DOWN, [&](pv::Event& ev) {
        auto& k = static_cast<pv::KeyboardEvent&>(ev);
        if (k.keyCode == 'N') {
            lastSaved.clear();
            screen->createNew();
            line("new_project");
        } else if (k.keyCode == 'L' && !screen->pendingClose.empty()) {
            std::string close = screen->pendingClose;
            screen->pendingClose.clear();
            VantrelBus::tell(close);
        } else if (k.keyCode == 'C') {
            screen->pendingClose.clear();
            line("save_dialog:cross");
        } else if (k.keyCode == 'E') {
            printSelection();
            line("elements");
        } else if (k.keyCode == 'Q') {
            window.requestClose();
        }
    }));

    loop.setTimeout(
        [&] {
            auto centre = [&](pv::DisplayObject& o) {
                pv::Rectangle b = o.getBounds(&window.stage());
                return std::to_string(int(b.x + b.width / 2)) + "," + std::to_string(int(b.y + b.height / 2));
            };
            line("button:back:" + centre(screen->backButton()));
            line("button:save:" + centre(screen->saveButton()));
            line("button:add_picture:" + centre(screen->addPictureButton()));
            line("button:play:" + centre(screen->playButton()));
            line("button:copy:" + centre(screen->copyButton()));
            line("button:paste:" + centre(screen->pasteButton()));
            line("button:eye:" + centre(screen->eyeQuickHide()));
            line("ready");
        },
        800);
    loop.run();
    canvas.setEditMode(true);
    window.stage().removeChild(screen.get());
    screen.reset();
    DrawGlobals::stage.reset();
    DrawGlobals::appData = nullptr;
    return 0;
}
