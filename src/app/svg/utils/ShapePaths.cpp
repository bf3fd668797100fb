/*
 * Builds vector paths for ellipses, lines and point lists. For polygons and polylines, parsePoints
 * turns the text into a flat list of numbers, and polyPath joins them in pairs and widens the
 * bounds. The ellipse and line builders take no bounds, so their callers must account for the
 * extent.
 */
#include "app/svg/utils/ShapePaths.h"

#include "platform/codec/NumberText.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
} // namespace

VectorPath ShapePaths::ellipsePath(double cx, double cy, double rx, double ry) {
    constexpr double k = 0.4142, m = 0.7071;
    VectorPath p;
    p.winding = VectorPath::EVEN_ODD;
    p.commands.reserve(9);
    // One move of two numbers and eight curves of four make 34.
    p.data.reserve(34);
    p.moveTo(cx + rx, cy);
    p.curveTo(cx + rx, cy - k * ry, cx + m * rx, cy - m * ry);
    p.curveTo(cx + k * rx, cy - ry, cx, cy - ry);
    p.curveTo(cx - k * rx, cy - ry, cx - m * rx, cy - m * ry);
    p.curveTo(cx - rx, cy - k * ry, cx - rx, cy);
    p.curveTo(cx - rx, cy + k * ry, cx - m * rx, cy + m * ry);
    p.curveTo(cx - k * rx, cy + ry, cx, cy + ry);
    p.curveTo(cx + k * rx, cy + ry, cx + m * rx, cy + m * ry);
    p.curveTo(cx + rx, cy + k * ry, cx + rx, cy);
    return p;
}

VectorPath ShapePaths::linePath(double x1, double y1, double x2, double y2) {
    VectorPath p;
    p.winding = VectorPath::EVEN_ODD;
    p.moveTo(x1, y1);
    p.lineTo((x1 + x2) / 2, (y1 + y2) / 2);
    p.lineTo(x2, y2);
    return p;
}

std::vector<double> ShapePaths::parsePoints(std::string_view text) {
    std::vector<double> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isBlank(text[i]) || text[i] == ',')) ++i;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != ',') ++i;
        // Each word adds exactly one number, so later coordinates keep their place as x or y.
        if (i > start) numbers.push_back(pv::parseNumber(text.substr(start, i - start)));
    }
    return numbers;
}

std::optional<VectorPath> ShapePaths::polyPath(const std::vector<double>& numbers, bool close, NodeBounds& bounds) {
    VectorPath path;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        const double x = numbers[i], y = numbers[i + 1];
        if (i == 0) path.moveTo(x, y);
        else path.lineTo(x, y);
        bounds.take(x, y);
        // True only at the last pair of an even count. An odd or empty list therefore ends in
        // nullopt, though the bounds already hold the pairs taken.
        if (i + 2 == numbers.size()) {
            if (close) path.lineTo(numbers[0], numbers[1]);
            return path;
        }
    }
    return std::nullopt;
}
