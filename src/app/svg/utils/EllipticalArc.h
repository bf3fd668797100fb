#pragma once
#include "app/svg/utils/VectorPath.h"

// Elliptical arcs of path data, turned into quadratic curves of at most 45
// degrees each.
class EllipticalArc {
public:
    struct CenterArc {
        double cx = 0, cy = 0;   // centre
        double rx = 0, ry = 0;   // radii after the correction of too-small radii
        double startAngle = 0;   // degrees
        double sweep = 0;        // degrees, signed
        double angle = 0;        // rotation of the x axis, degrees
    };

    // Appends the arc from (x0, y0) to (x, y). The straight-line and empty
    // cases are the caller's (see PathDataReader).
    static void drawArc(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x, double y,
                        double x0, double y0, VectorPath& path);

    // End-point to centre conversion.
    static CenterArc computeSvgArc(double x0, double y0, double rx, double ry, double angle, bool largeArcFlag,
                                   bool sweepFlag, double x, double y);

    // Appends ceil(|sweep| / 45) quadratic curves; the first starts at the
    // path's current point.
    static void drawEllipticalArc(double cx, double cy, double rx, double ry, double startAngle, double sweep,
                                  double angle, VectorPath& path);

    static double getPointOnSegment(double a, double b, double t) { return a + (b - a) * t; }
    static double getMiddle(double a, double b) { return (a + b) / 2; }
};
