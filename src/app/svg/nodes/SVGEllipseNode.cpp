/*
 * Reads an ellipse's centre and radii afresh from its attributes and turns them into bounds and
 * one drawing command.
 */
#include "app/svg/nodes/SVGEllipseNode.h"

#include "app/svg/utils/SVGUnits.h"

namespace {
struct Ellipse {
    double cx, cy, rx, ry;
};
// Both radii are shares of the parent's width.
Ellipse readEllipse(const SVGNode& n) {
    // Without a parent, percentages refer to 1024 by 768.
    const double pw = n.svgParent ? n.svgParent->getWidth() : 1024;
    const double ph = n.svgParent ? n.svgParent->getHeight() : 768;
    return {SVGUnits::parseNumPct(n.getAttribute("cx", std::string("0")), pw),
            SVGUnits::parseNumPct(n.getAttribute("cy", std::string("0")), ph),
            SVGUnits::parseNumPct(n.getAttribute("rx", std::string("0")), pw),
            SVGUnits::parseNumPct(n.getAttribute("ry", std::string("0")), pw)};
}
} // namespace

void SVGEllipseNode::generateGraphicsCommands() {
    _graphicsCommands.clear();
    const Ellipse e = readEllipse(*this);
    setXMinMax(e.cx - e.rx);
    setXMinMax(e.cx + e.rx);
    setYMinMax(e.cy - e.ry);
    setYMinMax(e.cy + e.ry);
    // The command takes the bounding box, not the centre: centre (50, 40) with radii 20 and 10
    // gives {30, 30, 40, 20}. If either radius is zero nothing is painted, though the bounds are
    // already widened.
    if (e.rx != 0 && e.ry != 0)
        _graphicsCommands.push_back(
            {GraphicsCommand::Kind::ELLIPSE, {e.cx - e.rx, e.cy - e.ry, 2 * e.rx, 2 * e.ry}, {}});
}

std::pair<double, double> SVGEllipseNode::getEllipseXY() const {
    const Ellipse e = readEllipse(*this);
    return {e.cx - e.rx, e.cy - e.ry};
}
