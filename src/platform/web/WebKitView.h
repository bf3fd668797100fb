#pragma once
#include "platform/core/Connection.h"
#include "platform/web/WebView.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace pv {

class EventLoop;

// The desktop's web engine (WebKitGTK) in an undecorated window kept over
// the application window. Its GLib main context is run from our loop's
// poller, so its signals arrive on our one thread.
class WebKitView : public WebView {
public:
    // None when GTK cannot start (no display).
    static std::unique_ptr<WebKitView> make(EventLoop& loop);
    ~WebKitView() override;

    // Where the application window's top left is on the screen: view ports
    // are given relative to it.
    static void setHostOrigin(int x, int y);

    void setViewPort(const Rectangle& area) override;
    Rectangle viewPort() const override { return area_; }
    bool hasViewPort() const override { return hasArea_; }
    void loadURL(const std::string& url) override;
    void stop() override;
    void dispose() override;
    std::string location() const override;
    void assignFocus() override;
    void setAllowedHosts(std::vector<std::string> hosts) override { hosts_ = std::move(hosts); }
    void forgetCookies(const std::string& url) override;

private:
    explicit WebKitView(EventLoop& loop);
    static void onLoadChanged(WebKitWebView* view, int event, void* self);
    static int onLoadFailed(WebKitWebView* view, int event, const char* uri, void* error, void* self);
    static int onDecidePolicy(WebKitWebView* view, void* decision, int type, void* self);

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    Connection pump_;
    Rectangle area_;
    bool hasArea_ = false;
    std::vector<std::string> hosts_;
};

} // namespace pv
