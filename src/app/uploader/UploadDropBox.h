#pragma once
#include "app/uploader/UploadBase.h"
#include "platform/net/DropboxEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pv {
class DropboxClient;
class URLLoader;
} // namespace pv

// The Dropbox connector: OAuth 1.0 sign-in through the authorisation page,
// remembered tokens, the movie upload into VIDEO_FOLDER and the image
// listing and downloads of the image picker. Tells neither "upload_start"
// nor progress.
class UploadDropBox : public UploadBase {
public:
    static constexpr const char* VIDEO_FOLDER = "Penvella Videos";
    static constexpr const char* SOName = "VantrelDROPBOX";
    static constexpr const char* FOUND_FILES = "found_files";
    static constexpr const char* EXTENSIONS[4] = {".svg", ".jpg", ".jpeg", ".png"};

    // Settings. Empty hosts keep the client's defaults.
    static std::string APP_KEY;
    static std::string APP_SECRET;
    static std::string API_HOST, CONTENT_HOST, WEB_HOST;
    // Movies above this size go up in chunks; no bytes moving for
    // STALL_TIMEOUT_MS fails an upload or a call.
    static uint64_t SINGLE_PUT_LIMIT;
    static double STALL_TIMEOUT_MS;

    // An access token has been obtained in this run.
    static bool accpeted;
    static bool checkAccpetState() { return accpeted; }

    UploadDropBox();
    ~UploadDropBox() override;

    // "login_ok" at once when signed in; otherwise the remembered access
    // pair is checked and, when that fails and loginAfter is set, the full
    // sign-in follows.
    void testLogin(bool loginAfter = true);
    // "login_ok" at once when signed in; otherwise the full sign-in.
    void login();
    void uploadVideo(const FilePro& file, const std::string& title);
    void getImageFileAndFolderList(bool restart = true);
    // A started download of the file's bytes; one leading "/" is dropped.
    std::unique_ptr<pv::URLLoader> getURL(const std::string& path);
    void cancelUpload() override;

    // The sign-in overlay shows the page and reports back through
    // loginSuccess or loginFailOrCancel. Without a way to show it the full
    // sign-in fails.
    std::function<void(const std::string& url)> showLoginScreen;
    std::function<void()> closeLoginScreen;
    void loginSuccess();
    void loginFailOrCancel();

    // One safe path component for a title: "/", "\" and control characters
    // become "_", and it is never "." or "..".
    static std::string safeName(const std::string& title);

    std::unique_ptr<pv::DropboxClient> dropAPI;
    bool _loggedin = false;
    bool checkyTestLogin = false;
    bool checkyLoginAfter = false;
    int dropboxSearchInt = 0;
    std::vector<std::vector<pv::DropboxEntry>> dropBoxFiles;

private:
    void fullLogin();
    void requestTokenSuccess();
    void accessTokenSuccess();
    void loginFail();
    void closeOverlay();
    void gotSearchResults(const pv::DropboxEvent& e);
    void loadTokens();
    void storeTokens();
    void setTokens(const std::string (&values)[4]);

    bool overlayShown_ = false;
    bool uploadingVideo_ = false;
    pv::Connections client_;
};
