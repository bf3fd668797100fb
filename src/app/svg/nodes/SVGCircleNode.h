#pragma once
#include "app/svg/core/SVGNode.h"

// A circle, painted and captured as eight quadratic curves.
class SVGCircleNode : public SVGNode {
public:
    SVGCircleNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Circle, root, element, source) {}
    const char* className() const override { return "SVGCircleNode"; }

    void generateGraphicsCommands() override;
    // (cx - r, cy - r), read as for drawing.
    std::pair<double, double> getCircleXY() const;
};
