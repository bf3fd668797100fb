/*
 * Sets up a canvas and the element strip on a 1024 by 768 headless stage, joins them by events,
 * and gives tests helpers for pointer input and for reading tile and canvas order. A test normally
 * fills the strip with project(), acts through tap() or down(), move() and up() in stage
 * coordinates, then calls settle() before reading positions. Both order helpers return element
 * pointers, so the two lists can be compared directly.
 */
#pragma once
#include "CanvasHarness.h"

#include "app/bus/VantrelBus.h"
#include "app/screens/edit/elementDisplay/CreateItemElement.h"
#include "app/screens/edit/elementDisplay/DragDisplayList.h"
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"
#include "app/screens/edit/elementDisplay/PopupProperties.h"
#include "app/utilities/MultipleSelectionController.h"
#include "app/utilities/SupportLog.h"
#include "platform/display/Stage.h"
#include "platform/shell/HeadlessStage.h"

#include <gtest/gtest.h>

// A canvas and the strip (1024 wide at y 654) on a headless stage, wired as
// the edit screen wires them: a canvas selection shows the popup.
struct StripHarness : ::testing::Test, CanvasHarness {
    pv::HeadlessStage host{loop, 1024, 768};
    std::shared_ptr<ElementDisplayManager> strip;
    std::vector<pv::Connection> wiring;
    int orderChanges = 0;
    static constexpr double Y = 654;

    // The stage globals are set and the shared selection emptied before the strip is built, so a
    // selection left by an earlier test does not carry over.
    StripHarness() {
        SupportLog::resetRun();
        VantrelBus::init();
        DrawGlobals::stage = host.stagePtr();
        DrawGlobals::screenWidth = 1024;
        DrawGlobals::screenHeight = 768;
        MultipleSelectionController::instance().removeAll();
        canvas->setWidth(1024);
        canvas->setHeight(593);
        host.stage().addChild(canvas);
        strip = std::make_shared<ElementDisplayManager>();
        strip->setY(Y);
        strip->setWidth(1024);
        host.stage().addChild(strip);
        strip->show(canvas.get());
        // The start time comes from the canvas at the moment of selection, so an element
        // reselected after a move shows its new start.
        wiring.push_back(canvas->addEventListener(DrawCanvas::SHOW_PROPERTIES, [this](pv::Event&) {
            if (DrawImage* e = canvas->currentEdit) {
                strip->updateDI(e);
                strip->showProperties(e, e->properties, canvas->timeTo(e));
            }
        }));
        wiring.push_back(canvas->addEventListener(DrawCanvas::HIDE_PROPERTIES, [this](pv::Event&) {
            strip->hideProperties();
        }));
        wiring.push_back(strip->addEventListener(ElementDisplayManager::ORDER_CHANGED, [this](pv::Event&) {
            ++orderChanges;
        }));
    }
    // The connections go first, because their handlers use the strip, which is null after the next
    // line.
    ~StripHarness() override {
        wiring.clear();
        strip.reset();
        MultipleSelectionController::instance().removeAll();
        DrawGlobals::stage.reset();
        DrawGlobals::resetScreenState();
    }

    // n prepared elements, each with the given draw, pause and move times, in the strip.
    std::vector<DrawImage*> project(int n, double draw = 3000, double pause = 500, double move = 1000) {
        std::vector<DrawImage*> out;
        for (int i = 0; i < n; ++i) out.push_back(add(record(draw, pause, move, 100 + 10 * i, 100)));
        canvas->stopAllEdits();
        MultipleSelectionController::instance().removeAll();
        strip->clear();
        strip->populateList();
        return out;
    }
    DragDisplayList& list() { return strip->list(); }
    PopupProperties& popup() { return strip->popup(); }
    // Stage point of a place in the list's content holder.
    pv::Point at(double contentX, double y = 57) { return {16 + list().scrollPosition() + contentX, Y + y}; }
    // Tiles are 110 apart, so 55 is the middle: unscrolled tile 3 gives 16 + 330 + 55 = 401. The
    // tile must be in view for a tap to reach it.
    pv::Point tilePoint(int k) { return at(strip->tileAt(k)->x() + 55); }
    void down(pv::Point p) {
        host.input().pointerMove(p.x, p.y);
        host.input().pointerDown(p.x, p.y);
    }
    void move(pv::Point p) { host.input().pointerMove(p.x, p.y); }
    void up(pv::Point p) {
        host.input().pointerMove(p.x, p.y);
        host.input().pointerUp(p.x, p.y);
    }
    void tap(pv::Point p) {
        down(p);
        up(p);
    }
    pv::Point centreOf(const pv::DisplayObject& o) {
        pv::Rectangle r = o.getBounds(&host.stage());
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // Long enough for the 200 ms tile moves to finish.
    void settle() { loop.advance(600); }
    std::vector<DrawImage*> canvasOrder() {
        std::vector<DrawImage*> out;
        for (int i = 0; i < canvas->getDrawImageCount(); ++i) out.push_back(canvas->getDrawImageAtIndex(i));
        return out;
    }
    std::vector<DrawImage*> stripOrder() {
        std::vector<DrawImage*> out;
        for (int k = 0; k < strip->tileCount(); ++k) out.push_back(strip->tileAt(k)->DI());
        return out;
    }
};
