#pragma once
#include "app/svg/nodes/SVGPathNode.h"

#include <string>
#include <utility>
#include <vector>

class SVGFontNode;

// A glyph of an SVG font: a path in font units. Text nodes show copies of it.
class SVGGlyphNode : public SVGPathNode {
public:
    SVGGlyphNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr);
    const char* className() const override { return kind_ == Kind::MissingGlyph ? "SVGMissingGlyphNode" : "SVGGlyphNode"; }

    SVGFontNode* parentFont = nullptr;

    void kill() override;
    void drawNode() override;
    void generateGraphicsCommands() override;
    std::string getUnicode() const;
    SVGFontNode* getParentFont() const;
    double advance() const;

    // Attributes the next copy's element gets before the copy is built.
    std::vector<std::pair<std::string, std::string>> copyAttributes;

protected:
    void prepareCloneElement(pugi::xml_node copy) const override;
};
