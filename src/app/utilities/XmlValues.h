#pragma once
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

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
};
