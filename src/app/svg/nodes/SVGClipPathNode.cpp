/*
 * Keeps a clip path's own layer hidden and its commands empty.
 */
#include "app/svg/nodes/SVGClipPathNode.h"

void SVGClipPathNode::generateGraphicsCommands() { _graphicsCommands.clear(); }

void SVGClipPathNode::draw() { topSprite->setVisible(false); }
