#pragma once
#include "app/svg/nodes/SVGGradient.h"

class SVGLinearGradient : public SVGGradient {
public:
    SVGLinearGradient(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGGradient(Kind::LinearGradient, root, element, source) {}
    const char* className() const override { return "SVGLinearGradient"; }

    void beginGradientFill(SVGNode& node) override;
    void lineGradientStyle(SVGNode& node, double alpha = 1) override;
    // The box transform for `node`; none when the gradient vector has no length.
    std::optional<pv::Matrix> getMatrix(const SVGNode& node) const;
};
