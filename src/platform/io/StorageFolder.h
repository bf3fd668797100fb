#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pv {

// The application storage folder: $PENVELLA_HOME when set, else
// $XDG_DATA_HOME/penvella, else ~/.local/share/penvella. Read from the
// environment at every call (tests point it at a temporary folder), and
// created, with the sub-folder asked for, on demand.
class StorageFolder {
public:
    static std::filesystem::path root();
    // "Documents/": the user's files.
    static std::filesystem::path documents();
    // "Library/Caches/": content cache, autosave, render output, uploads, logs.
    static std::filesystem::path caches();
    // Local shared-storage records (one file each).
    static std::filesystem::path records();
    // Bytes the user may still write in the storage folder; none when the
    // file system cannot say.
    static std::optional<std::uint64_t> freeSpace();
};

} // namespace pv
