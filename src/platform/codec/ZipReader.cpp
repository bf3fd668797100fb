#include "platform/codec/ZipReader.h"

#include "platform/core/Log.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <system_error>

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
    std::filesystem::path rel = inner.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

} // namespace

ZipReader::ZipReader(ByteView archive) : data_(archive.bytes())
{
    if (data_.empty()) {
        error_ = "empty data is not a zip archive";
        return;
    }
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data_.data(), data_.size(), 0, &err);
    if (src) {
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!zip_)
            zip_source_free(src);
    }
    if (!zip_)
        error_ = "not a zip archive: " + zipErrorText(&err);
    zip_error_fini(&err);
}

ZipReader::~ZipReader()
{
    if (zip_)
        zip_discard(zip_);
}

ZipReader::ZipReader(ZipReader&& o) noexcept
    : data_(std::move(o.data_)), zip_(o.zip_), error_(std::move(o.error_)), limit_(o.limit_)
{
    o.zip_ = nullptr;
}

ZipReader& ZipReader::operator=(ZipReader&& o) noexcept
{
    if (this != &o) {
        if (zip_)
            zip_discard(zip_);
        data_ = std::move(o.data_);
        zip_ = o.zip_;
        o.zip_ = nullptr;
        error_ = std::move(o.error_);
        limit_ = o.limit_;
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
        if (out.size() + static_cast<std::size_t>(n) > limit_) {
            error_ = "entry \"" + entry + "\" is larger than the limit of " + std::to_string(limit_) + " bytes";
            zip_fclose(f);
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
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
        if (entry.empty() || entry.back() != '/')
            return readAt(i);
    }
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
        fs::path target = root / fs::path(entry);
        bool isFolder = entry.back() == '/';
        fs::path dir = isFolder ? target : target.parent_path();
        fs::create_directories(dir, ec);
        // A folder already there may be a link that points elsewhere.
        fs::path realDir = fs::weakly_canonical(dir, ec);
        if (ec || !isWithin(realDir, root)) {
            Log::warn("zip", "refusing entry \"" + entry + "\": its folder leads outside the target folder");
            continue;
        }
        if (isFolder)
            continue;
        if (target.filename().empty() || target.filename() == ".") {
            Log::warn("zip", "skipping entry \"" + entry + "\": it names no file");
            continue;
        }
        std::optional<Bytes> data = readAt(i);
        if (!data)
            return std::nullopt;
        fs::path temp = realDir / (target.filename().string() + ".extracting");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
            if (!out) {
                error_ = "cannot write " + temp.string();
                fs::remove(temp, ec);
                return std::nullopt;
            }
        }
        fs::rename(temp, realDir / target.filename(), ec);
        if (ec) {
            error_ = "cannot write " + target.string() + ": " + ec.message();
            fs::remove(temp, ec);
            return std::nullopt;
        }
        ++written;
    }
    return written;
}

} // namespace pv
