#include "app/utilities/XmlValues.h"

#include "platform/codec/NumberText.h"

#include <cmath>

double XmlValues::number(const pugi::xml_node& n, const char* name) {
    return pv::parseNumber(n.attribute(name).value());
}

uint32_t XmlValues::toUint(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return uint32_t(m);
}

int32_t XmlValues::toInt(double v) { return int32_t(toUint(v)); }

void XmlValues::set(pugi::xml_node n, const char* name, std::string_view value) {
    auto a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(std::string(value).c_str());
}

void XmlValues::setNumber(pugi::xml_node n, const char* name, double value) {
    set(n, name, pv::numberToString(value));
}

void XmlValues::setInt(pugi::xml_node n, const char* name, long long value) {
    set(n, name, std::to_string(value));
}

void XmlValues::addNumber(pugi::xml_node n, const char* name, double value) {
    add(n, name, pv::numberToString(value));
}

void XmlValues::addInt(pugi::xml_node n, const char* name, long long value) {
    add(n, name, std::to_string(value));
}

XmlValues::Attributes::Attributes(const pugi::xml_node& n) {
    map_.reserve(64);
    // The first of repeated names counts, as a lookup by name would find it.
    for (auto a : n.attributes()) map_.emplace(a.name(), a.value());
}

const char* XmlValues::Attributes::raw(const char* name) const {
    auto it = map_.find(name);
    return it == map_.end() ? "" : it->second;
}

double XmlValues::Attributes::number(const char* name) const { return pv::parseNumber(raw(name)); }
