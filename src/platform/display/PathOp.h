#pragma once

namespace pv {

// One path element in local coordinates.
struct PathOp {
    enum class Kind { Move, Line, Quad, Cubic, Close };
    Kind kind;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0; // controls, then end point
    bool operator==(const PathOp& o) const = default;
};

} // namespace pv
