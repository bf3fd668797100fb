#pragma once
#include <stdexcept>
#include <string>

namespace pv {

// Raised by the AMF codec for input it cannot read (truncated, garbled,
// over the limits) or values it cannot write.
class AmfError : public std::runtime_error {
public:
    explicit AmfError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace pv
