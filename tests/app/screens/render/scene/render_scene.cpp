// The editor's canvas and the publish dialog in a real window, for the
// Xvfb test: one line on standard output per step. "ready" once the
// elements are prepared, then the dialog opens ("dialog", with the centres
// of its Dropbox button and its cross as "target:x,y" and "cross:x,y" and
// the picture's box as "picture:x,y,w,h"). Each progress report prints
// "progress:done/total"; the dialog's close prints "closed" and, with the
// canvas editing again, "editing". The key P then plays the project
// ("finished_run" at its end). The keys D, Y and F open the Dropbox, video
// site and social network upload dialogs on a small movie ("upload:name"
// with the box of the dialog's panel as "panel:x,y,w,h" and its cross as
// "cross:x,y"; "upload_closed" when it has gone); the key Q quits.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/rendering/SimpleVideo.h"
#include "app/screens/render/PublishDropBox.h"
#include "app/screens/render/PublishFacebook.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/render/PublishYouTube.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"
#include "platform/net/ProgressEvent.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/SdlWindow.h"

#include <cstdio>
#include <string>

namespace {

// Drives the canvas, the publish dialog and the upload dialogs from one event loop and reports
// each change of state as text, so an outside script can follow along. After main has added two
// drawings, a frame callback acts as the state machine: it waits for the drawings, opens the
// publish dialog, attaches to its video driver and notices when a dialog has left the stage. Key
// presses start a run, an upload dialog or the end of the loop. The callbacks and timers share
// main's locals by reference, so those locals must outlive loop.run().
constexpr int kWidth = 1024, kHeight = 768;

// The path is a zigzag: x grows by 7 a step while y is 140 for odd k and 10 for even k. So k = 1
// gives "L17 140", k = 2 gives "L24 10" and the last, k = 39, gives "L283 140", which stays inside
// the 300 by 150 rectangle. The colour comes as hex digits without the hash sign, which is added
// here.
std::shared_ptr<pugi::xml_document> svg(const std::string& colour) {
    auto doc = std::make_shared<pugi::xml_document>();
    std::string d = "M10 10";
    for (int k = 1; k < 40; ++k) d += " L" + std::to_string(10 + k * 7) + " " + std::to_string(10 + (k % 2) * 130);
    pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"300\" height=\"150\" fill=\"#" + colour +
                             "\"/><path d=\"" + d + "\" stroke=\"black\" stroke-width=\"5\" fill=\"none\"/></svg>");
    return doc;
}

// The flush matters when output goes to a pipe, which is fully buffered: without it a reader would
// see nothing until the buffer filled or the program ended.
void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Bounds are taken in the stage's coordinates, however deep the object is nested. Fractions are
// cut off: x 100 with width 51 gives 125.
std::string centre(pv::DisplayObject& o, pv::Stage& stage) {
    pv::Rectangle r = o.getBounds(&stage);
    return std::to_string(int(r.x + r.width / 2)) + "," + std::to_string(int(r.y + r.height / 2));
}

} // namespace

int main() {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "render scene", kWidth, kHeight, 1);
    if (!window.ok()) return 1;
    pv::Stage& stage = window.stage();
    DrawGlobals::stage = window.stagePtr();
    DrawGlobals::screenWidth = kWidth;
    DrawGlobals::screenHeight = kHeight;
    VantrelBus::init();
    AppData store;
    // The globals now point at a local object, so the pointer is set back to null before main
    // returns.
    DrawGlobals::appData = &store;
    auto holder = std::make_shared<pv::Sprite>();
    auto canvas = std::make_shared<DrawCanvas>();
    canvas->showProgress = [](double) {};
    canvas->setWidth(kWidth);
    canvas->setHeight(kHeight);
    holder->addChild(canvas);
    stage.addChild(holder);
    // These pointers own nothing. They stay good only while the canvas keeps the elements, and the
    // frame callback reads them only until "ready".
    std::vector<DrawImage*> elements;
    const char* colours[] = {"2266CC", "CC3322"};
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", svg(colours[i]));
        r->targetHeight = -1;
        r->setTargetTime(i == 0 ? 12000 : 1000);
        r->setPauseTime(200);
        r->transitionTime = 400;
        r->currentPos = {250.0 + i * 450, 300};
        elements.push_back(canvas->addElement(r, true).get());
    }

    std::shared_ptr<PublishShareVideo> dialog;
    std::shared_ptr<DialogBase> upload;
    // Starts true because no upload dialog exists yet. Each opening clears it, so "upload_closed"
    // is printed once per dialog.
    bool uploadClosedTold = true;
    // Storing the dialog in upload also blocks D, Y and F until the frame callback has emptied it
    // again, so two upload dialogs never overlap.
    auto openUpload = [&](const std::string& name, std::shared_ptr<DialogBase> d) {
        upload = std::move(d);
        uploadClosedTold = false;
        stage.addChild(upload);
        upload->setWidth(kWidth);
        upload->setHeight(kHeight);
        // The box and the cross are measured after a delay, not straight after the sizes are set.
        // The name is copied because the timer fires when openUpload has long returned.
        loop.setTimeout(
            [&, name] {
                // The dialog may have closed during the delay; the frame callback has then emptied
                // upload and there is nothing to measure.
                if (!upload) return;
                pv::Rectangle p = upload->panel().getBounds(&stage);
                line("panel:" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + "," +
                     std::to_string(int(p.width)) + "," + std::to_string(int(p.height)));
                // The cross is recognised by its icon. Children that are not a BookButton give a
                // null cast and are passed over.
                for (auto& c : upload->toolbarBottom->children())
                    if (auto* b = dynamic_cast<BookButton*>(c.get()); b && b->iconClass() == IconCross)
                        line("cross:" + centre(*b, stage));
                // Printed last, so a reader that sees this line already has the positions.
                line("upload:" + name);
            },
            800);
    };
    std::vector<pv::Connection> heard;
    bool closedTold = false, sawDriver = false;
    heard.push_back(canvas->addEventListener(DrawCanvas::FINISHED_RUN, [](pv::Event&) { line("finished_run"); }));
    heard.push_back(stage.addEventListener(pv::KeyboardEvent::KEY_DOWN, [&](pv::Event& ev) {
        auto& k = static_cast<pv::KeyboardEvent&>(ev);
        // P counts only while the canvas is editing, and open edits are ended before the run
        // begins.
        if (k.keyCode == 'P' && canvas->editMode()) {
            canvas->stopAllEdits();
            canvas->run(false, false, false);
        } else if (!upload && (k.keyCode == 'D' || k.keyCode == 'Y' || k.keyCode == 'F')) {
            // The file holds just the word "movie", not real video. It is written before the
            // dialog is built, so the path already leads to a file.
            FilePro movie = DrawGlobals::cachePath("scene.mov");
            movie.writeTextFile("movie");
            if (k.keyCode == 'D') openUpload("dropbox", std::make_shared<PublishDropBox>(movie, "Scene"));
            if (k.keyCode == 'Y') openUpload("youtube", std::make_shared<PublishYouTube>(movie, "Scene"));
            if (k.keyCode == 'F') openUpload("facebook", std::make_shared<PublishFacebook>(movie, "Scene"));
        } else if (k.keyCode == 'Q') {
            window.requestClose();
        }
    }));
    pv::Connections progress;
    bool ready = false;
    // Polls once a frame. The early returns mean that the checks further down start on the frame
    // after the publish dialog was made.
    pv::Connection watch = loop.addFrameCallback([&] {
        if (!ready) {
            // One unprepared element is enough to put everything off until the next frame.
            for (auto* e : elements)
                if (!e->prepared()) return;
            // Set before the dialog is built, so this block runs a single time.
            ready = true;
            line("ready");
            dialog = std::make_shared<PublishShareVideo>(*canvas, *holder);
            stage.addChild(dialog);
            dialog->setWidth(kWidth);
            dialog->setHeight(kHeight);
            loop.setTimeout(
                [&] {
                    line("target:" + centre(*dialog->targetButton(PublishShareVideo::Target::DropBox), stage));
                    for (auto& c : dialog->toolbarBottom->children())
                        if (auto* b = dynamic_cast<BookButton*>(c.get()); b && b->iconClass() == IconCross)
                            line("cross:" + centre(*b, stage));
                    pv::Rectangle p = dialog->canvasView->getBounds(&stage);
                    line("picture:" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + "," +
                         std::to_string(int(p.width)) + "," + std::to_string(int(p.height)));
                    line("dialog");
                },
                800);
            return;
        }
        // The driver does not exist until the dialog makes one, so it is looked for on each frame.
        // The flag keeps a second listener from being added, which would print each report twice.
        if (dialog && dialog->simpleVideo && !sawDriver) {
            sawDriver = true;
            progress += dialog->simpleVideo->addEventListener(SimpleVideo::PROGRESS, [](pv::Event& e) {
                auto& p = static_cast<pv::ProgressEvent&>(e);
                line("progress:" + std::to_string(p.bytesLoaded) + "/" + std::to_string(p.bytesTotal));
            });
        }
        // No close event is used: a dialog without a parent has left the stage. Emptying upload
        // lets the keys open another one.
        if (upload && !upload->parent() && !uploadClosedTold) {
            uploadClosedTold = true;
            line("upload_closed");
            upload.reset();
        }
        if (dialog && !dialog->parent() && !closedTold) {
            closedTold = true;
            // The listeners belong to the dialog's video driver, so they are dropped before the
            // dialog is released.
            progress.clear();
            line("closed");
            // Both conditions must hold at the moment of closing; otherwise "closed" comes without
            // "editing" after it.
            if (canvas->editMode() && !canvas->slowMode()) line("editing");
            dialog.reset();
        }
    });
    loop.run();
    // Q may come while a dialog is open. Listeners and dialogs are therefore released here, while
    // the canvas and holder that the publish dialog took by reference still exist.
    progress.clear();
    dialog.reset();
    upload.reset();
    // Q may also come during a run, so the canvas is returned to editing before its elements are
    // cleared.
    canvas->setEditMode(true);
    canvas->clear();
    DrawGlobals::stage.reset();
    DrawGlobals::appData = nullptr;
    return 0;
}
