/*
 * Hands out ids from a millisecond clock, using the last one given to avoid repeats.
 */
#include "app/drawing/TimeIdIssuer.h"

#include "app/DrawGlobals.h"

uint32_t TimeIdIssuer::next() { return next(DrawGlobals::getTimeUint()); }

uint32_t TimeIdIssuer::next(uint32_t nowMs) {
    // After 5000, a time of 4990 gives 5001.
    if (nowMs <= last_ && last_ - nowMs < 600000) nowMs = last_ + 1;
    last_ = nowMs;
    return nowMs;
}
