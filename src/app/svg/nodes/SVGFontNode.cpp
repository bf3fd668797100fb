/*
 * Collects the glyphs of a font while its children are parsed, answers lookups by character, and
 * registers the font with the root under its family names. Font faces find their font by walking
 * up the tree.
 */
#include "app/svg/nodes/SVGFontNode.h"

#include "app/svg/nodes/SVGGlyphNode.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/utils/SVGUnits.h"

#include <cmath>

void SVGFontNode::registerGlyph(SVGNode* glyph) {
    // A later glyph with the same text replaces the earlier one.
    if (glyph->kind() == Kind::MissingGlyph) missingGlyph = glyph;
    else glyphs[static_cast<SVGGlyphNode*>(glyph)->getUnicode()] = glyph;
}

void SVGFontNode::unregisterGlyph(SVGNode* glyph) {
    if (missingGlyph == glyph) missingGlyph = nullptr;
    // Searched by pointer, not by text, so that removing a replaced glyph leaves its successor's
    // entry alone.
    for (auto it = glyphs.begin(); it != glyphs.end();)
        it = it->second == glyph ? glyphs.erase(it) : std::next(it);
}

SVGNode* SVGFontNode::getGlyph(const std::string& character) const {
    auto it = glyphs.find(character);
    // Null when the font has no missing glyph either.
    return it != glyphs.end() ? it->second : missingGlyph;
}

void SVGFontNode::setFontFaceName(const std::string& name) {
    fontFaceName = name;
    svgRoot->registerFont(this, name);
}

void SVGFontNode::parseChildren() {
    SVGNode::parseChildren();
    // Set again on each parse, so that no size from an earlier one remains.
    unitsPerEm = 1000;
    const SVGNode* firstFace = nullptr;
    for (const auto& child : children_) {
        // Clones are left out, so that they do not take the place of the originals.
        if ((child->kind() == Kind::Glyph || child->kind() == Kind::MissingGlyph) && !child->isClone()) {
            static_cast<SVGGlyphNode*>(child.get())->parentFont = this;
            registerGlyph(child.get());
        }
        // Only the first face sets the em size, but each face with a family registers a name
        // below.
        if (child->kind() == Kind::FontFace && !firstFace) firstFace = child.get();
    }
    if (firstFace)
        if (pugi::xml_attribute a = firstFace->xml().attribute("units-per-em")) {
            const double u = SVGUnits::parseNum(std::string_view(a.value()));
            // A size that is no size would scale every glyph to nothing or to infinity.
            unitsPerEm = u > 0 && std::isfinite(u) ? u : 1000;
        }
    // Registered last, so that texts laid out again find the glyphs.
    for (const auto& child : children_)
        if (child->kind() == Kind::FontFace)
            if (Value family = child->getStyleOrAttr("font-family", std::nullopt, false)) setFontFaceName(*family);
}

SVGFontNode* SVGFontFaceNode::getParentFont() const {
    // The search ends at the nearest svg node, so a font outside it is not found.
    for (SVGNode* n = svgParent; n && n->kind() != Kind::Svg; n = n->svgParent)
        if (n->kind() == Kind::Font) return static_cast<SVGFontNode*>(n);
    return nullptr;
}
