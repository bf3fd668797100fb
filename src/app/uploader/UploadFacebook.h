#pragma once
#include "app/uploader/UploadBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pv {
class Sprite;
class SocialNetworkKit;
class WebView;
} // namespace pv

// The social-network connector: sign-in through the network's kit in a web
// view over a dimmed backdrop, then the movie to the graph video endpoint.
// Only a 2xx JSON reply with a video id is a success.
class UploadFacebook : public UploadBase {
public:
    // Settings.
    static std::string APP_ID;
    static std::string GRAPH_VIDEO_URL; // ".../me/videos"
    static std::string WEB_HOME;
    static std::string DIALOG_URL, SUCCESS_URL; // the kit's pages; empty keeps its defaults
    static constexpr const char* PERMISSION = "publish_stream";

    // The kit of the run.
    static pv::SocialNetworkKit& kit();

    UploadFacebook();
    ~UploadFacebook() override;

    void login();
    void logout();
    void cancelLogin();
    void uploadVideo(const FilePro& file, const std::string& title, const std::string& description);
    void cancelUpload() override;

    bool loggedIn = false;
    std::shared_ptr<pv::Sprite> faddedBacking;
    std::unique_ptr<pv::WebView> swv;
    // Makes the web view (the desktop's engine unless replaced).
    std::function<std::unique_ptr<pv::WebView>()> makeWebView;

    std::string shareTitle, shareDesc;

    // The copy the network is sent: the movie's path with ".mov" added,
    // written over an older copy by a streamed file copy (the movie is never
    // read whole). None, with a log line, when the copy fails.
    static std::optional<FilePro> copyMovie(const FilePro& movie);

    static std::string uploadURL(const std::string& token, const std::string& title, const std::string& description);
    // The video id of the graph reply; none unless it is a JSON object with one.
    static std::optional<std::string> readUploadReply(const std::string& body);

protected:
    void onResponseStatus(int status, bool redirected) override;
    void onCompleteUpload() override;
    void onTransportError(const std::string& text) override;

private:
    void handleLogin(bool signedIn, const std::string& failure);
    void removeBacking();
    bool ensureView();

    int answerStatus_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
