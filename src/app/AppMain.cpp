/*
 * Brings the application up in two timed steps and then keeps its scale and frame rate current.
 * Being added to the stage triggers the first step, which fills the device values and identifier
 * in DrawGlobals, starts logging and the bus, and sets a timer for the second. That one puts up
 * the start-up layer and builds the controller from the screen factories passed to the
 * constructor. The layer and its movie live until the fade after the movie completes, so code that
 * touches them checks for null first.
 */
#include "app/AppMain.h"

#include "app/AssetStartupMovie.h"
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/screens/edit/properties/PropertiesDialog.h"
#include "app/screens/edit/EditScreen.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/projects/OpenPlotletDialog.h"
#include "app/screens/system/DefaultsDialog.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Digest.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/io/SharedRecord.h"
#include "platform/shell/Application.h"
#include "platform/shell/DeviceInfo.h"
#include "platform/tween/Tween.h"

#include <cstdio>
#include <random>

namespace {
LogSource source() { return LogSource::ofClass("AppMain"); }
// Prints without a fraction or exponent, so a time of 1700000000000 ms stays plain digits, where
// std::to_string on a double would append six decimals.
std::string decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}
} // namespace

// Nothing is built here: each factory makes a new screen when it is called. The project arrives
// only as a reference, so it is copied into shared ownership for the dialog.
DrawnController::Screens AppMain::builtScreens() {
    DrawnController::Screens screens;
    screens.projects = [] { return std::make_shared<BrowseProjects>(); };
    screens.editor = [] { return std::make_shared<EditScreen>(); };
    screens.openProject = [](const SelectProject& project) {
        return std::make_shared<OpenPlotletDialog>(std::make_shared<SelectProject>(project));
    };
    screens.defaults = [] { return std::make_shared<DefaultsDialog>(); };
    screens.properties = [](const std::shared_ptr<ElementProperties>& record, DrawCanvas& canvas) {
        return std::make_shared<PropertiesDialog>(record, &canvas);
    };
    return screens;
}

AppMain::AppMain(DrawnController::Screens screens) : loop_(pv::EventLoop::current()), screens_(std::move(screens)) {
    added_ = addEventListener(pv::Event::ADDED_TO_STAGE, [this](pv::Event&) { firstPhase(); });
}

// The timer's callback captures this, so a pending one must be cancelled. Zero means that none is
// pending.
AppMain::~AppMain() {
    if (secondPhaseTimeout_) loop_.clearTimeout(secondPhaseTimeout_);
}

std::string AppMain::machineIDRecord() {
    auto record = pv::SharedRecord::open(MACHINE_ID);
    std::string id = record.getString(MACHINE_ID);
    if (id.empty()) {
        auto& device = pv::DeviceInfo::of(pv::EventLoop::current());
        std::random_device seed;
        std::uniform_int_distribution<int> below5000(0, 4999);
        // The result is 40 hex digits followed by one to four more digits, so 41 to 44 characters.
        id = pv::Digest::sha1(decimal(DrawGlobals::getTimeMs()) + device.capabilities()) +
             std::to_string(below5000(seed));
        record.setString(MACHINE_ID, id);
        record.flush();
    }
    return id;
}

void AppMain::firstPhase() {
    // Disconnecting first keeps a later return to the stage from running the start-up again.
    added_.disconnect();
    auto* root = stage();
    // Kept before idling can lower the rate, since this is the value restored when the user comes
    // back.
    frameRate_ = root->frameRate();

    auto& device = pv::DeviceInfo::of(loop_);
    DrawGlobals::deviceResolutionX = device.screenResolutionX;
    DrawGlobals::deviceResolutionY = device.screenResolutionY;
    DrawGlobals::deviceDpi = device.screenDPI;
    DrawGlobals::osText = device.os;

    // The part before the dash comes from the saved record and can stay the same between runs; the
    // time after it belongs to this run.
    DrawGlobals::machineID = machineIDRecord() + "-" + decimal(DrawGlobals::getTimeMs());
    DrawGlobals::stage = std::static_pointer_cast<pv::Stage>(root->shared_from_this());
    DrawGlobals::setStoragePaths();
    SupportLog::report(source(), "Started", 1);
    SupportLog::routePlatformLog();
    VantrelBus::init();

    listeners_ += root->addEventListener(pv::Event::RESIZE, [this](pv::Event&) { resized(); });
    // The window already has its size: no resize will tell it.
    resized();
    secondPhaseTimeout_ = loop_.setTimeout(
        [this] {
            // The timer has fired, so its id is cleared before the work starts and the destructor
            // will not cancel a spent one.
            secondPhaseTimeout_ = 0;
            secondPhase();
        },
        SECOND_PHASE_MS);
}

void AppMain::secondPhase() {
    DrawGlobals::goQualityNormal();
    DrawGlobals::resizedScreen();
    startupLayer_ = std::make_shared<ContainerBase>();
    startupLayer_->setWidth(DrawGlobals::actualScreenWidth());
    startupLayer_->setHeight(DrawGlobals::actualScreenHeight());
    addChild(startupLayer_);
    auto white = pv::Sprite::create();
    white->graphics().beginFill(0xFFFFFF);
    white->graphics().drawRect(0, 0, 100, 100);
    white->graphics().endFill();
    startupLayer_->addChildFull(white);
    movie_ = std::make_shared<AssetStartupMovie>();
    startupLayer_->addChildAligned(movie_, Alignment::ALIGN_CENTER);
    startupLayer_->alignControls();
    // Connected before playback starts, so the end of the movie cannot be missed.
    listeners_ += movie_->addEventListener(pv::FrameClip::FRAMES_END, [this](pv::Event&) { movieEnded(); });
    movie_->gotoAndPlay(1);

    auto& app = pv::Application::of(loop_);
    app.setIdleThreshold(TIME_BEFORE_IDLE);
    listeners_ += app.addEventListener(pv::Application::USER_IDLE, [this](pv::Event&) {
        // The stage is looked up on each event and may be null while this view is off the display.
        if (auto* root = stage()) root->setFrameRate(IDLE_FRAME_RATE);
    });
    listeners_ += app.addEventListener(pv::Application::USER_PRESENT, [this](pv::Event&) {
        if (auto* root = stage()) root->setFrameRate(frameRate_);
    });

    controller_ = std::make_shared<DrawnController>(screens_);
    addChildFull(controller_);
    // The controller was added last and so lies on top. Moving the layer to the last index covers
    // it again: with two children, the layer goes from 0 to 1. The test skips a layer that is
    // already gone.
    if (startupLayer_ && startupLayer_->parent() == this) setChildIndex(startupLayer_.get(), numChildren() - 1);
}

void AppMain::movieEnded() {
    if (!movie_ || !startupLayer_) return;
    movie_->stop();
    movie_->setVisible(false);
    // The tween's accessors use a raw pointer, which stays valid because startupLayer_ holds the
    // layer until onComplete releases it.
    auto* layer = startupLayer_.get();
    pv::Tween::to(layer, {{[layer] { return layer->alpha(); }, [layer](double v) { layer->setAlpha(v); }, 0.0}},
                  {.duration = STARTUP_FADE_SECONDS, .onComplete = [this] {
                       // The layer leaves the display list before its pointer is reset, as the
                       // removal needs that pointer. From then on resized() skips it.
                       if (startupLayer_) removeChild(startupLayer_.get());
                       startupLayer_.reset();
                       movie_.reset();
                       SupportLog::report(source(), "start-up layer removed", 0);
                   }});
}

// Runs once directly from the first phase and then on each stage resize. DrawGlobals is refreshed
// before the scale and sizes are read from it, and both axes get the same factor, which keeps
// proportions.
void AppMain::resized() {
    DrawGlobals::resizedScreen();
    double up = DrawGlobals::getScaleUp();
    setScaleX(up);
    setScaleY(up);
    setWidth(DrawGlobals::actualScreenWidth());
    setHeight(DrawGlobals::actualScreenHeight());
    SupportLog::report(source(),
                       "Scale set to " + pv::numberToString(up) +
                           " with a DPI of " + decimal(DrawGlobals::deviceDpi) + " and width of " +
                           std::to_string(DrawGlobals::deviceResolutionX),
                       0);
    // Null before the second phase, which sizes the layer itself, and again after the fade.
    if (startupLayer_) {
        startupLayer_->setWidth(DrawGlobals::actualScreenWidth());
        startupLayer_->setHeight(DrawGlobals::actualScreenHeight());
    }
}
