/*
 * Sends the node's draw step to the drawing shared by definitions.
 */
#include "app/svg/nodes/SVGMPathNode.h"

void SVGMPathNode::drawNode() { drawAsDefinitions(); }
