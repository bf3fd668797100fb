/*
 * Wraps one HttpTransfer at a time and turns its hooks into events, copying the results into the
 * loader so they outlive the transfer. Whether transfer_ is set is what tells that a load is under
 * way.
 */
#include "platform/net/URLLoader.h"

#include "platform/core/EventLoop.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"

namespace pv {

URLLoader::URLLoader(EventLoop& loop) : loop_(loop) {}
URLLoader::URLLoader() : loop_(EventLoop::current()) {}

URLLoader::~URLLoader() {
    *alive_ = false;
    transfer_.reset();
}

// Results already copied stay readable after this; load() is what clears them.
void URLLoader::close() { transfer_.reset(); }

void URLLoader::load(const HttpRequest& request) {
    close();
    data_.clear();
    status_ = 0;
    redirected_ = false;
    responseURL_.clear();
    responseHeaders_.clear();
    bytesLoaded_ = bytesTotal_ = 0;

    HttpTransfer::Hooks hooks;
    hooks.opened = [this] { dispatchEvent(Event(Event::OPEN)); };
    hooks.response = [this] {
        status_ = transfer_->status();
        redirected_ = transfer_->redirected();
        responseURL_ = transfer_->responseURL();
        responseHeaders_ = transfer_->responseHeaders();
        dispatchEvent(HttpStatusEvent(status_, redirected_, responseURL_, responseHeaders_));
    };
    hooks.progress = [this](uint64_t loaded, uint64_t total) {
        bytesLoaded_ = loaded;
        bytesTotal_ = total;
        dispatchEvent(ProgressEvent(loaded, total));
    };
    hooks.done = [this](const HttpTransfer::Result& r) {
        // Take what the transfer holds, then let it go before telling anyone,
        // so a listener may load again or destroy us.
        data_ = std::move(transfer_->body());
        status_ = transfer_->status();
        redirected_ = transfer_->redirected();
        // A transfer that fails during setup reports done without response, so the URL may not
        // have been copied yet.
        if (responseURL_.empty()) responseURL_ = transfer_->responseURL();
        std::unique_ptr<HttpTransfer> finished = std::move(transfer_);
        // Status 0, where no HTTP status arrived, also counts as complete if the transfer went
        // through.
        if (r.ok && status_ < 400) {
            dispatchEvent(Event(Event::COMPLETE));
        } else if (r.ok) {
            dispatchEvent(IOErrorEvent("HTTP status " + std::to_string(status_), 0, status_));
        } else {
            dispatchEvent(IOErrorEvent(r.error, r.errorCode, status_));
        }
        // `finished` is destroyed here; it no longer calls anything.
    };
    // The hooks read transfer_, which works because they run from the poller on a later turn,
    // after this assignment.
    transfer_ = std::make_unique<HttpTransfer>(loop_, request, std::move(hooks));
}

} // namespace pv
