#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Byte data produced by the codecs.
using Bytes = std::vector<std::uint8_t>;

// Read-only view of bytes held elsewhere, made from either a byte vector
// or text, so that callers holding documents as std::string need no copy.
class ByteView {
public:
    ByteView() = default;
    ByteView(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    ByteView(std::string_view text) : data_(reinterpret_cast<const std::uint8_t*>(text.data())), size_(text.size()) {}
    ByteView(const std::string& text) : ByteView(std::string_view(text)) {}
    ByteView(const char* text) : ByteView(std::string_view(text)) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view text() const { return std::string_view(reinterpret_cast<const char*>(data_), size_); }
    Bytes bytes() const { return Bytes(data_, data_ + size_); }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

inline std::string toString(const Bytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace pv
