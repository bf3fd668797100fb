#pragma once
#include "platform/core/Connection.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pv {

class WebView;

// The social network's sign-in kit: the OAuth 2.0 implicit grant shown in
// a web view. The token arrives in the fragment of the network's success
// page; an error there gives no result.
class SocialNetworkKit {
public:
    struct Session {
        std::string accessToken;
    };
    using LoginAnswer = std::function<void(const std::optional<Session>& result, const std::string& failure)>;

    static constexpr const char* DEFAULT_DIALOG_URL = "https://m.facebook.com/dialog/oauth";
    static constexpr const char* DEFAULT_SUCCESS_URL = "https://www.facebook.com/connect/login_success.html";

    SocialNetworkKit();
    ~SocialNetworkKit();
    SocialNetworkKit(const SocialNetworkKit&) = delete;
    SocialNetworkKit& operator=(const SocialNetworkKit&) = delete;

    // Settings: the authorisation page and the success page it leads to.
    std::string dialogURL = DEFAULT_DIALOG_URL;
    std::string successURL = DEFAULT_SUCCESS_URL;

    void init(const std::string& appId, const std::function<void(bool)>& answer = nullptr);
    // Shows the sign-in page in the view; the answer comes once, when the
    // view reaches the success page (or a load fails).
    void login(LoginAnswer answer, const std::vector<std::string>& permissions, WebView& view);
    // Forgets the token and the web views' cookies for the web home address.
    void logout(const std::function<void()>& answer, const std::string& webHome, WebView* view = nullptr);
    const std::string& accessToken() const { return token_; }

    std::string authorizeURL(const std::vector<std::string>& permissions) const;
    // The token from a success page's address; "" with `error` set otherwise.
    static std::optional<std::string> readSuccessPage(const std::string& location, const std::string& successURL,
                                                      std::string& error);

private:
    std::string appId_;
    std::string token_;
    Connections viewListeners_;
};

} // namespace pv
