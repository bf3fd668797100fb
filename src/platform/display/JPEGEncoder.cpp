/*
 * Compresses a bitmap row by row through libjpeg into a memory buffer, then copies that buffer
 * into the returned vector. encode() owns the job with its row and output buffers, while
 * runEncode() drives the library and turns its errors into a false return. Because errors leave by
 * longjmp, which skips C++ cleanup, whatever needs releasing stays in encode().
 */
#include "platform/display/JPEGEncoder.h"

#include "platform/core/Log.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace pv {

namespace {
struct JpegError {
    // Must stay the first member: jpegExit casts the library's pointer to mgr back to the whole
    // struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// Replaces libjpeg's default handler, which would end the process. An error_exit handler must not
// return.
void jpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
} // namespace

namespace {
// Buffers live in the caller's frame: libjpeg reports errors by longjmp.
struct EncodeJob {
    const BitmapData* bmp;
    int quality;
    std::vector<uint8_t> line;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
};

bool runEncode(EncodeJob& job) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegExit;
    const int w = job.bmp->width(), h = job.bmp->height();
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buf, &job.size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so it is set first; quality comes after, or
    // the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(job.quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* in = job.bmp->row(int(cinfo.next_scanline));
        uint8_t* o = job.line.data();
        if (!job.bmp->transparent()) {
            // Opaque pixels need no flattening.
            for (int x = 0; x < w; ++x) {
                uint32_t p = in[x];
                *o++ = uint8_t(p >> 16);
                *o++ = uint8_t(p >> 8);
                *o++ = uint8_t(p);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                // Premultiplied over white: c + (255 - a).
                uint32_t p = in[x], ia = 255 - (p >> 24);
                *o++ = uint8_t(std::min<uint32_t>(255, ((p >> 16) & 0xFF) + ia));
                *o++ = uint8_t(std::min<uint32_t>(255, ((p >> 8) & 0xFF) + ia));
                *o++ = uint8_t(std::min<uint32_t>(255, (p & 0xFF) + ia));
            }
        }
        JSAMPROW rowp = job.line.data();
        jpeg_write_scanlines(&cinfo, &rowp, 1);
    }
    // Writes out what is still buffered and stores the final pointer and size in the job, so both
    // are read only after success.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
} // namespace

std::vector<uint8_t> JPEGEncoder::encode(const BitmapData& bmp) const {
    if (bmp.disposed()) {
        Log::warn("display", "JPEGEncoder: disposed bitmap");
        return {};
    }
    EncodeJob job{&bmp, quality_};
    job.line.resize(std::size_t(bmp.width()) * 3);
    bool ok = runEncode(job);
    std::vector<uint8_t> out;
    if (ok) out.assign(job.buf, job.buf + job.size);
    else Log::error("display", "JPEGEncoder: encoding failed");
    // libjpeg allocates this buffer with malloc, so it is released with free on both paths; null
    // is fine.
    std::free(job.buf);
    return out;
}

} // namespace pv
