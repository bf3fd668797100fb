#pragma once
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pv {

// PNG, JPEG and (first frame of) GIF bytes to a bitmap. Never throws on bad
// input: the result carries an error text and a log line is written.
class ImageDecoder {
public:
    enum class Format { Unknown, PNG, JPEG, GIF };
    struct Result {
        std::shared_ptr<BitmapData> bitmap; // null on failure
        std::string error;
        Format format = Format::Unknown;
        explicit operator bool() const { return bitmap != nullptr; }
    };

    static Format sniff(const uint8_t* data, std::size_t size);
    static Result decode(const uint8_t* data, std::size_t size);
    static Result decode(const std::vector<uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }
    static Result decodeFile(const std::string& path);
    // As decode, but a JPEG over the bitmap limit is read reduced (1/2 to
    // 1/8, the least reduction that fits) instead of failing.
    static Result decodeReduced(const uint8_t* data, std::size_t size);
    static Result decodeReduced(const std::vector<uint8_t>& bytes) { return decodeReduced(bytes.data(), bytes.size()); }

private:
    static Result decodePNG(const uint8_t* data, std::size_t size);
    static Result decodeJPEG(const uint8_t* data, std::size_t size, bool allowReduced);
    static Result decodeGIF(const uint8_t* data, std::size_t size);
};

} // namespace pv
