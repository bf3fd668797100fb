/*
 * Builds and parses OAuth 1.0 Authorization headers. sign() hands a request to authorization(),
 * which collects the query and form fields with requestParameters(), joins them with the oauth_
 * fields and runs the lot through baseString() and signature(). headerParameters() goes the other
 * way, from a header's value back to decoded pairs. The signature covers the method, URL and form
 * fields, so these must be final before signing.
 */
#include "platform/net/OAuth1.h"

#include "platform/codec/Base64.h"
#include "platform/codec/Digest.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

namespace pv {
namespace {

// Each draw contributes its low 4 bits as one hex digit, so 32 digits carry 128 bits.
std::string randomNonce() {
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 32; ++i) out += digits[device() & 15];
    return out;
}

int64_t wallSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (auto& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// Splits before decoding, so an encoded "&" or "=" stays inside its name or value. Only the first
// "=" separates: "a=b=c" gives "a" and "b=c", a bare "a" gets an empty value, and the empty piece
// in "a=1&&b=2" is skipped.
void addPairs(HttpHeaders& out, const std::string& text, bool plusIsSpace) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            std::string name = pair.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            out.emplace_back(OAuth1::decode(name, plusIsSpace), OAuth1::decode(value, plusIsSpace));
        }
        start = end + 1;
    }
}

} // namespace

OAuth1::OAuth1(std::string consumerKey, std::string consumerSecret)
    : timestamp(wallSeconds), nonce(randomNonce), consumerKey_(std::move(consumerKey)),
      consumerSecret_(std::move(consumerSecret)) {}

std::string OAuth1::encode(const std::string& s) { return HttpRequest::percentEncode(s); }

std::string OAuth1::decode(const std::string& s, bool plusIsSpace) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs two hex digits after the "%"; otherwise the "%" is copied as it stands,
        // so "100%" comes back unchanged. "%2B" becomes a plus sign even when plusIsSpace is set,
        // because only a literal "+" is turned into a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

std::string OAuth1::baseURI(const std::string& url) {
    std::string s = url.substr(0, url.find_first_of("?#"));
    std::size_t sep = s.find("://");
    // Without a scheme there is no authority to normalize, so the text is returned with only its
    // query and fragment cut off.
    if (sep == std::string::npos) return s;
    std::string scheme = lower(s.substr(0, sep));
    std::size_t hostStart = sep + 3;
    std::size_t pathStart = s.find('/', hostStart);
    std::string authority = s.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    std::string path = pathStart == std::string::npos ? "/" : s.substr(pathStart);
    // User info is dropped up to the last "@". The path keeps its case, unlike the scheme and
    // authority, and a missing path counts as "/".
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    authority = lower(authority);
    // A "]" after the last colon means that the colon belongs to a bracketed IPv6 address and not
    // to a port. Under https, "Host:443" and "Host:" both become "host", while "Host:80" keeps its
    // port.
    if (auto colon = authority.rfind(':'); colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        std::string port = authority.substr(colon + 1);
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") || port.empty())
            authority.erase(colon);
    }
    return scheme + "://" + authority + path;
}

HttpHeaders OAuth1::requestParameters(const std::string& url, const std::string& formBody) {
    HttpHeaders out;
    std::size_t q = url.find('?');
    if (q != std::string::npos) {
        std::string query = url.substr(q + 1);
        query = query.substr(0, query.find('#'));
        addPairs(out, query, true);
    }
    addPairs(out, formBody, true);
    return out;
}

std::string OAuth1::baseString(const std::string& method, const std::string& url, const HttpHeaders& parameters) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(parameters.size());
    for (auto& [name, value] : parameters)
        if (name != "oauth_signature" && name != "realm") encoded.emplace_back(encode(name), encode(value));
    // Sorting has to follow encoding, since the order is defined on the encoded bytes. Pairs
    // compare by name and then by value, so repeated names also get a fixed order.
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (auto& [name, value] : encoded) {
        if (!normalized.empty()) normalized += '&';
        normalized += name + "=" + value;
    }
    std::string m;
    for (char c : method) m += char(std::toupper((unsigned char)c));
    // Names and values end up encoded twice: the pair b = "x y" is first "b=x%20y" and then
    // "b%3Dx%2520y". That leaves the two joining "&" as the only bare ones.
    return m + "&" + encode(baseURI(url)) + "&" + encode(normalized);
}

std::string OAuth1::signature(const std::string& base, const std::string& consumerSecret,
                              const std::string& tokenSecret) {
    // The "&" is there even when the token secret is empty, as before a token has been issued.
    std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    return Base64::encode(Digest::hmacSha1Bytes(ByteView(key), ByteView(base)));
}

std::string OAuth1::authorization(const std::string& method, const std::string& url, const std::string& formBody,
                                  const std::string& token, const std::string& tokenSecret,
                                  const std::string& realm) const {
    HttpHeaders oauth{{"oauth_consumer_key", consumerKey_}};
    if (!token.empty()) oauth.emplace_back("oauth_token", token);
    oauth.emplace_back("oauth_signature_method", "HMAC-SHA1");
    oauth.emplace_back("oauth_timestamp", std::to_string(timestamp()));
    oauth.emplace_back("oauth_nonce", nonce());
    HttpHeaders all = requestParameters(url, formBody);
    // The clock and nonce were read once above, so the values signed here are the same ones that
    // are sent. The signature is appended to oauth afterwards and so does not sign itself.
    all.insert(all.end(), oauth.begin(), oauth.end());
    oauth.emplace_back("oauth_signature", signature(baseString(method, url, all), consumerSecret_, tokenSecret));

    std::string header = "OAuth ";
    if (!realm.empty()) header += "realm=\"" + realm + "\",";
    for (std::size_t i = 0; i < oauth.size(); ++i) {
        if (i) header += ',';
        header += oauth[i].first + "=\"" + encode(oauth[i].second) + "\"";
    }
    return header;
}

void OAuth1::sign(HttpRequest& request, const std::string& token, const std::string& tokenSecret) const {
    // Only a form body enters the signature, and a POST without a content type counts as a form.
    // Any other body, JSON for instance, is left unsigned.
    bool form = request.method == "POST" && (request.contentType.empty() ||
                                             request.contentType == "application/x-www-form-urlencoded");
    request.addHeader("Authorization",
                      authorization(request.method, request.url, form ? request.body : "", token, tokenSecret));
    request.carriesCredentials = true;
}

HttpHeaders OAuth1::headerParameters(const std::string& value) {
    HttpHeaders out;
    std::size_t i = 0;
    while (i < value.size() && std::isspace((unsigned char)value[i])) ++i;
    // The scheme name matches in any case but must end there: "oauth x=1" passes, "OAuth2 x=1"
    // yields an empty list.
    if (lower(value.substr(i, 5)) != "oauth" || (i + 5 < value.size() && value[i + 5] != ' ')) return out;
    i += 5;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
        std::size_t eq = value.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = value.substr(i, eq - i);
        i = eq + 1;
        std::string raw;
        if (i < value.size() && value[i] == '"') {
            std::size_t close = value.find('"', i + 1);
            // An unclosed quote discards the pairs already read, so a cut-off header does not pass
            // for a shorter one.
            if (close == std::string::npos) return {};
            raw = value.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // Unquoted values run to the next comma or to the end of the text.
            std::size_t end = value.find(',', i);
            raw = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? value.size() : end;
        }
        out.emplace_back(decode(name, false), decode(raw, false));
    }
    return out;
}

} // namespace pv
