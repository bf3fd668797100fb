#pragma once
#include <cmath>

class EquationHelper {
public:
    // The half thickness of a symmetric four-digit airfoil of chord c and
    // maximum relative thickness t, at x from its leading edge.
    static double TopSideAirofoil(double c, double x, double /*yhalf*/, double t) {
        const double r = x / c;
        return 5 * t * c * (0.2969 * std::sqrt(r) - 0.1260 * r - 0.3516 * r * r + 0.2843 * r * r * r - 0.1015 * r * r * r * r);
    }
    // Period 1, from -0.5 at whole numbers to 0 at halves.
    static double TriangleWave(double x) { return std::fabs(x - std::floor(x + 0.5)) - 0.5; }
};
