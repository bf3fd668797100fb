#pragma once
#include "app/svg/core/SVGNode.h"

// The node of an element kind that the engine recognises but does not draw
// yet: text and SVG fonts, embedded images, gradients, patterns and
// filters. It takes its place in the tree (layers, id, completion count)
// and draws nothing; its content is not built.
class SVGInertNode : public SVGNode {
public:
    SVGInertNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(kind, root, element, source) {}
    const char* className() const override;

    void parseChildren() override { childrenParsed_ = true; }
    void generateGraphicsCommands() override { _graphicsCommands.clear(); }
    void draw() override {}
};
