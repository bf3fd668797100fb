#pragma once
#include "platform/display/ColorMatrixFilter.h"

#include <array>

// The colour matrices of the brightness, contrast and saturation filters:
// 4 rows (red, green, blue, alpha) of 5 numbers (the factors of red,
// green, blue and alpha, then an offset in 0-255 units).
class BrightnessContrast {
public:
    using Matrix = std::array<double, 20>;
    static pv::ColorMatrixFilter setBrightness(double amount) { return pv::ColorMatrixFilter(brightness(amount)); }
    static pv::ColorMatrixFilter setContrast(double amount) { return pv::ColorMatrixFilter(contrast(amount)); }
    static pv::ColorMatrixFilter setSaturation(double amount) { return pv::ColorMatrixFilter(saturation(amount)); }
    static Matrix brightness(double amount);
    static Matrix contrast(double amount);
    static Matrix saturation(double amount);
};
