#pragma once
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How stored attribute texts become values and back, the one way for
// every document the program writes: numbers as the shortest text that
// reads back the same, flags as "yes"/"no"; a missing attribute reads as
// the empty text (0 for numbers), a text that is not a number as NaN for
// reals and 0 for whole numbers.
class XmlValues {
public:
    static bool has(const pugi::xml_node& n, const char* name) { return bool(n.attribute(name)); }
    static std::string text(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }
    static double number(const pugi::xml_node& n, const char* name);
    static int32_t toInt(double v);
    static uint32_t toUint(double v);
    static int32_t integer(const pugi::xml_node& n, const char* name) { return toInt(number(n, name)); }
    static uint32_t uinteger(const pugi::xml_node& n, const char* name) { return toUint(number(n, name)); }
    static bool flag(const pugi::xml_node& n, const char* name) { return text(n, name) == "yes"; }

    static void set(pugi::xml_node n, const char* name, std::string_view value);
    static void set(pugi::xml_node n, const char* name, const char* value) { set(n, name, std::string_view(value)); }
    static void set(pugi::xml_node n, const char* name, const std::string& value) { set(n, name, std::string_view(value)); }
    static void setNumber(pugi::xml_node n, const char* name, double value);
    static void setInt(pugi::xml_node n, const char* name, long long value);
    static void setFlag(pugi::xml_node n, const char* name, bool value) { set(n, name, value ? "yes" : "no"); }

    // Appending to a node known not to hold the attribute yet (a node being
    // built): no search of the attributes already there.
    static void add(pugi::xml_node n, const char* name, const char* value) { n.append_attribute(name).set_value(value); }
    static void add(pugi::xml_node n, const char* name, const std::string& value) { add(n, name, value.c_str()); }
    static void addNumber(pugi::xml_node n, const char* name, double value);
    static void addInt(pugi::xml_node n, const char* name, long long value);
    static void addFlag(pugi::xml_node n, const char* name, bool value) { add(n, name, value ? "yes" : "no"); }

    // One node's attributes looked up by name, for readers of many
    // attributes of one node: one pass over them instead of one per name.
    class Attributes {
    public:
        explicit Attributes(const pugi::xml_node& n);
        bool has(const char* name) const { return find(name) != nullptr; }
        const char* raw(const char* name) const;
        std::string text(const char* name) const { return raw(name); }
        double number(const char* name) const;
        int32_t integer(const char* name) const { return toInt(number(name)); }
        uint32_t uinteger(const char* name) const { return toUint(number(name)); }
        bool flag(const char* name) const { return std::string_view(raw(name)) == "yes"; }

    private:
        // Readers ask mostly in document order, and often twice for one
        // name (has, then the value): the search starts at the last name found.
        const char* find(const char* name) const;
        std::vector<std::pair<const char*, const char*>> list_;
        mutable std::size_t cursor_ = 0;
    };
};
