/*
 * Does the per-pixel arithmetic behind blurs, shadows and glows on premultiplied ARGB words.
 * Shadow work copies the alpha into a packed plane, shifts it, blurs it, maps it through a
 * strength table and blends it back in one colour. The margin calculation relies on the same
 * radius and pass count as the blur, so a change to either must keep the two in step. Nothing is
 * kept between calls. Pixel strides count words, while plane rows are exactly w bytes.
 */
#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

// Halves and truncates, so 4 and 5 both give 2. Non-finite amounts and anything below 2 give 0,
// and the cap of 255 limits the window to 511 pixels.
int FilterKernels::radius(double blur) {
    if (!std::isfinite(blur) || blur <= 1) return 0;
    return int(std::min(255.0, blur / 2));
}

// Negative quality becomes 0, which turns the blur off; 20 becomes 15.
int FilterKernels::passes(int quality) { return std::clamp(quality, 0, 15); }


void FilterKernels::blurPixels(uint32_t* px, int w, int h, int stride, int rx, int ry, int passes) {
    if ((rx <= 0 && ry <= 0) || passes <= 0) return;
    // Box passes straight on the premultiplied words, four integer sums at a time.
    std::vector<uint32_t> line(std::size_t(std::max(w, h)));
    auto pass = [&](uint32_t* base, int n, int step, int r) {
        // The window still needs values that the loop below has already overwritten, so it reads
        // from a copy.
        for (int i = 0; i < n; ++i) line[i] = base[std::size_t(i) * step];
        // The reciprocal is rounded up so that exact quotients do not fall one short: window 5
        // gives 858993460, and a sum of 1275 then yields 255, not 254. The largest sum, 511 * 255
        // = 130305, keeps the product well inside 64 bits.
        const uint32_t win = uint32_t(2 * r + 1);
        // Division by the window through a fixed-point reciprocal.
        const uint64_t recip = ((uint64_t(1) << 32) + win - 1) / win;
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        // Primes the sums for position 0. Samples past either end count as 0 while the divisor
        // stays 2r+1, so the edges fade.
        for (int i = 0; i <= r && i < n; ++i) {
            uint32_t v = line[i];
            s0 += v & 0xFF;
            s1 += (v >> 8) & 0xFF;
            s2 += (v >> 16) & 0xFF;
            s3 += v >> 24;
        }
        for (int i = 0; i < n; ++i) {
            uint32_t a = uint32_t((s3 * recip) >> 32);
            // Limits colour to alpha, as premultiplied pixels require.
            auto cap = [a](uint32_t c) { return c > a ? a : c; };
            base[std::size_t(i) * step] = (a << 24) | (cap(uint32_t((s2 * recip) >> 32)) << 16) |
                                          (cap(uint32_t((s1 * recip) >> 32)) << 8) | cap(uint32_t((s0 * recip) >> 32));
            // Slides the window one step: with r = 2, moving on from i = 2 drops sample 0 and adds
            // sample 5.
            int out = i - r, in = i + r + 1;
            if (out >= 0) {
                uint32_t v = line[out];
                s0 -= v & 0xFF;
                s1 -= (v >> 8) & 0xFF;
                s2 -= (v >> 16) & 0xFF;
                s3 -= v >> 24;
            }
            if (in < n) {
                uint32_t v = line[in];
                s0 += v & 0xFF;
                s1 += (v >> 8) & 0xFF;
                s2 += (v >> 16) & 0xFF;
                s3 += v >> 24;
            }
        }
    };
    for (int p = 0; p < passes; ++p) {
        // Columns work on the output of the rows, so the two sweeps together average over a
        // rectangle.
        if (rx > 0)
            for (int y = 0; y < h; ++y) pass(px + std::size_t(y) * stride, w, 1, rx);
        if (ry > 0)
            for (int x = 0; x < w; ++x) pass(px + x, h, stride, ry);
    }
}

namespace {
// x / 255 for x in 0..65025, rounded.
inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }
} // namespace

// Uses the sliding window of blurPixels on a single channel. Rows are packed, so the step down a
// column is w.
void FilterKernels::blurPlane(Plane& a, int w, int h, int rx, int ry, int passes) {
    std::vector<uint8_t> line(std::size_t(std::max(w, h)));
    auto pass = [&](uint8_t* base, int n, int step, int r) {
        for (int i = 0; i < n; ++i) line[i] = base[std::size_t(i) * step];
        const uint32_t win = uint32_t(2 * r + 1);
        const uint64_t recip = ((uint64_t(1) << 32) + win - 1) / win;
        uint32_t sum = 0;
        for (int i = 0; i <= r && i < n; ++i) sum += line[i];
        for (int i = 0; i < n; ++i) {
            base[std::size_t(i) * step] = uint8_t((sum * recip) >> 32);
            int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[out];
            if (in < n) sum += line[in];
        }
    };
    for (int p = 0; p < passes; ++p) {
        if (rx > 0)
            for (int y = 0; y < h; ++y) pass(&a[std::size_t(y) * w], w, 1, rx);
        if (ry > 0)
            for (int x = 0; x < w; ++x) pass(&a[x], h, w, ry);
    }
}

FilterKernels::Plane FilterKernels::alphaPlane(const uint32_t* px, int w, int h, int stride) {
    // Row padding is dropped here, so later code can index a plane as y * w + x.
    Plane a(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = px + std::size_t(y) * stride;
        uint8_t* out = &a[std::size_t(y) * w];
        for (int x = 0; x < w; ++x) out[x] = uint8_t(row[x] >> 24);
    }
    return a;
}

FilterKernels::Plane FilterKernels::shifted(const Plane& a, int w, int h, double dx, double dy, uint8_t outside) {
    // Limiting the shift to w + h keeps huge offsets within int range and still moves everything
    // out of the plane.
    double lim = double(w) + double(h);
    int sx = int(std::lround(std::clamp(finiteOr0(dx), -lim, lim))), sy = int(std::lround(std::clamp(finiteOr0(dy), -lim, lim)));
    if (sx == 0 && sy == 0) return a;
    Plane out(a.size(), outside);
    // Destination columns that have a source: with w = 10 and sx = 3, columns 3..9 take 0..6 and
    // columns 0..2 keep `outside`.
    int x0 = std::max(0, sx), x1 = std::min(w, w + sx);
    if (x1 <= x0) return out;
    for (int y = 0; y < h; ++y) {
        int yy = y - sy;
        if (yy < 0 || yy >= h) continue;
        std::copy(&a[std::size_t(yy) * w + (x0 - sx)], &a[std::size_t(yy) * w + (x1 - sx)], &out[std::size_t(y) * w + x0]);
    }
    return out;
}

void FilterKernels::composite(uint32_t* px, int w, int h, int stride, const Plane& plane, uint32_t rgb, Place place) {
    // The top byte of rgb is ignored; opacity comes from the plane alone.
    const uint32_t cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = px + std::size_t(y) * stride;
        const uint8_t* pl = &plane[std::size_t(y) * w];
        for (int x = 0; x < w; ++x) {
            uint32_t s = pl[x];
            uint32_t p = row[x];
            uint32_t sa = p >> 24, sr = (p >> 16) & 0xFF, sg = (p >> 8) & 0xFF, sb = p & 0xFF;
            // The plane's colour, premultiplied.
            uint32_t pa = s, pr = div255(cr * s), pg = div255(cg * s), pb = div255(cb * s);
            uint32_t oa, orr, og, ob;
            switch (place) {
            case Place::Behind: {
                // The plane fills only what the pixel leaves uncovered: alpha 128 over a plane
                // value of 255 gives 128 + 127 = 255.
                uint32_t k = 255 - sa;
                oa = sa + div255(pa * k);
                orr = sr + div255(pr * k);
                og = sg + div255(pg * k);
                ob = sb + div255(pb * k);
                break;
            }
            case Place::Above: {
                // The plane is already limited to the inside; it covers the pixel's colour.
                uint32_t k = 255 - s;
                // Alpha is left as it was, so the object's outline does not change.
                oa = sa;
                orr = div255(pr * sa) + div255(sr * k);
                og = div255(pg * sa) + div255(sg * k);
                ob = div255(pb * sa) + div255(sb * k);
                break;
            }
            case Place::KnockoutOuter: {
                // The old pixel is dropped and the plane survives in proportion to its
                // transparency; under an opaque pixel the result is 0.
                uint32_t k = 255 - sa;
                oa = div255(pa * k);
                orr = div255(pr * k);
                og = div255(pg * k);
                ob = div255(pb * k);
                break;
            }
            default:
                oa = pa;
                orr = pr;
                og = pg;
                ob = pb;
                break;
            }
            oa = std::min(oa, 255u);
            // Capping at the alpha keeps the result valid premultiplied colour even if the input
            // pixel was not.
            row[x] = (oa << 24) | (std::min(orr, oa) << 16) | (std::min(og, oa) << 8) | std::min(ob, oa);
        }
    }
}


FilterInsets FilterKernels::blurInsets(double bx, double by, int quality, double dx, double dy) {
    int p = passes(quality);
    // Each pass reaches one radius further. Blur 4 at quality 2 with dx = 2.83 gives 2 * 2 + 3 = 7
    // on both horizontal sides, whatever the offset's sign.
    int rx = radius(bx) * p, ry = radius(by) * p;
    // Offsets past a few thousand pixels leave the picture anyway.
    int ex = int(std::ceil(std::min(std::fabs(finiteOr0(dx)), 4096.0)));
    int ey = int(std::ceil(std::min(std::fabs(finiteOr0(dy)), 4096.0)));
    return {rx + ex, ry + ey, rx + ex, ry + ey};
}

// Infinity also becomes 0, not 1.
double FilterKernels::clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
double FilterKernels::finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

// Shadow-like filters: a coloured plane from the alpha, shifted and blurred.
void FilterKernels::shadow(uint32_t* px, int w, int h, int stride, double dx, double dy, uint32_t color, double alpha, double bx,
            double by, double strength, int quality, bool inner, bool knockout, bool hide) {
    // Taken before px is rewritten, and kept unblurred because the inner knockout needs it again.
    Plane a = alphaPlane(px, w, h, stride);
    Plane plane;
    if (inner) {
        // For an inner shadow the surroundings cast the shadow, so the alpha is inverted and 255
        // is shifted in from beyond the edge.
        Plane inv(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) inv[i] = uint8_t(255 - a[i]);
        plane = shifted(inv, w, h, dx, dy, 255);
    } else {
        plane = shifted(a, w, h, dx, dy, 0);
    }
    blurPlane(plane, w, h, radius(bx), radius(by), passes(quality));
    // Strength and alpha through one table.
    uint8_t lut[256];
    // Strength saturates before alpha scales it, so alpha sets the ceiling. With strength 2 and
    // alpha 0.5, 100 stays 100 and 200 becomes 255 * 0.5, rounded to 128.
    double k = clamp01(alpha), st = std::max(0.0, finiteOr0(strength));
    for (int v = 0; v < 256; ++v) lut[v] = uint8_t(std::lround(std::min(255.0, v * st) * k));
    for (uint8_t& v : plane) v = lut[v];
    if (inner) {
        if (knockout) {
            // Place::Alone does not look at the old alpha, so the plane is cut to the object's
            // shape first.
            for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t((plane[i] * a[i] + 127) / 255);
            composite(px, w, h, stride, plane, color, Place::Alone);
        } else {
            composite(px, w, h, stride, plane, color, Place::Above);
        }
        return;
    }
    // Knockout takes precedence over hide. It removes the shadow under the object, while hide
    // leaves the shadow whole.
    if (knockout)
        composite(px, w, h, stride, plane, color, Place::KnockoutOuter);
    else if (hide)
        composite(px, w, h, stride, plane, color, Place::Alone);
    else
        composite(px, w, h, stride, plane, color, Place::Behind);
}

FilterKernels::Offset FilterKernels::offset(double angleDegrees, double distance) {
    constexpr double kPi = 3.14159265358979323846;
    // Angle 45 and distance 4 give about (2.83, 2.83); positive dy points to later rows.
    double a = finiteOr0(angleDegrees) * kPi / 180, d = finiteOr0(distance);
    return {d * std::cos(a), d * std::sin(a)};
}

} // namespace pv
