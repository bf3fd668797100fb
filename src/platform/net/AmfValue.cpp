/*
 * Implements the value tree's copying, comparison, lookup and editing. Lookups return pointers
 * into the tree rather than copies, so they hold only until the containing value is changed or
 * destroyed. Absent names, bad indices and wrong kinds yield nullptr or NaN instead of an
 * exception.
 */
#include "platform/net/AmfValue.h"

#include <cmath>

namespace pv {

AmfArray::AmfArray() = default;
AmfArray::AmfArray(std::vector<AmfValue> d) : dense(std::move(d)) {}
AmfArray::AmfArray(std::vector<AmfValue> d, std::vector<AmfMember> a) : dense(std::move(d)), assoc(std::move(a)) {}
AmfArray::AmfArray(const AmfArray&) = default;
AmfArray::AmfArray(AmfArray&&) noexcept = default;
AmfArray& AmfArray::operator=(const AmfArray&) = default;
AmfArray& AmfArray::operator=(AmfArray&&) noexcept = default;
AmfArray::~AmfArray() = default;

AmfObject::AmfObject() = default;
AmfObject::AmfObject(const AmfObject&) = default;
AmfObject::AmfObject(AmfObject&&) noexcept = default;
AmfObject& AmfObject::operator=(const AmfObject&) = default;
AmfObject& AmfObject::operator=(AmfObject&&) noexcept = default;
AmfObject::~AmfObject() = default;

// Order counts in assoc: the same named entries in another sequence compare unequal. Numbers
// compare by kind too, so integer 1 differs from double 1.0, and a NaN makes an array unequal to
// itself.
bool AmfArray::operator==(const AmfArray& o) const { return dense == o.dense && assoc == o.assoc; }

bool AmfObject::operator==(const AmfObject& o) const {
    return className == o.className && sealed == o.sealed && dynamicMembers == o.dynamicMembers &&
           dynamic == o.dynamic;
}

AmfObject AmfObject::anonymous(std::vector<AmfMember> members) {
    AmfObject o;
    o.dynamicMembers = std::move(members);
    return o;
}

AmfObject AmfObject::typed(std::string className, std::vector<AmfMember> members) {
    AmfObject o;
    o.className = std::move(className);
    o.sealed = std::move(members);
    // With dynamic off, a later set() of a new name extends sealed, which also extends the
    // object's trait fields.
    o.dynamic = false;
    return o;
}

const AmfValue* AmfObject::find(std::string_view name) const {
    for (auto& m : sealed)
        if (m.name == name) return &m.value;
    for (auto& m : dynamicMembers)
        if (m.name == name) return &m.value;
    return nullptr;
}

// Replaces the first match in find's order, keeping its position; otherwise appends. On a typed
// object with sealed x, setting y gives sealed x, y, while an anonymous object gains y in
// dynamicMembers. Appending may reallocate the list and invalidate pointers from find.
void AmfObject::set(std::string name, AmfValue value) {
    for (auto* list : {&sealed, &dynamicMembers})
        for (auto& m : *list)
            if (m.name == name) {
                m.value = std::move(value);
                return;
            }
    if (dynamic)
        dynamicMembers.push_back({std::move(name), std::move(value)});
    else
        sealed.push_back({std::move(name), std::move(value)});
}

AmfValue AmfValue::list(std::vector<AmfValue> items) {
    AmfArray a;
    a.dense = std::move(items);
    return AmfValue(std::move(a));
}

double AmfValue::toNumber() const {
    if (auto* i = std::get_if<int32_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) return *d;
    // Booleans, null and numeric strings such as "12" also end here; no text is parsed.
    return std::nan("");
}

const AmfValue* AmfValue::get(std::string_view name) const {
    if (auto* o = std::get_if<AmfObject>(&v_)) return o->find(name);
    if (auto* a = std::get_if<AmfArray>(&v_))
        for (auto& m : a->assoc)
            if (m.name == name) return &m.value;
    return nullptr;
}

const AmfValue* AmfValue::at(std::size_t index) const {
    auto* a = std::get_if<AmfArray>(&v_);
    if (!a || index >= a->dense.size()) return nullptr;
    return &a->dense[index];
}

const char* AmfValue::typeName() const {
    // Indexed by the variant's alternative number, so the order must match AmfValue::Variant:
    // int32_t is alternative 3 and gives "integer". A new alternative needs a name at the same
    // place.
    static const char* const names[] = {"undefined", "null", "boolean", "integer", "double",
                                        "string",    "date", "bytearray", "array", "object"};
    return names[v_.index()];
}

} // namespace pv
