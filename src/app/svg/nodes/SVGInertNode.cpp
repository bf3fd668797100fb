/*
 * Maps the kind of a placeholder node to a class name, since one class stands in for many element
 * kinds.
 */
#include "app/svg/nodes/SVGInertNode.h"

// A kind not listed falls back to the generic name, so the result is never null; the strings are
// literals and need no freeing.
const char* SVGInertNode::className() const {
    switch (kind_) {
    case Kind::Text: return "SVGTextNode";
    case Kind::Tspan: return "SVGTspanNode";
    case Kind::Font: return "SVGFontNode";
    case Kind::FontFace: return "SVGFontFaceNode";
    case Kind::Glyph: return "SVGGlyphNode";
    case Kind::MissingGlyph: return "SVGMissingGlyphNode";
    case Kind::DomText: return "SVGDOMTextNode";
    case Kind::Image: return "SVGImageNode";
    case Kind::LinearGradient: return "SVGLinearGradient";
    case Kind::RadialGradient: return "SVGRadialGradient";
    case Kind::Stop: return "SVGStopNode";
    case Kind::Pattern: return "SVGPatternNode";
    case Kind::Filter: return "SVGFilterNode";
    default: return "SVGInertNode";
    }
}
