#pragma once
#include "platform/codec/ByteView.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Synchronous file operations. A missing file is never an error (reads
// give none or "", size 0, delete does nothing); every other failure of
// the storage throws pv::FileError. Writes create missing folders.
class Files {
public:
    using Path = std::filesystem::path;

    static bool exists(const Path& path);
    static bool isFolder(const Path& path);
    static std::uint64_t size(const Path& path);
    // The file name's extension without the dot ("" when it has none).
    static std::string extension(const Path& path);
    // Milliseconds since 1970 of the last modification; none when missing.
    static std::optional<std::int64_t> modificationTime(const Path& path);

    static std::optional<Bytes> read(const Path& path);
    static std::string readText(const Path& path);
    // An open stream at the file's start for the caller to read; throws
    // when the file cannot be opened.
    static std::ifstream openRead(const Path& path);

    // Creates or replaces the file: the bytes go to a temporary file beside
    // it ("<name>.tmp-XXXXXX", the name cut to fit) that is then renamed
    // over it, so the old content stays whole until the new one is
    // complete; the folder is synced after the rename.
    static void write(const Path& path, ByteView data);
    static constexpr std::string_view kTempMarker = ".tmp-";
    static constexpr std::size_t kTempRandom = 6;
    // A name write() gives its temporary files (what a killed write leaves).
    static bool isTemporaryName(std::string_view name);
    // Deletes the temporary files that killed writes left in the folder
    // (not in sub-folders); gives their names. Call before any write runs.
    static std::vector<std::string> removeTemporaries(const Path& folder);
    static void append(const Path& path, ByteView data);
    // Writes the bytes at `offset` (zero-filling a gap), keeping the rest.
    static void update(const Path& path, std::uint64_t offset, ByteView data);
    static void remove(const Path& path);
    // Removes a folder with everything in it; a missing folder is no error.
    static void removeFolder(const Path& path);
    // Copies a file, replacing the target when `overwrite` (else throws
    // when it exists). The target is written like write().
    static void copy(const Path& from, const Path& to, bool overwrite = true);
    static void makeFolders(const Path& path);
    // The folder's entries (files and folders), sorted by name; empty when
    // the folder is missing.
    static std::vector<Path> list(const Path& folder);

    // Reduces a name that came from a document, an archive or a server to
    // one path component that cannot leave the folder it is joined to: the
    // part behind the last "/" or "\", without control characters, each
    // malformed UTF-8 byte replaced by U+FFFD, cut to 255 bytes on a UTF-8
    // boundary; "", "." and ".." become `fallback`.
    static std::string safeName(std::string_view name, std::string_view fallback = "file");
};

} // namespace pv
