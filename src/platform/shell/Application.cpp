/*
 * Detects user idleness with a single one-shot timer and relays keep-awake requests to a handler.
 * Input only stamps lastInputMs_; when the timer fires, check() either declares the user idle or
 * schedules again for the time left. No timer runs while the user is idle, until noteUserInput()
 * restarts it.
 */
#include "platform/shell/Application.h"

#include "platform/core/EventLoop.h"

#include <algorithm>

namespace pv {

Application::Application(EventLoop& loop) : loop_(loop), lastInputMs_(loop.getTimer()) { schedule(); }

Application::~Application() {
    if (timer_) loop_.clearTimeout(timer_);
}

Application& Application::of(EventLoop& loop) { return loop.service<Application>(); }

void Application::setIdleThreshold(double seconds) {
    thresholdS_ = std::max(1.0, seconds);
    schedule();
}

double Application::timeSinceLastUserInput() const { return (loop_.getTimer() - lastInputMs_) / 1000.0; }

void Application::noteUserInput() {
    lastInputMs_ = loop_.getTimer();
    if (idle_) {
        // Must be cleared before schedule(), which sets no timer while idle_ is true.
        idle_ = false;
        schedule();
        dispatchEvent(Event(USER_PRESENT));
    }
}

void Application::schedule() {
    // One timer for the earliest moment the user can be idle; input only
    // moves lastInputMs_ and the timer looks again when it fires.
    if (timer_) loop_.clearTimeout(timer_);
    timer_ = 0;
    if (idle_) return;
    // With a 300 s threshold, input at 10000 ms and the clock at 250000, this gives 60000 ms.
    double due = lastInputMs_ + thresholdS_ * 1000.0 - loop_.getTimer();
    timer_ = loop_.setTimeout(
        [this] {
            timer_ = 0;
            check();
        },
        std::max(0.0, due));
}

void Application::check() {
    if (!idle_ && loop_.getTimer() - lastInputMs_ >= thresholdS_ * 1000.0) {
        idle_ = true;
        dispatchEvent(Event(USER_IDLE));
        return;
    }
    schedule();
}

void Application::setKeepAwake(bool on) {
    keepAwake_ = on;
    if (keepAwakeHandler_) keepAwakeHandler_(on);
}

void Application::setKeepAwakeHandler(std::function<void(bool)> h) {
    keepAwakeHandler_ = std::move(h);
    // Passes on a state that was set before the handler existed.
    if (keepAwakeHandler_) keepAwakeHandler_(keepAwake_);
}

std::string Application::version() { return PENVELLA_VERSION; }

void Application::exit() { loop_.quit(); }

} // namespace pv
