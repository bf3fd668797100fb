#pragma once
#include "app/svg/core/SVGNode.h"

// A path: its path data as one vector path of moves, lines and quadratic curves.
class SVGPathNode : public SVGNode {
public:
    SVGPathNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Path, root, element, source) {}
    const char* className() const override { return "SVGPathNode"; }

    void generateGraphicsCommands() override;

};
