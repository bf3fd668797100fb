/*
 * Builds a root view the size of the stage with the progress overlay and one dialog in it, and
 * logs a line for each callback. The screen size is stored in DrawGlobals before any view is made.
 * The callbacks hold the log by reference, so it must outlive the scene and the busy timer.
 */
#include "UiScene.h"

#include "SceneControls.h"
#include "SceneLog.h"
#include "app/DrawGlobals.h"
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/text/SearchControl.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"

UiScene::UiScene(pv::Stage& stage, SceneLog& log) {
    DrawGlobals::screenWidth = stage.stageWidth();
    DrawGlobals::screenHeight = stage.stageHeight();
    stage.setColor(0xFFFFFF);
    root = std::make_shared<ContainerBase>();
    stage.addChild(root);
    root->setWidth(stage.stageWidth());
    root->setHeight(stage.stageHeight());
    root->addChild(GlobalProgress::displayObject());

    dialog = std::make_shared<DialogBase>(IconExclaim, true, true, 640, 480);
    root->addChild(dialog);
    dialog->topText("Scene");
    dialog->botText("Ready");
    dialog->addCross([&log](pv::MouseEvent*) { log.line("cross"); });
    dialog->addTick([&log](pv::MouseEvent*) { log.line("tick"); }, false);

    // The search function reads the box it belongs to, made just after it.
    auto searchBox = std::make_shared<std::weak_ptr<SearchControl>>();
    // The function belongs to the control, so it holds the box weakly: a shared pointer would be a
    // cycle that is never freed. A null event means the search was started by key.
    auto search = std::make_shared<SearchControl>("Find", [&log, searchBox](pv::MouseEvent* e) {
        auto box = searchBox->lock();
        log.line("search:" + (box ? box->searchString() : std::string()) + (e ? " (button)" : " (key)"));
    });
    *searchBox = search;
    dialog->addContentChild(search, Alignment::ALIGN_TOP);
    SceneControls::add(*dialog, log);

    auto busy = std::make_shared<TextButton>("busy", [&log](pv::MouseEvent*) {
        log.line("busy");
        GlobalProgress::showProgress(-1);
        // Captures the log alone, so the timer does not need the button or the dialog to exist
        // when it fires 2000 ms later.
        pv::EventLoop::current().setTimeout(
            [&log] {
                GlobalProgress::showProgress(1);
                log.line("busy-end");
            },
            2000);
    });
    dialog->content().addChildPos(busy, 468, 278);
}
