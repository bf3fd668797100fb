/*
 * Converts an arc given by its end points into one given by centre, radii and angles, then
 * approximates that with quadratic curves on a VectorPath. drawArc() chains the two steps, which
 * exchange angles in degrees and turn them into radians internally.
 */
#include "app/svg/utils/EllipticalArc.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDeg = M_PI / 180.0;
}

void EllipticalArc::drawArc(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x,
                            double y, double x0, double y0, VectorPath& path) {
    CenterArc arc = computeSvgArc(x0, y0, rx, ry, angle, largeArcFlag, sweepFlag, x, y);
    drawEllipticalArc(arc.cx, arc.cy, arc.rx, arc.ry, arc.startAngle, arc.sweep, arc.angle, path);
}

EllipticalArc::CenterArc EllipticalArc::computeSvgArc(double x0, double y0, double rx, double ry, double angle,
                                                      bool largeArcFlag, bool sweepFlag, double x, double y) {
    CenterArc out;
    out.angle = angle;
    const double phi = std::fmod(angle, 360.0) * kDeg;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
    // Half the chord, turned back by the ellipse's rotation so that the rest can work on an
    // ellipse aligned with the axes. The end points become (x1, y1) and (-x1, -y1).
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;

    rx = std::fabs(rx);
    ry = std::fabs(ry);
    double rx2 = rx * rx, ry2 = ry * ry;
    const double x12 = x1 * x1, y12 = y1 * y1;
    const double lambda = x12 / rx2 + y12 / ry2;
    // Radii too small to span the chord grow in proportion until they just do: a chord of 10 with
    // both radii 2 gives lambda 25 / 4 = 6.25, so both become 2 * 2.5 = 5.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
        rx2 = rx * rx;
        ry2 = ry * ry;
    }

    // Two centres fit the same end points and radii; the pair of flags picks the side of the
    // chord.
    const double sign = largeArcFlag == sweepFlag ? -1.0 : 1.0;
    double q = (rx2 * ry2 - rx2 * y12 - ry2 * x12) / (rx2 * y12 + ry2 * x12);
    // Rounding after the enlargement above can leave q slightly below zero, which would make the
    // square root NaN.
    if (q < 0) q = 0;
    const double coef = sign * std::sqrt(q);
    const double cx1 = coef * (rx * y1 / ry);
    const double cy1 = coef * -(ry * x1 / rx);

    out.cx = cosPhi * cx1 - sinPhi * cy1 + (x0 + x) / 2;
    out.cy = sinPhi * cx1 + cosPhi * cy1 + (y0 + y) / 2;
    out.rx = rx;
    out.ry = ry;

    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double ulen = std::sqrt(ux * ux + uy * uy);
    const double vlen = std::sqrt(vx * vx + vy * vy);

    // Rounding can push the cosines a hair outside [-1, 1] for half turns.
    double start = std::acos(std::clamp(ux / ulen, -1.0, 1.0)) / kDeg;
    if (uy < 0) start = -start;
    double sweep = std::acos(std::clamp((ux * vx + uy * vy) / (ulen * vlen), -1.0, 1.0)) / kDeg;
    if (ux * vy - uy * vx < 0) sweep = -sweep;
    // The angle so far is the shorter way round. A full turn is added or taken off when its sign
    // contradicts the flag, so -90 with sweepFlag set becomes 270.
    if (!sweepFlag && sweep > 0) sweep -= 360;
    else if (sweepFlag && sweep < 0) sweep += 360;

    out.startAngle = std::fmod(start, 360.0);
    out.sweep = std::fmod(sweep, 360.0);
    return out;
}

void EllipticalArc::drawEllipticalArc(double cx, double cy, double rx, double ry, double startAngle, double sweep,
                                      double angle, VectorPath& path) {
    const double segments = std::ceil(std::fabs(sweep) / 45.0);
    // Written as a negation so that a NaN sweep is refused as well as a zero one, before the
    // conversion to int.
    if (!(segments > 0) || segments > 8) return;
    const int n = static_cast<int>(segments);
    const double step = sweep / n * kDeg;
    const double phi = std::fmod(angle, 360.0) * kDeg;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // A control point lies where the tangents at the curve's two ends meet, at the middle angle
    // but outside the ellipse by this factor: a 90 degree sweep gives two 45 degree steps and 1 /
    // cos(22.5 degrees), about 1.082.
    const double stretch = 1.0 / std::cos(step / 2);
    double a = startAngle * kDeg;
    for (int i = 0; i < n; ++i) {
        a += step;
        const double m = a - step / 2;
        const double u = rx * std::cos(m) * stretch, v = ry * std::sin(m) * stretch;
        const double ex = rx * std::cos(a), ey = ry * std::sin(a);
        path.curveTo(cx + u * cosPhi - v * sinPhi, cy + u * sinPhi + v * cosPhi, cx + ex * cosPhi - ey * sinPhi,
                     cy + ex * sinPhi + ey * cosPhi);
    }
}
