#pragma once
#include <vector>

#include "platform/display/Point.h"

// A traced outline, in pixel units of the traced bitmap: consecutive points
// one step apart; a closed outline does not repeat its first point at the end.
using Outline = std::vector<pv::Point>;
