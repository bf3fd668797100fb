#pragma once
#include "app/svg/core/SVGNode.h"

// An element outside the kind table ("switch", foreign elements...): draws
// nothing itself; its element children are built and drawn like a group's.
// Once they are built the node holds only its text, so a copy of it has
// no children.
class SVGUnknownNode : public SVGNode {
public:
    SVGUnknownNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Unknown, root, element, source) {}
    const char* className() const override { return "SVGUnknownNode"; }

    bool hasText() const override { return true; }
    std::string getText() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void parseChildren() override;
    void draw() override {}
    void generateGraphicsCommands() override { _graphicsCommands.clear(); }

protected:
    void prepareCloneElement(pugi::xml_node copy) const override;

private:
    std::string text_;
};
