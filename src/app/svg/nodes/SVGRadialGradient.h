#pragma once
#include "app/svg/nodes/SVGGradient.h"

class SVGRadialGradient : public SVGGradient {
public:
    SVGRadialGradient(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGGradient(Kind::RadialGradient, root, element, source) {}
    const char* className() const override { return "SVGRadialGradient"; }

    // The focal ratio of the last computed box.
    double focalRatio = 0;

    void beginGradientFill(SVGNode& node) override;
    void lineGradientStyle(SVGNode& node, double alpha = 1) override;
    // The box transform for `node` (sets focalRatio); none when the radius is 0.
    std::optional<pv::Matrix> getMatrix(const SVGNode& node);

private:
    // Shared by fill and stroke: the gradient, or none (with the plain fallback done).
    std::optional<pv::Gradient> build(SVGNode& node, double alpha, bool forLine);
};
