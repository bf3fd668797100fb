/*
 * A plain 2D point or vector in doubles: the operators build new values, distance is the length of
 * the difference, and equality is exact, without tolerance.
 */
#pragma once
#include <cmath>

namespace pv {

struct Point {
    double x = 0;
    double y = 0;

    Point() = default;
    Point(double x_, double y_) : x(x_), y(y_) {}
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    bool operator==(const Point& o) const = default;
    double length() const { return std::hypot(x, y); }
    static double distance(const Point& a, const Point& b) { return (a - b).length(); }
};

} // namespace pv
