#pragma once
#include <string>

// One named value a display object exposes to the grid's filter and sort.
struct NamedValue {
    enum class Kind { Absent, Null, Text, Number };
    Kind kind = Kind::Absent;
    std::string text;
    double number = 0;

    static NamedValue absent() { return {}; }
    static NamedValue null() { return {Kind::Null, {}, 0}; }
    static NamedValue ofText(std::string t) { return {Kind::Text, std::move(t), 0}; }
    static NamedValue ofNumber(double n) { return {Kind::Number, {}, n}; }
    bool hasValue() const { return kind == Kind::Text || kind == Kind::Number; }
};
