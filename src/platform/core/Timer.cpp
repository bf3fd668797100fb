/*
 * Turns a loop interval into timer events, counting ticks and stopping itself at the repeat count.
 * A non-zero handle_ is what marks it as running.
 */
#include "platform/core/Timer.h"

#include "platform/core/EventLoop.h"

namespace pv {

Timer::Timer(double delayMs, int repeatCount)
    : loop_(EventLoop::current()), delay_(delayMs), repeatCount_(repeatCount) {}

Timer::~Timer() { stop(); }

void Timer::start() {
    if (running()) return;
    // A finished timer does not start again until reset() or a higher repeat count.
    if (repeatCount_ > 0 && currentCount_ >= repeatCount_) return;
    handle_ = loop_.setInterval([this] { tick(); }, delay_);
}

void Timer::stop() {
    if (handle_) loop_.clearInterval(handle_);
    handle_ = 0;
}

void Timer::reset() {
    stop();
    currentCount_ = 0;
}

void Timer::setDelay(double ms) {
    delay_ = ms;
    if (running()) {
        stop();
        start();
    }
}

void Timer::tick() {
    ++currentCount_;
    bool last = repeatCount_ > 0 && currentCount_ >= repeatCount_;
    // Stops before dispatching, so listeners of the last tick already see running() as false.
    if (last) stop();
    dispatchEvent(Event(TIMER));
    if (last) dispatchEvent(Event(TIMER_COMPLETE));
}

} // namespace pv
