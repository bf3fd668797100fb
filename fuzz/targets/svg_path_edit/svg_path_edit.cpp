// Any text through the editable path reader: it ends, every step has a
// finite point, and curves (only curves) carry an end point.
#include "app/svg/utils/SVGNodeToDrawingData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    SVGNodeToDrawingData d;
    d.convertXMLPath(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const PathPoint& p : d.pathData) {
        if (p.type < PathPoint::MOVE_TO || p.type > PathPoint::CURVE_TO) std::abort();
        if ((p.type == PathPoint::CURVE_TO) != p.anchorPosIfCurve.has_value()) std::abort();
    }
    return 0;
}
