#include "app/utilities/XmlValues.h"

#include "platform/codec/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    for (auto a : n.attributes()) list_.emplace_back(a.name(), a.value());
    // A repeated name: the first one counts, as a lookup by name finds it.
    std::vector<std::size_t> order(list_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::strcmp(list_[a].first, list_[b].first) < 0; });
    std::vector<bool> drop(list_.size(), false);
    bool any = false;
    for (std::size_t k = 1; k < order.size(); ++k)
        if (std::strcmp(list_[order[k - 1]].first, list_[order[k]].first) == 0) drop[order[k]] = any = true;
    if (any) {
        std::vector<std::pair<const char*, const char*>> kept;
        for (std::size_t i = 0; i < list_.size(); ++i)
            if (!drop[i]) kept.push_back(list_[i]);
        list_.swap(kept);
    }
}

const char* XmlValues::Attributes::find(const char* name) const {
    std::size_t count = list_.size();
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t i = (cursor_ + k) % count;
        if (std::strcmp(list_[i].first, name) == 0) {
            cursor_ = i + 1;
            return list_[i].second;
        }
    }
    return nullptr;
}

const char* XmlValues::Attributes::raw(const char* name) const {
    const char* v = find(name);
    return v ? v : "";
}

double XmlValues::Attributes::number(const char* name) const { return pv::parseNumber(raw(name)); }
