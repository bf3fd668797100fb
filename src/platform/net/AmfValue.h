#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pv {

class AmfValue;
struct AmfMember;

struct AmfUndefined {
    bool operator==(const AmfUndefined&) const = default;
};

// Milliseconds since 1970 UTC, as the wire carries them.
struct AmfDate {
    double ms = 0;
    bool operator==(const AmfDate&) const = default;
};

using AmfBytes = std::vector<uint8_t>;

// An AMF array: a dense part (indices 0..n-1) and an associative part
// (named entries, in wire order).
// (The special members are defined out of line: AmfMember is still
// incomplete here.)
struct AmfArray {
    std::vector<AmfValue> dense;
    std::vector<AmfMember> assoc;

    AmfArray();
    explicit AmfArray(std::vector<AmfValue> dense);
    AmfArray(std::vector<AmfValue> dense, std::vector<AmfMember> assoc);
    AmfArray(const AmfArray&);
    AmfArray(AmfArray&&) noexcept;
    AmfArray& operator=(const AmfArray&);
    AmfArray& operator=(AmfArray&&) noexcept;
    ~AmfArray();
    bool operator==(const AmfArray&) const;
};

// An object: anonymous (empty class name, dynamic) or typed. Sealed members
// are the class's declared fields, written in trait order; dynamic members
// follow when the class is dynamic.
struct AmfObject {
    std::string className;
    std::vector<AmfMember> sealed;
    std::vector<AmfMember> dynamicMembers;
    bool dynamic = true;

    AmfObject();
    AmfObject(const AmfObject&);
    AmfObject(AmfObject&&) noexcept;
    AmfObject& operator=(const AmfObject&);
    AmfObject& operator=(AmfObject&&) noexcept;
    ~AmfObject();

    // An anonymous object with the given members (all dynamic).
    static AmfObject anonymous(std::vector<AmfMember> members);
    // A typed, non-dynamic object whose members are its sealed fields.
    static AmfObject typed(std::string className, std::vector<AmfMember> members);

    // First member of that name, sealed before dynamic; nullptr when absent.
    const AmfValue* find(std::string_view name) const;
    void set(std::string name, AmfValue value);
    bool operator==(const AmfObject&) const;
};

// One AMF value. Copies are deep: a reply decoded into values owns all of it.
class AmfValue {
public:
    using Variant = std::variant<AmfUndefined, std::nullptr_t, bool, int32_t, double, std::string, AmfDate, AmfBytes,
                                 AmfArray, AmfObject>;

    AmfValue() = default; // undefined
    AmfValue(std::nullptr_t) : v_(nullptr) {}
    AmfValue(bool b) : v_(b) {}
    AmfValue(int i) : v_(int32_t(i)) {}
    // Other integer types (ids are often unsigned 32-bit): an int when it
    // fits in 32 bits, else the nearest double.
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int>)
    AmfValue(T i) {
        if (std::in_range<int32_t>(i))
            v_ = int32_t(i);
        else
            v_ = double(i);
    }
    AmfValue(double d) : v_(d) {}
    AmfValue(const char* s) : v_(std::string(s)) {}
    AmfValue(std::string s) : v_(std::move(s)) {}
    AmfValue(AmfDate d) : v_(d) {}
    AmfValue(AmfBytes b) : v_(std::move(b)) {}
    AmfValue(AmfArray a) : v_(std::move(a)) {}
    AmfValue(AmfObject o) : v_(std::move(o)) {}
    AmfValue(AmfUndefined u) : v_(u) {}

    // A dense array of the given values.
    static AmfValue list(std::vector<AmfValue> items);

    bool isUndefined() const { return std::holds_alternative<AmfUndefined>(v_); }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInt() const { return std::holds_alternative<int32_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isDate() const { return std::holds_alternative<AmfDate>(v_); }
    bool isBytes() const { return std::holds_alternative<AmfBytes>(v_); }
    bool isArray() const { return std::holds_alternative<AmfArray>(v_); }
    bool isObject() const { return std::holds_alternative<AmfObject>(v_); }

    // Typed reads; each throws std::bad_variant_access on the wrong kind,
    // except toNumber/toText which convert leniently for callers reading rows.
    bool asBool() const { return std::get<bool>(v_); }
    int32_t asInt() const { return std::get<int32_t>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    const AmfArray& asArray() const { return std::get<AmfArray>(v_); }
    AmfArray& asArray() { return std::get<AmfArray>(v_); }
    const AmfObject& asObject() const { return std::get<AmfObject>(v_); }
    AmfObject& asObject() { return std::get<AmfObject>(v_); }
    const AmfBytes& asBytes() const { return std::get<AmfBytes>(v_); }
    AmfDate asDate() const { return std::get<AmfDate>(v_); }
    // Number of an int or double (NaN for anything else).
    double toNumber() const;

    // Member of an object, or named entry of an array; nullptr when absent.
    const AmfValue* get(std::string_view name) const;
    // Dense element of an array; nullptr when out of range or not an array.
    const AmfValue* at(std::size_t index) const;

    // Short name of the kind: "undefined", "null", "boolean", "integer",
    // "double", "string", "date", "bytearray", "array", "object".
    const char* typeName() const;

    const Variant& variant() const { return v_; }
    bool operator==(const AmfValue& o) const { return v_ == o.v_; }

private:
    Variant v_;
};

struct AmfMember {
    std::string name;
    AmfValue value;
    bool operator==(const AmfMember&) const = default;
};

} // namespace pv
