#pragma once
#include "platform/core/EventDispatcher.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pv {

class EventLoop;

// The running application: user-idle detection, keep-awake, its version
// and exit. One per loop. "userIdle" is dispatched once no input has come
// for the idle threshold; "userPresent" at the first input after that.
// The window shell reports input here and carries out keep-awake.
class Application : public EventDispatcher {
public:
    static constexpr const char* USER_IDLE = "userIdle";
    static constexpr const char* USER_PRESENT = "userPresent";

    explicit Application(EventLoop& loop);
    ~Application() override;
    static Application& of(EventLoop& loop);

    // Seconds without input before the user counts as idle (default 300).
    double idleThreshold() const { return thresholdS_; }
    void setIdleThreshold(double seconds);
    double timeSinceLastUserInput() const; // seconds
    bool userIdle() const { return idle_; }
    void noteUserInput();

    // Keeps the screen from blanking while on.
    bool keepAwake() const { return keepAwake_; }
    void setKeepAwake(bool on);
    void setKeepAwakeHandler(std::function<void(bool)> h);

    // The version from the application descriptor (the build's version).
    static std::string version();
    void exit();

private:
    void schedule();
    void check();

    EventLoop& loop_;
    double thresholdS_ = 300;
    double lastInputMs_;
    bool idle_ = false;
    uint32_t timer_ = 0;
    bool keepAwake_ = false;
    std::function<void(bool)> keepAwakeHandler_;
};

} // namespace pv
