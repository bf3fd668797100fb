/*
 * Builds, combines and inverts affine matrices held as six doubles. The scale and rotate methods
 * go through concat(), so they act after the existing transform and move its translation too.
 * Inversion is guarded by isInvertible(), and isDrawable() adds a tighter range on top of it.
 */
#include "platform/display/Matrix.h"

#include <algorithm>
#include <cmath>

namespace pv {

Matrix Matrix::rotation(double r) {
    double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

void Matrix::createBox(double sx, double sy, double r, double x, double y) {
    double cs = std::cos(r), sn = std::sin(r);
    // Not the same as scaling followed by rotation when sx and sy differ: for 2, 1 and a quarter
    // turn this gives b = 1, c = -2, while scale then rotate gives b = 2, c = -1.
    a = cs * sx;
    b = sn * sy;
    c = -sn * sx;
    d = cs * sy;
    tx = x;
    ty = y;
}

void Matrix::createGradientBox(double w, double h, double r, double x, double y) {
    // 1638.4 is the side of the gradient square. For w = 200 its edge at 819.2 lands 100 from the
    // centre x + 100, so the box spans x to x + 200.
    createBox(w / 1638.4, h / 1638.4, r, x + w / 2, y + h / 2);
}

void Matrix::concat(const Matrix& m) {
    // Built in a temporary because every input is needed more than once, and m may be this matrix.
    // Translation by 10 followed by scaling by 2 gives tx = 20.
    Matrix r;
    r.a = a * m.a + b * m.c;
    r.b = a * m.b + b * m.d;
    r.c = c * m.a + d * m.c;
    r.d = c * m.b + d * m.d;
    r.tx = tx * m.a + ty * m.c + m.tx;
    r.ty = tx * m.b + ty * m.d + m.ty;
    *this = r;
}

void Matrix::scale(double sx, double sy) { concat(scaling(sx, sy)); }
void Matrix::rotate(double r) { concat(rotation(r)); }

bool Matrix::isFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
           std::isfinite(ty);
}

bool Matrix::isInvertible() const {
    if (!isFinite()) return false;
    double det = determinant();
    // Finite entries can still overflow in the determinant, as with a scale of 1e200 on both axes.
    return std::isfinite(det) && std::fabs(det) > 1e-300 && std::isfinite(1.0 / det);
}

bool Matrix::invert() {
    if (!isInvertible()) return false;
    double det = determinant();
    Matrix r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // Uses the inverted entries just computed: scale 2 with tx = 10 gives r.a = 0.5 and r.tx = -5.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    *this = r;
    return true;
}

bool Matrix::isDrawable() const {
    Matrix inv = *this;
    if (!inv.invert()) return false;
    auto ok = [](const Matrix& m) {
        const double lim = 1e10;
        return std::fabs(m.a) <= lim && std::fabs(m.b) <= lim && std::fabs(m.c) <= lim && std::fabs(m.d) <= lim &&
               std::fabs(m.tx) <= lim && std::fabs(m.ty) <= lim;
    };
    // A scale of 1e-11 by 1 can be inverted, but its inverse holds 1e11 and fails here.
    return ok(*this) && ok(inv);
}

Matrix Matrix::inverted() const {
    Matrix m = *this;
    if (!m.invert()) return {};
    return m;
}

Rectangle Matrix::transformRect(const Rectangle& r) const {
    Point p[4] = {transformPoint({r.x, r.y}), transformPoint({r.right(), r.y}), transformPoint({r.x, r.bottom()}),
                  transformPoint({r.right(), r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (auto& q : p) {
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        rr = std::max(rr, q.x);
        bb = std::max(bb, q.y);
    }
    return Rectangle::fromEdges(l, t, rr, bb);
}

} // namespace pv
