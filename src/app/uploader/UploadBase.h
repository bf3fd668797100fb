#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"

#include <memory>
#include <optional>
#include <string>

namespace pv {
class FileUpload;
struct HttpRequest;
class ProgressEvent;
class SecureStore;
} // namespace pv

// The base of the upload connectors: their event names and the upload of
// one file as a multipart POST in the form field "file".
//
// An upload is complete only when the final answer is a success (2xx).
// Redirects are followed; a redirect whose target does not answer with
// success, or a redirect that leads nowhere, is a failed upload.
class UploadBase : public pv::EventDispatcher {
public:
    static constexpr const char* LOGIN_OK = "login_ok";
    static constexpr const char* LOGGED_OUT = "logged_out";
    static constexpr const char* LOGIN_FAIL = "login_fail";
    static constexpr const char* UPLOAD_START = "upload_start";
    static constexpr const char* UPLOAD_COMPLETE = "upload_complete";
    static constexpr const char* UPLOAD_FAIL = "upload_fail";
    static constexpr const char* FILE_FIELD = "file";

    UploadBase();
    ~UploadBase() override;

    void startUpload(const FilePro& file, const std::string& url);
    // Stops a running upload and forgets its file; nothing when idle.
    virtual void cancelUpload();
    bool uploading() const;

    // The file being uploaded, or none.
    std::optional<FilePro> file;
    // The status of the last answer that arrived (0 before any).
    int lastStatus() const { return lastStatus_; }

    // The platform's secure storage that the connectors remember secrets
    // in: the desktop keyring unless replaced (nullptr gives it back).
    static pv::SecureStore& secureStore();
    static void setSecureStore(pv::SecureStore* store);

protected:
    // The same with the caller's request (its address, redirect rule and
    // time-outs); the method and the multipart type are ours.
    void startUpload(const FilePro& file, const pv::HttpRequest& request);
    // Where the last answer's redirect pointed, when it was not followed.
    std::string redirectTarget() const;
    // The body of the last answer, once it is in.
    std::string uploadReply() const;
    // Stops hearing the running upload (its outcome is decided).
    void cancelListening() { stopListening(); }
    virtual void onCompleteUpload();
    virtual void onProgressUpload(const pv::ProgressEvent& progress);
    // A transport error: the upload is cancelled and "upload_fail" told.
    virtual void onTransportError(const std::string& text);
    virtual void onResponseStatus(int status, bool redirected);

private:
    void stopListening();

    std::unique_ptr<pv::FileUpload> upload_;
    pv::Connections listeners_;
    int lastStatus_ = 0;
};
