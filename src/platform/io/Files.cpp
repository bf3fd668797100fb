/*
 * Wraps file system calls, reporting most failures as FileError, while simple queries answer
 * false, zero or none instead. write() replaces a file as a whole: it fills a temporary file
 * beside the target, flushes it and renames it over the old one, so readers see either the old or
 * the new content. append() and update() change the file in place without that protection.
 * Temporaries left by an interrupted write() are recognised by name and deleted by
 * removeTemporaries().
 */
#include "platform/io/Files.h"

#include "platform/codec/Utf16.h"

#include "platform/io/FileError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pv {

namespace fs = std::filesystem;

namespace {

// The default err is read from errno at the call, so a caller that cleans up first must save errno
// and pass it.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int err = errno)
{
    throw FileError(what + " " + path.string() + ": " + std::strerror(err));
}

void ensureParent(const fs::path& path)
{
    fs::path parent = path.parent_path();
    // A bare file name has no parent part and lives in the current folder, so there is nothing to
    // create.
    if (parent.empty())
        return;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        throw FileError("cannot create folder " + parent.string() + ": " + ec.message());
}

// Closes fd before throwing, so after a failure the caller must not close it again; on success fd
// stays open and belongs to the caller.
void writeAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path)
{
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            fail("cannot write", path, err);
        }
        // write() may take fewer bytes than asked: if 4096 of 10000 are taken, the next round
        // offers the remaining 5904.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Opens for writing without truncating; the caller positions and closes.
int openForWrite(const fs::path& path, int extraFlags)
{
    ensureParent(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0644);
    if (fd < 0)
        fail("cannot open", path);
    return fd;
}

constexpr std::size_t kNameMax = 255;

// Creates "<name>.tmp-XXXXXX" beside path, exclusively and never through a
// link; long names are cut so the temporary name still fits the folder.
int openTemporary(const fs::path& path, fs::path* temp)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 rng{std::random_device{}()};
    std::string base = path.filename().string();
    std::size_t room = kNameMax - Files::kTempMarker.size() - Files::kTempRandom;
    if (base.size() > room)
        base.resize(room);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + std::string(Files::kTempMarker);
        // The size less one leaves out the closing NUL of the alphabet. isTemporaryName() expects
        // letters and digits here, so a new alphabet must keep to them.
        for (std::size_t i = 0; i < Files::kTempRandom; ++i)
            name += alphabet[rng() % (sizeof alphabet - 1)];
        *temp = path.parent_path() / name;
        // O_EXCL makes an existing name fail with EEXIST, which leads to another random name;
        // other errors end the search at once.
        int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            fail("cannot write", path);
    }
    fail("cannot write", path, EEXIST);
}

void closeOrFail(int fd, const fs::path& path)
{
    // Some file systems report a failed write only on close, so the result counts as part of the
    // write.
    if (::close(fd) != 0)
        fail("cannot write", path);
}

} // namespace

bool Files::exists(const Path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

bool Files::isFolder(const Path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::uint64_t Files::size(const Path& path)
{
    struct stat st;
    // A missing file, a folder and an empty file all give 0.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string Files::extension(const Path& path)
{
    // "a.tar.gz" gives "gz"; ".profile" and "name." give an empty string.
    std::string ext = path.filename().extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

std::optional<std::int64_t> Files::modificationTime(const Path& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Milliseconds since the epoch: 5 s and 250000000 ns give 5250. The cast comes first so the
    // product is computed in 64 bits.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::optional<Bytes> Files::read(const Path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means a parent in the path is a plain file, so the wanted file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        fail("cannot open", path);
    }
    struct stat st;
    // Opening a folder for reading succeeds on POSIX systems, so it has to be caught here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError("cannot read " + path.string() + ": it is a folder");
    }
    Bytes out;
    if (st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        // Reads until the end instead of relying on the reported size, since a file can change
        // meanwhile and some special files report 0.
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            fail("cannot read", path, err);
        }
        if (n == 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return out;
}

std::string Files::readText(const Path& path)
{
    std::optional<Bytes> b = read(path);
    // A missing file reads like an empty one; other failures still throw.
    return b ? toString(*b) : std::string();
}

std::ifstream Files::openRead(const Path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Unlike read(), a missing file is an error here.
    if (!in)
        fail("cannot open", path);
    return in;
}

void Files::write(const Path& path, ByteView data)
{
    ensureParent(path);
    if (isFolder(path))
        throw FileError("cannot write " + path.string() + ": it is a folder");
    fs::path temp;
    // The temporary must share the target's folder because rename() cannot cross file systems.
    int fd = openTemporary(path, &temp);
    struct stat st;
    // The temporary starts with mode 0600; it takes over the mode of the file it replaces, such as
    // 0755, or 0644 for a new one.
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    try {
        // writeAll() has already closed fd when it throws, so only the name is left to remove.
        writeAll(fd, data.data(), data.size(), path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        fail("cannot write", path, err);
    }
    // Comes after the flush: renaming earlier could leave the target's name on incomplete data
    // after a crash.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        fail("cannot replace", path, err);
    }
    // The rename itself is only lasting once the folder is on disk.
    fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool Files::isTemporaryName(std::string_view name)
{
    std::size_t n = name.size();
    // At least one character must precede the marker, so a name made of marker and random part
    // alone does not count.
    if (n <= kTempMarker.size() + kTempRandom || name.substr(n - kTempRandom - kTempMarker.size(), kTempMarker.size()) != kTempMarker)
        return false;
    return std::all_of(name.end() - kTempRandom, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Must not run while a write() into the folder is under way, as its temporary would match as well.
// Returns only the names that were really deleted.
std::vector<std::string> Files::removeTemporaries(const Path& folder)
{
    std::vector<std::string> removed;
    for (const Path& p : list(folder)) {
        std::string name = p.filename().string();
        struct stat st;
        // lstat() looks at a link itself, so links with a matching name are left alone.
        if (!isTemporaryName(name) || ::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(p.c_str()) == 0)
            removed.push_back(name);
    }
    return removed;
}

void Files::append(const Path& path, ByteView data)
{
    // With O_APPEND the system moves to the end of the file before each write, so no seek is
    // needed.
    int fd = openForWrite(path, O_APPEND);
    writeAll(fd, data.data(), data.size(), path);
    closeOrFail(fd, path);
}

void Files::update(const Path& path, std::uint64_t offset, ByteView data)
{
    // Nothing is truncated: bytes outside the written range stay, and an offset past the end
    // leaves a gap that reads as zeros.
    int fd = openForWrite(path, 0);
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        int err = errno;
        ::close(fd);
        fail("cannot seek in", path, err);
    }
    writeAll(fd, data.data(), data.size(), path);
    closeOrFail(fd, path);
}

void Files::remove(const Path& path)
{
    // A file that is already gone counts as deleted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        fail("cannot delete", path);
}

void Files::removeFolder(const Path& path)
{
    std::error_code ec;
    // Takes the whole content along; a path that does not exist is no error.
    fs::remove_all(path, ec);
    if (ec)
        throw FileError("cannot delete folder " + path.string() + ": " + ec.message());
}

void Files::copy(const Path& from, const Path& to, bool overwrite)
{
    if (!overwrite && exists(to))
        throw FileError("cannot copy to " + to.string() + ": it exists");
    std::optional<Bytes> data = read(from);
    if (!data)
        throw FileError("cannot copy " + from.string() + ": no such file");
    // Goes through write(), so the target is replaced as a whole. The source's mode is not carried
    // over, and the content is held in memory meanwhile.
    write(to, *data);
}

void Files::makeFolders(const Path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        throw FileError("cannot create folder " + path.string() + ": " + ec.message());
}

std::vector<Files::Path> Files::list(const Path& folder)
{
    std::vector<Path> out;
    std::error_code ec;
    // Anything but a folder, a missing path included, lists as empty; errors while reading a real
    // folder throw.
    if (!fs::is_directory(folder, ec))
        return out;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    if (ec)
        throw FileError("cannot list " + folder.string() + ": " + ec.message());
    // Directory order is unspecified, so sorting makes results repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string Files::safeName(std::string_view name, std::string_view fallback)
{
    // Both separators count on every platform: "a\b/c.txt" gives "c.txt", and a name ending in one
    // falls through to the fallback.
    std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos)
        name = name.substr(cut + 1);
    std::string out;
    for (char c : validUtf8(name))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    if (out.size() > 255) {
        std::size_t end = 255;
        // Steps back while the first byte cut off continues a UTF-8 character. With 254 ASCII
        // bytes and one two-byte character, the cut moves from 255 to 254 and drops that character
        // whole.
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
    }
    // "." and ".." name folders. The fallback is returned unfiltered, so it must already be a
    // usable name.
    if (out.empty() || out == "." || out == "..")
        return std::string(fallback);
    return out;
}

} // namespace pv
