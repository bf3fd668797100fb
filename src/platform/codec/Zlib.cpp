#include "platform/codec/Zlib.h"

#include <zlib.h>

#include <climits>
#include <stdexcept>

namespace pv {

namespace {

int windowBits(Zlib::Format f) { return f == Zlib::Format::Zlib ? 15 : -15; }

} // namespace

Bytes Zlib::compress(ByteView data, Format format)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits(format), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: deflateInit2 failed");
    Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16);
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc;
    do {
        uInt step = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = step;
        if (zs.avail_out == 0) {
            std::size_t used = out.size();
            out.resize(used * 2);
            zs.next_out = out.data() + used;
            zs.avail_out = static_cast<uInt>(out.size() - used);
        }
        rc = deflate(&zs, left == step ? Z_FINISH : Z_NO_FLUSH);
        std::size_t consumed = step - zs.avail_in;
        in += consumed;
        left -= consumed;
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    out.resize(zs.total_out);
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
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            std::string why = std::string("zlib: damaged data") + (zs.msg ? std::string(" (") + zs.msg + ")" : "");
            inflateEnd(&zs);
            return fail(why);
        }
        std::size_t produced = sizeof chunk - zs.avail_out;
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
