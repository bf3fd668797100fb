/*
 * Reads a circle's centre and radius afresh from its attributes and turns them into bounds and one
 * drawing command.
 */
#include "app/svg/nodes/SVGCircleNode.h"

#include "app/svg/utils/SVGUnits.h"

namespace {
struct Circle {
    double cx, cy, r;
};
Circle readCircle(const SVGNode& n) {
    // Percentages need a size to refer to; without a parent 1024 by 768 stands in.
    const double pw = n.svgParent ? n.svgParent->getWidth() : 1024;
    const double ph = n.svgParent ? n.svgParent->getHeight() : 768;
    return {SVGUnits::parseNumPct(n.getAttribute("cx", std::string("0")), pw),
            SVGUnits::parseNumPct(n.getAttribute("cy", std::string("0")), ph),
            SVGUnits::parseNumPct(n.getAttribute("r", std::string("0")), pw)};
}
} // namespace

void SVGCircleNode::generateGraphicsCommands() {
    _graphicsCommands.clear();
    const Circle c = readCircle(*this);
    setXMinMax(c.cx - c.r);
    setXMinMax(c.cx + c.r);
    setYMinMax(c.cy - c.r);
    setYMinMax(c.cy + c.r);
    // A zero radius paints nothing, yet its centre has already been counted in the bounds above.
    if (c.r != 0) _graphicsCommands.push_back({GraphicsCommand::Kind::CIRCLE, {c.cx, c.cy, c.r}, {}});
}

std::pair<double, double> SVGCircleNode::getCircleXY() const {
    const Circle c = readCircle(*this);
    return {c.cx - c.r, c.cy - c.r};
}
