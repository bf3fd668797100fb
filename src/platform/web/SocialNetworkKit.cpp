/*
 * Signs a user in through a web view. login() sends the view to the address built by
 * authorizeURL() and listens until the success page loads or a load fails; readSuccessPage() then
 * takes the token or the error from that page's address. The token stays in token_ until another
 * login succeeds or logout() clears it. init() has to come before login(), since the address
 * carries appId_.
 */
#include "platform/web/SocialNetworkKit.h"

#include "platform/core/Log.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/OAuth1.h"
#include "platform/web/WebView.h"

namespace pv {

SocialNetworkKit::SocialNetworkKit() = default;
SocialNetworkKit::~SocialNetworkKit() = default;

void SocialNetworkKit::init(const std::string& appId, const std::function<void(bool)>& answer) {
    appId_ = appId;
    if (answer) answer(true);
}

std::string SocialNetworkKit::authorizeURL(const std::vector<std::string>& permissions) const {
    std::string scope;
    for (auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
    // A dialogURL that already has a query is extended with "&" instead of starting a second one.
    return dialogURL + (dialogURL.find('?') == std::string::npos ? "?" : "&") +
           HttpRequest::encodeForm({{"client_id", appId_},
                                    {"redirect_uri", successURL},
                                    {"scope", scope},
                                    {"response_type", "token"}});
}

// An empty result with an empty error means some other page; with an error set, the success page
// brought no usable token.
std::optional<std::string> SocialNetworkKit::readSuccessPage(const std::string& location, const std::string& successURL,
                                                             std::string& error) {
    error.clear();
    std::string page = location.substr(0, location.find_first_of("?#"));
    if (page != successURL) return std::nullopt;
    std::string token;
    std::size_t hash = location.find('#');
    if (hash != std::string::npos) {
        for (auto& [name, value] : OAuth1::requestParameters("", location.substr(hash + 1))) {
            if (name == "access_token") token = value;
            if (name == "error") error = value;
        }
    }
    std::size_t q = location.find('?');
    // Without a fragment, hash is npos, the largest value, so the test still holds and substr()
    // takes the whole address. A "?" inside the fragment does not count as a query.
    if (q != std::string::npos && q < hash)
        for (auto& [name, value] : OAuth1::requestParameters(location.substr(0, hash), ""))
            if (name == "error") error = value;
    // An error outweighs a token when the address carries both.
    if (!error.empty() || token.empty()) {
        if (error.empty()) error = "no access token";
        return std::nullopt;
    }
    return token;
}

void SocialNetworkKit::login(LoginAnswer answer, const std::vector<std::string>& permissions, WebView& view) {
    // An earlier login still waiting is dropped here, and its answer is not called.
    viewListeners_.clear();
    auto finish = [this, answer](const std::optional<Session>& result, const std::string& failure) {
        // Disconnected before answering, so that an answer which starts another login does not
        // lose the new listeners.
        viewListeners_.clear();
        if (result) token_ = result->accessToken;
        if (answer) answer(result, failure);
    };
    viewListeners_ += view.on<WebViewEvent>(WebViewEvent::LOCATION_CHANGE, [this, finish](WebViewEvent& e) {
        std::string error;
        std::string page = e.location.substr(0, e.location.find_first_of("?#"));
        // Pages passed on the way, such as the sign-in form, are not an outcome and leave the
        // listeners waiting.
        if (page != successURL) return;
        auto token = readSuccessPage(e.location, successURL, error);
        if (!token) {
            Log::warn("social", "sign-in refused: " + error);
            finish(std::nullopt, error);
            return;
        }
        finish(Session{*token}, "");
    });
    viewListeners_ += view.on<WebViewEvent>(WebViewEvent::ERROR, [finish](WebViewEvent& e) {
        Log::warn("social", "sign-in page failed: " + e.message);
        finish(std::nullopt, e.message);
    });
    // The listeners are connected by now because loadURL() can dispatch ERROR before it returns,
    // when the host is not allowed.
    view.assignFocus();
    view.loadURL(authorizeURL(permissions));
}

void SocialNetworkKit::logout(const std::function<void()>& answer, const std::string& webHome, WebView* view) {
    viewListeners_.clear();
    token_.clear();
    if (view) view->forgetCookies(webHome);
    if (answer) answer();
}

} // namespace pv
