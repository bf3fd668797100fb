#pragma once
#include "platform/display/Matrix.h"

#include <optional>
#include <string>
#include <string_view>

// The "viewBox" rectangle of a node and the transform that fits it into a
// viewport of W x H by a "preserveAspectRatio" alignment.
struct ViewBox {
    double x = 0, y = 0, width = 0, height = 0;

    // The first four numbers of the text (commas count as blanks); none
    // when there are fewer, when one is not a number, or when the box has
    // no area (nothing could be fitted).
    static std::optional<ViewBox> parse(std::string_view text);

    // alignment: "xMidYMid meet" when the node has none.
    pv::Matrix fit(std::string_view alignment, double viewportWidth, double viewportHeight) const;
};
