#include "platform/display/JPEGEncoder.h"

#include "platform/core/Log.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace pv {

namespace {
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
void jpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
} // namespace

std::vector<uint8_t> JPEGEncoder::encode(const BitmapData& bmp) const {
    if (bmp.disposed()) {
        Log::warn("display", "JPEGEncoder: disposed bitmap");
        return {};
    }
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegExit;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int w = bmp.width(), h = bmp.height();
    std::vector<uint8_t> line(std::size_t(w) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buf);
        Log::error("display", "JPEGEncoder: encoding failed");
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality_, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* in = bmp.row(int(cinfo.next_scanline));
        uint8_t* o = line.data();
        for (int x = 0; x < w; ++x) {
            // Premultiplied over white: c + (255 - a).
            uint32_t p = in[x], ia = 255 - (p >> 24);
            *o++ = uint8_t(std::min<uint32_t>(255, ((p >> 16) & 0xFF) + ia));
            *o++ = uint8_t(std::min<uint32_t>(255, ((p >> 8) & 0xFF) + ia));
            *o++ = uint8_t(std::min<uint32_t>(255, (p & 0xFF) + ia));
        }
        JSAMPROW rowp = line.data();
        jpeg_write_scanlines(&cinfo, &rowp, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buf, buf + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    return out;
}

} // namespace pv
