#pragma once
#include "app/svg/core/SVGNode.h"

// A gradient stop: its offset, colour and opacity are read by its gradient.
class SVGStopNode : public SVGNode {
public:
    SVGStopNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Stop, root, element, source) {}
    const char* className() const override { return "SVGStopNode"; }
};
