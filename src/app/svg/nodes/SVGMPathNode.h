/*
 * Declares a node of the MPath kind that differs from the base node in its class name and draw
 * step.
 */
#pragma once
#include "app/svg/core/SVGNode.h"

// A motion-path reference: hidden like definitions.
class SVGMPathNode : public SVGNode {
public:
    SVGMPathNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::MPath, root, element, source) {}
    const char* className() const override { return "SVGMPathNode"; }
    void drawNode() override;
};
