#pragma once
#include "platform/core/EventDispatcher.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;
class HttpTransfer;

// Loads one request at a time over HTTP(S), or reads a file:// URL.
// Events, in order: "open" (once the transfer has started), "httpStatus" (HttpStatusEvent, HTTP only),
// "progress" (ProgressEvent, bytes received), then either "complete" (the
// body is in data()/text()) or "ioError" (IOErrorEvent). A final status of
// 400 or above ends in "ioError" after "httpStatus"; the body the server
// sent is still readable. close() stops a load with no further events.
class URLLoader : public EventDispatcher {
public:
    explicit URLLoader(EventLoop& loop);
    URLLoader();
    ~URLLoader() override;

    // Starts the request, first closing a load still under way. Never throws:
    // a request that cannot start ends in "ioError" on a later turn.
    void load(const HttpRequest& request);
    void close();
    bool loading() const { return transfer_ != nullptr; }

    const std::vector<uint8_t>& data() const { return data_; }
    std::string text() const { return std::string(data_.begin(), data_.end()); }
    int status() const { return status_; }
    bool redirected() const { return redirected_; }
    const std::string& responseURL() const { return responseURL_; }
    const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    uint64_t bytesLoaded() const { return bytesLoaded_; }
    uint64_t bytesTotal() const { return bytesTotal_; }

private:
    EventLoop& loop_;
    std::unique_ptr<HttpTransfer> transfer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<uint8_t> data_;
    int status_ = 0;
    bool redirected_ = false;
    std::string responseURL_;
    HttpHeaders responseHeaders_;
    uint64_t bytesLoaded_ = 0, bytesTotal_ = 0;
};

} // namespace pv
