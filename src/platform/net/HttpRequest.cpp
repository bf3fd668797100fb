/*
 * Fills in a request's method, body or query, and derives from its URL which protocols it and its
 * redirects may use. HttpTransfer's setup() reads those masks, which rest on scheme() and so
 * change when url does.
 */
#include "platform/net/HttpRequest.h"

#include <cctype>

namespace pv {

void HttpRequest::setBody(std::string bytes, std::string type) {
    if (method == "GET" || method == "HEAD") method = "POST";
    body = std::move(bytes);
    contentType = std::move(type);
}

void HttpRequest::setForm(const HttpHeaders& fields) {
    std::string encoded = encodeForm(fields);
    if (method == "GET" || method == "HEAD") {
        if (encoded.empty()) return;
        // Form "a=1" turns "/x?b=2" into "/x?b=2&a=1"; a second call appends again.
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += encoded;
    } else {
        body = std::move(encoded);
        contentType = "application/x-www-form-urlencoded";
    }
}

unsigned HttpRequest::effectiveProtocols() const {
    if (allowedProtocols) return allowedProtocols;
    return scheme() == "file" ? File : (Http | Https);
}

unsigned HttpRequest::redirectProtocols() const {
    unsigned mask = effectiveProtocols() & ~unsigned(File);
    // By default an https URL goes from mask 3 to 2, Https alone; a file URL is already down to 0.
    if (scheme() == "https") mask &= unsigned(Https);
    return mask;
}

std::string HttpRequest::scheme() const {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = url[i];
        // "/a:b" stops at the slash and has no scheme, but "localhost:8080" yields "localhost".
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        s += char(std::tolower(c));
    }
    return s;
}

std::string HttpRequest::percentEncode(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Unsigned, as a negative char would index outside the table; 0xE9 picks hex[14] and hex[9],
    // giving "%E9".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HttpRequest::encodeForm(const HttpHeaders& fields) {
    std::string out;
    for (auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

} // namespace pv
