#pragma once
#include "app/svg/core/SVGNode.h"

// Definitions: hidden; its content is built and drawn (and captured) in it.
class SVGDefsNode : public SVGNode {
public:
    SVGDefsNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Defs, root, element, source) {}
    const char* className() const override { return "SVGDefsNode"; }
    void drawNode() override;
};
