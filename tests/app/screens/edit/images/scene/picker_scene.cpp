// The image picker in a real window, for the Xvfb test; one line on standard
// output per step. With the content manifest given, the built-in libraries
// are installed first. "folders:N" and "folder:x,y" (the first folder tile)
// once the libraries are listed; "cells:N" and "cell:x,y" once a folder is
// open and its thumbnails shown; "answered:<id>:<bytes>" for the picker's
// answer. The key B opens the bitmap import on a picture made here
// ("tiles:4" once its four styles show), H the hand preview ("playing"),
// Q quits.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/Hand.h"
#include "app/images/EmbedImageLibraries.h"
#include "app/screens/edit/hands/PreviewHandSelection.h"
#include "app/screens/edit/images/BitmapToSVGDialog.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/screens/edit/images/ImageItem.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/display/Stage.h"
#include "platform/io/Files.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/SdlWindow.h"

#include <cstdio>
#include <string>

namespace {
constexpr int kWidth = 1024, kHeight = 768;

// Flushes after each line because standard output to a pipe is buffered in blocks; without it a
// test waiting for one step would see nothing until the buffer filled or the program ended.
void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Gives the middle of the object's bounds as "x,y", cut to whole numbers: x 100 and width 51 give
// 125.
std::string at(pv::DisplayObject& o) {
    auto r = o.getBounds(nullptr);
    return std::to_string(int(r.x + r.width / 2)) + "," + std::to_string(int(r.y + r.height / 2));
}

// Flat shapes with a hole: four colours on white.
std::vector<uint8_t> picture() {
    auto b = pv::BitmapData::create(240, 180, false, 0xFFFFFFFF);
    b->fillRect({20, 20, 90, 140}, 0xFFCC2222);
    // Drawn after the red shape and lying wholly inside it, so it leaves a white hole; in the
    // other order the red would cover it.
    b->fillRect({45, 60, 40, 40}, 0xFFFFFFFF);
    b->fillRect({130, 30, 90, 60}, 0xFF2255CC);
    b->fillRect({130, 110, 90, 50}, 0xFF22AA44);
    return pv::PNGEncoder::encode(*b);
}
} // namespace

int main(int argc, char** argv) {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "picker scene", kWidth, kHeight, 1);
    // Leaves before any global is set, so there is nothing to undo on this path.
    if (!window.ok()) return 1;
    DrawGlobals::setStoragePaths();
    DrawGlobals::stage = window.stagePtr();
    DrawGlobals::screenWidth = kWidth;
    DrawGlobals::screenHeight = kHeight;
    DrawGlobals::connection = false;
    AppData store;
    // A plain pointer to a local object; it is cleared again at the end of main, before store goes
    // away.
    DrawGlobals::appData = &store;
    if (argc > 1) {
        // A manifest that cannot be read skips the installation only; openData() still runs.
        if (auto manifest = pv::Files::read(argv[1])) store.createLocalVersion(*manifest);
        store.openData();
    }
    store.resetHands();
    EmbedImageLibraries::installAndRegister(store);
    VantrelBus::init();
    for (const char* id : {BrowseImages::MSG_IMAGE_SVG_BYTES_ADD, BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD,
                           BrowseImages::MSG_IMAGE_GIF_BYTES_ADD}) {
        // The callback captures its own copy of the name, so its text does not depend on the loop
        // variable.
        std::string name = id;
        VantrelBus::listen(id, VantrelBus::fn([name](const BusData& d) {
                               // The pointer form of any_cast gives null for another type instead
                               // of throwing, so an unexpected payload is told as 0 bytes.
                               auto* bytes = std::any_cast<std::vector<uint8_t>>(&d);
                               line("answered:" + name + ":" + std::to_string(bytes ? bytes->size() : 0));
                           }));
    }

    auto picker = std::make_shared<BrowseImages>(true);
    InstantDialog::showOnDisplayRoot(picker);
    // Both stay empty until their key is pressed; the frame callback holds them by reference and
    // sees them once they are set.
    std::shared_ptr<BitmapToSVGDialog> import;
    std::shared_ptr<PreviewHandSelection> preview;
    // How far the scene has come: 0 waits for the folders, 1 for the cells, 2 has told them, 10
    // has seen the four styles, 11 has told them, 20 has told the preview. It only rises, so each
    // step prints its lines once.
    int step = 0;
    double since = loop.getTimer();
    pv::Connection watch = loop.addFrameCallback([&] {
        // The wait counts from the start of the scene, and once more from step 10 when since is
        // set anew.
        if (loop.getTimer() - since < 400) return; // the grid lays out 250 ms after its last addition
        auto& grid = picker->grid();
        // The check for an empty list also guards front() below.
        if (step == 0 && !picker->listingPending() && !grid.layoutPending() && !grid.laidTiles().empty()) {
            step = 1;
            line("folders:" + std::to_string(grid.laidTiles().size()));
            line("folder:" + at(*grid.laidTiles().front()));
        } else if (step == 1 && !grid.currentFolder().empty() && !grid.layoutPending()) {
            // Counts only tiles that hold an ImageItem, and of these the ones whose picture has
            // arrived.
            int shown = 0, cells = 0;
            for (auto& t : grid.laidTiles())
                if (auto* c = dynamic_cast<ImageItem*>(t->displayObject.get())) {
                    ++cells;
                    shown += c->asl && c->asl->picture() ? 1 : 0;
                }
            // Ten pictures are enough in a large folder, but a small one must be complete: 3 cells
            // need all 3, 40 cells need 10.
            if (cells == 0 || shown < std::min(cells, 10)) return;
            step = 2;
            line("cells:" + std::to_string(cells));
            for (auto& t : grid.laidTiles())
                if (dynamic_cast<ImageItem*>(t->displayObject.get())) {
                    line("cell:" + at(*t));
                    break;
                }
        }
        if (import && import->tiles().size() == 4 && step < 10) {
            // Moving to 10 restarts the clock just once; "tiles:4" follows in a later frame, more
            // than 600 ms on.
            step = 10;
            since = loop.getTimer();
        } else if (step == 10 && loop.getTimer() - since > 600) {
            step = 11;
            line("tiles:4");
        }
        // A hand must exist as well, since no pending play alone does not show that one has begun.
        if (preview && step < 20 && !preview->player().playPending() && preview->player().hand()) {
            step = 20;
            line("playing");
        }
    });
    pv::Connection keys = window.stage().addEventListener(pv::KeyboardEvent::KEY_DOWN, [&](pv::Event& ev) {
        auto& k = static_cast<pv::KeyboardEvent&>(ev);
        if (k.keyCode == 'B') {
            if (!picker->hiding()) picker->hide(false);
            import = std::make_shared<BitmapToSVGDialog>(picture(), true);
            InstantDialog::showOnDisplayRoot(import);
        } else if (k.keyCode == 'H') {
            // H may come with or without B before it, so the import can be missing or already on
            // its way out.
            if (import && !import->hiding()) import->hide(false);
            if (!picker->hiding()) picker->hide(false);
            // front() needs a list with at least one hand; resetHands() has run before the loop
            // delivers any key.
            preview = std::make_shared<PreviewHandSelection>("scene_hand", store.hands.front(), true);
            InstantDialog::showOnDisplayRoot(preview);
        } else if (k.keyCode == 'Q') {
            window.requestClose();
        }
    });
    loop.run();
    // The globals outlive main, so both are dropped while the window and the store still exist.
    // Otherwise they would go on referring to objects that the end of main destroys.
    DrawGlobals::stage.reset();
    DrawGlobals::appData = nullptr;
    return 0;
}
