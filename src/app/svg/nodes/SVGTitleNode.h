/*
 * Keeps the text handed to setText() in its own member and returns it unchanged from getText(),
 * with no parsing in between, while attribute handling stays with the SVGNode base.
 */
#pragma once
#include "app/svg/core/SVGNode.h"

// A title: holds its text, shows nothing.
class SVGTitleNode : public SVGNode {
public:
    SVGTitleNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Title, root, element, source) {}
    const char* className() const override { return "SVGTitleNode"; }
    bool hasText() const override { return true; }
    std::string getText() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void setAttributes() override { SVGNode::setAttributes(); }

private:
    std::string text_;
};
