#pragma once
#include "app/svg/core/CapturedPath.h"
#include "platform/display/Point.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The flat stroke list of a prepared drawing: every captured path appended
// in capture order, one line width per command and a mark at the first
// command of each path. The stroke reveal replays it as the pen's path; the
// brush input and the morph style read the lists directly.
class TidyCommand {
public:
    // 1 move, 2 line, 3 quadratic curve (the codes of VectorPath).
    std::vector<int32_t> commands;
    std::vector<double> line_width;
    std::vector<bool> nodeChanges;
    // A move or a line adds x, y; a curve adds control x, y and end x, y.
    std::vector<double> data;
    // The scale the element's picture was rasterised at.
    double theScale = 1;
    // The command coordinate on the top-left corner of the prepared picture.
    pv::Point topLeft{0, 0};

    // Without detail only paths with a stroke width above 0 are taken over.
    static TidyCommand createTidyCommand(const std::vector<CapturedPath>& paths, bool detail);

    // All commands, or (all false) those whose line width is above 0.
    size_t commandCount(bool all = true) const;
    size_t countCurves() const;
};
