#pragma once
#include "app/dataStore/FilePro.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <functional>
#include <memory>
#include <string>

class DropBoxLoginScreen;
class PowerInput;
class UploadDropBox;
namespace pv {
class WebView;
}

// Saves the finished movie into the user's Dropbox folder under the title
// typed, signing in through the authorisation page when this run has no
// access yet.
class PublishDropBox : public DialogBase {
public:
    static constexpr double WIDTH = 380, HEIGHT = 200;

    PublishDropBox(const FilePro& file, const std::string& title,
                   std::function<std::unique_ptr<pv::WebView>()> makeWebView = {});
    ~PublishDropBox() override;

    void hide(bool animated = true) override;
    void botText(const std::string& message) override;
    const std::string& bottomMessage() const { return bottom_; }

    FilePro filePro;
    std::unique_ptr<UploadDropBox> uploadDropBox;
    std::shared_ptr<PowerInput> vidTitle;

    // Test access.
    DropBoxLoginScreen* loginScreen() const { return overlay_.get(); }
    void validateAndUpload();

private:
    void loginOK();
    void loginFail();
    void videoUploadedToDropbox();
    void uploadFailed();
    void showLoginScreen(const std::string& url);
    void closeLoginScreen();

    std::function<std::unique_ptr<pv::WebView>()> makeWebView_;
    std::unique_ptr<DropBoxLoginScreen> overlay_;
    pv::Connections connector_, overlayListeners_;
    std::string bottom_;
};
