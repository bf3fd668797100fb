#pragma once
#include "app/svg/utils/PathPoint.h"

#include <vector>

// The editable form of one simple shape: its paint and its path steps.
struct SVGDrawingData {
    long fill = -1; // RGB, -1 for none
    double strokeWidth = 1;
    long strokeColour = 0;
    double strokeAlpha = 1;
    std::vector<PathPoint> pathData;
};
