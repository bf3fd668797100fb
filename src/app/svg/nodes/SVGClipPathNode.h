#pragma once
#include "app/svg/core/SVGNode.h"

// A clip path: never shown itself; copies of it mask the nodes that use it.
class SVGClipPathNode : public SVGNode {
public:
    SVGClipPathNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::ClipPath, root, element, source) {}
    const char* className() const override { return "SVGClipPathNode"; }
    void generateGraphicsCommands() override;
    void draw() override;
};
