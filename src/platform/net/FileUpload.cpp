/*
 * Turns one HttpTransfer into events: upload() clears the kept results, builds a POST and passes
 * hooks that copy the transfer's state into members before dispatching. Those members outlive the
 * transfer, so the status and response text stay readable until the next upload(). transfer_
 * doubles as the running flag and is therefore emptied before an outcome is told.
 */
#include "platform/net/FileUpload.h"

#include "platform/core/EventLoop.h"
#include "platform/net/DataEvent.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"

namespace pv {

FileUpload::FileUpload(EventLoop& loop) : loop_(loop) {}
FileUpload::FileUpload() : loop_(EventLoop::current()) {}
FileUpload::~FileUpload() { transfer_.reset(); }

void FileUpload::cancel() { transfer_.reset(); }

void FileUpload::upload(const HttpRequest& request, const std::string& filePath, const std::string& fieldName,
                        const std::string& fileName, const HttpHeaders& fields) {
    // Drops a running transfer first, so that its hooks cannot write into the results cleared
    // below.
    cancel();
    status_ = 0;
    redirected_ = false;
    redirectTarget_.clear();
    response_.clear();

    HttpRequest post = request;
    post.method = "POST";
    HttpTransfer::Upload up;
    up.filePath = filePath;
    up.fieldName = fieldName.empty() ? "Filedata" : fieldName;
    up.fileName = fileName;
    up.fields = fields;

    HttpTransfer::Hooks hooks;
    hooks.opened = [this] { dispatchEvent(Event(Event::OPEN)); };
    hooks.progress = [this](uint64_t sent, uint64_t total) { dispatchEvent(ProgressEvent(sent, total)); };
    hooks.response = [this] {
        status_ = transfer_->status();
        redirected_ = transfer_->redirected();
        redirectTarget_ = transfer_->redirectURL();
        dispatchEvent(HttpStatusEvent(status_, redirected_, transfer_->responseURL(), transfer_->responseHeaders()));
    };
    hooks.done = [this](const HttpTransfer::Result& r) {
        auto& body = transfer_->body();
        response_.assign(body.begin(), body.end());
        status_ = transfer_->status();
        redirected_ = transfer_->redirected();
        redirectTarget_ = transfer_->redirectURL();
        // Moved out before dispatching, so listeners see uploading() as false and may call
        // upload() again, while this local keeps the transfer alive until the lambda ends.
        std::unique_ptr<HttpTransfer> finished = std::move(transfer_);
        // A 404 arrives with r.ok true, since the exchange itself worked, and becomes an error
        // with code 0.
        if (r.ok && status_ < 400)
            dispatchEvent(DataEvent(Event::COMPLETE, response_));
        else if (r.ok)
            dispatchEvent(IOErrorEvent("HTTP status " + std::to_string(status_), 0, status_));
        else
            dispatchEvent(IOErrorEvent(r.error, r.errorCode, status_));
    };
    transfer_ = std::make_unique<HttpTransfer>(loop_, post, up, std::move(hooks));
}

} // namespace pv
