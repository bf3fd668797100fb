#include "platform/display/FilterKernels.h"

#include <algorithm>
#include <cmath>

namespace pv {

int FilterKernels::radius(double blur) {
    if (!std::isfinite(blur) || blur <= 1) return 0;
    return std::min(255, int(blur / 2));
}

int FilterKernels::passes(int quality) { return std::clamp(quality, 0, 15); }

namespace {

// One box pass along a line of n values (stride step), through a scratch buffer.
template <class T, class Acc>
void boxLine(T* line, int n, int step, int r, std::vector<T>& scratch) {
    if (r <= 0 || n <= 0) return;
    scratch.resize(n);
    for (int i = 0; i < n; ++i) scratch[i] = line[i * step];
    Acc sum{};
    int win = 2 * r + 1;
    for (int i = -r; i <= r; ++i)
        if (i >= 0 && i < n) sum += scratch[i];
    for (int i = 0; i < n; ++i) {
        line[i * step] = T(sum / win);
        int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= scratch[out];
        if (in < n) sum += scratch[in];
    }
}

} // namespace

void FilterKernels::blurPixels(uint32_t* px, int w, int h, int stride, int rx, int ry, int passes) {
    if ((rx <= 0 && ry <= 0) || passes <= 0) return;
    // Split into four channel planes, blur each, join again.
    std::vector<float> planes[4];
    for (auto& p : planes) p.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = px[std::size_t(y) * stride + x];
            for (int c = 0; c < 4; ++c) planes[c][std::size_t(y) * w + x] = float((v >> (c * 8)) & 0xFF);
        }
    for (auto& p : planes) blurPlane(p, w, h, rx, ry, passes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t i = std::size_t(y) * w + x;
            uint32_t a = uint32_t(std::clamp(std::lround(planes[3][i]), 0L, 255L));
            uint32_t v = a << 24;
            for (int c = 0; c < 3; ++c) v |= uint32_t(std::clamp(std::lround(planes[c][i]), 0L, long(a))) << (c * 8);
            px[std::size_t(y) * stride + x] = v;
        }
}

void FilterKernels::blurPlane(std::vector<float>& a, int w, int h, int rx, int ry, int passes) {
    std::vector<float> scratch;
    for (int p = 0; p < passes; ++p) {
        if (rx > 0)
            for (int y = 0; y < h; ++y) boxLine<float, double>(&a[std::size_t(y) * w], w, 1, rx, scratch);
        if (ry > 0)
            for (int x = 0; x < w; ++x) boxLine<float, double>(&a[x], h, w, ry, scratch);
    }
}

std::vector<float> FilterKernels::alphaPlane(const uint32_t* px, int w, int h, int stride) {
    std::vector<float> a(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a[std::size_t(y) * w + x] = float(px[std::size_t(y) * stride + x] >> 24) / 255.f;
    return a;
}

std::vector<float> FilterKernels::shifted(const std::vector<float>& a, int w, int h, double dx, double dy, float outside) {
    int sx = int(std::lround(dx)), sy = int(std::lround(dy));
    if (sx == 0 && sy == 0) return a;
    std::vector<float> out(a.size(), outside);
    for (int y = 0; y < h; ++y) {
        int yy = y - sy;
        if (yy < 0 || yy >= h) continue;
        for (int x = 0; x < w; ++x) {
            int xx = x - sx;
            if (xx < 0 || xx >= w) continue;
            out[std::size_t(y) * w + x] = a[std::size_t(yy) * w + xx];
        }
    }
    return out;
}

void FilterKernels::composite(uint32_t* px, int w, int h, int stride, const std::vector<float>& plane, uint32_t rgb,
                              Place place) {
    float cr = float((rgb >> 16) & 0xFF), cg = float((rgb >> 8) & 0xFF), cb = float(rgb & 0xFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = px[std::size_t(y) * stride + x];
            float s = std::clamp(plane[std::size_t(y) * w + x], 0.f, 1.f);
            float sa = float(p >> 24), sr = float((p >> 16) & 0xFF), sg = float((p >> 8) & 0xFF), sb = float(p & 0xFF);
            float oa, orr, og, ob;
            float pa = s * 255.f, pr = cr * s, pg = cg * s, pb = cb * s; // premultiplied plane colour
            switch (place) {
            case Place::Behind: { // source over plane
                float k = 1 - sa / 255.f;
                oa = sa + pa * k;
                orr = sr + pr * k;
                og = sg + pg * k;
                ob = sb + pb * k;
                break;
            }
            case Place::Above: { // plane over source, inside the source only (plane already masked)
                float k = 1 - s;
                oa = sa;
                orr = pr * (sa / 255.f) + sr * k;
                og = pg * (sa / 255.f) + sg * k;
                ob = pb * (sa / 255.f) + sb * k;
                break;
            }
            case Place::KnockoutOuter: { // plane where the source is not
                float k = 1 - sa / 255.f;
                oa = pa * k;
                orr = pr * k;
                og = pg * k;
                ob = pb * k;
                break;
            }
            default:
                oa = pa;
                orr = pr;
                og = pg;
                ob = pb;
                break;
            }
            auto q = [](float v, float cap) { return uint32_t(std::clamp(std::lround(v), 0L, long(cap))); };
            uint32_t A = q(oa, 255);
            p = (A << 24) | (q(orr, float(A)) << 16) | (q(og, float(A)) << 8) | q(ob, float(A));
        }
}

} // namespace pv
