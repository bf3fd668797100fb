/*
 * Turns a filter element's Gaussian blur into a display blur sized for the node that uses it,
 * scaled by the transforms around that node.
 */
#include "app/svg/nodes/SVGFilterNode.h"

#include "app/svg/utils/SVGUnits.h"

#include "platform/codec/Xml.h"
#include "platform/display/BlurFilter.h"

#include <cmath>

namespace {
constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";
}

double SVGFilterNode::blurScale(const SVGNode& node) {
    // The node's own list applies first, the outermost last.
    pv::Matrix m;
    for (const SVGNode* n = &node; n; n = n->svgParent) {
        if (pugi::xml_attribute t = n->xml().attribute("transform")) m.concat(n->parseTransform(t.value()));
        // Checked after the concat, so the nearest svg node's own transform counts but those
        // outside it do not.
        if (n->kind() == Kind::Svg) break;
    }
    // The length of the transformed x axis: a turned or flipped group blurs too.
    const double scale = std::hypot(m.a, m.b);
    return std::isfinite(scale) ? scale : 0;
}

std::vector<std::shared_ptr<pv::BitmapFilter>> SVGFilterNode::getFilters(const SVGNode& node) const {
    std::vector<pugi::xml_node> blurs = pv::Xml::children(element_, kSvgNamespace, "feGaussianBlur");
    // With several blurs only the last one is used.
    if (blurs.empty()) return {};
    std::string text = blurs.back().attribute("stdDeviation").value();
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    const std::string xs = parts.empty() ? std::string() : parts[0];
    // A single number serves both axes.
    const std::string ys = parts.size() >= 2 ? parts[1] : xs;
    const double a = blurScale(node);
    // A deviation of 2 under a scale of 2 gives 2 * 2 * 1.5 = 6. Both axes share the one scale,
    // taken from the x axis.
    double bx = SVGUnits::parseNum(std::string_view(xs)) * a * 1.5;
    double by = SVGUnits::parseNum(std::string_view(ys)) * a * 1.5;
    if (!std::isfinite(bx) || bx < 0) bx = 0;
    if (!std::isfinite(by) || by < 0) by = 0;
    return {std::make_shared<pv::BlurFilter>(bx, by, 8)};
}
