#pragma once
#include <vector>

// A point of a traced outline, in pixel units of the traced bitmap.
struct OutlinePoint {
    double x = 0;
    double y = 0;

    bool operator==(const OutlinePoint&) const = default;
};

// A traced outline: consecutive points one step apart; a closed outline does
// not repeat its first point at the end.
using Outline = std::vector<OutlinePoint>;
