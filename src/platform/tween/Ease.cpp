/*
 * Computes eased values from a time, a start, a change and a duration, keeping no state between
 * calls. Each curve returns the end value at once when the duration is not positive, which also
 * avoids dividing by zero. Time is not clamped, so callers keep t between 0 and d.
 */
#include "platform/tween/Ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pv {

// A zero duration means "already there".
#define PV_EASE_GUARD \
    if (!(d > 0)) return b + c

double Ease::linear(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    return c * t / d + b;
}

double Ease::quadOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    t /= d;
    return -c * t * (t - 2) + b;
}

double Ease::quadInOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    // Measured in half durations, t runs from 0 to 2 and the halves meet at 1. With b 0, c 10, d 2
    // and time 1.5, the second half gives -5 * (0.5 * -1.5 - 1) = 8.75.
    t /= d / 2;
    if (t < 1) return c / 2 * t * t + b;
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}

double Ease::sineOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    return c * std::sin(t / d * (std::numbers::pi / 2)) + b;
}

double Ease::sineInOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    return -c / 2 * (std::cos(std::numbers::pi * t / d) - 1) + b;
}

double Ease::circOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    t = t / d - 1;
    // The floor of 0 keeps the root real when t lies before the start.
    return c * std::sqrt(std::max(0.0, 1 - t * t)) + b;
}

double Ease::quintOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    t = t / d - 1;
    return c * (t * t * t * t * t + 1) + b;
}

// Runs past the end before settling: halfway through, it already stands at about 1.088 times the
// change.
double Ease::backOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    const double s = 1.70158;
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}

double Ease::bounceOut(double t, double b, double c, double d) {
    PV_EASE_GUARD;
    t /= d;
    if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return c * (7.5625 * t * t + .75) + b;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return c * (7.5625 * t * t + .9375) + b;
    }
    t -= 2.625 / 2.75;
    return c * (7.5625 * t * t + .984375) + b;
}

#undef PV_EASE_GUARD

} // namespace pv
