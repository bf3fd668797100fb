#pragma once
#include "app/svg/core/SVGNode.h"

#include "platform/display/BitmapFilter.h"

#include <memory>
#include <vector>

// A filter element. Of its primitives only the Gaussian blur is drawn.
class SVGFilterNode : public SVGNode {
public:
    SVGFilterNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Filter, root, element, source) {}
    const char* className() const override { return "SVGFilterNode"; }

    // Empty, or one blur sized for `node`.
    std::vector<std::shared_ptr<pv::BitmapFilter>> getFilters(const SVGNode& node) const;
    // How much the transforms from `node` up to its svg node stretch its x axis.
    static double blurScale(const SVGNode& node);
};
