/*
 * Replays move, line and curve commands as strokes, paced by elapsed time. draw() stores the list,
 * then connects a frame callback (real time), waits for tick() (slow mode) or, with a draw time of
 * 0, runs the list at once. These routes meet in pass(), which walks comIndex_ through the
 * commands and datIndex_ through their coordinates, until end() disconnects the callback and sends
 * ALL_DONE. draw() resets neither ended_ nor signalled_, so an instance plays one list to its end.
 */
#include "app/drawing/DrawPath.h"

#include "app/drawing/Hand.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"

#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("drawing::DrawPath"); }

double sanitisedTime(double ms) { return std::isfinite(ms) && ms > 0 ? ms : 0; }
} // namespace

DrawPath::DrawPath() : container(pv::Sprite::create()) {
    setMouseEnabled(false);
    setMouseChildren(false);
    addChild(container);
}

double DrawPath::now() const { return pv::EventLoop::current().getTimer(); }

void DrawPath::draw(std::shared_ptr<const TidyCommand> list, const BrushProperties& brush, double targetTime,
                    std::shared_ptr<Hand> hand, bool detail, std::optional<pv::Point> offset, bool slowMode,
                    bool forceHand) {
    list_ = list ? std::move(list) : std::make_shared<const TidyCommand>();
    hand_ = std::move(hand);
    brush_ = brush;
    targetTime_ = sanitisedTime(targetTime);
    slowMode_ = slowMode;
    forceHand_ = forceHand;
    if (offset) {
        container->setX(-offset->x);
        container->setY(-offset->y);
    }
    totalCommands_ = int(list_->commandCount());
    if (list_->commandCount(detail) == 0 || totalCommands_ == 0) {
        empty_ = true;
        ended_ = true;
        // In slow mode the signal waits for the first tick(), which sees empty_ and calls
        // end(true).
        if (!slowMode_) signalOnce();
        return;
    }
    if (brush_->brush != 0) {
        multiBrush_ = ProgressiveBrush::make(*list_, *brush_, *container);
        if (!multiBrush_) {
            static bool warned = false;
            if (!warned)
                SupportLog::report(source(), "draw: no brush renderer, brush " + std::to_string(brush_->brush) +
                                                 " revealed as plain strokes", 2);
            warned = true;
        }
    }
    setCacheAsBitmap(true);
    container->removeChildren();
    container->graphics().clear();
    // Clearing the graphics drops the line style, so the stored width goes to 0 first; otherwise
    // setLineWidth(2) could return early on an equal width.
    lineWidth_ = 0;
    setLineWidth(2);
    comIndex_ = 0;
    datIndex_ = 0;
    lastPlotted_ = -1;
    startTime_ = now();
    eachTick_ = 0;
    if (!slowMode_ && targetTime_ > 0) frame_ = pv::EventLoop::current().addFrameCallback([this] { pass(true); });
    if (forceHand_ && targetTime_ > 0 && hand_ && list_->data.size() >= 2)
        moveHand(pv::Point(list_->data[0], list_->data[1]));
    // With no draw time the whole list is plotted inside this call, so in real time ALL_DONE is
    // sent before draw() returns and listeners must be attached earlier. In slow mode the first
    // tick() sends it.
    if (targetTime_ == 0) pass(!slowMode_);
}

void DrawPath::setLineWidth(double w) {
    // The negated test also turns NaN into 0.25.
    if (!(w >= 0.25)) w = 0.25;
    if (w == lineWidth_) return;
    lineWidth_ = w;
    currentDrawWidth = int(std::floor(w + 0.5));
    container->graphics().lineStyle(currentDrawWidth, 0, 1, false);
}

void DrawPath::moveHand(const pv::Point& point) {
    if (hand_) hand_->gotoGlobalPoint(container->localToGlobal(point));
}

void DrawPath::plot(int command, const pv::Point& point, const double* curve) {
    pv::Graphics& g = container->graphics();
    // A held move or line drawn again would add nothing.
    if (lastPlotted_ == comIndex_ && command != VectorPath::CURVE_TO) return;
    lastPlotted_ = comIndex_;
    if (command == VectorPath::MOVE_TO) g.moveTo(point.x, point.y);
    else if (command == VectorPath::LINE_TO) g.lineTo(point.x, point.y);
    else if (command == VectorPath::CURVE_TO) g.curveTo(curve[0], curve[1], curve[2], curve[3]);
    container->invalidateDrawing();
}

// Compares the share of commands done with the share of time gone and goes on while the commands
// lag behind. With 10 commands over 1000 ms, a first pass at 250 ms plots command 0 (0.1 - 0.25),
// command 1 (0.2 - 0.25) and command 2 (0.3 - 0.25 = 0.05), then leaves. As 0.05 is within 0.1,
// the index still moves on to command 3 for the next frame.
void DrawPath::pass(bool endsAllowed) {
    if (ended_ || !list_) return;
    if (slowMode_ && targetTime_ > 0) forceHand_ = true;
    if (targetTime_ == 0) {
        forceHand_ = false;
        timeProgress_ = 0;
    }
    const TidyCommand& t = *list_;
    const auto dataSize = int(t.data.size());
    while (true) {
        if (!slowMode_ && targetTime_ > 0) timeProgress_ = std::floor(now() - startTime_) / targetTime_;
        const double commandProgress = double(comIndex_ + 1) / totalCommands_;
        const double slowModeIndex = commandProgress - timeProgress_;
        const bool another = targetTime_ == 0 || slowModeIndex < 0;
        const bool advance = targetTime_ == 0 || slowModeIndex <= 0.1;
        const int command = t.commands[size_t(comIndex_)];
        const int need = command == VectorPath::CURVE_TO ? 4 : 2;
        pv::Point handPoint;
        if (datIndex_ + need <= dataSize) {
            const double* at = t.data.data() + datIndex_;
            handPoint = need == 4 ? pv::Point(at[2], at[3]) : pv::Point(at[0], at[1]);
            setLineWidth(t.line_width[size_t(comIndex_)]);
            if (!multiBrush_) {
                try {
                    plot(command, handPoint, at);
                } catch (const std::exception& e) {
                    SupportLog::report(source(), std::string("actualPlotCommands: ") + e.what(), 4);
                }
            }
        }
        // Both indices must move under the same condition, or later commands would read
        // coordinates that belong to others.
        if (advance) datIndex_ += need;
        if (multiBrush_) multiBrush_->render(comIndex_, currentDrawWidth);
        if ((!another || forceHand_) && hand_) {
            moveHand(handPoint);
            if (!slowMode_) forceHand_ = false;
        }
        if (advance) ++comIndex_;
        if (timeProgress_ >= 1 || comIndex_ >= totalCommands_) {
            end(endsAllowed);
            return;
        }
        if (!another) return;
    }
}

void DrawPath::end(bool signal) {
    ended_ = true;
    frame_.disconnect();
    if (signal) signalOnce();
}

void DrawPath::signalOnce() {
    if (signalled_) return;
    signalled_ = true;
    dispatchEvent(pv::Event(ALL_DONE));
}

void DrawPath::tick(double framesPerSecond) {
    if (signalled_ || !list_) return;
    // The number of ticks the draw takes: 2000 ms at 25 frames per second give 50, so each tick
    // adds 0.02 to the progress.
    const double n = targetTime_ / 1000 * framesPerSecond;
    eachTick_ += 1;
    if (empty_ || totalCommands_ == 0 || !(n > 0.5) || targetTime_ == 0) {
        end(true);
        return;
    }
    timeProgress_ = eachTick_ / n;
    if (std::isnan(timeProgress_)) timeProgress_ = 1;
    pass(true);
}

void DrawPath::pause() {
    frame_.disconnect();
    pausedTime_ = now();
}

void DrawPath::resume() {
    // Moving the start by the length of the pause keeps it out of the progress: paused at 400 and
    // resumed at 900, the start moves by 500 ms.
    if (pausedTime_ > 0) startTime_ += now() - pausedTime_;
    pausedTime_ = 0;
    if (!ended_ && !slowMode_ && targetTime_ > 0 && list_)
        frame_ = pv::EventLoop::current().addFrameCallback([this] { pass(true); });
}

void DrawPath::stopDrawing() { frame_.disconnect(); }

double DrawPath::elapsedTime() const {
    return now() - startTime_;
}
