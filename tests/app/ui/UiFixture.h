#pragma once
#include "support/TempHome.h"
#include "app/DrawGlobals.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/HeadlessStage.h"

#include <gtest/gtest.h>

#include <memory>

// A headless stage of 1024 x 768 as the display root (logical screen the
// same), a manual clock and a private storage folder.
class UiTest : public ::testing::Test {
protected:
    UiTest() : loop(clock), host(loop, 1024, 768) {
        SupportLog::resetRun();
        DrawGlobals::stage = host.stagePtr();
        DrawGlobals::screenWidth = 1024;
        DrawGlobals::screenHeight = 768;
    }
    ~UiTest() override {
        DrawGlobals::stage.reset();
        DrawGlobals::resetScreenState();
    }

    pv::Stage& stage() { return host.stage(); }
    // The centre of an object on the stage.
    pv::Point centreOf(const pv::DisplayObject& o) {
        pv::Rectangle r = o.getBounds(&stage());
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    void pressAt(pv::Point p) {
        host.input().pointerMove(p.x, p.y);
        host.input().pointerDown(p.x, p.y);
        host.input().pointerUp(p.x, p.y);
    }
    void press(const pv::DisplayObject& o) { pressAt(centreOf(o)); }
    bool logHas(const std::string& fragment) { return SupportLog::getLog().find(fragment) != std::string::npos; }

    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop;
    pv::HeadlessStage host;
};
