#pragma once
#include "app/svg/utils/VectorPath.h"

#include <string>

// One stroke captured while the engine painted a path: the path in the
// viewer's space (control points included) and the node's line width at
// that moment (0 when the node had no stroke). The stroke reveal replays
// these in order.
struct CapturedPath {
    static constexpr const char* PATH = "PATH";

    std::string kind = PATH;
    VectorPath path;
    double width = 0;

    bool operator==(const CapturedPath&) const = default;
};
