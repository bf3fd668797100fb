/*
 * Keeps a glyph tied to its font and lets text place copies of it. An original unregisters from
 * the font when killed; a copy only borrows the font pointer and, after drawing under a text or
 * tspan parent, reports itself to that parent.
 */
#include "app/svg/nodes/SVGGlyphNode.h"

#include "app/svg/nodes/SVGFontNode.h"
#include "app/svg/nodes/SVGTextNode.h"
#include "app/svg/utils/SVGUnits.h"

#include <cmath>

SVGGlyphNode::SVGGlyphNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source)
    : SVGPathNode(root, element, source) {
    // The path constructor takes no kind, so it is set here; className() depends on it.
    kind_ = kind;
    // A copy takes the font of its source and registers nowhere.
    if (source && (source->kind() == Kind::Glyph || source->kind() == Kind::MissingGlyph))
        parentFont = static_cast<SVGGlyphNode*>(source)->parentFont;
}

void SVGGlyphNode::kill() {
    if (!isClone_ && parentFont) parentFont->unregisterGlyph(this);
    SVGPathNode::kill();
}

void SVGGlyphNode::drawNode() {
    SVGPathNode::drawNode();
    if (isClone_ && svgParent && (svgParent->kind() == Kind::Text || svgParent->kind() == Kind::Tspan))
        static_cast<SVGTextNode*>(svgParent)->onDrawGlyph(this);
}

void SVGGlyphNode::generateGraphicsCommands() {
    // The outline is read once: later draws repaint the same points.
    if (_graphicsCommands.empty()) SVGPathNode::generateGraphicsCommands();
}

std::string SVGGlyphNode::getUnicode() const {
    Value v = getAttribute("unicode");
    return v ? *v : std::string();
}

SVGFontNode* SVGGlyphNode::getParentFont() const { return parentFont; }

// A missing or unreadable width that parses to a non-finite number counts as 0, so sums of
// advances stay finite.
double SVGGlyphNode::advance() const {
    const double a = SVGUnits::parseNum(getAttribute("horiz-adv-x"));
    return std::isfinite(a) ? a : 0;
}

// Overwrites an attribute the copy already has instead of adding a second one of that name.
void SVGGlyphNode::prepareCloneElement(pugi::xml_node copy) const {
    for (const auto& [name, value] : copyAttributes) {
        pugi::xml_attribute a = copy.attribute(name.c_str());
        if (!a) a = copy.append_attribute(name.c_str());
        a.set_value(value.c_str());
    }
}
