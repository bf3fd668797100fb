/*
 * Opens a zip archive held in memory through libzip, lists and reads its entries under size
 * limits, and unpacks it into a folder. Lookups by name turn into an index, and reads, readFirst
 * and extractTo included, end in readAt, where both byte limits are enforced. The libzip handle
 * reads straight out of data_, so the two live, move and end together. Failures come back as an
 * empty optional with the reason in error_ in most cases; a later success does not clear that
 * text, so callers test the result and not error().
 */
#include "platform/codec/ZipReader.h"

#include "platform/core/Log.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace pv {

namespace {

std::string zipErrorText(zip_error_t* err)
{
    const char* s = zip_error_strerror(err);
    return s ? s : "unknown zip error";
}

// True when `inner` names `root` or something below it (both canonical).
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& root)
{
    // Compares whole path components, not text: for root /t, /t/a gives "a" and /t itself gives
    // ".", both inside, while /tx gives "../tx" and is outside. An empty result means that no
    // relative path exists, which counts as outside.
    std::filesystem::path rel = inner.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

} // namespace

ZipReader::ZipReader(ByteView archive, std::size_t maxEntries) : data_(archive.bytes())
{
    if (data_.empty()) {
        error_ = "empty data is not a zip archive";
        return;
    }
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer: it borrows data_, which must stay unchanged while
    // zip_ is open.
    zip_source_t* src = zip_source_buffer_create(data_.data(), data_.size(), 0, &err);
    if (src) {
        // On success the archive takes over src and zip_discard releases it; on failure src is
        // still ours and has to be freed here.
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!zip_)
            zip_source_free(src);
    }
    if (!zip_)
        error_ = "not a zip archive: " + zipErrorText(&err);
    // The message has been copied into error_ by now; ending err earlier would release the text it
    // was built from.
    zip_error_fini(&err);
    // Exactly maxEntries entries still open. One more closes the archive again, so ok() turns
    // false and later calls see an unopened reader.
    if (zip_ && zip_get_num_entries(zip_, 0) > static_cast<zip_int64_t>(maxEntries)) {
        error_ = "archive has " + std::to_string(zip_get_num_entries(zip_, 0)) + " entries, more than the limit of "
                 + std::to_string(maxEntries);
        Log::write(Log::InvalidData, "zip", error_);
        zip_discard(zip_);
        zip_ = nullptr;
    }
}

ZipReader::~ZipReader()
{
    if (zip_)
        zip_discard(zip_);
}

ZipReader::ZipReader(ZipReader&& o) noexcept
    : data_(std::move(o.data_)), zip_(o.zip_), error_(std::move(o.error_)), limit_(o.limit_),
      totalLimit_(o.totalLimit_), totalRead_(o.totalRead_)
{
    // Only one reader may discard the handle. The moved-from reader then acts like one that never
    // opened.
    o.zip_ = nullptr;
}

ZipReader& ZipReader::operator=(ZipReader&& o) noexcept
{
    if (this != &o) {
        // The old archive is discarded before data_ is replaced, because it still refers to the
        // old buffer.
        if (zip_)
            zip_discard(zip_);
        data_ = std::move(o.data_);
        zip_ = o.zip_;
        o.zip_ = nullptr;
        error_ = std::move(o.error_);
        limit_ = o.limit_;
        totalLimit_ = o.totalLimit_;
        totalRead_ = o.totalRead_;
    }
    return *this;
}

std::size_t ZipReader::count() const
{
    if (!zip_)
        return 0;
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string ZipReader::name(std::size_t index) const
{
    if (!zip_)
        return std::string();
    // The returned text belongs to the archive, so it is copied. The lookups by name use the same
    // encoding flag, so a name given out here is matched in the same form. A bad index gives an
    // empty name.
    const char* n = zip_get_name(zip_, index, ZIP_FL_ENC_GUESS);
    return n ? n : std::string();
}

std::vector<std::string> ZipReader::names() const
{
    std::vector<std::string> out;
    for (std::size_t i = 0, n = count(); i < n; ++i)
        out.push_back(name(i));
    return out;
}

bool ZipReader::contains(const std::string& entry) const
{
    // The match covers the full path inside the archive and is case-sensitive.
    return zip_ && zip_name_locate(zip_, entry.c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

std::optional<Bytes> ZipReader::read(const std::string& entry)
{
    if (!zip_)
        return std::nullopt;
    zip_int64_t idx = zip_name_locate(zip_, entry.c_str(), ZIP_FL_ENC_GUESS);
    if (idx < 0) {
        error_ = "no entry \"" + entry + "\"";
        return std::nullopt;
    }
    return readAt(static_cast<std::size_t>(idx));
}

// Reports what the archive's directory states without inflating anything, so it is a hint and not
// a bound; readAt counts the real bytes. Being const, it leaves error_ alone when it gives none.
std::optional<std::uint64_t> ZipReader::entrySize(std::size_t index) const
{
    if (!zip_ || index >= count())
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // st.valid tells which fields libzip filled in; st.size means nothing without its bit.
    if (zip_stat_index(zip_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.size);
}

std::optional<std::uint64_t> ZipReader::entrySize(const std::string& name) const
{
    if (!zip_)
        return std::nullopt;
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::nullopt;
    return entrySize(static_cast<std::size_t>(index));
}

// Checks the stated size first, to refuse a big entry cheaply, then inflates in chunks and counts
// what really comes out, since the stated size may be absent or wrong. Each exit after the entry
// is opened has to close f.
std::optional<Bytes> ZipReader::readAt(std::size_t index)
{
    if (!zip_)
        return std::nullopt;
    if (index >= count()) {
        error_ = "no entry number " + std::to_string(index);
        return std::nullopt;
    }
    const std::string entry = name(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, index, 0, &st) != 0) {
        error_ = "entry \"" + entry + "\": " + zip_strerror(zip_);
        return std::nullopt;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit_) {
        error_ = "entry \"" + entry + "\" is larger than the limit of " + std::to_string(limit_) + " bytes";
        return std::nullopt;
    }
    zip_file_t* f = zip_fopen_index(zip_, index, 0);
    if (!f) {
        error_ = "entry \"" + entry + "\": " + zip_strerror(zip_);
        return std::nullopt;
    }
    Bytes out;
    // The stated size only steers the first allocation, capped at 64 MiB: an entry that claims 900
    // MiB reserves 64 MiB and grows further only as real bytes arrive.
    if (st.valid & ZIP_STAT_SIZE)
        out.reserve(std::min<std::size_t>(st.size, std::size_t(64) << 20));
    std::uint8_t chunk[65536];
    for (;;) {
        zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
        if (n < 0) {
            error_ = "entry \"" + entry + "\": " + zip_file_strerror(f);
            zip_fclose(f);
            return std::nullopt;
        }
        if (n == 0)
            break;
        // Tested before the append, so out never grows past limit_. An entry of exactly limit_
        // bytes passes.
        if (out.size() + static_cast<std::size_t>(n) > limit_) {
            error_ = "entry \"" + entry + "\" is larger than the limit of " + std::to_string(limit_) + " bytes";
            zip_fclose(f);
            return std::nullopt;
        }
        // The total runs over the reader's whole life and also counts bytes of entries that fail
        // later on. Once it is past totalLimit_, further entries with content fail too, until
        // setTotalLimit raises the limit.
        totalRead_ += static_cast<std::uint64_t>(n);
        if (totalRead_ > totalLimit_) {
            error_ = "archive expands beyond the limit of " + std::to_string(totalLimit_) + " bytes";
            Log::write(Log::InvalidData, "zip", error_);
            zip_fclose(f);
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    // Closing can still report an error for the entry, so the bytes are handed out only after it
    // succeeds.
    if (zip_fclose(f) != 0) {
        error_ = "entry \"" + entry + "\": damaged data";
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> ZipReader::readFirst()
{
    for (std::size_t i = 0, n = count(); i < n; ++i) {
        std::string entry = name(i);
        // The empty test protects back(); an entry without a name counts as a file.
        if (entry.empty() || entry.back() != '/')
            return readAt(i);
    }
    // Without an open archive the constructor's message is kept.
    if (zip_)
        error_ = "archive has no entries";
    return std::nullopt;
}

bool ZipReader::isSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos
        || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Walks the parts between slashes. "a/../b" is refused at its second part, while "a..b" passes
    // because only a whole ".." part counts. The colon test applies to the first part alone, so
    // "C:x" is refused and "a/C:" is not.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part == ".." || (part.size() >= 2 && part[1] == ':' && start == 0))
            return false;
        start = end + 1;
    }
    return true;
}

// Works entry by entry: check the name, check the folders already on disk, create the missing
// ones, then write a temporary file and rename it. A refused entry is logged and passed over, but
// a failed read or write ends the run and leaves the files written so far in place.
std::optional<std::size_t> ZipReader::extractTo(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    if (!zip_)
        return std::nullopt;
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) {
        error_ = "cannot use folder " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    std::size_t written = 0;
    for (std::size_t i = 0, n = count(); i < n; ++i) {
        std::string entry = name(i);
        if (!isSafeEntryName(entry)) {
            Log::warn("zip", "refusing entry \"" + entry + "\": its name leaves the target folder");
            continue;
        }
        bool isFolder = entry.back() == '/';
        // Normalising drops "." parts, so "a/./b" becomes "a/b". A folder entry keeps its trailing
        // slash, which shows up as an empty last part that the loop below skips.
        fs::path rel = fs::path(entry).lexically_normal();
        fs::path relDir = isFolder ? rel : rel.parent_path();
        // Every folder on the way that is already there must stay inside the
        // target (a link may point elsewhere) before anything is created.
        fs::path dir = root;
        bool refused = false;
        for (const fs::path& part : relDir) {
            if (part.empty() || part == ".")
                continue;
            dir /= part;
            // Looks at the link itself and not at its target, so a link counts as present and gets
            // resolved below. At the first missing part the walk can stop, since nothing exists
            // beneath it.
            fs::file_status st = fs::symlink_status(dir, ec);
            if (ec || st.type() == fs::file_type::not_found)
                break;
            fs::path real = fs::weakly_canonical(dir, ec);
            if (ec || !isWithin(real, root) || !fs::is_directory(real, ec)) {
                refused = true;
                break;
            }
        }
        if (refused) {
            Log::warn("zip", "refusing entry \"" + entry + "\": its folder leads outside the target folder or is a file");
            continue;
        }
        fs::path targetDir = root / relDir;
        fs::create_directories(targetDir, ec);
        // Resolved again now that the folder exists; the file is written under this real path and
        // not under the one spelled in the archive.
        fs::path realDir = fs::weakly_canonical(targetDir, ec);
        if (ec || !isWithin(realDir, root)) {
            Log::warn("zip", "refusing entry \"" + entry + "\": its folder leads outside the target folder");
            continue;
        }
        if (isFolder)
            continue;
        fs::path file = rel.filename();
        // An entry named "." ends up here, as does "a/.", which normalises to "a/" and has no file
        // name.
        if (file.empty() || file == ".") {
            Log::warn("zip", "skipping entry \"" + entry + "\": it names no file");
            continue;
        }
        std::optional<Bytes> data = readAt(i);
        if (!data)
            return std::nullopt;
        // A fresh file of our own (never through a link already there), then
        // renamed over the target; a link at the target itself is replaced.
        fs::path temp = realDir / (file.string() + ".extracting");
        // Clears a leftover from an interrupted run, because O_EXCL makes open fail on any
        // existing name.
        fs::remove(temp, ec);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (std::size_t done = 0; ok && done < data->size();) {
            // write may take only part of the data, so the loop goes on from done. Empty data
            // skips the loop and leaves an empty file.
            ssize_t w = ::write(fd, data->data() + done, data->size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            if (ok)
                done += static_cast<std::size_t>(w);
        }
        // Some write errors surface only at close, so the file counts as written only when that
        // succeeds too.
        if (fd >= 0 && ::close(fd) != 0)
            ok = false;
        if (!ok) {
            error_ = "cannot write " + temp.string() + ": " + std::strerror(errno);
            fs::remove(temp, ec);
            return std::nullopt;
        }
        // The temporary file is in the same folder, so the rename swaps in the finished file in
        // one step and an existing file is never seen half overwritten.
        fs::rename(temp, realDir / file, ec);
        if (ec) {
            error_ = "cannot write " + (realDir / file).string() + ": " + ec.message();
            fs::remove(temp, ec);
            return std::nullopt;
        }
        ++written;
    }
    return written;
}

} // namespace pv
