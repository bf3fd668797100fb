/*
 * Turns typed text into a web address by trimming it and putting its scheme in lower case, or
 * adding one.
 */
#include "app/utilities/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}
} // namespace

std::string WebAddress::fromTyped(std::string_view typed) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!typed.empty() && isSpace(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && isSpace(typed.back())) typed.remove_suffix(1);
    std::string address(typed);
    // Folding works byte by byte and keeps the length, so a position found in folded is also valid
    // in address.
    const std::string folded = lower(typed);
    constexpr std::string_view secure = "https://";
    if (folded.starts_with(secure)) {
        address.replace(0, secure.size(), secure);
        return address;
    }
    constexpr std::string_view plain = "http://";
    if (const auto at = folded.find(plain); at != std::string::npos) {
        address.replace(at, plain.size(), plain);
        return address;
    }
    return std::string(plain) + address;
}
