#pragma once
#include "platform/display/Sprite.h"

#include <memory>

class SVGNode;

// A layer of a node: a display container that knows the node owning it.
// The back pointer is cleared when the node goes.
class SVGSprite : public pv::Sprite {
public:
    explicit SVGSprite(SVGNode* node) : svgNode(node) {}
    static std::shared_ptr<SVGSprite> create(SVGNode* node) { return std::make_shared<SVGSprite>(node); }

    SVGNode* svgNode;
};
