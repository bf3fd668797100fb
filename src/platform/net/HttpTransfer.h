#pragma once
#include "platform/core/Connection.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;

// One libcurl transfer driven by a poller on the loop. Everything the
// transfer reports is handed to the hooks from the poller, after curl has
// returned, in this order: opened, response (the final status and headers
// are in), progress..., done. A hook may destroy the transfer; nothing runs
// after that. Setup errors (a refused protocol, a missing upload file) are
// reported through done alone on the first turn, never thrown.
class HttpTransfer {
public:
    struct Result {
        bool ok = false;     // the transfer finished (whatever the HTTP status)
        int errorCode = 0;   // curl's code when not ok
        std::string error;   // readable reason when not ok
    };
    struct Hooks {
        std::function<void()> opened;
        std::function<void()> response;
        std::function<void(uint64_t loaded, uint64_t total)> progress;
        std::function<void(const Result&)> done;
    };
    // A one-file multipart upload: the file under fieldName, then the extra fields.
    struct Upload {
        std::string filePath;
        std::string fieldName = "Filedata";
        std::string fileName; // empty: the file's own name
        HttpHeaders fields;
    };

    HttpTransfer(EventLoop& loop, const HttpRequest& request, Hooks hooks);
    HttpTransfer(EventLoop& loop, const HttpRequest& request, const Upload& upload, Hooks hooks);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    int status() const { return status_; }
    bool redirected() const { return redirects_ > 0; }
    const std::string& responseURL() const { return responseURL_; }
    // Where a redirect that was not followed leads (resolved), else "".
    const std::string& redirectURL() const { return redirectURL_; }
    const HttpHeaders& responseHeaders() const { return finalHeaders_; }
    std::vector<uint8_t>& body() { return body_; }

private:
    struct Curl;
    void setup(EventLoop& loop, const HttpRequest& request, const Upload* upload);
    void poll();
    void readInfo();
    bool sameOriginRedirect() const;
    std::string redirectOrigin() const;
    static std::size_t onWrite(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t n, void* self);
    static int onProgress(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);

    std::unique_ptr<Curl> curl_;
    Hooks hooks_;
    Connection poller_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool upload_ = false;
    bool followRedirects_ = true;
    bool carriesCredentials_ = false;
    std::string origin_;      // scheme://host:port of the request, for redirect checks
    std::string logURL_;      // the URL without query or user info
    uint64_t maxBody_ = 0;
    uint64_t received_ = 0;
    uint64_t moved_ = 0;      // bytes in either direction, to tell a turn that made progress
    std::string refusal_;     // why a hook stopped the transfer (body cap, redirect)
    std::string setupError_;
    bool opened_ = false;
    bool responseTold_ = false;
    bool finalHeadersIn_ = false;
    int status_ = 0;
    long redirects_ = 0;
    std::string responseURL_;
    std::string redirectURL_;
    HttpHeaders currentHeaders_;
    HttpHeaders finalHeaders_;
    int currentStatus_ = 0;
    std::vector<uint8_t> body_;
    uint64_t loaded_ = 0, total_ = 0;
    uint64_t toldLoaded_ = UINT64_MAX, toldTotal_ = UINT64_MAX;
};

} // namespace pv
