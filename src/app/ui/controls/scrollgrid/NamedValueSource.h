#pragma once
#include "app/ui/controls/scrollgrid/NamedValue.h"

#include <string>

// Implemented by display objects that a grid filters or sorts by name; an
// object that does not implement it exposes nothing.
class NamedValueSource {
public:
    virtual ~NamedValueSource() = default;
    virtual NamedValue namedValue(const std::string& name) const = 0;
};
