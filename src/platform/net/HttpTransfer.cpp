/*
 * Runs one HTTP or local file request over libcurl in short steps, driven by a poller on the event
 * loop. setup() checks the request, configures the handles and records a failure in setupError_
 * instead of reporting it; the first poll() passes it to the done hook. Otherwise poll() steps
 * libcurl, whose callbacks onHeader, onWrite, onRead and onProgress fill in the state, and then
 * tells the hooks: opened first, done last, response and progress between. The callbacks call no
 * hook themselves, so a hook may destroy the transfer without libcurl being on the stack.
 */
#include "platform/net/HttpTransfer.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace pv {
namespace {

bool initCurl() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
    return ok;
}

bool equalsNoCase(const std::string& a, const char* b) {
    std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// A line of nothing but white space comes out empty, which is how onHeader() recognises the "\r\n"
// that ends a header block.
std::string trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string protocolList(unsigned mask) {
    std::string s;
    auto add = [&](const char* p) {
        if (!s.empty()) s += ',';
        s += p;
    };
    if (mask & HttpRequest::Http) add("http");
    if (mask & HttpRequest::Https) add("https");
    if (mask & HttpRequest::File) add("file");
    return s;
}

unsigned protocolBit(const std::string& scheme) {
    if (scheme == "http") return HttpRequest::Http;
    if (scheme == "https") return HttpRequest::Https;
    if (scheme == "file") return HttpRequest::File;
    return 0;
}

long millis(double ms) { return ms > 0 ? long(std::min(ms, 2.0e9)) : 0; }

constexpr const char* kLog = "http";

// Under test (PENVELLA_LOOPBACK_ONLY set) only this machine is reachable,
// so a service address left at its real value fails at once and loudly.
bool loopbackOnly() {
    static const bool on = std::getenv("PENVELLA_LOOPBACK_ONLY") != nullptr;
    return on;
}

bool loopbackOrigin(const std::string& origin) {
    auto start = origin.find("://");
    if (start == std::string::npos) return false;
    std::string host = origin.substr(start + 3, origin.rfind(':') - start - 3);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// A return of 0 means the end of the file to libcurl, so a read error has to become an abort, or
// the part would seem to end normally.
std::size_t mimeRead(char* buffer, std::size_t size, std::size_t n, void* file) {
    auto* f = static_cast<std::FILE*>(file);
    std::size_t got = std::fread(buffer, 1, size * n, f);
    return got == 0 && std::ferror(f) ? CURL_READFUNC_ABORT : got;
}

// Lets libcurl rewind the file when it has to send the body again, for instance after a redirect.
int mimeSeek(void* file, curl_off_t offset, int origin) {
    return fseeko(static_cast<std::FILE*>(file), off_t(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// "scheme://host:port" of url resolved against base (base may be empty);
// empty when it does not parse.
std::string originOf(const std::string& base, const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string out;
    bool ok = base.empty() || curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK;
    ok = ok && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        out = std::string(scheme) + "://" + host + ":" + port;
        for (auto& c : out) c = char(std::tolower((unsigned char)c));
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return out;
}

// The URL as it may appear in a log: no user info, query or fragment.
std::string loggable(const std::string& url) {
    std::string s = url.substr(0, url.find_first_of("?#"));
    auto start = s.find("://");
    if (start != std::string::npos) {
        auto at = s.find('@', start + 3);
        auto slash = s.find('/', start + 3);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) s.erase(start + 3, at + 1 - (start + 3));
    }
    return s;
}

} // namespace

// Owns the libcurl handles and what they point to. libcurl does not copy errorBuffer, body or the
// header list, so they must live as long as the easy handle; the destructor therefore frees that
// handle before the list, the mime parts and the file.
struct HttpTransfer::Curl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string body;
    std::FILE* bodyFile = nullptr;
    uint64_t bodyLeft = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Curl() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
        if (mime) curl_mime_free(mime);
        if (bodyFile) std::fclose(bodyFile);
    }
};

HttpTransfer::HttpTransfer(EventLoop& loop, const HttpRequest& request, Hooks hooks) : hooks_(std::move(hooks)) {
    setup(loop, request, nullptr);
}

HttpTransfer::HttpTransfer(EventLoop& loop, const HttpRequest& request, const Upload& upload, Hooks hooks)
    : hooks_(std::move(hooks)) {
    setup(loop, request, &upload);
}

// Hooks run inside poll(), so the transfer can be destroyed while poll() is still on the stack.
// Clearing the flag, which poll() also holds through its own copy of alive_, tells it to leave
// without touching a member.
HttpTransfer::~HttpTransfer() {
    *alive_ = false;
    poller_.disconnect();
}

void HttpTransfer::setup(EventLoop& loop, const HttpRequest& request, const Upload* upload) {
    // Added before the checks, because a setup that returns early still needs poll() to report
    // setupError_.
    poller_ = loop.addPoller([this] { poll(); });
    upload_ = upload != nullptr;
    followRedirects_ = request.followRedirects;
    carriesCredentials_ = request.carriesCredentials;
    maxBody_ = request.maxBodyBytes;
    logURL_ = loggable(request.url);

    std::string scheme = request.scheme();
    unsigned allowed = request.effectiveProtocols();
    // An upload goes to a server; a local file is never its target.
    if (upload) allowed &= ~unsigned(HttpRequest::File);
    unsigned bit = protocolBit(scheme);
    if (scheme.empty()) {
        setupError_ = "not a URL: \"" + request.url + "\"";
        return;
    }
    if (!(bit & allowed)) {
        setupError_ = "protocol \"" + scheme + "\" is not allowed for this request";
        return;
    }
    uint64_t bodyFileLength = 0;
    if (!request.bodyFile.empty() && !upload) {
        std::error_code ec;
        uint64_t size = std::filesystem::is_regular_file(request.bodyFile, ec)
                            ? uint64_t(std::filesystem::file_size(request.bodyFile, ec))
                            : 0;
        if (ec || !std::filesystem::is_regular_file(request.bodyFile, ec) || request.bodyFileOffset > size) {
            setupError_ = "cannot read the file to send: " + request.bodyFile;
            return;
        }
        // With a file of 1000 bytes and an offset of 200, 800 are left: a length of 0 sends 800,
        // 300 sends 300, and 900 is an error. An offset equal to the size is accepted and leaves
        // an empty body.
        bodyFileLength = size - request.bodyFileOffset;
        if (request.bodyFileLength > 0) {
            if (request.bodyFileLength > bodyFileLength) {
                setupError_ = "the file to send is shorter than the part asked for: " + request.bodyFile;
                return;
            }
            bodyFileLength = request.bodyFileLength;
        }
    }
    if (upload) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(upload->filePath, ec)) {
            setupError_ = "cannot read the file to upload: " + upload->filePath;
            return;
        }
    }
    if (!initCurl()) {
        setupError_ = "the HTTP library could not start";
        return;
    }

    curl_ = std::make_unique<Curl>();
    CURL* e = curl_->easy = curl_easy_init();
    curl_->multi = curl_multi_init();
    if (!e || !curl_->multi) {
        setupError_ = "the HTTP library could not start a transfer";
        return;
    }
    if (loopbackOnly() && bit != HttpRequest::File && !loopbackOrigin(originOf({}, request.url))) {
        setupError_ = "only this machine may be reached under test: " + logURL_;
        Log::warn(kLog, setupError_);
        return;
    }
    if (request.carriesCredentials) {
        // Kept for sameOriginRedirect(); a request without an origin is refused, as its redirects
        // could not be compared with anything.
        origin_ = originOf({}, request.url);
        if (origin_.empty()) {
            setupError_ = "not a URL: \"" + logURL_ + "\"";
            return;
        }
    }
    // The restrictions must hold or the transfer must not run: a library
    // that refuses one of them would otherwise go unrestricted.
    auto must = [&](CURLcode code, const char* what) {
        // Keeps the first refusal; the check after the last must() call ends the setup before the
        // handle is added.
        if (code != CURLE_OK && setupError_.empty())
            setupError_ = std::string("the HTTP library refused to ") + what + ": " + curl_easy_strerror(code);
    };
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curl_->errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    must(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocolList(allowed).c_str()), "restrict protocols");
    // A redirect never leads to a local file, whatever the request allowed,
    // and an https request never drops to plain http.
    std::string redirectProtocols = protocolList(request.redirectProtocols() & allowed);
    bool follow = request.followRedirects && !redirectProtocols.empty();
    // onHeader() has to judge a 3xx answer the way libcurl will act on it. When no protocol is
    // left for redirects, libcurl does not follow, and the 3xx is then the final response rather
    // than a step on the way.
    followRedirects_ = follow;
    if (follow) must(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols.c_str()), "restrict redirects");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    must(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L), "check certificates");
    must(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L), "check host names");
    // Lets libcurl refuse a reply by its announced length before the body is read; onWrite()
    // counts the bytes for replies that announce none.
    if (maxBody_ > 0)
        must(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody_)), "limit the reply size");
    if (request.stallTimeoutMs > 0) {
        // 1500 ms becomes 1.5 and rounds up to 2 seconds, and 200 ms gives 1. libcurl takes whole
        // seconds here, and 0 would turn the check off.
        long seconds = std::max(1L, long(std::ceil(std::min(request.stallTimeoutMs, 2.0e9) / 1000)));
        must(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, HttpRequest::kStallBytesPerSecond), "limit stalls");
        must(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, seconds), "limit stalls");
    }
    if (!setupError_.empty()) return;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     millis(request.connectTimeoutMs > 0 ? request.connectTimeoutMs : HttpRequest::kDefaultConnectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millis(request.timeoutMs));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // Some hosts turn away clients that do not name themselves; a header
    // of the request's own takes precedence.
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Penvella");

    bool hasContentType = false;
    for (auto& [name, value] : request.headers) {
        if (equalsNoCase(name, "Content-Type")) {
            // The multipart boundary is ours to set; a bare "multipart/form-data"
            // from the caller would leave the server unable to split the body.
            if (upload) continue;
            hasContentType = true;
        }
        curl_->headers = curl_slist_append(curl_->headers, (name + ": " + value).c_str());
    }
    if (!hasContentType && !upload && !request.contentType.empty())
        curl_->headers = curl_slist_append(curl_->headers, ("Content-Type: " + request.contentType).c_str());
    if (request.noCache) {
        curl_->headers = curl_slist_append(curl_->headers, "Cache-Control: no-cache");
        curl_->headers = curl_slist_append(curl_->headers, "Pragma: no-cache");
    }
    // No waiting for "100 Continue" before sending a body.
    curl_->headers = curl_slist_append(curl_->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, curl_->headers);

    if (bit == HttpRequest::File) {
        // Local reads are plain reads, whatever the method said.
    } else if (upload) {
        curl_mime* mime = curl_->mime = curl_mime_init(e);
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, upload->fieldName.c_str());
        // Our own handle rather than curl's, so that it closes on exec.
        curl_->bodyFile = std::fopen(upload->filePath.c_str(), "rbe");
        struct stat st;
        if (!curl_->bodyFile || ::fstat(::fileno(curl_->bodyFile), &st) != 0) {
            setupError_ = "cannot read the file to upload: " + upload->filePath;
            return;
        }
        // The size comes from the open handle, so it belongs to the very file being read. No free
        // callback is given because Curl closes the file itself.
        curl_mime_data_cb(part, curl_off_t(st.st_size), &mimeRead, &mimeSeek, nullptr, curl_->bodyFile);
        std::string fileName = upload->fileName.empty()
                                   ? std::filesystem::path(upload->filePath).filename().string()
                                   : upload->fileName;
        curl_mime_filename(part, fileName.c_str());
        curl_mime_type(part, "application/octet-stream");
        for (auto& [name, value] : upload->fields) {
            curl_mimepart* field = curl_mime_addpart(mime);
            curl_mime_name(field, name.c_str());
            curl_mime_data(field, value.data(), value.size());
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, mime);
    } else if (!request.bodyFile.empty()) {
        curl_->bodyFile = std::fopen(request.bodyFile.c_str(), "rbe");
        if (!curl_->bodyFile || fseeko(curl_->bodyFile, off_t(request.bodyFileOffset), SEEK_SET) != 0) {
            setupError_ = "cannot read the file to send: " + request.bodyFile;
            return;
        }
        upload_ = true;
        curl_->bodyLeft = bodyFileLength;
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &HttpTransfer::onRead);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(bodyFileLength));
        curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
        // CURLOPT_UPLOAD already means PUT, so the default method GET goes out as PUT; another
        // method, such as POST, replaces just the verb.
        if (request.method != "PUT" && request.method != "GET")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_->body = request.body;
        if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // An empty POST still needs these options to go out as a POST, while a DELETE without a
        // body skips them. libcurl does not copy POSTFIELDS, hence the copy kept in curl_->body,
        // and the explicit size lets a body contain zero bytes.
        if (request.method == "POST" || !curl_->body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(curl_->body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, curl_->body.data());
        }
    }
    if (curl_multi_add_handle(curl_->multi, e) != CURLM_OK) setupError_ = "the HTTP library refused the transfer";
}

std::size_t HttpTransfer::onWrite(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<HttpTransfer*>(self);
    std::size_t bytes = size * n;
    t->received_ += bytes;
    t->moved_ += bytes;
    // With a limit of 10, pieces of 8 and 4 make 12 and stop the transfer, while exactly 10
    // passes. Taking fewer bytes than offered makes libcurl fail with a general write error, so
    // refusal_ keeps the real reason for poll().
    if (t->maxBody_ > 0 && t->received_ > t->maxBody_) {
        t->refusal_ = "reply larger than the limit of " + std::to_string(t->maxBody_) + " bytes";
        return 0;
    }
    t->body_.insert(t->body_.end(), data, data + bytes);
    if (!t->upload_) t->loaded_ = t->body_.size();
    return bytes;
}

std::size_t HttpTransfer::onRead(char* buffer, std::size_t size, std::size_t n, void* self) {
    auto* c = static_cast<HttpTransfer*>(self)->curl_.get();
    // Ends at the asked-for part even when the file goes on: with bodyLeft at 300 a larger buffer
    // gets at most 300 bytes, and once bodyLeft is 0 the return of 0 ends the body.
    std::size_t want = std::size_t(std::min<uint64_t>(size * n, c->bodyLeft));
    if (want == 0) return 0;
    std::size_t got = std::fread(buffer, 1, want, c->bodyFile);
    // A file that shrank under us would otherwise send a short body as if whole.
    if (got == 0) return CURL_READFUNC_ABORT;
    c->bodyLeft -= got;
    static_cast<HttpTransfer*>(self)->moved_ += got;
    return got;
}

// libcurl hands over one header line a call, for interim responses as well as the final one. A
// status line starts a new set and a blank line closes it; an interim set is dropped when the next
// status line comes.
std::size_t HttpTransfer::onHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<HttpTransfer*>(self);
    std::size_t bytes = size * n;
    t->moved_ += bytes;
    std::string line = trim(std::string(data, bytes));
    if (line.rfind("HTTP/", 0) == 0) {
        auto space = line.find(' ');
        t->currentStatus_ = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        t->currentHeaders_.clear();
    } else if (line.empty()) {
        int s = t->currentStatus_;
        bool hasLocation = std::any_of(t->currentHeaders_.begin(), t->currentHeaders_.end(),
                                       [](auto& h) { return equalsNoCase(h.first, "Location"); });
        // A 302 without Location leads nowhere, so it counts as final even when redirects are
        // followed.
        bool redirect = s >= 300 && s < 400 && t->followRedirects_ && hasLocation;
        bool interim = (s >= 100 && s < 200) || redirect;
        // Checked as the redirect's own headers end, before libcurl contacts the new address;
        // returning 0 for a line that has bytes makes it give up.
        if (redirect && loopbackOnly() && !loopbackOrigin(t->redirectOrigin())) {
            t->refusal_ = "only this machine may be reached under test: a redirect led elsewhere";
            return 0;
        }
        if (redirect && t->carriesCredentials_ && !t->sameOriginRedirect()) {
            t->refusal_ = "redirect to another origin refused: the request carries credentials";
            return 0;
        }
        if (!interim) {
            t->finalHeaders_ = t->currentHeaders_;
            t->status_ = s;
            t->finalHeadersIn_ = true;
        }
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        t->currentHeaders_.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return bytes;
}

// Stores the figures for poll() to tell later; any return value but 0 would abort the transfer.
int HttpTransfer::onProgress(void* self, int64_t dlTotal, int64_t, int64_t ulTotal, int64_t ulNow) {
    auto* t = static_cast<HttpTransfer*>(self);
    if (t->upload_) {
        t->loaded_ = uint64_t(std::max<int64_t>(0, ulNow));
        t->total_ = uint64_t(std::max<int64_t>(0, ulTotal));
    } else if (t->finalHeadersIn_ || t->status_ == 0) {
        t->total_ = uint64_t(std::max<int64_t>(0, dlTotal));
    }
    return 0;
}

std::string HttpTransfer::redirectOrigin() const {
    std::string location;
    for (auto& [name, value] : currentHeaders_)
        if (equalsNoCase(name, "Location")) location = value;
    char* current = nullptr;
    curl_easy_getinfo(curl_->easy, CURLINFO_EFFECTIVE_URL, &current);
    // A relative Location is resolved against the address of the current hop, not the first URL.
    // The string behind current belongs to the handle and must not be freed here.
    return originOf(current ? current : "", location);
}

bool HttpTransfer::sameOriginRedirect() const {
    std::string target = redirectOrigin();
    return !target.empty() && target == origin_;
}

void HttpTransfer::readInfo() {
    long code = 0;
    curl_easy_getinfo(curl_->easy, CURLINFO_RESPONSE_CODE, &code);
    // The status taken from the final headers stands; libcurl's code fills in when a transfer
    // ended before them, and 0 leaves status_ alone.
    if (!finalHeadersIn_ && code) status_ = int(code);
    curl_easy_getinfo(curl_->easy, CURLINFO_REDIRECT_COUNT, &redirects_);
    char* url = nullptr;
    curl_easy_getinfo(curl_->easy, CURLINFO_EFFECTIVE_URL, &url);
    if (url) responseURL_ = url;
    char* redirect = nullptr;
    curl_easy_getinfo(curl_->easy, CURLINFO_REDIRECT_URL, &redirect);
    redirectURL_ = redirect && status_ >= 300 && status_ < 400 ? redirect : "";
}

void HttpTransfer::poll() {
    auto alive = alive_;
    if (!opened_ && setupError_.empty()) {
        opened_ = true;
        // Copied so that the callable survives if it destroys the transfer; after that, only the
        // local alive may be read.
        if (auto hook = hooks_.opened) {
            hook();
            if (!*alive) return;
        }
    }
    if (!setupError_.empty()) {
        // Taken off the loop before done runs, because the hook may destroy the transfer. The code
        // -1 marks a failed setup, as libcurl's own codes are not negative.
        poller_.disconnect();
        Result r;
        r.errorCode = -1;
        r.error = setupError_;
        if (auto hook = hooks_.done) hook(r);
        return;
    }

    // A turn keeps the transfer going while bytes move, for a few
    // milliseconds at most: one step a turn would tie a large body's speed
    // to the loop's pace rather than the network's.
    int running = 0;
    auto turnStart = std::chrono::steady_clock::now();
    for (int step = 0; step < 256; ++step) {
        uint64_t before = moved_;
        curl_multi_perform(curl_->multi, &running);
        // Stops when the transfer has ended, when a step counted no bytes and another would just
        // spin, or when final headers are in that the response hook has not been told of.
        if (!running || moved_ == before || finalHeadersIn_ != responseTold_) break;
        if (std::chrono::steady_clock::now() - turnStart > std::chrono::milliseconds(5)) break;
    }

    // Returns false only if the hook destroyed the transfer, and the caller must then return at
    // once. Without an HTTP status, as for a local file, there is no response to tell and polling
    // goes on.
    auto tellResponse = [&] {
        if (responseTold_) return true;
        readInfo();
        if (status_ <= 0) return true;
        responseTold_ = true;
        if (auto hook = hooks_.response) hook();
        return *alive;
    };
    auto tellProgress = [&] {
        // Unchanged figures are not told twice. The told values are stored before the hook runs,
        // since members may be gone after it.
        if (loaded_ == toldLoaded_ && total_ == toldTotal_) return true;
        if (loaded_ == 0 && total_ == 0) return true;
        toldLoaded_ = loaded_;
        toldTotal_ = total_;
        if (auto hook = hooks_.progress) hook(loaded_, total_);
        return *alive;
    };

    if (finalHeadersIn_ && !tellResponse()) return;
    if (!tellProgress()) return;

    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(curl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURLcode code = msg->data.result;
        Result r;
        // Also true for a 404: it says that the exchange completed, and judging the status is left
        // to the hook, as FileUpload does.
        r.ok = code == CURLE_OK;
        if (!r.ok) {
            r.errorCode = int(code);
            // The most exact reason wins: our own refusal, then libcurl's message for this
            // transfer, then the general text for the code.
            r.error = !refusal_.empty()        ? refusal_
                      : curl_->errorBuffer[0] ? std::string(curl_->errorBuffer)
                                              : curl_easy_strerror(code);
            if (code == CURLE_FILESIZE_EXCEEDED)
                r.error = "reply larger than the limit of " + std::to_string(maxBody_) + " bytes";
            if (!refusal_.empty() || code == CURLE_FILESIZE_EXCEEDED || code == CURLE_OPERATION_TIMEDOUT ||
                code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS)
                Log::warn(kLog, logURL_ + ": " + r.error);
        }
        // A transfer that failed after its final headers still tells the response before done; one
        // that failed earlier skips that hook but reads the status and URLs, so that done finds
        // them up to date.
        if (r.ok || finalHeadersIn_) {
            if (!tellResponse()) return;
        } else {
            readInfo();
        }
        if (!tellProgress()) return;
        poller_.disconnect();
        // The hook may destroy the transfer, as FileUpload's does, so the return has to follow
        // directly.
        if (auto hook = hooks_.done) hook(r);
        return;
    }
}

} // namespace pv
