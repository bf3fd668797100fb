#include "app/svg/nodes/SVGGroupNode.h"

#include "app/svg/utils/SVGUnits.h"

void SVGGroupNode::loadAttribute(const std::string& name) {
    if (name == "opacity") {
        const double opacity = SVGUnits::parseNum(getStyleOrAttr("opacity", std::nullopt, false));
        // Below 1 the content is flattened first, so overlapping shapes do
        // not show through each other. The opacity itself sits on the
        // drawing layer, which is flattened with it.
        const pv::BlendMode mode = opacity < 1 ? pv::BlendMode::Layer : pv::BlendMode::Normal;
        topSprite->setBlendMode(mode);
        if (drawSprite != topSprite) drawSprite->setBlendMode(mode);
    } else if ((name == "x" || name == "y") && !parentIsUse()) {
        return;
    }
    SVGNode::loadAttribute(name);
}
