/*
 * Compresses 32-bit pixels to JPEG through one long-lived libjpeg compressor. Both encode methods
 * only describe where a row comes from; run sets the image up, pulls the rows one by one and
 * collects the output in a vector. libjpeg errors jump back into run, which turns them into
 * exceptions and leaves the compressor ready for the next image. The compressor and the scratch
 * row are shared by all calls on an object, so calls must not overlap.
 */
#include "app/rendering/CJPGEncode.h"

#include "platform/display/BitmapData.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <string>

// pub must stay the first member: libjpeg hands back a pointer to it, which onError casts to the
// whole struct.
struct CJPGEncode::ErrorManager {
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

namespace {
void onError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<CJPGEncode::ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    // libjpeg requires that error_exit does not return. The text is formatted before the jump,
    // while the error details are still at hand.
    std::longjmp(e->jump, 1);
}
// Replaces the default hook, which would print warnings to stderr.
void onMessage(j_common_ptr, int) {}
} // namespace

CJPGEncode::CJPGEncode() : err_(std::make_unique<ErrorManager>()) {
    cinfo_.err = jpeg_std_error(&err_->pub);
    err_->pub.error_exit = onError;
    err_->pub.emit_message = onMessage;
    jpeg_create_compress(&cinfo_);
}

CJPGEncode::~CJPGEncode() { jpeg_destroy_compress(&cinfo_); }

CJPGEncode& CJPGEncode::shared() {
    static CJPGEncode encoder;
    return encoder;
}

pv::ByteBuffer CJPGEncode::encode(const std::uint8_t* pixels, int width, int height, int quality) {
    struct Ctx {
        const std::uint8_t* p;
        std::size_t rowBytes;
    } ctx{pixels, std::size_t(width) * 4};
    // The bytes already lie in the order the compressor takes, so each row is just an address: at
    // width 1280 a row has 5120 bytes and row 2 starts at byte 10240.
    return run(width, height, quality, JCS_EXT_ARGB,
               [](const void* c, int y, std::uint8_t*) -> const std::uint8_t* {
                   auto* x = static_cast<const Ctx*>(c);
                   return x->p + std::size_t(y) * x->rowBytes;
               },
               &ctx);
}

pv::ByteBuffer CJPGEncode::encode(const pv::BitmapData& bitmap, int width, int height, int quality,
                                  pv::BitmapData* copyTo) {
    // Rows are read and copied by pointer without further checks, so both sizes must be settled
    // here.
    if (width > bitmap.width() || height > bitmap.height()) throw std::invalid_argument("CJPGEncode: bitmap too small");
    if (copyTo && (width > copyTo->width() || height > copyTo->height()))
        throw std::invalid_argument("CJPGEncode: copy target too small");
    struct Ctx {
        const pv::BitmapData* b;
        pv::BitmapData* copy;
        int width;
        bool opaque;
    } ctx{&bitmap, copyTo, width, !bitmap.transparent()};
    // Storage is premultiplied native-endian 0xAARRGGBB words; opaque rows
    // go straight to the compressor, others are unpremultiplied first.
    constexpr int nativeArgb = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    auto rowAt = [](const void* c, int y, std::uint8_t* scratch) -> const std::uint8_t* {
        auto* x = static_cast<const Ctx*>(c);
        const std::uint32_t* row = x->b->row(y);
        if (x->copy) std::memcpy(x->copy->row(y), row, std::size_t(x->width) * 4);
        if (x->opaque) return reinterpret_cast<const std::uint8_t*>(row);
        std::uint32_t all = 0xFFFFFFFFu;
        // The AND keeps a top byte of 0xFF only if each pixel's alpha is 0xFF. One pixel with
        // alpha 0x80 makes it 0x80, and the row is converted. Fully opaque pixels are the same
        // premultiplied or not, so they skip the conversion.
        for (int i = 0; i < x->width; ++i) all &= row[i];
        if ((all >> 24) == 0xFF) return reinterpret_cast<const std::uint8_t*>(row);
        auto* out = reinterpret_cast<std::uint32_t*>(scratch);
        for (int k = 0; k < x->width; ++k) out[k] = pv::BitmapData::unpremultiply(row[k]);
        return scratch;
    };
    pv::ByteBuffer out = run(width, height, quality, nativeArgb, rowAt, &ctx);
    // The rows were written straight into the bitmap's memory, so it has to be told of the change.
    if (copyTo) copyTo->markDirty();
    return out;
}

namespace {

// Compressed bytes go into a vector that becomes the result without a copy.
struct VectorDestination {
    jpeg_destination_mgr pub{};
    std::vector<std::uint8_t>* out = nullptr;

    static void init(j_compress_ptr c) {
        auto* d = reinterpret_cast<VectorDestination*>(c->dest);
        // Uses all the reserved room, but at least 64 KiB. A 100 x 100 image reserves 3524 bytes
        // and so starts with 65536.
        d->out->resize(std::max<std::size_t>(d->out->capacity(), 64 * 1024));
        d->pub.next_output_byte = d->out->data();
        d->pub.free_in_buffer = d->out->size();
    }
    static boolean grow(j_compress_ptr c) {
        auto* d = reinterpret_cast<VectorDestination*>(c->dest);
        // libjpeg calls this when the buffer is full, so its whole size counts as used. Resizing
        // may move the data, hence both pointers are set again.
        std::size_t used = d->out->size();
        d->out->resize(used * 2);
        d->pub.next_output_byte = d->out->data() + used;
        d->pub.free_in_buffer = d->out->size() - used;
        return TRUE;
    }
    static void term(j_compress_ptr c) {
        auto* d = reinterpret_cast<VectorDestination*>(c->dest);
        // Cuts off the unused tail: 65536 bytes with 5536 free leave a 60000 byte image.
        d->out->resize(d->out->size() - d->pub.free_in_buffer);
    }
};

} // namespace

pv::ByteBuffer CJPGEncode::run(int width, int height, int quality, int colourSpace,
                               const std::uint8_t* (*rowAt)(const void*, int, std::uint8_t*), const void* ctx) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("CJPGEncode: empty image");
    std::size_t rowBytes = std::size_t(width) * 4;
    // The scratch row only grows, so frames of one size allocate it once.
    if (scratchSize_ < rowBytes) {
        scratch_ = std::make_unique<std::uint8_t[]>(rowBytes);
        scratchSize_ = rowBytes;
    }
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(width) * std::size_t(height) / 4 + 1024);
    VectorDestination dest;
    dest.out = &out;
    dest.pub.init_destination = VectorDestination::init;
    dest.pub.empty_output_buffer = VectorDestination::grow;
    dest.pub.term_destination = VectorDestination::term;
    // An error inside libjpeg arrives here a second time with a nonzero value. Aborting resets the
    // compressor for reuse without destroying it.
    if (setjmp(err_->jump)) {
        jpeg_abort_compress(&cinfo_);
        cinfo_.dest = nullptr;
        throw std::runtime_error(std::string("CJPGEncode: ") + err_->message);
    }
    cinfo_.dest = &dest.pub;
    cinfo_.image_width = JDIMENSION(width);
    cinfo_.image_height = JDIMENSION(height);
    cinfo_.input_components = 4;
    cinfo_.in_color_space = J_COLOR_SPACE(colourSpace);
    // The defaults depend on in_color_space, so it must be set before this call, and the quality
    // after it.
    jpeg_set_defaults(&cinfo_);
    // Quality 150 is taken as 100 and 0 as 1; TRUE limits the tables to baseline values.
    jpeg_set_quality(&cinfo_, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo_, TRUE);
    while (cinfo_.next_scanline < cinfo_.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rowAt(ctx, int(cinfo_.next_scanline), scratch_.get()));
        jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    jpeg_finish_compress(&cinfo_);
    // dest is a local, so the pointer must not outlive this call.
    cinfo_.dest = nullptr;
    return pv::ByteBuffer(std::move(out));
}
