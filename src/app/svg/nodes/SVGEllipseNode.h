#pragma once
#include "app/svg/core/SVGNode.h"

// An ellipse, painted and captured as eight quadratic curves.
class SVGEllipseNode : public SVGNode {
public:
    SVGEllipseNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Ellipse, root, element, source) {}
    const char* className() const override { return "SVGEllipseNode"; }

    void generateGraphicsCommands() override;
    // (cx - rx, cy - ry), read as for drawing.
    std::pair<double, double> getEllipseXY() const;
};
