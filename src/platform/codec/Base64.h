#pragma once
#include "platform/codec/ByteView.h"

#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Standard Base64 (RFC 4648 alphabet, "=" padding).
class Base64 {
public:
    static std::string encode(ByteView data);
    // ASCII white space is skipped (line-wrapped text); anything else
    // outside the alphabet, a length that is not a multiple of four,
    // misplaced padding or non-zero bits beside padding gives none.
    static std::optional<Bytes> decode(std::string_view text);
};

} // namespace pv
