#pragma once
#include "platform/codec/ByteView.h"

#include <cstddef>
#include <optional>
#include <string>

namespace pv {

// zlib streams, as the runtime's byte arrays compress them: the zlib
// format (header and checksum) by default, raw deflate on request.
class Zlib {
public:
    enum class Format { Zlib, RawDeflate };

    static Bytes compress(ByteView data, Format format = Format::Zlib);
    // The same, handing zlib at most maxStep bytes of input and of output
    // room per call (its counters are 32 bits wide; small steps test that).
    static Bytes compress(ByteView data, Format format, std::size_t maxStep);
    // Inflates a whole stream. Gives none, with a reason in `error`, for
    // damaged or truncated data and for output beyond `maxSize` bytes (so
    // a small bomb cannot fill memory). Bytes after the stream's end are
    // ignored.
    static std::optional<Bytes> uncompress(ByteView data, std::size_t maxSize, std::string* error = nullptr,
                                           Format format = Format::Zlib);
};

} // namespace pv
