/*
 * Replaces the base draw step with one that just hides the sprite.
 */
#include "app/svg/nodes/SVGMaskNode.h"

void SVGMaskNode::draw() { topSprite->setVisible(false); }
