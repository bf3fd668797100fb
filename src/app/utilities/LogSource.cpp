/*
 * Writes a number as log text, labelled "int=" for whole values below 2^31 in magnitude and
 * "Number=" otherwise.
 */
#include "app/utilities/LogSource.h"

#include "platform/codec/NumberText.h"

#include <cmath>

LogSource LogSource::ofValue(double v) {
    bool whole = std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 2147483648.0;
    return LogSource(std::string(whole ? "int=" : "Number=") + pv::numberToString(v));
}
