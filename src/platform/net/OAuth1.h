#pragma once
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pv {

// OAuth 1.0 request signing with HMAC-SHA1, the signature carried in the
// Authorization header. The clock and the nonce are injected so that a
// signature can be reproduced.
class OAuth1 {
public:
    OAuth1(std::string consumerKey, std::string consumerSecret);

    // Seconds since 1970; the wall clock unless replaced.
    std::function<int64_t()> timestamp;
    // A fresh random text per request unless replaced.
    std::function<std::string()> nonce;

    // The Authorization header's value for a request. `url` may hold a query
    // and `formBody` is the url-encoded body of a form POST ("" otherwise):
    // both enter the signature. `realm`, when given, is sent but not signed.
    std::string authorization(const std::string& method, const std::string& url, const std::string& formBody,
                              const std::string& token, const std::string& tokenSecret,
                              const std::string& realm = "") const;
    // Signs the request in place: its Authorization header is added.
    void sign(HttpRequest& request, const std::string& token, const std::string& tokenSecret) const;

    // The signature base string: method, base URI and the sorted, encoded
    // parameters, each part encoded and joined by "&".
    static std::string baseString(const std::string& method, const std::string& url, const HttpHeaders& parameters);
    // Scheme and host in lower case, a default port left out, no query or fragment.
    static std::string baseURI(const std::string& url);
    // The query of the URL and a form body's fields, decoded ("+" is a space).
    static HttpHeaders requestParameters(const std::string& url, const std::string& formBody);
    // Base64 of HMAC-SHA1 over the base string, keyed "secret&tokenSecret".
    static std::string signature(const std::string& baseString, const std::string& consumerSecret,
                                 const std::string& tokenSecret);
    // RFC 3986 unreserved characters stay; everything else is %XX, upper case.
    static std::string encode(const std::string& s);
    static std::string decode(const std::string& s, bool plusIsSpace);
    // The parameters of an Authorization header's value ("OAuth a="b", ..."),
    // decoded; empty when it is not an OAuth header.
    static HttpHeaders headerParameters(const std::string& value);

    const std::string& consumerKey() const { return consumerKey_; }

private:
    std::string consumerKey_;
    std::string consumerSecret_;
};

} // namespace pv
