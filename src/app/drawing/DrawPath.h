#pragma once
#include "app/drawing/ProgressiveBrush.h"
#include "app/drawing/TidyCommand.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "platform/core/Connection.h"
#include "platform/display/Sprite.h"

#include <memory>
#include <optional>

class Hand;

// The hand-drawn reveal of a drawing: replays the element's stroke list as
// strokes into `container`, a few commands per displayed frame (or per tick
// in render mode), paced so that the whole list is drawn over the draw
// time, while the hand follows the pen. Used as the mask of the element's
// picture; both are cached as bitmaps so the mask works by alpha. Signals
// "all_done" once at its end; a stop signals nothing.
class DrawPath : public pv::Sprite {
public:
    static constexpr const char* ALL_DONE = "all_done";

    DrawPath();
    static std::shared_ptr<DrawPath> create() { return std::make_shared<DrawPath>(); }

    std::shared_ptr<pv::Sprite> container;
    // The line width as drawn, to the nearest whole number.
    int currentDrawWidth = 0;

    // A draw time that is not a finite number of ms, or below 0, is 0.
    void draw(std::shared_ptr<const TidyCommand> list, const BrushProperties& brush, double targetTime,
              std::shared_ptr<Hand> hand, bool detail, std::optional<pv::Point> offset, bool slowMode = false,
              bool forceHand = false);
    void tick(double framesPerSecond);
    void pause();
    void resume();
    void stopDrawing();
    double elapsedTime() const;

    int comIndex() const { return comIndex_; }
    double timeProgress() const { return timeProgress_; }
    bool ended() const { return ended_; }
    double targetTime() const { return targetTime_; }

private:
    void pass(bool endsAllowed);
    void plot(int command, const pv::Point& point, const double* curve);
    void setLineWidth(double w);
    void end(bool signal);
    void signalOnce();
    void moveHand(const pv::Point& point);
    double now() const;

    std::shared_ptr<const TidyCommand> list_;
    std::optional<BrushProperties> brush_;
    std::shared_ptr<Hand> hand_;
    double startTime_ = 0;
    double targetTime_ = 0;
    double pausedTime_ = 0;
    bool slowMode_ = false;
    double timeProgress_ = 0;
    double eachTick_ = 0;
    double lineWidth_ = 0;
    int comIndex_ = 0;
    int datIndex_ = 0;
    int totalCommands_ = 0;
    int lastPlotted_ = -1;
    bool forceHand_ = false;
    bool empty_ = false;
    bool ended_ = false;
    bool signalled_ = false;
    std::unique_ptr<ProgressiveBrush> multiBrush_;
    pv::Connection frame_;
};
