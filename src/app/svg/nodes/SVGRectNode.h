#pragma once
#include "app/svg/core/SVGNode.h"

// A rect: drawn at the origin of its drawing layer, which its x and y move.
class SVGRectNode : public SVGNode {
public:
    SVGRectNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Rect, root, element, source) {}
    const char* className() const override { return "SVGRectNode"; }

    void generateGraphicsCommands() override;

};
