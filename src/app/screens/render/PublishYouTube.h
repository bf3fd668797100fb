#pragma once
#include "app/dataStore/FilePro.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class PowerInput;
class TickboxControl;
class UploadYouTube;

// Signs in to the video site with the account typed (remembered when
// asked), then uploads the finished movie with its title, description and
// tags.
class PublishYouTube : public DialogBase {
public:
    static constexpr double WIDTH = 380, HEIGHT = 470;

    PublishYouTube(const FilePro& file, const std::string& title);
    ~PublishYouTube() override;

    void hide(bool animated = true) override;
    void botText(const std::string& message) override;
    const std::string& bottomMessage() const { return bottom_; }

    FilePro filePro;
    std::unique_ptr<UploadYouTube> uploadYouTube;
    std::shared_ptr<PowerInput> loginName, loginPass, vidTitle, vidDesc, vidTags;
    std::shared_ptr<TickboxControl> rememeber;

    void validateAndUpload();
    BookButton* tickButton() const;

private:
    void loginOK();
    void loginFail();
    void uploadStarted();
    void videoUploadedToYouTube();
    void uploadFailed();

    pv::Connections connector_;
    std::string bottom_;
};
