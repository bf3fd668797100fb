#pragma once
#include "app/ui/dialogs/DialogBase.h"

#include <memory>
#include <string>

class PowerInput;
class TextButton;
class TextLink;
class TickboxControl;

// The sign-in dialog. It opens with the remembered sign-in, and its tick
// signs in through LoginManager (failing at once until the site's probe
// said "connected"); the outcome is told as { success, message } under
// MSG_LOGIN_DONE or the override id. It hides on success only.
class VantrelLogin : public DialogBase {
public:
    static constexpr const char* MSG_LOGIN_DONE = "msg_login_done";
    // The payload of MSG_LOGIN_DONE (and of the override id).
    struct LoginDone {
        bool success = false;
        std::string message;
    };
    static constexpr double DIALOG_WIDTH = 340;
    static constexpr double DIALOG_HEIGHT = 290;
    static constexpr double CONTROL_WIDTH = 300;

    explicit VantrelLogin(std::string message = "", std::string offlineUserName = "",
                          std::string offlinePassword = "", std::string overrideMessageID = "");
    ~VantrelLogin() override;

    PowerInput& emailInput() { return *email_; }
    PowerInput& passwordInput() { return *password_; }
    TickboxControl& rememberBox() { return *remember_; }
    TextLink& forgotLink() { return *forgot_; }
    TextButton& signUpButton() { return *signUp_; }

protected:
    void focusRule() override;

private:
    void confirm();
    void finish(bool success, const std::string& text, const std::string& email, bool remember);

    std::string message_, offlineUserName_, offlinePassword_, overrideMessageID_;
    std::shared_ptr<PowerInput> email_, password_;
    std::shared_ptr<TickboxControl> remember_;
    std::shared_ptr<TextLink> forgot_;
    std::shared_ptr<TextButton> signUp_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
