#pragma once
#include <cstdint>
#include <vector>

namespace pv {

// Pixel kernels shared by the filters. A plane is one 0..255 value per
// pixel (an alpha or a coverage), row-major with no padding.
class FilterKernels {
public:
    using Plane = std::vector<uint8_t>;

    // Box radius of a blur amount (the box is 2r+1 pixels wide).
    static int radius(double blur);
    static int passes(int quality);
    // `passes` box blurs of radii rx, ry over premultiplied ARGB in place.
    static void blurPixels(uint32_t* px, int w, int h, int stride, int rx, int ry, int passes);
    static void blurPlane(Plane& a, int w, int h, int rx, int ry, int passes);
    static Plane alphaPlane(const uint32_t* px, int w, int h, int stride);
    // Plane moved by (dx, dy) pixels (rounded); `outside` where nothing comes in.
    static Plane shifted(const Plane& a, int w, int h, double dx, double dy, uint8_t outside = 0);
    // How a coloured plane joins the pixels: behind them, above them (inside
    // their alpha only), alone, or alone where the pixels are not.
    enum class Place { Behind, Above, Alone, KnockoutOuter };
    static void composite(uint32_t* px, int w, int h, int stride, const Plane& plane, uint32_t rgb, Place place);
};

} // namespace pv
