#include "platform/io/FileUrl.h"

#include "platform/codec/NumberText.h"

namespace pv {

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// Only s is folded to lower case, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string FileUrl::percentEncode(std::string_view bytes, std::string_view keep)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15: 0xC3 becomes "%C3".
        unsigned char c = static_cast<unsigned char>(ch);
        if (unreserved(c) || keep.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> FileUrl::percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" at the end is refused, "%41" gives "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string FileUrl::fromPath(const std::filesystem::path& path, bool folder)
{
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec)
        abs = path;
    // Resolves "." and ".." by text alone, without asking the disk about links.
    std::string p = abs.lexically_normal().string();
    if (folder && (p.empty() || p.back() != '/'))
        p += '/';
    return "file://" + percentEncode(p);
}

bool FileUrl::isFileUrl(std::string_view url) { return startsWithNoCase(url, "file:"); }

std::optional<std::filesystem::path> FileUrl::toPath(std::string_view url)
{
    if (!startsWithNoCase(url, "file://"))
        return std::nullopt;
    std::string_view rest = url.substr(7);
    // Removes nine characters, the host without its slash, so the path stays absolute.
    if (startsWithNoCase(rest, "localhost/"))
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/')
        return std::nullopt; // another host, or no absolute path
    // A query or fragment is no part of a file's name.
    std::size_t cut = rest.find_first_of("?#");
    // Cutting before decoding keeps an escaped mark in the name: "/a%3Fb?x" gives "/a?b".
    if (cut != std::string_view::npos)
        rest = rest.substr(0, cut);
    std::optional<std::string> decoded = percentDecode(rest);
    // A NUL would end the name early in system calls.
    if (!decoded || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(*decoded);
}

} // namespace pv
