#pragma once

// Bounds of a node's own geometry in its drawing space. The first value on
// an axis sets both ends; later values widen them.
struct NodeBounds {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool hasX = false, hasY = false;

    void setXMinMax(double v) {
        if (v != v) return;
        if (!hasX) { xMin = xMax = v; hasX = true; }
        else if (v < xMin) xMin = v;
        else if (v > xMax) xMax = v;
    }
    void setYMinMax(double v) {
        if (v != v) return;
        if (!hasY) { yMin = yMax = v; hasY = true; }
        else if (v < yMin) yMin = v;
        else if (v > yMax) yMax = v;
    }
    void take(double x, double y) {
        setXMinMax(x);
        setYMinMax(y);
    }
    void reset() { *this = NodeBounds{}; }
};
