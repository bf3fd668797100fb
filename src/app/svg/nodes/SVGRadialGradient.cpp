/*
 * Builds radial gradients for fills and strokes. Both entry points go through build, which reads
 * the stops, asks getMatrix for the placement and packs the result with the focal ratio. getMatrix
 * leaves that ratio in a member, so it must run before the gradient is assembled.
 */
#include "app/svg/nodes/SVGRadialGradient.h"

#include "app/svg/utils/SVGUnits.h"

#include <algorithm>
#include <cmath>

std::optional<pv::Matrix> SVGRadialGradient::getMatrix(const SVGNode& node) {
    const Box box = boxOf(node, false);
    pv::Matrix m;
    const Value cxv = geometry("cx", "50%"), cyv = geometry("cy", "50%");
    Value fxv = geometry("fx", nullptr), fyv = geometry("fy", nullptr);
    // A focal point that is not given falls back to the centre, one coordinate at a time.
    if (!fxv) fxv = cxv;
    if (!fyv) fyv = cyv;
    if (!userSpace()) {
        const double cx = fraction(cxv), cy = fraction(cyv), r = fraction(geometry("r", "50%"));
        const double fx = fraction(fxv), fy = fraction(fyv);
        // The negated test catches NaN as well as zero and negative radii.
        if (!(r > 0) || !std::isfinite(r)) return std::nullopt;
        // With the centre at 0.5, the focus at 0.75 on the same height and r 0.5, the ratio is
        // 0.5.
        focalRatio = std::hypot(fx - cx, fy - cy) / r;
        // Maps 819.2 to 0.5, turns the axis towards the focus, then shifts the circle into the
        // unit square. With centre and r at 0.5 and a box 200 wide, the circle spans 0 to 200.
        m.scale(0.5 / 819.2, 0.5 / 819.2);
        m.rotate(std::atan2(fy - cy, fx - cx));
        m.translate(0.5, 0.5);
        m.scale(2 * r, 2 * r);
        m.scale(box.w, box.h);
        m.translate(box.w * (cx - r), box.h * (cy - r));
        m.concat(gradientTransform());
        // The corner is added after the gradient's own transform, so that transform works relative
        // to the box.
        if (box.hasCorner) m.translate(box.cornerX, box.cornerY);
    } else {
        const double CX = rounded(SVGUnits::parseNumPct(cxv, box.parentWidth));
        const double CY = rounded(SVGUnits::parseNumPct(cyv, box.parentHeight));
        const double FX = rounded(SVGUnits::parseNumPct(fxv, box.parentWidth));
        const double FY = rounded(SVGUnits::parseNumPct(fyv, box.parentHeight));
        const double R = rounded(SVGUnits::parseNumPct(geometry("r", "50%"), box.parentWidth));
        if (!(R > 0) || !std::isfinite(R)) return std::nullopt;
        focalRatio = std::hypot(FX - CX, FY - CY) / R;
        // With R 50 a distance of 819.2 becomes 50, so the circle gets its radius directly in user
        // units.
        m.scale(2 * R / 1638.4, 2 * R / 1638.4);
        m.rotate(std::atan2(FY - CY, FX - CX));
        m.translate(CX, CY);
        m.concat(gradientTransform());
        if (!box.userSpaceShapes) m.translate(-box.ox, -box.oy);
    }
    // A focal point outside the circle is held on its edge.
    if (!std::isfinite(focalRatio)) focalRatio = 0;
    focalRatio = std::clamp(focalRatio, -1.0, 1.0);
    return m;
}

std::optional<pv::Gradient> SVGRadialGradient::build(SVGNode& node, double alpha, bool forLine) {
    std::optional<StopData> stops = getStopData(node, alpha);
    if (!stops || stops->colors.empty()) return std::nullopt;
    std::optional<pv::Matrix> m = getMatrix(node);
    if (!m) {
        // Without a usable radius the node is painted plainly from the stops, and the caller gets
        // no gradient to apply.
        if (forLine) plainLine(node, *stops);
        else plainFill(node, *stops);
        return std::nullopt;
    }
    return pv::Gradient{pv::GradientType::Radial, stops->colors, stops->alphas, stops->ratios, *m,
                        getSpreadMethod(), pv::InterpolationMethod::RGB, focalRatio};
}

void SVGRadialGradient::beginGradientFill(SVGNode& node) {
    if (std::optional<pv::Gradient> g = build(node, 1, false)) {
        pv::FillStyle f;
        f.kind = pv::FillStyle::Kind::Gradient;
        f.gradient = std::move(*g);
        node.applyServerFill(f);
    }
}

void SVGRadialGradient::lineGradientStyle(SVGNode& node, double alpha) {
    if (std::optional<pv::Gradient> g = build(node, alpha, true)) node.applyServerLineGradient(*g);
}
