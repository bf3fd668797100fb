#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"

#include <functional>
#include <memory>
#include <string>

namespace pv {
class Sprite;
class WebView;
} // namespace pv

// The Dropbox sign-in overlay: a grey backdrop over the whole screen and a
// web view on the authorisation page, both straight on the display root.
// The page the approval form leads to is a success; the Dropbox home or
// browse page, or a press on the backdrop, is a cancel.
class DropBoxLoginScreen : public pv::EventDispatcher {
public:
    static constexpr const char* LOGIN_SUCCESS = "login_success";
    static constexpr const char* LOGIN_FAIL_OR_CANCEL = "login_fail_or_cancel";

    // makeView: the web view to show the page in (the desktop's engine
    // when empty); the view only loads pages of the authorisation host.
    explicit DropBoxLoginScreen(const std::string& url,
                                std::function<std::unique_ptr<pv::WebView>()> makeView = {});
    ~DropBoxLoginScreen() override;

    void loggedIn();
    void kill();

    // The addresses watched after each load.
    const std::string& successAddress() const { return success_; }
    const std::string& homeAddress() const { return home_; }
    const std::string& browseAddress() const { return browse_; }
    pv::WebView* webView() const { return view_.get(); }
    pv::Sprite* backdrop() const { return backdrop_.get(); }
    bool closed() const { return closed_; }

private:
    void pageLoaded(const std::string& location);
    void cancel();
    void destroyScreen();

    std::string success_, home_, browse_;
    std::shared_ptr<pv::Sprite> backdrop_;
    std::unique_ptr<pv::WebView> view_;
    pv::Connections listening_;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
