/*
 * Collects an account and the movie's details, signs in and uploads, with each step started by an
 * event from the uploader. The tick runs validateAndUpload, which calls login; LOGIN_OK leads to
 * uploadVideo, and the upload events then move the progress bar and end in success or failure. The
 * content stops taking mouse input when the login starts and takes it again after a failure. A
 * successful upload closes the dialog, and hide also broadcasts the message that closes the
 * publishing dialog behind it.
 */
#include "app/screens/render/PublishYouTube.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/ActivityLog.h"
#include "app/regionalise/GetText.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/uploader/UploadYouTube.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/net/ProgressEvent.h"

namespace {
const char* const kClassName = "screens.render::PublishYouTube";

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

// True for an empty string as well as one of only spaces, tabs and line breaks, since the search
// finds nothing in either.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
} // namespace

PublishYouTube::PublishYouTube(const FilePro& file, const std::string& title)
    : DialogBase(IconSendVideoSite, true, true, WIDTH, HEIGHT, false, 20, false, true, kClassName), filePro(file) {
    topText(GetText::message("publishyoutube_publish_to_youtube"));
    // Remembered details fill both login fields and set the tick box; without them the fields
    // start empty and the box unticked.
    const auto remembered = UploadYouTube::rememberedDetails();
    loginName = std::make_shared<PowerInput>(GetText::message("publishyoutube_login_name"),
                                             remembered ? remembered->loginName : "");
    loginPass = std::make_shared<PowerInput>("Password", remembered ? remembered->password : "");
    loginPass->setPassword(true);
    rememeber = std::make_shared<TickboxControl>(340, GetText::message("publishyoutube_remember_login"),
                                                 remembered.has_value());
    vidTitle = std::make_shared<PowerInput>("Title", title);
    vidDesc = std::make_shared<PowerInput>("Description", "");
    vidTags = std::make_shared<PowerInput>("Tags", "");
    addContentChild(loginName, Alignment::ALIGN_TOP);
    addContentChild(loginPass, Alignment::ALIGN_TOP);
    addContentChild(rememeber, Alignment::ALIGN_TOP);
    addContentChild(vidTitle, Alignment::ALIGN_TOP);
    addContentChild(vidDesc, Alignment::ALIGN_TOP);
    addContentChild(vidTags, Alignment::ALIGN_TOP);
    addCross();
    addTick([this](pv::MouseEvent*) { validateAndUpload(); }, false);
}

PublishYouTube::~PublishYouTube() { connector_.clear(); }

// Keeps the text as well as showing it, so bottomMessage can return what was last asked for.
void PublishYouTube::botText(const std::string& message) {
    bottom_ = message;
    DialogBase::botText(message);
}

// Finds the tick by its icon among the bottom toolbar's children. The result is null when there is
// no toolbar or no such button, so callers must test it.
BookButton* PublishYouTube::tickButton() const {
    if (!toolbarBottom) return nullptr;
    for (auto& c : toolbarBottom->children())
        if (auto* b = dynamic_cast<BookButton*>(c.get()); b && b->iconClass() == IconTick) return b;
    return nullptr;
}

void PublishYouTube::validateAndUpload() {
    if (hiding()) return;
    // Both fields are checked before returning, so two empty ones are marked together. Setting the
    // error from the result also clears the mark on a field that has since been filled.
    const bool noName = blank(loginName->text()), noPass = blank(loginPass->text());
    loginName->setError(noName);
    loginPass->setError(noPass);
    if (noName || noPass) {
        botText(GetText::message("publishyoutube_specify_name_password"));
        return;
    }
    // The uploader is made on the first valid attempt and reused after a failed login, so its
    // listeners are attached only once.
    if (!uploadYouTube) {
        uploadYouTube = std::make_unique<UploadYouTube>();
        connector_ += uploadYouTube->addEventListener(UploadBase::LOGIN_OK, [this](pv::Event&) { loginOK(); });
        connector_ += uploadYouTube->addEventListener(UploadBase::LOGIN_FAIL, [this](pv::Event&) { loginFail(); });
        connector_ += uploadYouTube->addEventListener(UploadBase::UPLOAD_START, [this](pv::Event&) { uploadStarted(); });
        connector_ += uploadYouTube->addEventListener(pv::ProgressEvent::PROGRESS, [this](pv::Event& e) {
            auto& p = static_cast<pv::ProgressEvent&>(e);
            // A total of zero, when the size is not known, leaves the bar where it is instead of
            // dividing by it.
            if (p.bytesTotal > 0) setDialogProgress(double(p.bytesLoaded) / double(p.bytesTotal));
        });
        connector_ += uploadYouTube->addEventListener(UploadBase::UPLOAD_COMPLETE,
                                                      [this](pv::Event&) { videoUploadedToYouTube(); });
        connector_ += uploadYouTube->addEventListener(UploadBase::UPLOAD_FAIL, [this](pv::Event&) { uploadFailed(); });
    }
    botText("Logging in as " + loginName->text());
    // Keeps the fields from changing while they are in use: loginOK reads them again after the
    // login. loginFail and uploadFailed undo this.
    content().setMouseChildren(false);
    uploadYouTube->login(loginName->text(), loginPass->text());
}

void PublishYouTube::loginOK() {
    if (hiding() || !uploadYouTube) return;
    botText("Login successful");
    if (auto* tick = tickButton()) tick->setVisible(false);
    // Done only after the site has accepted the login, so a mistyped password is not passed on to
    // be remembered. The tick box value goes with it, whether set or not.
    UploadYouTube::rememberDetails(rememeber->value(), loginName->text(), loginPass->text());
    uploadYouTube->uploadVideo(filePro, vidTitle->text(), vidDesc->text(), vidTags->text());
}

// The typed name and password stay in their fields, so they can be corrected and sent again with
// the tick.
void PublishYouTube::loginFail() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("publishyoutube_login_failed_dialog_title"),
                        GetText::message("publishyoutube_login_failed_dialog_text"), false, true);
    botText("Login error");
    content().setMouseChildren(true);
}

void PublishYouTube::uploadStarted() {
    if (!hiding()) botText("Uploading video");
}

void PublishYouTube::videoUploadedToYouTube() {
    if (hiding()) return;
    ActivityLog::log("plotlet", "publish", "youtube", "Success", loginName->text());
    InstantDialog::show(GetText::message("publishyoutube_upload_ok_title"),
                        GetText::message("publishyoutube_upload_ok_text"), true, false);
    hide();
}

// Leaves the dialog open with its fields usable and the bar back at zero, and records the failure
// with the login name.
void PublishYouTube::uploadFailed() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("publishyoutube_upload_failed_dialog_title"),
                        GetText::message("publishyoutube_upload_failed_dialog_text"), false, true);
    botText("Unable to upload");
    content().setMouseChildren(true);
    setDialogProgress(0);
    ActivityLog::log("plotlet", "publish", "youtube", "Fail", loginName->text());
}

void PublishYouTube::hide(bool animated) {
    if (hiding()) return;
    if (uploadYouTube) {
        // An exception from the uploader is reported and goes no further, so the rest of the
        // closing still happens.
        try {
            uploadYouTube->logout();
            uploadYouTube->cancelUpload();
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("hide: ") + e.what(), 4);
        }
    }
    // Disconnected before the uploader is given away, so its late events no longer reach this
    // dialog.
    connector_.clear();
    // hide can be running inside the uploader's own UPLOAD_COMPLETE event, by way of
    // videoUploadedToYouTube. Destroying the uploader here would pull it from under that call, so
    // its release is deferred.
    pv::EventLoop::releaseLater(std::move(uploadYouTube));
    VantrelBus::tell(PublishShareVideo::MSG_HIDE_ALL_RENDER_DIALOGS);
    DialogBase::hide(animated);
}
