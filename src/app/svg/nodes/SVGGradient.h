#pragma once
#include "app/svg/core/SVGNode.h"

#include "platform/display/Graphics.h"

#include <cstdint>
#include <vector>

// The base of linear and radial gradients. A gradient may name another by
// href: it then takes that gradient's stops and, for any name it has no
// value of its own, that gradient's attributes and style.
class SVGGradient : public SVGNode {
public:
    struct StopData {
        std::vector<uint32_t> colors;
        std::vector<double> ratios; // 0..255
        std::vector<double> alphas; // 0..1
    };
    // How far references are followed; a longer chain is a cycle.
    static constexpr int kMaxReferenceDepth = 32;

    using SVGNode::SVGNode;

    virtual void beginGradientFill(SVGNode& node) = 0;
    virtual void lineGradientStyle(SVGNode& node, double alpha = 1) = 0;
    pv::SpreadMethod getSpreadMethod() const;
    // Stop data for painting `node`; none when the reference chain goes round.
    std::optional<StopData> getStopData(SVGNode& node, double alpha = 1);

    Value _getAttribute(const std::string& name, bool useStyle) const override;
    Value _getStyle(const std::string& name) const override;

    // The id named by href (XLink first, then plain), "#" removed; empty when none.
    std::string referenceId() const;

protected:
    // The gradient's own value or the referenced chain's, never ancestors'.
    Value ownOrReferenced(const std::string& name, bool useStyle, bool style, int depth) const;
    // A geometry attribute by the reference rule alone.
    Value geometry(const char* name, const char* fallback) const;
    // The box of the painted node: its size, its corner (when it has one)
    // and its own position for user-space gradients.
    struct Box {
        double w = 0, h = 0;
        bool hasCorner = false;
        double cornerX = 0, cornerY = 0;
        double ox = 0, oy = 0;
        bool userSpaceShapes = false; // circles and ellipses draw in user space
        double parentWidth = 1024, parentHeight = 768;
    };
    static Box boxOf(const SVGNode& node, bool roundCorner);
    bool userSpace() const;
    pv::Matrix gradientTransform() const;
    // Logs once per viewer that a reference chain went round.
    void logCycle() const;
    // Where no gradient can be drawn (no radius, no vector): the last stop as a plain paint.
    static void plainFill(SVGNode& node, const StopData& stops);
    static void plainLine(SVGNode& node, const StopData& stops);

    static double rounded(double v);
    // A bounding-box fraction: "50%" is 0.5, "0.5" too.
    static double fraction(const Value& v);
};
