/*
 * Collects named entries and turns them into the bytes of a zip archive, using a growable libzip
 * memory source as the output file. add only stores data; finish builds the whole archive from
 * entries_ and leaves them in place, so it can be called again after further adds.
 */
#include "platform/codec/ZipWriter.h"

#include <zip.h>

#include <cstdio>

namespace pv {

void ZipWriter::add(const std::string& name, ByteView data)
{
    for (Entry& e : entries_) {
        // The replaced entry keeps its old position in the archive. The search is linear in the
        // number of entries.
        if (e.name == name) {
            e.data = data.bytes();
            return;
        }
    }
    entries_.push_back(Entry{name, data.bytes()});
}

std::optional<Bytes> ZipWriter::finish()
{
    if (entries_.empty()) {
        // libzip writes nothing for an empty archive; an empty zip is its
        // end-of-central-directory record alone.
        Bytes eocd(22, 0);
        // The 18 bytes after the signature stay zero, which states no entries and no comment.
        eocd[0] = 0x50, eocd[1] = 0x4B, eocd[2] = 0x05, eocd[3] = 0x06;
        return eocd;
    }
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) {
        error_ = zip_error_strerror(&err);
        zip_error_fini(&err);
        return std::nullopt;
    }
    // zip_close gives up the archive's reference to src. This extra one keeps the finished bytes
    // readable afterwards and is released by fail or at the end.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!za) {
        error_ = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(src);
        return std::nullopt;
    }
    zip_error_fini(&err);

    auto fail = [&](std::string message) -> std::optional<Bytes> {
        error_ = std::move(message);
        zip_discard(za);
        zip_source_free(src);
        return std::nullopt;
    };
    for (const Entry& e : entries_) {
        // The buffer is borrowed, not copied, and is read only in zip_close, so entries_ must not
        // change before then.
        zip_source_t* data = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        if (!data)
            return fail("entry \"" + e.name + "\": " + zip_strerror(za));
        zip_int64_t idx = zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // The archive owns data only once zip_file_add succeeds; after that, discarding the
            // archive frees it.
            zip_source_free(data);
            return fail("entry \"" + e.name + "\": " + zip_strerror(za));
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0)
            return fail("entry \"" + e.name + "\": " + zip_strerror(za));
    }
    // A failed zip_close leaves za open, so fail may still discard it; after success za must not
    // be touched.
    if (zip_close(za) != 0)
        return fail(std::string("writing the archive: ") + zip_strerror(za));

    Bytes out;
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            zip_int64_t got = zip_source_read(src, out.data(), out.size());
            // A short read clears out, so it ends in the same error as an empty result.
            if (got != size)
                out.clear();
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    if (out.empty()) {
        error_ = "writing the archive: no bytes came out";
        return std::nullopt;
    }
    return out;
}

} // namespace pv
