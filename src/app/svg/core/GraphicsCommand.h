#pragma once
#include "app/svg/utils/VectorPath.h"

#include <vector>

// One drawing command of a node, in the node's drawing space:
//   PATH     a vector path
//   LINE     x1, y1, x2, y2
//   RECT     x, y, width, height (plain) or with corner width and height (rounded)
//   CIRCLE   cx, cy, r
//   ELLIPSE  left, top, width, height
struct GraphicsCommand {
    enum class Kind { PATH, LINE, RECT, CIRCLE, ELLIPSE };
    Kind kind;
    std::vector<double> values;
    VectorPath path;
};
