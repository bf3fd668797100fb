/*
 * Declares the node for an open run of points, which supplies its own graphics commands to the
 * base node.
 */
#pragma once
#include "app/svg/core/SVGNode.h"

// A polyline from its list of points.
class SVGPolylineNode : public SVGNode {
public:
    SVGPolylineNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Polyline, root, element, source) {}
    const char* className() const override { return "SVGPolylineNode"; }

    void generateGraphicsCommands() override;

};
