#pragma once
#include "app/drawing/brushUtils/equiPathEmbue/ProcessBase.h"

#include <cstddef>
#include <vector>

// The segments of a path: per command its start, (control point,) end and length.
class SemiProcessedStructure : public ProcessBase {
public:
    // Start x, y, end x, y for a move or line; start, control, end for a curve.
    std::vector<std::vector<double>> points;
    std::vector<int32_t> kinds;
    std::size_t length() const { return points.size(); }
};
