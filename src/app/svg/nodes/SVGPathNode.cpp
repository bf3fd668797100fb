/*
 * Turns the d attribute into a single path command and collects its extent in bounds on the way.
 */
#include "app/svg/nodes/SVGPathNode.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/utils/PathDataReader.h"

void SVGPathNode::generateGraphicsCommands() {
    _graphicsCommands.clear();
    Value d = _getAttribute("d", false);
    // Without a d attribute the command list stays empty, because it was cleared first.
    if (!d) return;
    Value rule = getStyleOrAttr("fill-rule");
    GraphicsCommand cmd{GraphicsCommand::Kind::PATH, {}, {}};
    // A missing rule, or one other than evenodd, gives non-zero winding.
    cmd.path.winding = rule && *rule == "evenodd" ? VectorPath::EVEN_ODD : VectorPath::NON_ZERO;
    PathDataReader reader(cmd.path, bounds);
    reader.read(*d);
    if (reader.problems().noLeadingMove)
        viewer_->logOnce("pathmove", className(),
                         "generateGraphicsCommands: path data that does not begin with a move draws nothing", 2);
    if (reader.problems().droppedSegments > 0)
        viewer_->logOnce("pathnum", className(),
                         "generateGraphicsCommands: path segments with numbers that are not finite are left out", 2);
    _graphicsCommands.push_back(std::move(cmd));
}
