/*
 * Resolves what a gradient paints with: attribute and style values and the stop list, both found
 * by following href from node to node. The overridden _getAttribute and _getStyle send their
 * lookups through ownOrReferenced, so code that reads geometry need not know which gradient
 * supplied a value. For a painted node, getStopData gives the colours and boxOf the measurements a
 * matrix is built from; plainFill and plainLine paint a single colour instead. Nothing is cached
 * here, so each call walks the chain again.
 */
#include "app/svg/nodes/SVGGradient.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGCircleNode.h"
#include "app/svg/nodes/SVGEllipseNode.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/utils/SVGUnits.h"

#include "platform/codec/Xml.h"

#include <algorithm>
#include <cmath>

using namespace std::literals;

namespace {
constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Wraps modulo 2^32 before the cast, because converting a negative or too large double to uint32_t
// is undefined. For example, -1 becomes 4294967295 and then 0xFFFFFF; NaN and infinity give black.
uint32_t toRGB(double colour) {
    if (!std::isfinite(colour)) return 0;
    double wrapped = std::fmod(std::trunc(colour), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped) & 0xFFFFFF;
}

bool isGradient(const SVGNode* n) {
    return n && (n->kind() == SVGNode::Kind::LinearGradient || n->kind() == SVGNode::Kind::RadialGradient);
}
} // namespace

std::string SVGGradient::referenceId() const {
    pugi::xml_attribute a = pv::Xml::attribute(element_, kXlinkNamespace, "href");
    // An XLink href that is present but empty counts as missing, so the plain one still gets its
    // turn.
    if (!a || !*a.value()) a = element_.attribute("href");
    if (!a) return {};
    std::string id = a.value();
    if (!id.empty() && id.front() == '#') id.erase(0, 1);
    return id;
}

void SVGGradient::logCycle() const {
    if (viewer_)
        viewer_->logOnce("gradientcycle", className(),
                         "reference: gradients name each other in a cycle; the gradient paints nothing", 2);
}

// The gradient's own value wins; otherwise the lookup recurses into the referenced node with depth
// + 1. An empty, unknown or self-naming reference ends it without a value. Up to 32 references are
// followed; a longer chain is logged and yields nothing, which also ends loops such as a to b to
// a.
SVGNode::Value SVGGradient::ownOrReferenced(const std::string& name, bool useStyle, bool style, int depth) const {
    Value v = style ? SVGNode::_getStyle(name) : SVGNode::_getAttribute(name, useStyle);
    if (v) return v;
    const std::string ref = referenceId();
    if (ref.empty() || !svgRoot) return std::nullopt;
    const SVGNode* target = svgRoot->getNode(ref);
    if (!target || target == this) return std::nullopt;
    if (depth >= kMaxReferenceDepth) {
        logCycle();
        return std::nullopt;
    }
    if (isGradient(target)) {
        auto* g = static_cast<const SVGGradient*>(target);
        if (style) {
            // The referenced style lookup goes on to its ancestors, but
            // through the reference rule of each gradient on the way.
            if (Value own = g->ownOrReferenced(name, useStyle, true, depth + 1)) return own;
            return g->svgParent ? g->svgParent->getStyle(name) : std::nullopt;
        }
        return g->ownOrReferenced(name, useStyle, false, depth + 1);
    }
    // A target that is no gradient is asked directly, so its own lookup rules apply and the chain
    // ends there.
    return style ? target->getStyle(name) : target->_getAttribute(name, useStyle);
}

SVGNode::Value SVGGradient::_getAttribute(const std::string& name, bool useStyle) const {
    return ownOrReferenced(name, useStyle, false, 0);
}

SVGNode::Value SVGGradient::_getStyle(const std::string& name) const { return ownOrReferenced(name, false, true, 0); }

SVGNode::Value SVGGradient::geometry(const char* name, const char* fallback) const {
    Value v = _getAttribute(name, false);
    // "inherit" is treated like a missing value: the caller gets the fallback, or nothing when the
    // fallback is null.
    if (!v || *v == "inherit") return fallback ? Value(fallback) : std::nullopt;
    return v;
}

pv::SpreadMethod SVGGradient::getSpreadMethod() const {
    Value v = getAttribute("spreadMethod");
    if (v && *v == "reflect") return pv::SpreadMethod::Reflect;
    if (v && *v == "repeat") return pv::SpreadMethod::Repeat;
    return pv::SpreadMethod::Pad;
}

bool SVGGradient::userSpace() const {
    Value v = geometry("gradientUnits", nullptr);
    return v && *v == "userSpaceOnUse";
}

pv::Matrix SVGGradient::gradientTransform() const {
    Value v = geometry("gradientTransform", nullptr);
    return v ? parseTransform(*v) : pv::Matrix();
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, unlike std::round.
double SVGGradient::rounded(double v) { return std::floor(v + 0.5); }

double SVGGradient::fraction(const Value& v) {
    if (v && v->find('%') != std::string::npos) return SVGUnits::parseNum(v) / 100.0;
    return SVGUnits::parseNum(v);
}

std::optional<SVGGradient::StopData> SVGGradient::getStopData(SVGNode& node, double alpha) {
    // The gradient whose stops are used: the end of the reference chain.
    SVGGradient* source = this;
    for (int depth = 0;; ++depth) {
        const std::string ref = source->referenceId();
        SVGNode* target = ref.empty() ? nullptr : svgRoot->getNode(ref);
        if (!isGradient(target)) break;
        // Coming back to this gradient is caught at once; a loop further along that never returns
        // here is caught by the depth limit.
        if (depth >= kMaxReferenceDepth || target == this) {
            logCycle();
            return std::nullopt;
        }
        source = static_cast<SVGGradient*>(target);
    }
    StopData out;
    double lastOffset = 0;
    // Each stop adds one entry to colors, ratios and alphas, so the three vectors stay parallel
    // and equally long.
    for (const auto& child : source->svgChildren()) {
        if (child->kind() != Kind::Stop) continue;
        SVGNode& stop = *child;
        const std::string stopId = stop.id();
        // Registers the painted node under the stop's id, in addition to any reference to the
        // gradient itself.
        if (!stopId.empty()) svgRoot->addReference(&node, stopId);
        Value colour = stop.getStyleOrAttr("stop-color", std::string("black"));
        // currentColor takes the colour of the gradient that holds the stops, not of the painted
        // node or the gradient it names.
        if (colour && *colour == "currentColor") colour = source->getStyleOrAttr("color");
        out.colors.push_back(toRGB(SVGUnits::getColor(colour)));
        Value offset = stop.getAttribute("offset", std::string("0"));
        double f = fraction(offset);
        if (!std::isfinite(f)) f = 0;
        // Gradient fills need ratios in order within 0..255.
        f = std::clamp(f, 0.0, 1.0);
        // An offset may not fall behind the one before it: offsets 0.5 and then 0.2 both become
        // 0.5, giving the ratio 127.5 twice.
        f = std::max(f, lastOffset);
        lastOffset = f;
        out.ratios.push_back(255.0 * f);
        double a = SVGUnits::parseNum(stop.getStyleOrAttr("stop-opacity", std::string("1")));
        if (!std::isfinite(a)) a = 1;
        // The caller's alpha is multiplied in after clamping, so the plain paints below need no
        // separate opacity.
        out.alphas.push_back(std::clamp(a, 0.0, 1.0) * alpha);
    }
    return out;
}

// roundCorner affects only circles and ellipses; the path-like kinds take their corner unrounded
// from the bounds. Other kinds leave hasCorner false, and the matrix then gets no corner offset.
SVGGradient::Box SVGGradient::boxOf(const SVGNode& node, bool roundCorner) {
    Box box;
    box.w = node.bounds.xMax - node.bounds.xMin;
    box.h = node.bounds.yMax - node.bounds.yMin;
    auto corner = [&](std::pair<double, double> p) {
        box.hasCorner = true;
        box.cornerX = roundCorner ? rounded(p.first) : p.first;
        box.cornerY = roundCorner ? rounded(p.second) : p.second;
    };
    switch (node.kind()) {
    case Kind::Circle:
        corner(static_cast<const SVGCircleNode&>(node).getCircleXY());
        box.userSpaceShapes = true;
        break;
    case Kind::Ellipse:
        corner(static_cast<const SVGEllipseNode&>(node).getEllipseXY());
        box.userSpaceShapes = true;
        break;
    case Kind::Path:
    case Kind::Glyph:
    case Kind::MissingGlyph:
    case Kind::Polygon:
    case Kind::Polyline:
    case Kind::Line:
        box.hasCorner = true;
        box.cornerX = node.bounds.xMin;
        box.cornerY = node.bounds.yMin;
        break;
    default:
        break;
    }
    // Without a parent, percentages resolve against the 1024 by 768 defaults in Box.
    if (node.svgParent) {
        box.parentWidth = node.svgParent->getWidth();
        box.parentHeight = node.svgParent->getHeight();
    }
    Value x = node.getAttribute("x", std::nullopt, false);
    Value y = node.getAttribute("y", std::nullopt, false);
    if (x) box.ox = rounded(SVGUnits::parseNumPct(x, box.parentWidth));
    if (y) box.oy = rounded(SVGUnits::parseNumPct(y, box.parentHeight));
    if (!std::isfinite(box.ox)) box.ox = 0;
    if (!std::isfinite(box.oy)) box.oy = 0;
    return box;
}

void SVGGradient::plainFill(SVGNode& node, const StopData& stops) {
    if (stops.colors.empty()) return;
    pv::FillStyle f;
    f.kind = pv::FillStyle::Kind::Solid;
    f.color = stops.colors.back();
    f.alpha = stops.alphas.back();
    node.applyServerFill(f);
}

void SVGGradient::plainLine(SVGNode& node, const StopData& stops) {
    if (stops.colors.empty()) return;
    // A missing, unreadable or negative width becomes 0 before it reaches the node.
    double width = SVGUnits::parseNum(node.getStyleOrAttr("stroke-width"));
    if (!std::isfinite(width) || width < 0) width = 0;
    node.applyServerPlainLine(width, stops.colors.back(), stops.alphas.back());
}
