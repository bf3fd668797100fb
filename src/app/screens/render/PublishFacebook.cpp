/*
 * Takes a movie through one Facebook upload with a title and a description. The tick checks the
 * title, signs in unless an earlier upload has already started in this run, and sends a copy of
 * the movie made when the dialog opened. UploadFacebook handles sign-in and transfer and answers
 * by events, which drive the messages, the progress and the lock on the content. Closing cancels
 * both stages and drops the listeners before the uploader is released.
 */
#include "app/screens/render/PublishFacebook.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/ActivityLog.h"
#include "app/regionalise/GetText.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/uploader/UploadFacebook.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/net/ProgressEvent.h"
#include "platform/web/WebView.h"

namespace {
const char* const kClassName = "screens.render::PublishFacebook";

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
} // namespace

// Shared by all dialogs of this class, so a second one in the same run can skip the sign-in.
bool PublishFacebook::loggedIn = false;

PublishFacebook::PublishFacebook(const FilePro& file, const std::string& title,
                                 std::function<std::unique_ptr<pv::WebView>()> makeWebView)
    : DialogBase(IconSendSocial, true, true, WIDTH, HEIGHT, false, 20, false, true, kClassName) {
    topText(GetText::message("publishfacebook_publish_to_wall"));
    // The copy may be missing. That is not reported here but in loginOK, when there should be
    // something to send.
    filePro = UploadFacebook::copyMovie(file);
    uploadFacebook = std::make_unique<UploadFacebook>();
    // Without a factory from the caller the uploader keeps its own.
    if (makeWebView) uploadFacebook->makeWebView = std::move(makeWebView);
    connector_ += uploadFacebook->addEventListener(UploadBase::LOGIN_OK, [this](pv::Event&) { loginOK(); });
    connector_ += uploadFacebook->addEventListener(UploadBase::LOGIN_FAIL, [this](pv::Event&) { loginFail(); });
    connector_ += uploadFacebook->addEventListener(UploadBase::UPLOAD_START, [this](pv::Event&) { uploadStarted(); });
    connector_ += uploadFacebook->addEventListener(pv::ProgressEvent::PROGRESS, [this](pv::Event& e) {
        auto& p = static_cast<pv::ProgressEvent&>(e);
        // The test avoids dividing by zero while the total is unknown, and the casts keep the
        // fraction: 25 of 100 bytes gives 0.25, where whole numbers would give 0.
        if (p.bytesTotal > 0) setDialogProgress(double(p.bytesLoaded) / double(p.bytesTotal));
    });
    connector_ += uploadFacebook->addEventListener(UploadBase::UPLOAD_COMPLETE,
                                                   [this](pv::Event&) { videoUploadedToFacebook(); });
    connector_ += uploadFacebook->addEventListener(UploadBase::UPLOAD_FAIL, [this](pv::Event&) { uploadFailed(); });
    vidTitle = std::make_shared<PowerInput>(GetText::message("publishfacebook_plotlet_title"), title);
    vidDesc = std::make_shared<PowerInput>(GetText::message("publishfacebook_plotlet_description"), "");
    addContentChild(vidTitle, Alignment::ALIGN_TOP);
    addContentChild(vidDesc, Alignment::ALIGN_TOP);
    addCross();
    addTick([this](pv::MouseEvent*) { validateAndUpload(); }, false);
}

// Ends the uploader's events before the members they use are destroyed.
PublishFacebook::~PublishFacebook() { connector_.clear(); }

void PublishFacebook::botText(const std::string& message) {
    bottom_ = message;
    DialogBase::botText(message);
}

void PublishFacebook::validateAndUpload() {
    // Also covers the time after hide(), which gives the uploader away.
    if (hiding() || !uploadFacebook) return;
    if (blank(vidTitle->text())) {
        vidTitle->setError(true);
        botText(GetText::message("publishfacebook_specify_name"));
        return;
    }
    vidTitle->setError(false);
    botText("");
    // Keeps title and description as they are while sign-in and upload run. A failure at either
    // stage unlocks them.
    content().setMouseChildren(false);
    if (!loggedIn) {
        // Signing out first makes the sign-in start afresh instead of from a session left behind.
        uploadFacebook->logout();
        uploadFacebook->login();
    } else {
        loginOK();
    }
}

void PublishFacebook::loginOK() {
    if (hiding() || !uploadFacebook) return; // a sign-in after the close starts nothing
    botText(GetText::message("publishfacebook_login_ok"));
    if (!filePro) {
        SupportLog::report(source(), "loginOK: no copy of the movie to send", 4);
        // Goes through the usual failure path, so the content is unlocked and the failure is
        // logged as for a broken upload.
        uploadFailed();
        return;
    }
    uploadFacebook->uploadVideo(*filePro, vidTitle->text(), vidDesc->text());
}

// loggedIn is still false here, so the next tick signs in again.
void PublishFacebook::loginFail() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("publishfacebook_login_fail_dialog_title"),
                        GetText::message("publishfacebook_login_fail_dialog_text"), false, true);
    botText("Login error");
    content().setMouseChildren(true);
}

void PublishFacebook::uploadStarted() {
    if (hiding()) return;
    botText(GetText::message("publishfacebook_uploading"));
    // Set when the upload starts, not at loginOK: a sign-in that never led to an upload is asked
    // for again.
    loggedIn = true;
}

void PublishFacebook::videoUploadedToFacebook() {
    if (hiding()) return;
    ActivityLog::log("plotlet", "publish", "facebook", "Success");
    InstantDialog::show(GetText::message("publishfacebook_uploaded_dialog_title"),
                        GetText::message("publishfacebook_uploaded_dialog_text"), true, false);
    // Called from within the uploader's own event, so hide() must not delete the uploader on the
    // spot.
    hide();
}

// loggedIn is left alone: if the upload had started, another tick goes straight to sending.
void PublishFacebook::uploadFailed() {
    if (hiding()) return;
    botText(GetText::message("publishfacebook_upload_failed"));
    content().setMouseChildren(true);
    setDialogProgress(0);
    ActivityLog::log("plotlet", "publish", "facebook", "Fail");
}

void PublishFacebook::hide(bool animated) {
    if (hiding()) return;
    try {
        if (uploadFacebook) {
            uploadFacebook->cancelUpload();
            // The dialog can be closed during the sign-in as well as during the upload, so both
            // are cancelled.
            uploadFacebook->cancelLogin();
        }
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("hide: ") + e.what(), 4);
    }
    // From here the uploader can no longer call into the dialog, though it lives on until the
    // event loop releases it.
    connector_.clear();
    pv::EventLoop::releaseLater(std::move(uploadFacebook));
    VantrelBus::tell(PublishShareVideo::MSG_HIDE_ALL_RENDER_DIALOGS);
    DialogBase::hide(animated);
}
