#pragma once
#include <stdexcept>

namespace pv {

// A storage failure other than a missing file (a file that cannot be
// opened, a full device, a folder where a file is expected). Raised to the
// caller, which decides whether to log it.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pv
