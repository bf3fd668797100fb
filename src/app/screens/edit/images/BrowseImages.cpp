#include "app/screens/edit/images/BrowseImages.h"

#include <cctype>

namespace {
bool beginsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}
} // namespace

std::string BrowseImages::webAddress(std::string_view typed) {
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
    // Only a leading scheme counts: "file:///x#http://" must not pass as a web address.
    if (beginsWith(typed, "http://") || beginsWith(typed, "https://")) return std::string(typed);
    return "http://" + std::string(typed);
}

std::string BrowseImages::escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 128) {
            out += char(c);
            continue;
        }
        switch (c) {
        case '@': case '*': case '_': case '+': case '-': case '.': case '/': out += char(c); continue;
        default: break;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}
