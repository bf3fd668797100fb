#pragma once
#include "platform/codec/ByteView.h"

#include <string>

namespace pv {

// Message digests (OpenSSL), as lower-case hexadecimal text.
class Digest {
public:
    static std::string md5(ByteView data);
    static std::string sha1(ByteView data);
    static std::string hmacSha1(ByteView key, ByteView data);
    // The raw 20 bytes, for signatures that are Base64-encoded.
    static Bytes hmacSha1Bytes(ByteView key, ByteView data);
    static std::string hex(ByteView bytes);
};

} // namespace pv
