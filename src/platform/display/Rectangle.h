/*
 * Axis-aligned rectangle arithmetic in doubles, built on a stored origin and size with the far
 * edges worked out on demand. The operations return new values and change nothing, and intersects
 * rests on intersection, so both treat rectangles that merely touch as disjoint.
 */
#pragma once
#include "platform/display/Point.h"

#include <algorithm>

namespace pv {

// Axis-aligned rectangle; a width or height of 0 or less is empty.
struct Rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rectangle() = default;
    Rectangle(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    static Rectangle fromEdges(double l, double t, double r, double b) { return {l, t, r - l, b - t}; }

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Written as negated comparisons so that a NaN size also counts as empty.
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool operator==(const Rectangle& o) const = default;

    // Half-open: with x 0 and width 10, a point at 0 is inside and one at 10 is not, so neighbours
    // do not both claim their shared edge.
    bool contains(double px, double py) const { return px >= x && py >= y && px < right() && py < bottom(); }
    bool containsPoint(const Point& p) const { return contains(p.x, p.y); }
    bool containsRect(const Rectangle& r) const {
        return !r.isEmpty() && r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
    bool intersects(const Rectangle& r) const { return !intersection(r).isEmpty(); }
    Rectangle intersection(const Rectangle& r) const {
        double l = std::max(x, r.x), t = std::max(y, r.y);
        double rr = std::min(right(), r.right()), b = std::min(bottom(), r.bottom());
        // Touching edges give the default rectangle at 0, 0, not a sliver at the touching place.
        if (rr <= l || b <= t) return {};
        return fromEdges(l, t, rr, b);
    }
    // The union ignores empty rectangles.
    Rectangle unionWith(const Rectangle& r) const {
        if (isEmpty()) return r.isEmpty() ? Rectangle{} : r;
        if (r.isEmpty()) return *this;
        return fromEdges(std::min(x, r.x), std::min(y, r.y), std::max(right(), r.right()),
                         std::max(bottom(), r.bottom()));
    }
    Rectangle inflated(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
};

} // namespace pv
