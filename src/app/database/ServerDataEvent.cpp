/*
 * Renders an event and its three values as one line of text, showing simple values directly and
 * lists or objects only as their type name in brackets.
 */
#include "app/database/ServerDataEvent.h"

namespace {
std::string describe(const pv::AmfValue& v) {
    if (v.isString()) return "\"" + v.asString() + "\"";
    if (v.isNumber()) {
        double d = v.toNumber();
        // std::to_string writes a double with six decimals, so 2.5 reads "2.500000".
        return v.isInt() ? std::to_string(v.asInt()) : std::to_string(d);
    }
    if (v.isBool()) return v.asBool() ? "true" : "false";
    if (v.isNull()) return "null";
    if (v.isUndefined()) return "undefined";
    return std::string("[") + v.typeName() + "]";
}
} // namespace

std::string ServerDataEvent::toString() const {
    return "[ServerDataEvent value1=" + describe(value1) + " value2=" + describe(value2) + " value3=" +
           describe(value3) + " type=\"" + type() + "\" bubbles=" + (bubbles() ? "true" : "false") +
           " cancelable=" + (cancelable() ? "true" : "false") + " eventPhase=" + std::to_string(int(phase())) + "]";
}
