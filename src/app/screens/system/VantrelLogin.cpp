/*
 * Lays out the sign-in form, fills it from the stored details and runs one attempt per press of
 * the tick. confirm reads the fields, starts the progress display and either fails at once for
 * lack of a connection or hands over to LoginManager. Both ways end in finish, which closes the
 * progress, logs the outcome, updates the stored details and tells the bus.
 */
#include "app/screens/system/VantrelLogin.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/ActivityLog.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/LocalLoginDetails.h"
#include "app/database/LoginManager.h"
#include "app/regionalise/GetText.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/controls/text/TextLink.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/SystemBrowser.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which plain
// char can hold for non-ASCII bytes.
std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

VantrelLogin::VantrelLogin(std::string message, std::string offlineUserName, std::string offlinePassword,
                           std::string overrideMessageID)
    : DialogBase(IconAccountLock, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true,
                 "screens.system::VantrelLogin"),
      message_(std::move(message)), offlineUserName_(std::move(offlineUserName)),
      offlinePassword_(std::move(offlinePassword)), overrideMessageID_(std::move(overrideMessageID)) {
    // Copied before the stored details are loaded, so the field can show this run's password
    // whatever that call changes. The login name and the remember flag are read after it and
    // reflect the load.
    const std::string thisRunsPassword = LoginManager::password;
    const std::string remembered = LocalLoginDetails::loadLoginDetails();

    topText("Penvella login");
    email_ = std::make_shared<PowerInput>(GetText::message("vantrellogin_email_address"), LoginManager::loginName);
    // With remembering on, the field starts with the stored password, otherwise with the one
    // already used in this run.
    password_ = std::make_shared<PowerInput>(GetText::message("vantrellogin_password"),
                                             LoginManager::rememberPassword ? remembered : thisRunsPassword);
    password_->setPassword(true);
    addContentChild(email_, Alignment::ALIGN_TOP);
    addContentChild(password_, Alignment::ALIGN_TOP);

    auto row = std::make_shared<ContainerBase>();
    row->setWidth(CONTROL_WIDTH);
    row->setHeight(ControlBase::CONTROL_HEIGHT);
    remember_ = std::make_shared<TickboxControl>(CONTROL_WIDTH / 2, GetText::message("vantrellogin_remember_me"),
                                                 LoginManager::rememberPassword);
    forgot_ = std::make_shared<TextLink>(GetText::message("vantrellogin_forgot_details"), DrawGlobals::URL_FORGOT_PASS,
                                         CONTROL_WIDTH / 2, "right");
    row->addChildAligned(remember_, Alignment::ALIGN_LEFT);
    row->addChildAligned(forgot_, Alignment::ALIGN_RIGHT);
    addContentChild(row, Alignment::ALIGN_TOP);

    signUp_ = std::make_shared<TextButton>(
        GetText::message("vantrellogin_sign_up_mobile"),
        [](pv::MouseEvent*) {
            GoogleLog::logEvent("url", "sign-up", DrawGlobals::URL_SIGN_UP, 1);
            pv::SystemBrowser::of(pv::EventLoop::current()).open(DrawGlobals::URL_SIGN_UP);
        },
        false, 6, 200);
    if (toolbarBottom) toolbarBottom->addChildAligned(signUp_, Alignment::ALIGN_LEFT);
    addCross();
    addTick([this](pv::MouseEvent*) { confirm(); }, false);
}

VantrelLogin::~VantrelLogin() = default;

void VantrelLogin::focusRule() {
    // Sends the user to the first thing left to type: the email when it is empty, otherwise the
    // password.
    PowerInput& target = email_->text().empty() ? *email_ : *password_;
    try {
        target.setFocus();
    } catch (const std::exception& e) {
        // A failure to take the focus is logged and goes no further, since the form can still be
        // used.
        SupportLog::report(std::string("VantrelLogin: ") + e.what(), 4);
    }
}

void VantrelLogin::confirm() {
    // The tickbox and email are copied at the press, so later edits to the form do not change what
    // finish logs and saves for this attempt.
    const bool remember = remember_->value();
    const std::string email = email_->text();
    LocalLoginDetails::rememberLoginDetails(remember);
    GlobalProgress::showProgress(-1);
    if (LoginManager::connected != LoginManager::CONNECTED) {
        // The attempt still fails now, but the new check may let a later press through.
        LoginManager::recheckConnection();
        finish(false, GetText::message("vantrellogin_no_connection"), email, remember);
        return;
    }
    // The login can outlast the dialog. The dialog alone owns alive_, so the weak pointer expires
    // with it, and the callback must test it before touching any member; in that case it just ends
    // the progress display.
    std::weak_ptr<bool> alive = alive_;
    LoginManager::tryLogin(
        [this, alive, email, remember](bool ok, const std::string& text) {
            if (alive.expired()) {
                GlobalProgress::showProgress(1);
                return;
            }
            finish(ok, text, email, remember);
        },
        true, email, password_->text(), DrawGlobals::getEnv(), DrawGlobals::loginVersionInfo());
}

// Every attempt whose dialog still exists ends here. On success the details are saved or the
// password forgotten before the bus is told, so receivers find the storage up to date.
void VantrelLogin::finish(bool success, const std::string& text, const std::string& email, bool remember) {
    GlobalProgress::showProgress(1);
    if (!success) {
        ActivityLog::log("authentication", "loginFail", lowerCase(email), text);
        GoogleLog::logEvent("loginFail", "tryLogin", text, 0);
    } else {
        if (remember)
            LocalLoginDetails::saveLoginDetails();
        else
            LocalLoginDetails::forgetPassword(); // an unticked confirm must not leave the old password behind
        ActivityLog::log("authentication", "login", lowerCase(email), text);
        GoogleLog::logEvent("loginOK", "tryLogin", text, 1);
    }
    // A non-empty override id replaces the usual one, letting the opener receive the outcome under
    // its own message. After a failure the dialog stays open for another try.
    VantrelBus::tell(overrideMessageID_.empty() ? MSG_LOGIN_DONE : overrideMessageID_, LoginDone{success, text});
    if (success) hide();
}
