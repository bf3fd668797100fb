#pragma once
#include "platform/codec/ByteBuffer.h"

#include <cstdint>
#include <memory>

#include <cstdio>
#include <jpeglib.h>

namespace pv {
class BitmapData;
}

// Turns a frame's pixels into one baseline JPEG image (start-of-image to
// end-of-image). One compressor is set up once and reused for every image.
class CJPGEncode {
public:
    CJPGEncode();
    ~CJPGEncode();
    CJPGEncode(const CJPGEncode&) = delete;
    CJPGEncode& operator=(const CJPGEncode&) = delete;

    // `pixels`: width x height values of 4 bytes each, alpha, red, green,
    // blue, rows from the top; alpha is not used. Quality 1..100.
    pv::ByteBuffer encode(const std::uint8_t* pixels, int width, int height, int quality);
    // The same from a bitmap's own rows, without an intermediate copy when
    // the bitmap is opaque. Only the top-left width x height is encoded.
    // `copyTo`, when given, receives the encoded rows as they pass (a copy
    // made while each row is in cache costs far less than a second pass).
    pv::ByteBuffer encode(const pv::BitmapData& bitmap, int width, int height, int quality,
                          pv::BitmapData* copyTo = nullptr);

    // The encoder shared by every movie writer of the run.
    static CJPGEncode& shared();

    // libjpeg's error hooks jump back through this.
    struct ErrorManager;

private:
    pv::ByteBuffer run(int width, int height, int quality, int colourSpace,
                       const std::uint8_t* (*rowAt)(const void* ctx, int y, std::uint8_t* scratch), const void* ctx);

    jpeg_compress_struct cinfo_{};
    std::unique_ptr<ErrorManager> err_;
    std::unique_ptr<std::uint8_t[]> scratch_;
    std::size_t scratchSize_ = 0;
};
