/*
 * Declares stateless easing functions that share one signature, so a tween can hold one as a plain
 * function pointer and call it at each step. Time and duration may be in any unit, as long as it
 * is the same.
 */
#pragma once

namespace pv {

// Standard easing curves, each taking (time, start, change, duration).
using EaseFn = double (*)(double t, double b, double c, double d);

struct Ease {
    static double linear(double t, double b, double c, double d);
    static double quadOut(double t, double b, double c, double d);
    static double quadInOut(double t, double b, double c, double d);
    static double sineOut(double t, double b, double c, double d);
    static double sineInOut(double t, double b, double c, double d);
    static double circOut(double t, double b, double c, double d);
    static double quintOut(double t, double b, double c, double d);
    static double backOut(double t, double b, double c, double d);
    static double bounceOut(double t, double b, double c, double d);
};

} // namespace pv
