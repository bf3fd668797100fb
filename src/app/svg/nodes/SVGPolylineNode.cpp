/*
 * Builds one open path command from the points attribute, with bounds gathered while the path is
 * made. Missing points are read as an empty string.
 */
#include "app/svg/nodes/SVGPolylineNode.h"

#include "app/svg/utils/SVGUnits.h"
#include "app/svg/utils/ShapePaths.h"

void SVGPolylineNode::generateGraphicsCommands() {
    _graphicsCommands.clear();
    Value rule = getStyleOrAttr("fill-rule");
    Value points = SVGUnits::trim(getAttribute("points", std::string()));
    std::optional<VectorPath> path = ShapePaths::polyPath(ShapePaths::parsePoints(*points), false, bounds);
    // No path means no command; the cleared list stays empty.
    if (!path) return;
    path->winding = rule && *rule == "evenodd" ? VectorPath::EVEN_ODD : VectorPath::NON_ZERO;
    _graphicsCommands.push_back({GraphicsCommand::Kind::PATH, {}, std::move(*path)});
}
