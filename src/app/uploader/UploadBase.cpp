/*
 * Runs one file upload at a time and turns what the transport reports into upload events for the
 * connectors built on it. startUpload drops any earlier upload, announces the start and connects
 * four handlers; the status, completion or error that comes first settles the outcome. Those
 * handlers are virtual, so a connector can judge the answer by other means. Listeners are removed
 * before an outcome is told, so one upload is not settled twice.
 */
#include "app/uploader/UploadBase.h"

#include "app/dataStore/PlotletManagerEvent.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/KeyringSecureStore.h"
#include "platform/net/DataEvent.h"
#include "platform/net/FileUpload.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"

namespace {
LogSource source() { return LogSource::ofClass("uploader::UploadBase"); }
// Not owned: whoever sets a store keeps it alive until it is replaced or reset with nullptr.
pv::SecureStore* replacedStore = nullptr;
} // namespace

pv::SecureStore& UploadBase::secureStore() {
    static pv::KeyringSecureStore keyring;
    return replacedStore ? *replacedStore : keyring;
}

void UploadBase::setSecureStore(pv::SecureStore* store) { replacedStore = store; }

std::string UploadBase::uploadReply() const { return upload_ ? upload_->responseText() : std::string(); }

std::string UploadBase::redirectTarget() const { return upload_ ? upload_->redirectTarget() : std::string(); }

UploadBase::UploadBase() = default;

UploadBase::~UploadBase() {
    // The handlers capture this object, so they go before the cancel, which might otherwise still
    // reach them.
    listeners_.clear();
    if (upload_) upload_->cancel();
    pv::EventLoop::releaseLater(std::move(upload_));
}

bool UploadBase::uploading() const { return upload_ && upload_->uploading(); }

void UploadBase::startUpload(const FilePro& f, const std::string& url) {
    pv::HttpRequest request(url);
    request.followRedirects = true;
    startUpload(f, request);
}

void UploadBase::startUpload(const FilePro& f, const pv::HttpRequest& templ) {
    // The old upload is silenced before it is cancelled, so that none of its late events can be
    // taken for the new one's. Its release is deferred because a new upload may be started from
    // inside one of its own callbacks.
    stopListening();
    if (upload_) upload_->cancel();
    pv::EventLoop::releaseLater(std::move(upload_));
    file = f;
    lastStatus_ = 0;
    // Told before the new transfer exists, so uploading() is still false for a listener that asks
    // now.
    dispatchEvent(pv::Event(UPLOAD_START));

    // Works on a copy, leaving the caller's request as it was; a method set there is overwritten.
    pv::HttpRequest request = templ;
    request.method = "POST";
    request.addHeader("Content-Type", "multipart/form-data");

    upload_ = std::make_unique<pv::FileUpload>();
    listeners_ += upload_->on<pv::HttpStatusEvent>(pv::HttpStatusEvent::HTTP_STATUS, [this](pv::HttpStatusEvent& e) {
        onResponseStatus(e.status, e.redirected);
    });
    listeners_ += upload_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) { onCompleteUpload(); });
    listeners_ += upload_->on<pv::IOErrorEvent>(pv::IOErrorEvent::IO_ERROR, [this](pv::IOErrorEvent& e) {
        onTransportError(e.text);
    });
    listeners_ += upload_->on<pv::ProgressEvent>(pv::ProgressEvent::PROGRESS, [this](pv::ProgressEvent& e) {
        onProgressUpload(e);
    });
    upload_->upload(request, f.file().string(), FILE_FIELD, f.filename());
}

void UploadBase::stopListening() { listeners_.clear(); }

void UploadBase::cancelUpload() {
    if (!upload_) return;
    stopListening();
    upload_->cancel();
    pv::EventLoop::releaseLater(std::move(upload_));
    file.reset();
}

void UploadBase::onResponseStatus(int status, bool redirected) {
    // The status alone decides here. With the listeners gone, the completion or error that may
    // follow is not heard; the upload object stays, so its reply can still be read.
    stopListening();
    lastStatus_ = status;
    if (status >= 200 && status <= 299) {
        dispatchEvent(pv::Event(UPLOAD_COMPLETE));
        return;
    }
    SupportLog::report(source(), "upload refused with status " + std::to_string(status) +
                                     (redirected ? " after a redirect" : ""), 4);
    dispatchEvent(pv::Event(UPLOAD_FAIL));
    dispatchEvent(PlotletManagerEvent(PlotletManagerEvent::PLOTLET_ERROR_SAVE));
}

void UploadBase::onCompleteUpload() {
    // Every HTTP answer brings its status first, which decides; a completion
    // without one has no answer to judge and is no success.
    stopListening();
    if (lastStatus_ != 0) return;
    SupportLog::report(source(), "upload ended without an answer", 4);
    dispatchEvent(pv::Event(UPLOAD_FAIL));
}

void UploadBase::onProgressUpload(const pv::ProgressEvent& progress) {
    dispatchEvent(pv::ProgressEvent(progress.bytesLoaded, progress.bytesTotal));
}

void UploadBase::onTransportError(const std::string& text) {
    SupportLog::report(source(), "upload failed: " + text, 4);
    // A virtual call, so a connector's own cancelling runs too. It comes before the event, which
    // lets a listener start the next upload without having it cancelled here.
    cancelUpload();
    dispatchEvent(pv::Event(UPLOAD_FAIL));
}
