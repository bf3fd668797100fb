#pragma once
#include <cmath>

// Small geometry on reals for the resampler.
class GeomHelper {
public:
    static double twoPointLength(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }
    static double pointBetween(double t, double a, double b) { return a + t * (b - a); }
    static double quadraticBezier(double t, double a, double c, double b) {
        const double u = 1 - t;
        return u * u * a + 2 * u * t * c + t * t * b;
    }
    // A quadratic curve's length by two chords through its middle point.
    static double threePointLength(double x0, double y0, double cx, double cy, double x1, double y1) {
        const double mx = 0.25 * x0 + 0.5 * cx + 0.25 * x1, my = 0.25 * y0 + 0.5 * cy + 0.25 * y1;
        return twoPointLength(x0, y0, mx, my) + twoPointLength(mx, my, x1, y1);
    }
};
