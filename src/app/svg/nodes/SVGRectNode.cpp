/*
 * Emits one rectangle command at the origin and reports its extent to bounds. Percentages refer to
 * the parent's size, or to 1024 by 768 without a parent.
 */
#include "app/svg/nodes/SVGRectNode.h"

#include "app/svg/utils/SVGUnits.h"

void SVGRectNode::generateGraphicsCommands() {
    _graphicsCommands.clear();
    const double pw = svgParent ? svgParent->getWidth() : 1024;
    const double ph = svgParent ? svgParent->getHeight() : 768;
    const double w = SVGUnits::parseNumPct(getAttribute("width", std::string("0")), pw);
    const double h = SVGUnits::parseNumPct(getAttribute("height", std::string("0")), ph);
    Value rx = getAttribute("rx");
    Value ry = getAttribute("ry");
    // One given radius serves for both axes.
    if (rx && !ry) ry = rx;
    if (ry && !rx) rx = ry;
    // The command takes corner diameters, so an rx of 5 is passed as 10.
    if (rx)
        _graphicsCommands.push_back({GraphicsCommand::Kind::RECT,
                                     {0, 0, w, h, 2 * SVGUnits::parseNum(rx), 2 * SVGUnits::parseNum(ry)},
                                     {}});
    else
        _graphicsCommands.push_back({GraphicsCommand::Kind::RECT, {0, 0, w, h}, {}});
    bounds.take(0, 0);
    bounds.take(w, h);
}
