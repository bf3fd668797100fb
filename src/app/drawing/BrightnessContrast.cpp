/*
 * Builds colour matrices from an amount, where 0 gives the identity.
 */
#include "app/drawing/BrightnessContrast.h"

BrightnessContrast::Matrix BrightnessContrast::brightness(double a) {
    double o = a * 255 / 250;
    return {1, 0, 0, 0, o, 0, 1, 0, 0, o, 0, 0, 1, 0, o, 0, 0, 0, 1, 0};
}

BrightnessContrast::Matrix BrightnessContrast::contrast(double a) {
    double c = a / 100 + 1;
    // Keeps mid-grey fixed: amount 50 gives c = 1.5 and o = -64, so 128 stays 128.
    double o = 128 * (1 - c);
    return {c, 0, 0, 0, o, 0, c, 0, 0, o, 0, 0, c, 0, o, 0, 0, 0, 1, 0};
}

BrightnessContrast::Matrix BrightnessContrast::saturation(double a) {
    double s = a / 100 + 1;
    // The three weights add up to 1, so greys keep their value.
    double r = (1 - s) * 0.212671;
    double g = (1 - s) * 0.71516;
    double b = (1 - s) * 0.072169;
    return {r + s, g, b, 0, 0, r, g + s, b, 0, 0, r, g, b + s, 0, 0, 0, 0, 0, 1, 0};
}
