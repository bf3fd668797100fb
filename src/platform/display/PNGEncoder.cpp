/*
 * Writes a bitmap as an 8-bit PNG through libpng, with RGBA rows for transparent bitmaps and RGB
 * rows otherwise. encode() sizes the row buffer and owns the job; runEncode() feeds rows to
 * libpng, whose output pngWrite appends to job.out. Library errors jump back into runEncode(),
 * which destroys the libpng structs and returns false.
 */
#include "platform/display/PNGEncoder.h"

#include "platform/core/Log.h"

#include <png.h>

#include <algorithm>

namespace pv {

namespace {
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Output goes to a vector, so there is nothing to flush.
void pngFlush(png_structp) {}
// libpng requires its error handler not to return, hence the jump.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarn(png_structp, png_const_charp) {}
} // namespace

namespace {
// Buffers live in the caller's frame: libpng reports errors by longjmp.
struct EncodeJob {
    const BitmapData* bmp;
    int level;
    std::vector<uint8_t> out;
    std::vector<uint8_t> line;
};

bool runEncode(EncodeJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    const int w = job.bmp->width(), h = job.bmp->height();
    const bool alpha = job.bmp->transparent();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job.out, pngWrite, pngFlush);
    png_set_compression_level(png, std::clamp(job.level, 0, 9));
    png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = job.bmp->row(y);
        uint8_t* o = job.line.data();
        for (int x = 0; x < w; ++x) {
            // PNG stores straight alpha while these pixels are premultiplied; without the
            // conversion, translucent areas would come out too dark.
            uint32_t p = alpha ? BitmapData::unpremultiply(in[x]) : in[x];
            *o++ = uint8_t(p >> 16);
            *o++ = uint8_t(p >> 8);
            *o++ = uint8_t(p);
            // Alpha is the top byte of the pixel but the last byte of an RGBA sample.
            if (alpha) *o++ = uint8_t(p >> 24);
        }
        png_write_row(png, job.line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

std::vector<uint8_t> PNGEncoder::encode(const BitmapData& bmp, int level) {
    if (bmp.disposed()) {
        Log::warn("display", "PNGEncoder: disposed bitmap");
        return {};
    }
    EncodeJob job{&bmp, level};
    // The bytes per pixel must agree with the colour type chosen in runEncode(), or the row loop
    // would overrun the buffer.
    job.line.resize(std::size_t(bmp.width()) * (bmp.transparent() ? 4 : 3));
    if (!runEncode(job)) {
        Log::error("display", "PNGEncoder: encoding failed");
        return {};
    }
    // A member is not moved implicitly on return, so without std::move the whole file would be
    // copied.
    return std::move(job.out);
}

} // namespace pv
