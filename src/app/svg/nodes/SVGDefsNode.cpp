/*
 * Replaces the ordinary draw step with the one for definitions.
 */
#include "app/svg/nodes/SVGDefsNode.h"

void SVGDefsNode::drawNode() { drawAsDefinitions(); }
