#pragma once
#include <cstdint>
#include <vector>

namespace pv {

// Pixel kernels shared by the filters. Alpha planes are floats 0..1, one
// per pixel, row-major with no padding.
class FilterKernels {
public:
    // Box radius of a blur amount (the box is 2r+1 pixels wide).
    static int radius(double blur);
    static int passes(int quality);
    // `passes` box blurs of radii rx, ry over premultiplied ARGB in place.
    static void blurPixels(uint32_t* px, int w, int h, int stride, int rx, int ry, int passes);
    static void blurPlane(std::vector<float>& a, int w, int h, int rx, int ry, int passes);
    static std::vector<float> alphaPlane(const uint32_t* px, int w, int h, int stride);
    // Plane moved by (dx, dy) pixels (rounded), zero where nothing comes in
    // (or `outside` when filling from beyond the edges).
    static std::vector<float> shifted(const std::vector<float>& a, int w, int h, double dx, double dy, float outside = 0);
    // Source OVER a colour plane (behind) or colour plane OVER source (above),
    // or the plane alone (knockout/hide).
    enum class Place { Behind, Above, Alone, KnockoutOuter };
    static void composite(uint32_t* px, int w, int h, int stride, const std::vector<float>& plane, uint32_t rgb,
                          Place place);
};

} // namespace pv
