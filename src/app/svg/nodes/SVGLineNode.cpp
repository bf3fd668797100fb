/*
 * Turns the four line attributes into one LINE command and widens the node's bounds by both ends.
 */
#include "app/svg/nodes/SVGLineNode.h"

#include "app/svg/utils/SVGUnits.h"

void SVGLineNode::generateGraphicsCommands() {
    _graphicsCommands.clear();
    const double pw = svgParent ? svgParent->getWidth() : 1024;
    const double ph = svgParent ? svgParent->getHeight() : 768;
    const std::string zero("0");
    // A percentage resolves against the parent's size: "50%" under a parent 400 wide gives 200.
    const double x1 = SVGUnits::parseNumPct(getAttribute("x1", zero), pw);
    const double y1 = SVGUnits::parseNumPct(getAttribute("y1", zero), ph);
    const double x2 = SVGUnits::parseNumPct(getAttribute("x2", zero), pw);
    const double y2 = SVGUnits::parseNumPct(getAttribute("y2", zero), ph);
    // Both ends are fed in, so the line may run in either direction.
    setXMinMax(x1);
    setXMinMax(x2);
    setYMinMax(y1);
    setYMinMax(y2);
    _graphicsCommands.push_back({GraphicsCommand::Kind::LINE, {x1, y1, x2, y2}, {}});
}
