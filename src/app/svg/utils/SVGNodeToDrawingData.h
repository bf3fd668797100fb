#pragma once
#include "app/svg/utils/SVGDrawingData.h"

#include <optional>
#include <string>
#include <string_view>

class SVGNode;

// Turns a circle, line, rect or path node into editable path data.
class SVGNodeToDrawingData : public SVGDrawingData {
public:
    static bool supportedNode(const SVGNode& node);
    static bool badNodeForDrawing(const SVGNode& node);

    void convertSVGNode(const SVGNode& node, const std::optional<std::string>& fillText, double strokeColour,
                        const std::optional<std::string>& strokeOpacity, const std::optional<std::string>& strokeWidth);
    void addCircle(double cx, double cy, double rx, double ry);
    // Reads M, L, Q and C commands (either case) of a path text; others are skipped.
    void convertXMLPath(std::string_view text);

private:
    // The current point of this conversion, from the origin.
    double lastX_ = 0, lastY_ = 0;
    void add(int type, double x, double y);
    void addCurve(double cx, double cy, double x, double y);
};
