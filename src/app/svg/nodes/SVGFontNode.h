#pragma once
#include "app/svg/core/SVGNode.h"

#include <map>
#include <string>

// An SVG font: its glyphs by unicode text, registered with the root under
// the family of its font-face.
class SVGFontNode : public SVGNode {
public:
    SVGFontNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Font, root, element, source) {}
    const char* className() const override { return "SVGFontNode"; }

    std::string fontFaceName;
    double unitsPerEm = 1000;
    std::map<std::string, SVGNode*> glyphs;
    SVGNode* missingGlyph = nullptr;

    void registerGlyph(SVGNode* glyph);
    void unregisterGlyph(SVGNode* glyph);
    // The glyph of one character, else the missing glyph, else none.
    SVGNode* getGlyph(const std::string& character) const;
    void setFontFaceName(const std::string& name);
    const std::string& getFontFaceName() const { return fontFaceName; }
    void parseChildren() override;
    double getUnitsPerEm() const { return unitsPerEm; }
};

class SVGFontFaceNode : public SVGNode {
public:
    SVGFontFaceNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::FontFace, root, element, source) {}
    const char* className() const override { return "SVGFontFaceNode"; }
    SVGFontNode* getParentFont() const;
};
