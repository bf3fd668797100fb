#pragma once
#include "platform/codec/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace pv {

// Reads a zip archive held in memory (libzip). Opening bad bytes gives a
// reader whose ok() is false and whose error() says why; every read gives
// none with error() set, never an exception.
class ZipReader {
public:
    // Entries larger than this (uncompressed) are refused, so that a small
    // archive cannot expand without bound.
    static constexpr std::size_t kDefaultEntryLimit = std::size_t(1) << 30;
    // All reads of one reader together (extraction included) stop here.
    static constexpr std::uint64_t kDefaultTotalLimit = std::uint64_t(2) << 30;
    // Archives with more entries than maxEntries do not open.
    static constexpr std::size_t kMaxEntries = 65535;

    ZipReader() = default;
    explicit ZipReader(ByteView archive, std::size_t maxEntries = kMaxEntries);
    ~ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;

    bool ok() const { return zip_ != nullptr; }
    const std::string& error() const { return error_; }

    std::size_t count() const;
    // Entry names in archive order (UTF-8; folder entries end with "/").
    std::vector<std::string> names() const;
    std::string name(std::size_t index) const;
    bool contains(const std::string& name) const;
    // The uncompressed size the archive states for an entry (none when it
    // states none or there is no such entry).
    std::optional<std::uint64_t> entrySize(std::size_t index) const;
    std::optional<std::uint64_t> entrySize(const std::string& name) const;

    std::optional<Bytes> read(const std::string& name);
    std::optional<Bytes> readAt(std::size_t index);
    // The first entry that is not a folder.
    std::optional<Bytes> readFirst();
    void setEntryLimit(std::size_t bytes) { limit_ = bytes; }
    void setTotalLimit(std::uint64_t bytes) { totalLimit_ = bytes; }
    std::uint64_t bytesRead() const { return totalRead_; }

    // True when the name stays inside a folder it is extracted into: not
    // empty, relative, without "..", backslashes, drive letters or NULs.
    static bool isSafeEntryName(const std::string& name);

    // Writes every entry under the folder (created when missing), keeping
    // sub-folders and overwriting files. Entries whose names would leave the
    // folder, or whose path meets a link leading outside it or a file where
    // a folder belongs, are skipped with a log line before anything of
    // theirs is created. Returns the number of files
    // written, or none when the archive is unreadable or a write failed.
    std::optional<std::size_t> extractTo(const std::filesystem::path& folder);

private:
    Bytes data_;
    zip* zip_ = nullptr;
    std::string error_;
    std::size_t limit_ = kDefaultEntryLimit;
    std::uint64_t totalLimit_ = kDefaultTotalLimit;
    std::uint64_t totalRead_ = 0;
};

} // namespace pv
