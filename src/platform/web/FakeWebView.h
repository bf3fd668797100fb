#pragma once
#include "platform/web/WebView.h"

namespace pv {

// A web view for tests: it records what it is asked and loads a page only
// when the test says the load completed.
class FakeWebView : public WebView {
public:
    void setViewPort(const Rectangle& area) override { area_ = area, hasArea_ = true; }
    Rectangle viewPort() const override { return area_; }
    bool hasViewPort() const override { return hasArea_; }
    void loadURL(const std::string& url) override;
    void stop() override { ++stops; }
    void dispose() override { disposed = true; }
    std::string location() const override { return location_; }
    void assignFocus() override { focused = true; }
    void setAllowedHosts(std::vector<std::string> hosts) override { hosts_ = std::move(hosts); }
    void forgetCookies(const std::string& url) override { forgotten.push_back(url); }

    // A load completed at this address (a page, or where a redirect led).
    void finishLoad(const std::string& url);

    std::vector<std::string> requested;
    std::vector<std::string> forgotten;
    int stops = 0;
    bool disposed = false;
    bool focused = false;

private:
    Rectangle area_;
    bool hasArea_ = false;
    std::string location_;
    std::vector<std::string> hosts_;
};

} // namespace pv
