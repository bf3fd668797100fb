#pragma once
#include "platform/display/Point.h"

#include <optional>

// One step of an editable path: a move or line to `toPos`, or a quadratic
// curve through the control point `toPos` to `anchorPosIfCurve`.
struct PathPoint {
    static constexpr int MOVE_TO = 1;
    static constexpr int LINE_TO = 2;
    static constexpr int CURVE_TO = 3;

    PathPoint(int type_, pv::Point toPos_, std::optional<pv::Point> anchor = std::nullopt)
        : type(type_), toPos(toPos_), anchorPosIfCurve(anchor) {}

    int type;
    pv::Point toPos;
    std::optional<pv::Point> anchorPosIfCurve;
};
