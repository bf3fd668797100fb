#pragma once
#include "app/uploader/UploadBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pv {
class URLLoader;
}

// The video-site connector: client sign-in, an upload token asked for with
// an Atom entry of the video's details, then the browser-style upload whose
// result comes back in the redirect to the return address.
class UploadYouTube : public UploadBase {
public:
    static constexpr const char* ATOM_NS = "http://www.w3.org/2005/Atom";
    static constexpr const char* MEDIA_NS = "http://search.yahoo.com/mrss/";
    static constexpr const char* YT_NS = "http://gdata.youtube.com/schemas/2007";
    static constexpr const char* CATEGORIES_SCHEME = "http://gdata.youtube.com/schemas/2007/categories.cat";
    static constexpr const char* DEVTAGS_SCHEME = "http://gdata.youtube.com/schemas/2007/developertags.cat";
    static constexpr const char* LOGIN_PATH = "/youtube/accounts/ClientLogin";
    static constexpr const char* TOKEN_PATH = "/action/GetUploadToken";
    static constexpr const char* LOGOUT_PATH = "/index";

    // Settings.
    static std::string DEV_KEY;
    static std::string ACCOUNT_HOST, DATA_HOST, WEB_HOST;
    static std::string PRODUCT_NAME, MAKER_NAME, PRODUCT_ONE_WORD, PRODUCT_TWO_WORDS, DEFAULT_KEYWORDS;
    // How long the site may take to answer once the movie is sent.
    static double ANSWER_TIMEOUT_MS;

    UploadYouTube();
    ~UploadYouTube() override;

    void login(const std::string& name, const std::string& password);
    void uploadVideo(const FilePro& file, const std::string& title, const std::string& description,
                     const std::string& tags);
    // Sends the sign-out request (its reply is not read) and tells "logged_out".
    void logout();
    void cancelUpload() override;

    std::string authCode;
    std::string shareTitle, shareDesc, shareTags;

    // Reply readers, for outside bytes.
    // The value of Auth up to its line end; none without one.
    static std::optional<std::string> readAuth(const std::string& reply);
    // The upload token reply's url and token; none unless both are there.
    static std::optional<std::pair<std::string, std::string>> readUploadToken(const std::string& xml);
    // The upload's result from the redirect target: the video id when the
    // target is the return address with status 200 and an id.
    static std::optional<std::string> readUploadResult(const std::string& target, const std::string& returnAddress);

    // The remembered sign-in details (YOUTUBE_SO_KEY): the name in the
    // shared-storage record, the password in the secure storage. A password
    // that earlier versions kept scrambled in the record is moved into the
    // secure storage and removed from the record.
    static constexpr const char* YOUTUBE_SO_KEY = "localYouTubeLoginDetails";
    struct LoginDetails {
        std::string loginName, password;
    };
    static std::optional<LoginDetails> rememberedDetails();
    // Ticked: the name to the record and the password to the secure storage
    // (a refusing storage remembers neither); unticked: both forgotten.
    static void rememberDetails(bool remember, const std::string& loginName, const std::string& password);

    static std::string atomEntry(const std::string& title, const std::string& description, const std::string& tags);
    static std::string uploadAddress(const std::string& url, const std::string& token, const std::string& returnAddress);
    static std::string returnAddress();

protected:
    void onResponseStatus(int status, bool redirected) override;

private:
    void gotAuthUploadToken(const std::string& reply);
    void dropRequest();

    std::unique_ptr<pv::URLLoader> request_;
    pv::Connections requestListeners_;
    std::unique_ptr<pv::URLLoader> logoutRequest_;
    std::string loginName_;
};
