#pragma once
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"

namespace pv {

// 2x3 affine matrix: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
// Angles are radians, positive turning clockwise on a y-down screen.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Matrix() = default;
    Matrix(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    bool operator==(const Matrix& o) const = default;

    static Matrix identity() { return {}; }
    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotation(double radians);

    // a = cos*sx, b = sin*sy, c = -sin*sx, d = cos*sy, then the translation
    // (the runtime's long-standing formula; gradient boxes depend on it).
    void createBox(double scaleX, double scaleY, double rotation = 0, double tx = 0, double ty = 0);
    // Maps the gradient square (-819.2..819.2 on both axes) onto a width x height box at (tx, ty).
    void createGradientBox(double width, double height, double rotation = 0, double tx = 0, double ty = 0);

    // this := this followed by `after` (the result applies this first).
    void concat(const Matrix& after);
    Matrix concatenated(const Matrix& after) const {
        Matrix m = *this;
        m.concat(after);
        return m;
    }
    void translate(double dx, double dy) { tx += dx; ty += dy; }
    void scale(double sx, double sy);
    void rotate(double radians);

    double determinant() const { return a * d - b * c; }
    bool isFinite() const;
    // Finite and not singular.
    bool isInvertible() const;
    // Returns false (and leaves the matrix unchanged) when it cannot be inverted.
    bool invert();
    // Invertible with it and its inverse inside the range a renderer can
    // use (entries within ±1e10): a nearly flat matrix draws nothing.
    bool isDrawable() const;
    Matrix inverted() const; // identity when not invertible

    Point transformPoint(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Point deltaTransformPoint(const Point& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // Bounding box of the transformed corners.
    Rectangle transformRect(const Rectangle& r) const;
};

} // namespace pv
