#pragma once
#include "app/svg/utils/NodeBounds.h"
#include "app/svg/utils/VectorPath.h"

#include <optional>

#include <string_view>
#include <vector>

// The vector paths that the basic shapes are painted and captured as.
class ShapePaths {
public:
    // A move to (cx + rx, cy) and eight quadratic curves of 45 degrees,
    // towards negative y first; winding even-odd.
    static VectorPath ellipsePath(double cx, double cy, double rx, double ry);
    // A move, a line to the midpoint and a line to the end; winding even-odd.
    static VectorPath linePath(double x1, double y1, double x2, double y2);
    // The numbers of a "points" list; a piece with a unit or stray
    // character is NaN.
    static std::vector<double> parsePoints(std::string_view text);
    // The path of a polyline (or, with close, a polygon): a move to the
    // first pair, lines to the others; none for an odd count or no pairs.
    // Every pair widens the bounds.
    static std::optional<VectorPath> polyPath(const std::vector<double>& numbers, bool close, NodeBounds& bounds);
};
