#pragma once
#include <stdexcept>
#include <string>

// Raised by the GIF reader for data that is not a GIF at all; damaged GIFs
// show as a status code instead.
class FileTypeError : public std::runtime_error {
public:
    explicit FileTypeError(const std::string& message) : std::runtime_error(message) {}
};
