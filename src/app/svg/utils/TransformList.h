#pragma once
#include "platform/display/Matrix.h"

#include <string_view>

// SVG transform lists ("translate(10) scale(2)") as one matrix. Items are
// taken from the last to the first, each applied after the ones to its
// right, so the last item of the text acts on the points first.
class TransformList {
public:
    static pv::Matrix parse(std::string_view text, const pv::Matrix& start = pv::Matrix());
};
