/*
 * Paints a node's fill or stroke with a linear gradient. Both entry points fetch the stops first,
 * then the matrix, and hand the node a gradient only if there are at least two stops and a matrix.
 * Otherwise the last stop is used as a plain paint; with no stops at all, nothing is applied.
 */
#include "app/svg/nodes/SVGLinearGradient.h"

#include "app/svg/utils/SVGUnits.h"

#include <cmath>

std::optional<pv::Matrix> SVGLinearGradient::getMatrix(const SVGNode& node) const {
    const Box box = boxOf(node, true);
    pv::Matrix m;
    if (!userSpace()) {
        const double x1 = fraction(geometry("x1", "0%")), y1 = fraction(geometry("y1", "0%"));
        const double x2 = fraction(geometry("x2", "100%")), y2 = fraction(geometry("y2", "0%"));
        const double length = std::hypot(x2 - x1, y2 - y1);
        if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
        // Maps -819.2..819.2 to 0..1 on both axes. The steps after it stretch that to the vector's
        // length, turn it, scale it to the box and move it to the start point, so their order
        // matters.
        m.scale(1 / 1638.4, 1 / 1638.4);
        m.translate(0.5, 0.5);
        m.scale(length, 1);
        m.rotate(std::atan2(y2 - y1, x2 - x1));
        m.scale(box.w, box.h);
        m.translate(x1 * box.w, y1 * box.h);
        m.concat(gradientTransform());
        // The corner is added after gradientTransform, which therefore works relative to the box.
        if (box.hasCorner) m.translate(box.cornerX, box.cornerY);
    } else {
        const double X1 = rounded(SVGUnits::parseNumPct(geometry("x1", "0%"), box.parentWidth));
        const double X2 = rounded(SVGUnits::parseNumPct(geometry("x2", "100%"), box.parentWidth));
        const double Y1 = rounded(SVGUnits::parseNumPct(geometry("y1", "0%"), box.parentHeight));
        const double Y2 = rounded(SVGUnits::parseNumPct(geometry("y2", "0%"), box.parentHeight));
        const double length = std::hypot(X2 - X1, Y2 - Y1);
        // Equal end points, also after rounding, give no direction; the callers then paint
        // plainly.
        if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
        m.scale(length / 1638.4, 1);
        m.rotate(std::atan2(Y2 - Y1, X2 - X1));
        // Here the span is centred on the vector's midpoint: from 0 to 200, -819.2 lands on 0 and
        // 819.2 on 200.
        m.translate((X1 + X2) / 2, (Y1 + Y2) / 2);
        m.concat(gradientTransform());
        // Other shapes subtract their own rounded x and y; circles and ellipses already draw in
        // user space.
        if (!box.userSpaceShapes) m.translate(-box.ox, -box.oy);
    }
    return m;
}

void SVGLinearGradient::beginGradientFill(SVGNode& node) {
    const Box box = boxOf(node, true);
    // A box without width or height gets no fill, not even the plain one.
    if (box.w == 0 || box.h == 0) return;
    std::optional<StopData> stops = getStopData(node, 1);
    if (!stops || stops->colors.empty()) return;
    std::optional<pv::Matrix> m = getMatrix(node);
    if (stops->colors.size() == 1 || !m) {
        plainFill(node, *stops);
        return;
    }
    pv::FillStyle f;
    f.kind = pv::FillStyle::Kind::Gradient;
    f.gradient = {pv::GradientType::Linear, stops->colors, stops->alphas, stops->ratios, *m, getSpreadMethod(),
                  pv::InterpolationMethod::RGB, 0};
    node.applyServerFill(f);
}

void SVGLinearGradient::lineGradientStyle(SVGNode& node, double alpha) {
    std::optional<StopData> stops = getStopData(node, alpha);
    if (!stops || stops->colors.empty()) return;
    std::optional<pv::Matrix> m = getMatrix(node);
    if (stops->colors.size() == 1 || !m) {
        plainLine(node, *stops);
        return;
    }
    node.applyServerLineGradient({pv::GradientType::Linear, stops->colors, stops->alphas, stops->ratios, *m,
                                  getSpreadMethod(), pv::InterpolationMethod::RGB, 0});
}
