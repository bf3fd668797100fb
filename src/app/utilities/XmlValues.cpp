/*
 * Converts between XML attribute texts and values. The setters replace an attribute or create it,
 * while the add functions append without looking. Attributes takes one pass over a node, keeps the
 * first of each repeated name, and then answers lookups from its own list.
 */
#include "app/utilities/XmlValues.h"

#include "platform/codec/NumberText.h"

#include <cmath>
#include <cstring>

double XmlValues::number(const pugi::xml_node& n, const char* name) {
    return pv::parseNumber(n.attribute(name).value());
}

// Drops the fraction and wraps modulo 2^32: 4294967301.7 gives 5 and -1 gives 4294967295, which
// toInt() turns back into -1. NaN and infinities give 0, as converting them directly would be
// undefined.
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
    // The copy supplies the terminating zero, which a string_view need not have.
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

namespace {
uint32_t nameHash(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ uint8_t(*s)) * 16777619u;
    return h;
}
} // namespace

XmlValues::Attributes::Attributes(const pugi::xml_node& n) {
    // Only pointers are stored, so the node's document must outlive this object and its attributes
    // must stay unchanged meanwhile.
    for (auto a : n.attributes()) list_.emplace_back(a.name(), a.value());
    if (list_.size() < 2) return;
    // A repeated name: the first one counts, as a lookup by name finds it.
    // Names seen so far sit in a small open-addressing table of
    // (hash, index in the kept list + 1); later repeats are left out.
    std::size_t size = 4;
    while (size < list_.size() * 2) size *= 2;
    // The size is a power of two, so the mask can replace a modulo, and at least twice the count:
    // 5 attributes give 16 slots. Free slots therefore remain, and each probe comes to an end.
    std::vector<std::pair<uint32_t, std::size_t>> seen(size);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list_.size(); ++i) {
        uint32_t h = nameHash(list_[i].first);
        std::size_t slot = h & (size - 1);
        bool repeated = false;
        for (; seen[slot].second != 0; slot = (slot + 1) & (size - 1)) {
            // Different names can share a hash, so the names themselves decide.
            if (seen[slot].first == h && std::strcmp(list_[seen[slot].second - 1].first, list_[i].first) == 0) {
                repeated = true;
                break;
            }
        }
        if (repeated) continue;
        list_[kept] = list_[i];
        // The index is stored plus one because 0 marks a free slot.
        seen[slot] = {h, ++kept};
    }
    list_.resize(kept);
}

const char* XmlValues::Attributes::find(const char* name) const {
    std::size_t count = list_.size();
    // Goes round the list once from the last hit, wrapping at the end, so the order of requests
    // affects only the speed. The cursor moves even in const calls, so threads must not share one
    // object without a lock.
    for (std::size_t k = 0, i = cursor_; k < count; ++k, i = (i + 1 == count ? 0 : i + 1)) {
        const char* candidate = list_[i].first;
        if (candidate[0] == name[0] && std::strcmp(candidate, name) == 0) {
            cursor_ = i;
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
