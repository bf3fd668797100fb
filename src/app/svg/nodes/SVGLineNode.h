#pragma once
#include "app/svg/core/SVGNode.h"

// A line, captured as a move, its midpoint and its end.
class SVGLineNode : public SVGNode {
public:
    SVGLineNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Line, root, element, source) {}
    const char* className() const override { return "SVGLineNode"; }

    void generateGraphicsCommands() override;

};
