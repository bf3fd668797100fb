#pragma once
#include "platform/codec/ByteView.h"

#include <deque>
#include <optional>
#include <string>

namespace pv {

// Builds a zip archive in memory. Entries are deflate-compressed and keep
// their order; names are UTF-8 (non-ASCII names carry the language
// encoding flag) and may hold sub-folders ("a/b.png").
class ZipWriter {
public:
    // Adding a name a second time replaces the earlier entry.
    void add(const std::string& name, ByteView data);
    // The archive's bytes, none (with error()) when libzip fails.
    std::optional<Bytes> finish();
    const std::string& error() const { return error_; }

private:
    struct Entry {
        std::string name;
        Bytes data;
    };
    std::deque<Entry> entries_;
    std::string error_;
};

} // namespace pv
