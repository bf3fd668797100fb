// The filter classes' pixel work, in one file: they share the kernels.
#include "platform/display/BevelFilter.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/FilterKernels.h"
#include "platform/display/GlowFilter.h"

#include <algorithm>
#include <cmath>

namespace pv {

namespace {
constexpr double kPi = 3.14159265358979323846;
using K = FilterKernels;

// Every pass spreads the picture by one radius, and the offset is added on both sides whatever its
// sign. Blur 6 at quality 3 with dx = 2.5 gives 3 * 3 + 3 = 12.
FilterInsets blurInsets(double bx, double by, int quality, double dx = 0, double dy = 0) {
    int p = K::passes(quality);
    int rx = K::radius(bx) * p, ry = K::radius(by) * p;
    int ex = int(std::ceil(std::fabs(dx))), ey = int(std::ceil(std::fabs(dy)));
    return {rx + ex, ry + ey, rx + ex, ry + ey};
}

double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
// Without this a NaN angle or distance would carry through the sine and cosine into the offset.
double safe(double v) { return std::isfinite(v) ? v : 0.0; }

// Shadow-like filters: a coloured plane from the alpha, shifted and blurred.
void shadow(uint32_t* px, int w, int h, int stride, double dx, double dy, uint32_t color, double alpha, double bx,
            double by, double strength, int quality, bool inner, bool knockout, bool hide) {
    // Works from a copy because composite overwrites px at the end.
    K::Plane a = K::alphaPlane(px, w, h, stride);
    K::Plane plane;
    if (inner) {
        // The inverse makes everything around the object the source of the shadow; the 255 fill
        // treats the area past the picture's edge the same way.
        K::Plane inv(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) inv[i] = uint8_t(255 - a[i]);
        plane = K::shifted(inv, w, h, dx, dy, 255);
    } else {
        plane = K::shifted(a, w, h, dx, dy, 0);
    }
    K::blurPlane(plane, w, h, K::radius(bx), K::radius(by), K::passes(quality));
    // Strength and alpha through one table.
    uint8_t lut[256];
    // Saturation comes before alpha: with strength 3 and alpha 0.5, 50 becomes 75, and 100 is
    // capped at 255 and becomes 128.
    double k = clamp01(alpha), st = std::max(0.0, safe(strength));
    for (int v = 0; v < 256; ++v) lut[v] = uint8_t(std::lround(std::min(255.0, v * st) * k));
    for (uint8_t& v : plane) v = lut[v];
    if (inner) {
        if (knockout) {
            // Alone ignores the object's alpha, so the plane is limited to it here; the + 127
            // rounds the division.
            for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t((plane[i] * a[i] + 127) / 255);
            K::composite(px, w, h, stride, plane, color, K::Place::Alone);
        } else {
            K::composite(px, w, h, stride, plane, color, K::Place::Above);
        }
        return;
    }
    // Knockout is tested first, so hide has no effect alongside it, and neither branch is reached
    // for inner shadows.
    if (knockout)
        K::composite(px, w, h, stride, plane, color, K::Place::KnockoutOuter);
    else if (hide)
        K::composite(px, w, h, stride, plane, color, K::Place::Alone);
    else
        K::composite(px, w, h, stride, plane, color, K::Place::Behind);
}

} // namespace

// The margin must come from the same radii and pass count that apply() blurs with.
FilterInsets BlurFilter::insets() const { return blurInsets(blurX, blurY, quality); }

void BlurFilter::apply(uint32_t* px, int w, int h, int stride) const {
    K::blurPixels(px, w, h, stride, K::radius(blurX), K::radius(blurY), K::passes(quality));
}

FilterInsets DropShadowFilter::insets() const {
    // The inner result is scaled by the object's alpha, so nothing lands outside it.
    if (inner) return {};
    double a = safe(angle) * kPi / 180;
    return blurInsets(blurX, blurY, quality, safe(distance) * std::cos(a), safe(distance) * std::sin(a));
}

void DropShadowFilter::apply(uint32_t* px, int w, int h, int stride) const {
    double a = safe(angle) * kPi / 180;
    shadow(px, w, h, stride, safe(distance) * std::cos(a), safe(distance) * std::sin(a), color, alpha, blurX, blurY,
           strength, quality, inner, knockout, hideObject);
}

FilterInsets GlowFilter::insets() const { return inner ? FilterInsets{} : blurInsets(blurX, blurY, quality); }

void GlowFilter::apply(uint32_t* px, int w, int h, int stride) const {
    // With no offset the shadow spreads evenly around the shape.
    shadow(px, w, h, stride, 0, 0, color, alpha, blurX, blurY, strength, quality, inner, knockout, false);
}

FilterInsets BevelFilter::insets() const {
    // An inner bevel is weighted by the object's alpha and cannot reach past it.
    if (type == "inner") return {};
    double a = safe(angle) * kPi / 180;
    return blurInsets(blurX, blurY, quality, safe(distance) * std::cos(a), safe(distance) * std::sin(a));
}

void BevelFilter::apply(uint32_t* px, int w, int h, int stride) const {
    double ang = safe(angle) * kPi / 180;
    double dx = safe(distance) * std::cos(ang), dy = safe(distance) * std::sin(ang);
    K::Plane a = K::alphaPlane(px, w, h, stride);
    // The blurred copy gives a gradual slope across each edge, while `a` stays sharp to tell
    // inside from outside.
    K::Plane b = a;
    K::blurPlane(b, w, h, K::radius(blurX), K::radius(blurY), K::passes(quality));
    // Light comes from the angle's opposite side: edges facing it are highlighted.
    K::Plane towards = K::shifted(b, w, h, dx, dy), away = K::shifted(b, w, h, -dx, -dy);
    K::Plane hi(a.size()), sh(a.size());
    double st = std::max(0.0, safe(strength)), ha = clamp01(highlightAlpha), sa = clamp01(shadowAlpha);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The sign of the slope picks the side: away = 200 and towards = 50 at strength 1 give d =
        // 150 / 255, a highlight of 150 at full region and alpha, and no shadow.
        double d = (double(away[i]) - double(towards[i])) * st / 255.0;
        // Weights the bevel by the inside, by the outside, or not at all for other type strings.
        // Inside at alpha 128, a highlight of 150 drops to 75.
        double region = type == "inner" ? a[i] / 255.0 : type == "outer" ? 1 - a[i] / 255.0 : 1.0;
        hi[i] = uint8_t(std::lround(std::clamp(d, 0.0, 1.0) * region * ha * 255));
        sh[i] = uint8_t(std::lround(std::clamp(-d, 0.0, 1.0) * region * sa * 255));
    }
    if (knockout) {
        // Only the bevel: start from nothing.
        for (int y = 0; y < h; ++y) std::fill_n(px + std::size_t(y) * stride, w, 0u);
        // On cleared pixels Behind writes the plane unchanged. A pixel has a highlight or a shadow
        // but not both, so the order of these two calls does not matter.
        K::composite(px, w, h, stride, sh, shadowColor, K::Place::Behind);
        K::composite(px, w, h, stride, hi, highlightColor, K::Place::Behind);
        return;
    }
    if (type == "inner") {
        // Above keeps the object's alpha, so the bevel recolours the surface without altering the
        // outline.
        K::composite(px, w, h, stride, sh, shadowColor, K::Place::Above);
        K::composite(px, w, h, stride, hi, highlightColor, K::Place::Above);
    } else {
        K::composite(px, w, h, stride, sh, shadowColor, K::Place::Behind);
        K::composite(px, w, h, stride, hi, highlightColor, K::Place::Behind);
    }
}

void ColorMatrixFilter::apply(uint32_t* px, int w, int h, int stride) const {
    // One non-finite coefficient leaves the whole picture untouched, which also keeps NaN away
    // from the rounding below.
    for (double v : matrix)
        if (!std::isfinite(v)) return;
    const auto& m = matrix;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = px[std::size_t(y) * stride + x];
            double A = p >> 24;
            double R = 0, G = 0, B = 0;
            // The matrix works on plain colour, so alpha is divided out first. Fully transparent
            // pixels skip the division but still go through the matrix, where a constant in the
            // alpha row can make them visible.
            if (A > 0) {
                R = ((p >> 16) & 0xFF) * 255.0 / A;
                G = ((p >> 8) & 0xFF) * 255.0 / A;
                B = (p & 0xFF) * 255.0 / A;
            }
            auto row = [&](int r) {
                // Each row holds four weights for R, G, B and A, then a constant on the 0..255
                // scale.
                return std::clamp(m[r * 5] * R + m[r * 5 + 1] * G + m[r * 5 + 2] * B + m[r * 5 + 3] * A + m[r * 5 + 4], 0.0,
                                  255.0);
            };
            double r = row(0), g = row(1), b = row(2), a = row(3);
            // Multiplies alpha back in, using the new alpha. Under an identity matrix, red 64 at
            // alpha 128 becomes 127.5 and returns to 64.
            double k = a / 255.0;
            p = (uint32_t(std::lround(a)) << 24) | (uint32_t(std::lround(r * k)) << 16) |
                (uint32_t(std::lround(g * k)) << 8) | uint32_t(std::lround(b * k));
        }
}

} // namespace pv
