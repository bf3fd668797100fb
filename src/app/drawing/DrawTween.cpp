/*
 * Moves named values towards their targets in eased steps, driven by a timer in real time or by
 * tick() in render mode. start() adds the hold to the move time, so durationInMS and t both count
 * from the start of the hold. Both drivers update t and call step(), which writes the values and,
 * at the end, drops the entries and runs the completion.
 */
#include "app/drawing/DrawTween.h"

#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"

#include <cmath>
#include <numbers>

namespace {
double now() { return pv::EventLoop::current().getTimer(); }
} // namespace

DrawTween::~DrawTween() { stopTimer(); }

void DrawTween::startTimer() {
    stopTimer();
    timer_ = pv::EventLoop::current().setInterval([this] { timerStep(); }, TIMER_INTERVAL_MS);
}

void DrawTween::stopTimer() {
    if (timer_ != 0) {
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearInterval(timer_);
        timer_ = 0;
    }
}

void DrawTween::start(double durationMs, bool renderMode, double holdMs) {
    stopTimer();
    paused_ = false;
    // A move time that is not a number would never reach its end.
    if (!std::isfinite(durationMs)) {
        SupportLog::report(LogSource::ofClass("drawing::DrawTween"), "DrawTween: move time is not a number, taken as 0", 2);
        durationMs = 0;
    }
    if (!std::isfinite(holdMs) || holdMs < 0) holdMs = 0;
    if (durationMs > 0 && durationMs < SHORTEST_MOVE_MS) durationMs = SHORTEST_MOVE_MS;
    if (durationMs < 0) durationMs = 0;
    t = 0;
    startTime = now();
    pauseFirst = holdMs;
    durationInMS = durationMs + holdMs;
    running_ = true;
    if (!renderMode) startTimer();
}

void DrawTween::timerStep() {
    // A move of no length ends on the first timer step rather than inside start().
    if (durationInMS == 0) {
        t = 1;
        durationInMS = 1;
    } else {
        t = now() - startTime;
    }
    step();
}

bool DrawTween::tick(double framesPerSecond) {
    if (!running_) return false;
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) framesPerSecond = 25;
    t += 1000.0 / framesPerSecond;
    step();
    return running_;
}

void DrawTween::step() {
    if (t < pauseFirst) return;
    // A share of the distance still left, so the last step, with f = 1, lands on the end value.
    // With a hold of 500 and a move of 1000, t = 1000 gives (1 - cos(pi / 2)) / 2 = 0.5.
    double f = 1;
    if (t < durationInMS)
        f = (1 - std::cos(std::numbers::pi * (t - pauseFirst) / (durationInMS - pauseFirst))) / 2;
    for (auto it = tweens.rbegin(); it != tweens.rend(); ++it) {
        for (const auto& [name, end] : it->endValues) {
            double v = it->read(name);
            it->write(name, v + (end - v) * f);
        }
    }
    if (t >= durationInMS || durationInMS == 0) {
        stopTimer();
        tweens.clear();
        running_ = false;
        // Taken out before the call, so the callback can set a new onComplete and start another
        // move without losing either.
        auto done = std::move(onComplete);
        onComplete = nullptr;
        if (done) done();
    }
}

void DrawTween::pause() {
    if (timer_ != 0) {
        stopTimer();
        paused_ = true;
    }
}

void DrawTween::resume() {
    if (paused_) {
        paused_ = false;
        startTimer();
    }
}

void DrawTween::clear(bool dropCompletion) {
    t = 0;
    paused_ = false;
    running_ = false;
    stopTimer();
    tweens.clear();
    if (dropCompletion) onComplete = nullptr;
}
