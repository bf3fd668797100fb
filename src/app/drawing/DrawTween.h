#pragma once
#include "app/drawing/DrawTweenObject.h"

#include <cstdint>
#include <functional>
#include <vector>

// The camera tween: after a hold, moves every entry's properties by the
// share f of the distance still to go, f following a sine ease of the time
// since the hold, on a 30 ms timer in real time or one frame per tick in
// render mode. The completion runs once, at the step where f reaches 1.
class DrawTween {
public:
    static constexpr double TIMER_INTERVAL_MS = 30;
    static constexpr double SHORTEST_MOVE_MS = 200;

    DrawTween() = default;
    ~DrawTween();
    DrawTween(const DrawTween&) = delete;
    DrawTween& operator=(const DrawTween&) = delete;

    std::function<void()> onComplete;
    double durationInMS = 0;
    double pauseFirst = 0;
    double t = 0;
    double startTime = 0;
    std::vector<DrawTweenObject> tweens;

    void addTween(DrawTweenObject entry) { tweens.push_back(std::move(entry)); }
    void start(double durationMs, bool renderMode, double holdMs = 0);
    // Render mode: one frame; true while a move is running afterwards.
    bool tick(double framesPerSecond);
    void pause();
    void resume();
    void clear(bool dropCompletion = false);

    bool running() const { return running_; }
    bool paused() const { return paused_; }
    bool timerRunning() const { return timer_ != 0; }

private:
    void timerStep();
    void step();
    void startTimer();
    void stopTimer();

    uint32_t timer_ = 0;
    bool paused_ = false;
    bool running_ = false;
};
