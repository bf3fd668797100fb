/*
 * Stores a text for later reading and adds nothing to the picture, as its command list stays empty
 * and its draw step does nothing.
 */
#pragma once
#include "app/svg/core/SVGNode.h"

// A description: holds its text, draws nothing.
class SVGDescNode : public SVGNode {
public:
    SVGDescNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Desc, root, element, source) {}
    const char* className() const override { return "SVGDescNode"; }
    bool hasText() const override { return true; }
    std::string getText() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void generateGraphicsCommands() override { _graphicsCommands.clear(); }
    void draw() override {}

private:
    // Empty until setText() is called; each call replaces it whole.
    std::string text_;
};
