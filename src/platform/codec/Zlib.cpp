/*
 * Compresses and inflates whole buffers with zlib, either with the zlib header and checksum or as
 * raw deflate. Both directions feed the stream in steps that fit zlib's 32-bit counters and keep
 * the full 64-bit sizes in their own variables. compress throws when zlib cannot start, while
 * uncompress reports failures through its result and the optional error text.
 */
#include "platform/codec/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace pv {

namespace {

// 15 selects the largest window, 32 KiB; the negative sign tells zlib to leave out header and
// checksum.
int windowBits(Zlib::Format f) { return f == Zlib::Format::Zlib ? 15 : -15; }

} // namespace

Bytes Zlib::compress(ByteView data, Format format) { return compress(data, format, UINT_MAX); }

Bytes Zlib::compress(ByteView data, Format format, std::size_t maxStep)
{
    // Zero would never make progress and larger values would not fit uInt, so both mean the widest
    // step.
    if (maxStep == 0 || maxStep > UINT_MAX)
        maxStep = UINT_MAX;
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits(format), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: deflateInit2 failed");
    Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16);
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    // zlib's counters are 32 bits wide: feed both sides in steps and count
    // the output here, so streams beyond 4 GiB stay whole.
    std::size_t written = 0;
    int rc;
    do {
        // Room must never be zero here, or deflate could not advance and the loop would not end.
        if (written == out.size())
            out.resize(out.size() * 2);
        std::size_t room = std::min(out.size() - written, maxStep);
        zs.next_out = out.data() + written;
        zs.avail_out = static_cast<uInt>(room);
        std::size_t step = std::min(left, maxStep);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(step);
        // Z_FINISH is given once the remaining input fits in one step, and on each call after
        // that. With 10 bytes and maxStep 4, fully consumed steps are 4 and 4 without flush, then
        // 2 with Z_FINISH. Empty input finishes at once and still gives a valid stream.
        rc = deflate(&zs, left == step ? Z_FINISH : Z_NO_FLUSH);
        // deflate lowers avail_out by what it wrote, so the difference is this call's output; the
        // input side is counted the same way.
        written += room - zs.avail_out;
        std::size_t consumed = step - zs.avail_in;
        in += consumed;
        left -= consumed;
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    out.resize(written);
    deflateEnd(&zs);
    return out;
}

std::optional<Bytes> Zlib::uncompress(ByteView data, std::size_t maxSize, std::string* error, Format format)
{
    auto fail = [&](const std::string& why) -> std::optional<Bytes> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    z_stream zs{};
    if (inflateInit2(&zs, windowBits(format)) != Z_OK)
        return fail("zlib: inflateInit2 failed");
    Bytes out;
    std::uint8_t chunk[65536];
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            if (left == 0)
                break;
            uInt step = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = step;
            in += step;
            left -= step;
        }
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        // A stream that asks for a preset dictionary is treated as damaged, since none can be
        // supplied here.
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            // zs.msg may be null, so it is added only when zlib gave a reason.
            std::string why = std::string("zlib: damaged data") + (zs.msg ? std::string(" (") + zs.msg + ")" : "");
            inflateEnd(&zs);
            return fail(why);
        }
        std::size_t produced = sizeof chunk - zs.avail_out;
        // Checked before the append, so out never holds more than maxSize bytes. With a limit of
        // 100000, a first full chunk of 65536 fits and a second one, making 131072, fails.
        if (out.size() + produced > maxSize) {
            inflateEnd(&zs);
            return fail("zlib: output exceeds the limit of " + std::to_string(maxSize) + " bytes");
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left == 0)
            break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return fail("zlib: truncated data");
    return out;
}

} // namespace pv
