#pragma once
#include "platform/display/BitmapFilter.h"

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

    // Reach of a blur of `quality` passes plus an offset, on every side.
    static FilterInsets blurInsets(double blurX, double blurY, int quality, double dx = 0, double dy = 0);
    // Shadow and glow: the alpha (or its inverse when inner) shifted by
    // (dx, dy), blurred, scaled by strength and alpha, in one colour.
    static void shadow(uint32_t* px, int w, int h, int stride, double dx, double dy, uint32_t color, double alpha,
                       double blurX, double blurY, double strength, int quality, bool inner, bool knockout, bool hide);
    static double clamp01(double v);
    static double finiteOr0(double v);
    // Pixel offset of a filter's angle (degrees) and distance; non-finite inputs count as 0.
    struct Offset {
        double dx, dy;
    };
    static Offset offset(double angleDegrees, double distance);
};

} // namespace pv
