/*
 * Lays a web view over the stage and turns the addresses it loads into one outcome, success or
 * cancel. The constructor works out the watched addresses, shows the backdrop and starts the page;
 * later location changes go to pageLoaded. Both outcomes run destroyScreen before their event is
 * sent, so a listener finds the overlay already taken down. Callbacks that use the object hold
 * alive_ weakly and test it first, as they may run after its end.
 */
#include "app/screens/render/DropBoxLoginScreen.h"

#include "app/DrawGlobals.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/MouseEvent.h"
#include "platform/web/WebView.h"

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.render::DropBoxLoginScreen");
    return s;
}

// "https://host:port" of an address.
std::string originOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    const auto end = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, end);
}
} // namespace

DropBoxLoginScreen::DropBoxLoginScreen(const std::string& url, std::function<std::unique_ptr<pv::WebView>()> makeView) {
    // Query and fragment are cut before the suffix goes on, so a path "/auth?x=1" is watched as
    // "/auth_submit".
    const std::string page = url.substr(0, url.find_first_of("?#"));
    success_ = page + "_submit";
    home_ = originOf(url) + "/home";
    browse_ = originOf(url) + "/m/browse";

    const double scale = DrawGlobals::getScaleUp();
    const double w = DrawGlobals::screenWidth * scale, h = DrawGlobals::screenHeight * scale;
    backdrop_ = std::make_shared<pv::Sprite>();
    backdrop_->graphics().beginFill(DrawGlobals::COLOUR_GRAY, 0.8);
    backdrop_->graphics().drawRect(0, 0, w, h);
    backdrop_->graphics().endFill();
    std::weak_ptr<bool> alive = alive_;
    listening_ += backdrop_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this, alive](pv::Event&) {
        if (alive.lock()) cancel();
    });
    if (DrawGlobals::stage) DrawGlobals::stage->addChild(backdrop_);

    try {
        view_ = makeView ? makeView() : pv::WebView::create(pv::EventLoop::current());
        // Thrown so that a missing view takes the same way out as a page that fails to start.
        if (!view_) throw std::runtime_error("no web view can be shown");
        view_->setAllowedHosts({pv::WebView::hostOf(url)});
        // The margins leave backdrop around the page to press for a cancel: a 1000 by 700 area
        // gives a view of 800 by 550.
        view_->setViewPort(pv::Rectangle(100, 75, w - 200, h - 150));
        listening_ += view_->addEventListener(pv::WebViewEvent::LOCATION_CHANGE, [this, alive](pv::Event& e) {
            if (alive.lock()) pageLoaded(static_cast<pv::WebViewEvent&>(e).location);
        });
        listening_ += view_->addEventListener(pv::WebViewEvent::ERROR, [](pv::Event& e) {
            auto& w = static_cast<pv::WebViewEvent&>(e);
            SupportLog::report(source(), "DropBoxLoginScreen: " + w.location + " : " + w.message, 4);
        });
        view_->assignFocus();
        view_->loadURL(url);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("DropBoxLoginScreen: ") + e.what(), 4);
        // Without a page the sign-in cannot go on: the user is told.
        pv::EventLoop::current().post([this, alive] {
            // Posted, not called directly: the owner adds its listeners after this constructor
            // returns and would miss the event.
            if (alive.lock() && !closed_) cancel();
        });
    }
}

DropBoxLoginScreen::~DropBoxLoginScreen() {
    *alive_ = false;
    destroyScreen();
}

void DropBoxLoginScreen::pageLoaded(const std::string& location) {
    // Addresses other than the three watched ones are steps within the sign-in and change nothing.
    if (closed_) return;
    if (location == success_) {
        loggedIn();
        dispatchEvent(pv::Event(LOGIN_SUCCESS));
    } else if (location == home_ || location == browse_) {
        cancel();
    }
}

void DropBoxLoginScreen::cancel() {
    if (closed_) return;
    kill();
    dispatchEvent(pv::Event(LOGIN_FAIL_OR_CANCEL));
}

void DropBoxLoginScreen::loggedIn() { destroyScreen(); }
void DropBoxLoginScreen::kill() { destroyScreen(); }

void DropBoxLoginScreen::destroyScreen() {
    if (closed_) return;
    // Set before the teardown, so a call that comes back in here returns at once.
    closed_ = true;
    listening_.clear();
    try {
        if (backdrop_ && backdrop_->parent()) backdrop_->parent()->removeChild(backdrop_.get());
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("destroyScreen mobile: ") + e.what(), 4);
    }
    try {
        // Has its own try, so a failure with the backdrop does not leave the web view running.
        if (view_) view_->dispose();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("destroyScreen webView: ") + e.what(), 4);
    }
}
