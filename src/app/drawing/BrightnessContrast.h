#pragma once
#include <array>

// The colour matrices of the brightness, contrast and saturation filters:
// 4 rows (red, green, blue, alpha) of 5 numbers (the factors of red,
// green, blue and alpha, then an offset in 0-255 units).
class BrightnessContrast {
public:
    using Matrix = std::array<double, 20>;
    static Matrix setBrightness(double amount);
    static Matrix setContrast(double amount);
    static Matrix setSaturation(double amount);
};
