#pragma once
#include "app/dataStore/FilePro.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class PowerInput;
class UploadFacebook;
namespace pv {
class WebView;
}

// Uploads a copy of the finished movie to the social network with its
// title and description. The first publish of a run signs out and in
// again; once an upload has started, later publishes go straight on.
class PublishFacebook : public DialogBase {
public:
    static constexpr double WIDTH = 380, HEIGHT = 260;
    // An upload has started in this run.
    static bool loggedIn;

    PublishFacebook(const FilePro& file, const std::string& title,
                    std::function<std::unique_ptr<pv::WebView>()> makeWebView = {});
    ~PublishFacebook() override;

    void hide(bool animated = true) override;
    void botText(const std::string& message) override;
    const std::string& bottomMessage() const { return bottom_; }

    // The copy the network is sent ("output.data.mov"); none when it failed.
    std::optional<FilePro> filePro;
    std::unique_ptr<UploadFacebook> uploadFacebook;
    std::shared_ptr<PowerInput> vidTitle, vidDesc;

    void validateAndUpload();

private:
    void loginOK();
    void loginFail();
    void uploadStarted();
    void videoUploadedToFacebook();
    void uploadFailed();

    pv::Connections connector_;
    std::string bottom_;
};
