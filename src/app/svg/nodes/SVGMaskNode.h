#pragma once
#include "app/svg/core/SVGNode.h"

// A mask: never shown itself; copies of it mask by the shape of their content.
class SVGMaskNode : public SVGNode {
public:
    SVGMaskNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Mask, root, element, source) {}
    const char* className() const override { return "SVGMaskNode"; }
    void draw() override;
};
