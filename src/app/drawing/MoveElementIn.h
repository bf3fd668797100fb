#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/display/Point.h"

#include <memory>

class DrawImage;
class Hand;
namespace pv {
class DisplayObject;
class DisplayObjectContainer;
class Sprite;
} // namespace pv

// The directions a move-in comes from, clockwise from the top left.
struct Compass {
    static constexpr int NORTH_WEST = 0;
    static constexpr int NORTH = 1;
    static constexpr int NORTH_EAST = 2;
    static constexpr int EAST = 3;
    static constexpr int SOUTH_EAST = 4;
    static constexpr int SOUTH = 5;
    static constexpr int SOUTH_WEST = 6;
    static constexpr int WEST = 7;
};

// The path shapes of a move-in.
struct ArcEnum {
    static constexpr int DOWN = 0;
    static constexpr int STRAIGHT = 1;
    static constexpr int UP = 2;
};

// The easing curves of one move-in: x and y by arc, the flow along the path.
class MovinEquationXY {
public:
    using Curve = double (*)(double t, double b, double c, double d);
    static constexpr const char* flowNames[] = {"Smooth in", "Go too far", "Bounce in"};

    MovinEquationXY();
    Curve x;
    Curve y;
    Curve flow;
    // Settings outside their ranges take the defaults (straight, smooth).
    void choose(int arc, int direction, int flow);
};

// One move-in entrance: the element's finished picture slides from outside
// the screen to its place, carried by a hand. Steps are 25 a second of
// target time in real time (taken as they fall due on the clock, pauses
// excluded) and one per tick in render mode.
class MoveElementIn : public pv::EventDispatcher {
public:
    static constexpr const char* ALL_DONE = "all_done";

    MoveElementIn() = default;
    ~MoveElementIn() override;

    void moveIn(DrawImage* element, double drawTime, double frameRate, bool renderMode, bool showHand,
                double handScale, pv::DisplayObjectContainer* handLayer, std::shared_ptr<Hand> hand,
                pv::DisplayObjectContainer* canvasParent);
    void tick(double frameRate);
    void cancel();

    bool running() const { return element_ != nullptr; }
    int steps() const { return k_; }
    pv::Point startPosition() const { return start_; }
    pv::Point finalPosition() const { return final_; }
    const std::shared_ptr<pv::DisplayObject>& carrier() const { return clip_; }

    // The start point in screen pixels (W, H the logical screen, w, h the
    // element, s the hand scale times the UI scale).
    static pv::Point startPoint(int compass, int W, int H, double w, double h, double s);
    static double carrierRotation(int compass);
    // The flat hand that carries elements of built-in hand records.
    static std::shared_ptr<pv::Sprite> flatHand();

private:
    void frame();
    void place(double p);

    DrawImage* element_ = nullptr;
    pv::DisplayObjectContainer* canvasParent_ = nullptr;
    std::shared_ptr<Hand> hand_;
    std::shared_ptr<pv::DisplayObject> clip_;
    bool clipIsFlat_ = false;
    MovinEquationXY eq_;
    pv::Point start_, final_;
    double T_ = 0;
    double f_ = 25;
    bool render_ = false;
    bool showHand_ = true;
    int k_ = 0;
    // Real time: the clock at the start and the paused time since.
    double startedAt_ = 0;
    double pausedFor_ = 0;
    double lastFrame_ = 0;
    pv::Connection frame_;
};
