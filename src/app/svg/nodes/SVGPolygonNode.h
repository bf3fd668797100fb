#pragma once
#include "app/svg/core/SVGNode.h"

// A polygon: its points, closed by a line back to the first.
class SVGPolygonNode : public SVGNode {
public:
    SVGPolygonNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Polygon, root, element, source) {}
    const char* className() const override { return "SVGPolygonNode"; }

    void generateGraphicsCommands() override;

};
