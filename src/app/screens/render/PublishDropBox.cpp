/*
 * Takes a movie through one Dropbox upload: title check, sign-in if needed, transfer and report.
 * UploadDropBox does the work and answers by events; it asks for the sign-in page through two
 * callbacks, and the overlay's outcome is handed back to it, not acted on here. The content is
 * locked from an accepted title until a failure unlocks it for another try. Closing cancels the
 * upload and drops the listeners before the uploader is released, so the handlers check for a
 * closing dialog first.
 */
#include "app/screens/render/PublishDropBox.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/ActivityLog.h"
#include "app/regionalise/GetText.h"
#include "app/screens/render/DropBoxLoginScreen.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/uploader/UploadDropBox.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/web/WebView.h"

namespace {
const char* const kClassName = "screens.render::PublishDropBox";

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
} // namespace

PublishDropBox::PublishDropBox(const FilePro& file, const std::string& title,
                               std::function<std::unique_ptr<pv::WebView>()> makeWebView)
    : DialogBase(IconSendDropBox, true, true, WIDTH, HEIGHT, false, 20, false, true, kClassName), filePro(file),
      makeWebView_(std::move(makeWebView)) {
    topText(GetText::message("publishdropbox_upload_to_dropbox"));
    vidTitle = std::make_shared<PowerInput>(GetText::message("publishdropbox_plotlet_title"), title);
    addContentChild(vidTitle, Alignment::ALIGN_TOP);
    uploadDropBox = std::make_unique<UploadDropBox>();
    // The uploader decides when the page is shown and closed; the dialog owns the overlay.
    uploadDropBox->showLoginScreen = [this](const std::string& url) { showLoginScreen(url); };
    uploadDropBox->closeLoginScreen = [this] { closeLoginScreen(); };
    connector_ += uploadDropBox->addEventListener(UploadBase::LOGIN_OK, [this](pv::Event&) { loginOK(); });
    connector_ += uploadDropBox->addEventListener(UploadBase::LOGIN_FAIL, [this](pv::Event&) { loginFail(); });
    connector_ += uploadDropBox->addEventListener(UploadBase::UPLOAD_COMPLETE,
                                                  [this](pv::Event&) { videoUploadedToDropbox(); });
    connector_ += uploadDropBox->addEventListener(UploadBase::UPLOAD_FAIL, [this](pv::Event&) { uploadFailed(); });
    addCross();
    addTick([this](pv::MouseEvent*) { validateAndUpload(); }, false);
}

PublishDropBox::~PublishDropBox() {
    // Listeners go first, so nothing the members send while being destroyed reaches a dialog that
    // is half gone.
    connector_.clear();
    overlayListeners_.clear();
}

void PublishDropBox::botText(const std::string& message) {
    // Kept as well as shown, so bottomMessage() can give it back.
    bottom_ = message;
    DialogBase::botText(message);
}

void PublishDropBox::validateAndUpload() {
    if (hiding() || !uploadDropBox) return;
    if (trimmed(vidTitle->text()).empty()) {
        vidTitle->setError(true);
        botText(GetText::message("publishdropbox_specify_name"));
        return;
    }
    vidTitle->setError(false);
    botText("");
    // Stops edits to the title while sign-in and upload run. Both loginFail and uploadFailed undo
    // it.
    content().setMouseChildren(false);
    // With access already granted the sign-in is skipped and loginOK is called directly; otherwise
    // it follows from the LOGIN_OK event.
    if (!UploadDropBox::checkAccpetState())
        uploadDropBox->login();
    else
        loginOK();
}

void PublishDropBox::loginOK() {
    if (hiding() || !uploadDropBox) return; // a sign-in after the close starts nothing
    // The buttons go once the upload begins, and uploadFailed brings them back.
    hideButtons(false, true);
    botText(GetText::message("publishdropbox_login_ok"));
    uploadDropBox->uploadVideo(filePro, vidTitle->text());
}

// The buttons were not hidden yet at this stage, so unlocking the content is enough for another
// try.
void PublishDropBox::loginFail() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("publishdropbox_login_fail_dialog_title"),
                        GetText::message("publishdropbox_login_fail_dialog_text"), false, true);
    botText("Login error");
    content().setMouseChildren(true);
}

void PublishDropBox::videoUploadedToDropbox() {
    if (hiding()) return;
    ActivityLog::log("plotlet", "publish", "dropbox", "Success");
    InstantDialog::show(GetText::message("publishdropbox_uploaded_dialog_title"),
                        GetText::message("publishdropbox_uploaded_dialog_text"), true, false);
    // This runs inside the uploader's own event, which is why hide() hands the uploader over for
    // later release.
    hide();
}

// Undoes the lock, the progress and the hidden buttons, so the tick can start the upload again
// with the same file.
void PublishDropBox::uploadFailed() {
    if (hiding()) return;
    botText(GetText::message("publishdropbox_upload_failed"));
    content().setMouseChildren(true);
    setDialogProgress(0);
    showButtons();
    ActivityLog::log("plotlet", "publish", "dropbox", "Fail");
}

void PublishDropBox::showLoginScreen(const std::string& url) {
    // An overlay left from an earlier attempt is closed first, so there is at most one.
    closeLoginScreen();
    overlay_ = std::make_unique<DropBoxLoginScreen>(url, makeWebView_);
    overlayListeners_ += overlay_->addEventListener(DropBoxLoginScreen::LOGIN_SUCCESS, [this](pv::Event&) {
        // The uploader is told of the sign-in and then reports LOGIN_OK itself; loginOK is not
        // called from here.
        if (uploadDropBox) uploadDropBox->loginSuccess();
    });
    overlayListeners_ += overlay_->addEventListener(DropBoxLoginScreen::LOGIN_FAIL_OR_CANCEL, [this](pv::Event&) {
        if (uploadDropBox) uploadDropBox->loginFailOrCancel();
    });
}

void PublishDropBox::closeLoginScreen() {
    // Cleared before the kill, so closing the overlay from this side is not taken for a cancel by
    // the user.
    overlayListeners_.clear();
    if (!overlay_) return;
    overlay_->kill();
    // It may be the one telling right now.
    pv::EventLoop::releaseLater(std::move(overlay_));
}

void PublishDropBox::hide(bool animated) {
    if (hiding()) return;
    try {
        if (uploadDropBox) uploadDropBox->cancelUpload();
    } catch (const std::exception& e) {
        // A failed cancel is logged and the close goes on, or the dialog could not be left.
        SupportLog::report(source(), std::string("hide: ") + e.what(), 4);
    }
    closeLoginScreen();
    connector_.clear();
    // Deleting the uploader here could destroy it in the middle of sending the event that led to
    // this call.
    pv::EventLoop::releaseLater(std::move(uploadDropBox));
    VantrelBus::tell(PublishShareVideo::MSG_HIDE_ALL_RENDER_DIALOGS);
    DialogBase::hide(animated);
}
