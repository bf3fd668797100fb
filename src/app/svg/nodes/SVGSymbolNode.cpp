#include "app/svg/nodes/SVGSymbolNode.h"

void SVGSymbolNode::drawNode() {
    // A use node's copy is drawn in full; the symbol in the tree is hidden.
    if (isClone() && parentIsUse()) {
        SVGNode::drawNode();
        return;
    }
    drawAsDefinitions(true);
}
