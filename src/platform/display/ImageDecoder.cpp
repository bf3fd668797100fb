/*
 * Turns PNG, JPEG and GIF bytes held in memory into BitmapData pixels laid out as 0xAARRGGBB. The
 * leading bytes choose the decoder. PNG and JPEG work in two stages: a run function drives the
 * library and fills a DecodeJob, then the decode method packs those bytes into a bitmap. GIF needs
 * one stage, since giflib returns error codes where the other two libraries jump. Failures go
 * through fail(), which logs the reason and returns a result with no bitmap set.
 */
#include "platform/display/ImageDecoder.h"

#include "platform/core/Log.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pv {

namespace {

const char* kSource = "display";

ImageDecoder::Result fail(ImageDecoder::Format f, const std::string& why) {
    Log::write(Log::InvalidData, kSource, "image decode failed: " + why);
    ImageDecoder::Result r;
    r.error = why;
    r.format = f;
    return r;
}

// The sides are tested before the product, so w * h is only computed for sides already within the
// limit. Callers run this on header sizes before they allocate pixels from them.
bool sizeOk(long w, long h) {
    return w >= 1 && h >= 1 && w <= BitmapData::kMaxSide && h <= BitmapData::kMaxSide && w * h <= BitmapData::kMaxPixels;
}

// ---- PNG
struct PngReader {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// libpng expects exactly n bytes and has no way to accept fewer, so short input has to end in
// png_error, which never returns here.
void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (r->pos + n > r->size) png_error(png, "truncated data");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

// libpng requires that this does not return. The text goes into the string given to
// png_create_read_struct, which lives in the caller's job and so survives the jump.
void pngError(png_structp png, png_const_charp msg) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = msg ? msg : "PNG error";
    png_longjmp(png, 1);
}
// Warnings are dropped and decoding goes on.
void pngWarn(png_structp, png_const_charp) {}

// ---- JPEG
struct JpegError {
    // Must stay the first member: libjpeg only knows the address of mgr, and jpegExit casts that
    // address back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. The message is formatted before
// the jump, while the library's error state is still at hand.
void jpegExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}
// Keeps libjpeg's messages off stderr, where the default handler prints them.
void jpegMessage(j_common_ptr) {}

// ---- GIF
struct GifReader {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// Unlike pngRead this may return a short count, which giflib itself treats as a read error. With
// 10 bytes left and 256 asked for, it copies 10 and then returns 0 on the next call.
int gifRead(GifFileType* g, GifByteType* out, int n) {
    auto* r = static_cast<GifReader*>(g->UserData);
    std::size_t k = std::min<std::size_t>(std::size_t(std::max(n, 0)), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, k);
    r->pos += k;
    return int(k);
}

} // namespace

// Each length test comes before its comparison, so input shorter than a signature is never read
// past its end.
ImageDecoder::Format ImageDecoder::sniff(const uint8_t* d, std::size_t n) {
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::PNG;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::JPEG;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return Format::GIF;
    return Format::Unknown;
}

ImageDecoder::Result ImageDecoder::decode(const uint8_t* data, std::size_t size) {
    if (!data || size == 0) return fail(Format::Unknown, "no image data");
    switch (sniff(data, size)) {
    case Format::PNG: return decodePNG(data, size);
    case Format::JPEG: return decodeJPEG(data, size, false);
    case Format::GIF: return decodeGIF(data, size);
    default: return fail(Format::Unknown, "not a PNG, JPEG or GIF image");
    }
}

// Only JPEG has a reduced path, because libjpeg can scale while it decodes. Other formats, and
// null data, take the ordinary route with its usual errors.
ImageDecoder::Result ImageDecoder::decodeReduced(const uint8_t* data, std::size_t size) {
    if (data && sniff(data, size) == Format::JPEG) return decodeJPEG(data, size, true);
    return decode(data, size);
}

ImageDecoder::Result ImageDecoder::decodeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(Format::Unknown, "cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode(bytes);
}

namespace {

// What the libpng / libjpeg runs fill in. The C++ objects live here, in the
// caller's frame, because the libraries report errors by longjmp and a jump
// must never pass over a C++ object's lifetime.
struct DecodeJob {
    const uint8_t* data;
    std::size_t size;
    std::string why;
    std::vector<uint8_t> pixels; // RGBA (PNG) or RGB (JPEG) rows
    // Pointers into pixels, one for each PNG row; resizing pixels after they are set would leave
    // them dangling.
    std::vector<png_bytep> rows;
    std::vector<uint8_t> line; // JPEG: one CMYK row
    unsigned width = 0, height = 0;
    // JPEG: a picture over the bitmap limit is read at 1/2, 1/4 or 1/8.
    bool allowReduced = false;
    // Tells failedJob to report width and height in place of why.
    bool tooLarge = false;
};

bool runPNG(DecodeJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.why, pngError, pngWarn);
    if (!png) {
        job.why = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    PngReader reader{job.data, job.size};
    // The first pass returns 0 and goes on. A libpng error in a later call lands here again with
    // 1, so this branch is the cleanup for all of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (job.why.empty()) job.why = "corrupt data";
        return false;
    }
    png_set_read_fn(png, &reader, pngRead);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!sizeOk(long(w), long(h))) {
        job.width = w;
        job.height = h;
        job.tooLarge = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // These steps bring the different PNG layouts to 8-bit RGBA. A 4-bit grey picture, for
    // example, is widened to 8 bits, spread to three channels and given a filler byte of 0xFF as
    // opaque alpha. Pictures that already have alpha, or gain it from a tRNS chunk, keep it.
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the transforms requested above to the row layout, so it must follow them and come
    // before the rows are read.
    png_read_update_info(png, info);
    job.width = w;
    job.height = h;
    // Interlaced images need every row at once.
    job.pixels.assign(std::size_t(w) * h * 4, 0);
    job.rows.resize(h);
    // Each row takes w * 4 bytes: for a width of 100, row 2 starts at byte 800.
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = &job.pixels[std::size_t(y) * w * 4];
    png_read_image(png, job.rows.data());
    // Reads the chunks after the pixels, so an error there fails the picture too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool runJPEG(DecodeJob& job) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The handlers and the jump target must be in place before jpeg_create_decompress, which can
    // already report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegExit;
    err.mgr.output_message = jpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        job.why = err.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.data, (unsigned long)job.size);
    jpeg_read_header(&cinfo, TRUE);
    bool fits = sizeOk(long(cinfo.image_width), long(cinfo.image_height));
    // Tries the mildest reduction first and keeps the first that fits. If the side limit were
    // 8000, a width of 20000 would fail at 1/2 with 10000 and pass at 1/4 with 5000. The chosen
    // scale stays in cinfo for jpeg_start_decompress.
    for (unsigned denom = 2; !fits && job.allowReduced && denom <= 8; denom *= 2) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
        jpeg_calc_output_dimensions(&cinfo);
        fits = sizeOk(long(cinfo.output_width), long(cinfo.output_height));
    }
    if (!fits) {
        // The header size is reported, not the last reduced size tried.
        job.width = cinfo.image_width;
        job.height = cinfo.image_height;
        job.tooLarge = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // CMYK pictures (as print tools write them, with inverted values) are
    // read as CMYK and turned into RGB here; everything else as RGB.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg can turn YCCK into CMYK but not CMYK into RGB, hence the manual step in the row
    // loop.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output size is used from here on, since a reduced picture is smaller than its header
    // says.
    job.width = cinfo.output_width;
    job.height = cinfo.output_height;
    job.pixels.assign(std::size_t(job.width) * job.height * 3, 0);
    std::vector<uint8_t>& line = job.line;
    line.assign(std::size_t(job.width) * 4, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row number is taken before the
        // call. RGB rows land directly in pixels; CMYK rows pass through line first.
        std::size_t y = cinfo.output_scanline;
        JSAMPROW rowp = cmyk ? line.data() : &job.pixels[y * job.width * 3];
        jpeg_read_scanlines(&cinfo, &rowp, 1);
        if (!cmyk) continue;
        uint8_t* out = &job.pixels[y * job.width * 3];
        for (unsigned x = 0; x < job.width; ++x) {
            unsigned k = line[x * 4 + 3];
            // With inverted values, ink and black multiply into brightness, and 127 rounds to
            // nearest: 200 with k = 128 gives (25600 + 127) / 255 = 100.
            for (int c = 0; c < 3; ++c) out[x * 3 + c] = uint8_t((line[x * 4 + c] * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// A PNG or JPEG run that failed: too large, or the library's reason.
ImageDecoder::Result failedJob(ImageDecoder::Format f, const char* kind, const DecodeJob& job) {
    if (job.tooLarge)
        return fail(f, std::string(kind) + " size " + std::to_string(job.width) + "x" + std::to_string(job.height) +
                           " out of range");
    return fail(f, std::string(kind) + ": " + job.why);
}

ImageDecoder::Result decoded(std::shared_ptr<BitmapData> bmp, ImageDecoder::Format f) {
    // The pixels were written directly through row(), so the bitmap is marked before it is handed
    // out.
    bmp->markDirty();
    ImageDecoder::Result r;
    r.bitmap = std::move(bmp);
    r.format = f;
    return r;
}

} // namespace

ImageDecoder::Result ImageDecoder::decodePNG(const uint8_t* data, std::size_t size) {
    DecodeJob job{data, size};
    if (!runPNG(job)) return failedJob(Format::PNG, "PNG", job);
    auto bmp = std::make_shared<BitmapData>(int(job.width), int(job.height), true, 0);
    for (unsigned y = 0; y < job.height; ++y) {
        uint32_t* out = bmp->row(int(y));
        const uint8_t* in = job.rows[y];
        // Reorders R, G, B, A bytes into one word before premultiplying: 10, 20, 30, 128 becomes
        // 0x800A141E.
        for (unsigned x = 0; x < job.width; ++x, in += 4)
            out[x] = BitmapData::premultiply((uint32_t(in[3]) << 24) | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2]);
    }
    return decoded(std::move(bmp), Format::PNG);
}

ImageDecoder::Result ImageDecoder::decodeJPEG(const uint8_t* data, std::size_t size, bool allowReduced) {
    DecodeJob job{data, size};
    job.allowReduced = allowReduced;
    if (!runJPEG(job)) return failedJob(Format::JPEG, "JPEG", job);
    auto bmp = std::make_shared<BitmapData>(int(job.width), int(job.height), false, 0xFF000000u);
    for (unsigned y = 0; y < job.height; ++y) {
        uint32_t* out = bmp->row(int(y));
        const uint8_t* in = &job.pixels[std::size_t(y) * job.width * 3];
        // JPEG has no alpha, so the top byte is fixed at 0xFF and premultiplying would change
        // nothing.
        for (unsigned x = 0; x < job.width; ++x, in += 3)
            out[x] = 0xFF000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
    }
    return decoded(std::move(bmp), Format::JPEG);
}

ImageDecoder::Result ImageDecoder::decodeGIF(const uint8_t* data, std::size_t size) {
    GifReader reader{data, size};
    int error = 0;
    GifFileType* g = DGifOpen(&reader, gifRead, &error);
    if (!g) return fail(Format::GIF, std::string("GIF: ") + GifErrorString(error));
    // Every exit after a successful open must call this. Error texts that read g are built first,
    // because closing frees it.
    auto close = [&] {
        int e = 0;
        DGifCloseFile(g, &e);
    };
    if (!sizeOk(g->SWidth, g->SHeight)) {
        std::string why = "GIF size " + std::to_string(g->SWidth) + "x" + std::to_string(g->SHeight) + " out of range";
        close();
        return fail(Format::GIF, why);
    }
    // Read records up to the first image only.
    int transparent = -1;
    GifRecordType rec;
    bool done = false;
    std::vector<GifByteType> pixels;
    int fx = 0, fy = 0, fw = 0, fh = 0;
    ColorMapObject* map = nullptr;
    while (!done) {
        if (DGifGetRecordType(g, &rec) == GIF_ERROR) {
            std::string why = std::string("GIF: ") + GifErrorString(g->Error);
            close();
            return fail(Format::GIF, why);
        }
        switch (rec) {
        case EXTENSION_RECORD_TYPE: {
            int code;
            GifByteType* ext;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) {
                close();
                return fail(Format::GIF, "GIF: corrupt extension");
            }
            // ext[0] is the block length, bit 0 of ext[1] says a transparent index is present, and
            // ext[4] holds it. Without such a block transparent stays -1, which no pixel index
            // equals.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
            // The remaining sub-blocks must be read up to the null that ends them before the next
            // record can be fetched.
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) {
                    close();
                    return fail(Format::GIF, "GIF: corrupt extension");
                }
            }
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(g) == GIF_ERROR) {
                close();
                return fail(Format::GIF, "GIF: corrupt image descriptor");
            }
            fx = g->Image.Left;
            fy = g->Image.Top;
            fw = g->Image.Width;
            fh = g->Image.Height;
            // The frame has its own size, separate from the screen size checked earlier, and it
            // decides how much is allocated.
            if (fw <= 0 || fh <= 0 || long(fw) * fh > BitmapData::kMaxPixels) {
                close();
                return fail(Format::GIF, "GIF: bad frame size");
            }
            // The frame's own colour table wins over the global one. Both may be absent, which is
            // tested after the loop.
            map = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
            pixels.assign(std::size_t(fw) * fh, 0);
            if (g->Image.Interlace) {
                // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8,
                // then 4, then 2, 6, then 1, 3, 5, 7, 9.
                static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = start[pass]; y < fh; y += step[pass])
                        if (DGifGetLine(g, &pixels[std::size_t(y) * fw], fw) == GIF_ERROR) {
                            close();
                            return fail(Format::GIF, "GIF: corrupt image data");
                        }
            } else {
                for (int y = 0; y < fh; ++y)
                    if (DGifGetLine(g, &pixels[std::size_t(y) * fw], fw) == GIF_ERROR) {
                        close();
                        return fail(Format::GIF, "GIF: corrupt image data");
                    }
            }
            // The break below only leaves the switch, so this flag is what ends the loop.
            done = true;
            break;
        }
        case TERMINATE_RECORD_TYPE:
            close();
            return fail(Format::GIF, "GIF without an image");
        default: break;
        }
    }
    if (!map) {
        close();
        return fail(Format::GIF, "GIF without a colour table");
    }
    // The bitmap has the size of the logical screen and starts transparent, so areas the frame
    // does not cover stay clear.
    auto bmp = std::make_shared<BitmapData>(g->SWidth, g->SHeight, true, 0);
    for (int y = 0; y < fh; ++y) {
        int ty = fy + y;
        if (ty < 0 || ty >= bmp->height()) continue;
        uint32_t* out = bmp->row(ty);
        for (int x = 0; x < fw; ++x) {
            int tx = fx + x;
            // Frame parts beyond the screen are cropped: a 20-wide frame at left 90 on a 100-wide
            // screen keeps columns 90 to 99.
            if (tx < 0 || tx >= bmp->width()) continue;
            int idx = pixels[std::size_t(y) * fw + x];
            // Skipped pixels keep the transparent background; an index past the end of the table
            // is treated the same way.
            if (idx == transparent || idx >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[idx];
            out[tx] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
        }
    }
    // map points into memory owned by g, so closing has to wait until the colours have been looked
    // up.
    close();
    return decoded(std::move(bmp), Format::GIF);
}

} // namespace pv
