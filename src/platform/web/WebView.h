#pragma once
#include "platform/core/Event.h"
#include "platform/core/EventDispatcher.h"
#include "platform/display/Rectangle.h"

#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;

// "locationChange": a page load completed; `location` is its whole address.
// "webViewError": a load failed or was refused (`location` is what was asked).
class WebViewEvent : public Event {
public:
    static constexpr const char* LOCATION_CHANGE = "locationChange";
    static constexpr const char* ERROR = "webViewError";
    WebViewEvent(const char* type, std::string location, std::string message = {})
        : Event(type), location(std::move(location)), message(std::move(message)) {}
    PV_EVENT_CLONE(WebViewEvent)
    std::string location;
    std::string message;
};

// An embedded web page over the application window, placed in device
// pixels. Loads only http and https, and, when allowed hosts are set, only
// pages of those hosts (a redirect elsewhere is stopped and reported).
class WebView : public EventDispatcher {
public:
    ~WebView() override = default;

    virtual void setViewPort(const Rectangle& area) = 0;
    virtual Rectangle viewPort() const = 0;
    virtual bool hasViewPort() const = 0;
    virtual void loadURL(const std::string& url) = 0;
    virtual void stop() = 0;
    // Closes the page and its window; nothing is told afterwards.
    virtual void dispose() = 0;
    virtual std::string location() const = 0;
    virtual void assignFocus() = 0;
    // Host names ("127.0.0.1", "www.example.com"); empty: any host.
    virtual void setAllowedHosts(std::vector<std::string> hosts) = 0;
    // Forgets the cookies the web views keep for the address's host.
    virtual void forgetCookies(const std::string& url) = 0;

    // A view on the desktop's web engine; none (with a log line) when it
    // cannot start, such as without a display.
    static std::unique_ptr<WebView> create(EventLoop& loop);
    // Whether the address may be loaded under the allowed hosts.
    static bool allowed(const std::string& url, const std::vector<std::string>& hosts);
    static std::string hostOf(const std::string& url);
};

} // namespace pv
