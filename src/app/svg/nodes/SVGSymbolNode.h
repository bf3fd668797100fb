#pragma once
#include "app/svg/core/SVGNode.h"

// A symbol: hidden where it stands; a use node's copy of it is drawn and
// fitted by its view box to the use node's width and height.
class SVGSymbolNode : public SVGNode {
public:
    SVGSymbolNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Symbol, root, element, source) {}
    const char* className() const override { return "SVGSymbolNode"; }
    void drawNode() override;
};
