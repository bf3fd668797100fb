#pragma once
#include "platform/core/EventDispatcher.h"

#include <cstdint>

namespace pv {

class EventLoop;

// A repeating timer on the current loop: "timer" on every tick and
// "timerComplete" after repeatCount ticks (0 repeats for ever).
class Timer : public EventDispatcher {
public:
    static constexpr const char* TIMER = "timer";
    static constexpr const char* TIMER_COMPLETE = "timerComplete";

    explicit Timer(double delayMs, int repeatCount = 0);
    ~Timer() override;

    void start();
    void stop();
    // Stops and sets the tick count back to 0.
    void reset();

    double delay() const { return delay_; }
    // A new delay takes effect at once for a running timer, counting from now.
    void setDelay(double ms);
    int repeatCount() const { return repeatCount_; }
    void setRepeatCount(int n) { repeatCount_ = n; }
    int currentCount() const { return currentCount_; }
    bool running() const { return handle_ != 0; }

private:
    void tick();

    EventLoop& loop_;
    double delay_;
    int repeatCount_;
    int currentCount_ = 0;
    uint32_t handle_ = 0;
};

} // namespace pv
