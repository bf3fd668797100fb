#pragma once
#include "platform/core/EventDispatcher.h"
#include "platform/net/HttpRequest.h"

#include <memory>
#include <string>

namespace pv {

class EventLoop;
class HttpTransfer;

// Sends one file as a multipart/form-data POST. Events, in order: "open",
// "progress" (ProgressEvent, bytes of the request body sent), "httpStatus"
// (HttpStatusEvent: the final response's status and whether a redirect was
// followed to reach it), then "complete" (DataEvent whose data is the
// response body) or "ioError". A final status of 400 or above ends in
// "ioError". cancel() stops the upload with no further events.
class FileUpload : public EventDispatcher {
public:
    explicit FileUpload(EventLoop& loop);
    FileUpload();
    ~FileUpload() override;

    // The request gives the address, headers, redirect rule and time-outs;
    // the method is POST. Any Content-Type header of the request is replaced
    // by the multipart type with its boundary. `fields` follow the file part.
    // Starts afresh when an upload is running.
    void upload(const HttpRequest& request, const std::string& filePath, const std::string& fieldName = "Filedata",
                const std::string& fileName = "", const HttpHeaders& fields = {});
    void cancel();
    bool uploading() const { return transfer_ != nullptr; }

    int status() const { return status_; }
    bool redirected() const { return redirected_; }
    // With redirects not followed: where the final 3xx answer pointed
    // (resolved against the request), unfetched; "" otherwise.
    const std::string& redirectTarget() const { return redirectTarget_; }
    const std::string& responseText() const { return response_; }

private:
    EventLoop& loop_;
    std::unique_ptr<HttpTransfer> transfer_;
    int status_ = 0;
    bool redirected_ = false;
    std::string redirectTarget_;
    std::string response_;
};

} // namespace pv
