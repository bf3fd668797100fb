#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Real file:// URLs. Writing percent-encodes every byte of the absolute
// path except unreserved characters and "/"; reading accepts
// "file:///path" and "file://localhost/path" (scheme in any case) and
// decodes the escapes.
class FileUrl {
public:
    // The path is made absolute against the current folder first. A
    // folder path keeps (or, with `folder`, gets) a trailing "/".
    static std::string fromPath(const std::filesystem::path& path, bool folder = false);
    // None for other schemes, other hosts, bad escapes or an encoded NUL.
    static std::optional<std::filesystem::path> toPath(std::string_view url);
    static bool isFileUrl(std::string_view url);

    static std::string percentEncode(std::string_view bytes, std::string_view keep = "/");
    static std::optional<std::string> percentDecode(std::string_view text);
};

} // namespace pv
