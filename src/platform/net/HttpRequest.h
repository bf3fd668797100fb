#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pv {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What to fetch and how. Certificate checks are always on and cannot be
// turned off here. Allowed protocols default by the URL: file:// URLs may
// only read local files; every other URL may use http and https only, and
// a redirect can never lead to a local file, nor an https request to
// anything but https.
struct HttpRequest {
    enum Protocol : unsigned { Http = 1, Https = 2, File = 4 };
    static constexpr double kDefaultConnectTimeoutMs = 30000;
    static constexpr uint64_t kDefaultMaxBodyBytes = uint64_t(256) << 20;
    static constexpr double kDefaultStallTimeoutMs = 30000;
    // Below this many bytes a second for the whole stall time, a transfer
    // counts as stalled: a server trickling a byte now and then is as stuck
    // as one sending nothing.
    static constexpr long kStallBytesPerSecond = 16;

    std::string url;
    std::string method = "GET"; // GET, POST, PUT, DELETE, HEAD
    HttpHeaders headers;
    std::string body;        // request body for POST/PUT (bytes or text)
    std::string contentType; // of the body; empty: form-encoded for POST
    // A body streamed from this file instead of `body` (PUT unless the
    // method says otherwise): bodyFileLength bytes from bodyFileOffset, or
    // to the end when the length is 0. The file is never read whole.
    std::string bodyFile;
    uint64_t bodyFileOffset = 0;
    uint64_t bodyFileLength = 0;
    bool noCache = false;    // ask caches on the way not to answer from store
    bool followRedirects = true;
    unsigned allowedProtocols = 0; // 0: by the URL's scheme, as above
    double connectTimeoutMs = kDefaultConnectTimeoutMs;
    double timeoutMs = 0; // whole transfer; 0 = no limit beyond the connect and stall limits
    // Reply bodies above this many bytes fail the request; 0 = no limit.
    uint64_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Slower than kStallBytesPerSecond for this long fails the request
    // (whole seconds, rounded up); 0 = never.
    double stallTimeoutMs = kDefaultStallTimeoutMs;
    // The request holds a password, token or session: it follows no
    // redirect to another origin (scheme, host and port).
    bool carriesCredentials = false;

    HttpRequest() = default;
    explicit HttpRequest(std::string u) : url(std::move(u)) {}

    // Body of raw bytes or text; makes the request a POST.
    void setBody(std::string bytes, std::string type);
    // Form fields, url-encoded: the body of a POST, or the query of a GET.
    void setForm(const HttpHeaders& fields);
    void addHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }

    // The protocols this request may use (allowedProtocols, or the default for the URL).
    unsigned effectiveProtocols() const;
    // The protocols a redirect of this request may lead to: never a local
    // file, and only https from an https URL.
    unsigned redirectProtocols() const;
    // Lower-case scheme of the URL ("https"), empty when there is none.
    std::string scheme() const;

    // application/x-www-form-urlencoded form of the fields (space as %20).
    static std::string encodeForm(const HttpHeaders& fields);
    static std::string percentEncode(const std::string& s);
};

} // namespace pv
