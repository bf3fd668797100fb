#pragma once
#include "app/DrawnController.h"
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <memory>

class AssetStartupMovie;
namespace pv {
class EventLoop;
}

// The entry object and root view. Once on the display it prepares the run
// (device identifier, storage paths, support log, bus), then 40 ms later
// shows the start-up animation over a white layer and creates the main
// controller beneath it; afterwards it keeps the idle frame rate and the
// UI scale up to date.
class AppMain : public ContainerBase {
public:
    static constexpr double TIME_BEFORE_IDLE = 240; // seconds
    static constexpr double SECOND_PHASE_MS = 40;
    static constexpr double STARTUP_FADE_SECONDS = 0.5;
    static constexpr double IDLE_FRAME_RATE = 1;
    static constexpr const char* MACHINE_ID = "machineID";

    // The screens of this build.
    static DrawnController::Screens builtScreens();

    explicit AppMain(DrawnController::Screens screens = builtScreens());
    ~AppMain() override;

    // Test access.
    DrawnController* controller() const { return controller_.get(); }
    ContainerBase* startupLayer() const { return startupLayer_.get(); }
    AssetStartupMovie* startupMovie() const { return movie_.get(); }
    double startFrameRate() const { return frameRate_; }

    // The record's value, made once: SHA-1 hex of the time in ms and the
    // runtime's server string, then a whole number below 5000.
    static std::string machineIDRecord();

private:
    void firstPhase();
    void secondPhase();
    void resized();
    void movieEnded();

    pv::EventLoop& loop_;
    DrawnController::Screens screens_;
    std::shared_ptr<ContainerBase> startupLayer_;
    std::shared_ptr<AssetStartupMovie> movie_;
    std::shared_ptr<DrawnController> controller_;
    double frameRate_ = 0;
    uint32_t secondPhaseTimeout_ = 0;
    pv::Connection added_;
    pv::Connections listeners_;
};
