/*
 * Imitates page loads in memory: requests are recorded, refused hosts raise ERROR at once, and
 * finishLoad() checks the host again because a redirect may lead elsewhere.
 */
#include "platform/web/FakeWebView.h"

namespace pv {

void FakeWebView::loadURL(const std::string& url) {
    requested.push_back(url);
    if (!allowed(url, hosts_)) dispatchEvent(WebViewEvent(WebViewEvent::ERROR, url, "host not allowed"));
}

void FakeWebView::finishLoad(const std::string& url) {
    if (disposed) return;
    if (!allowed(url, hosts_)) {
        dispatchEvent(WebViewEvent(WebViewEvent::ERROR, url, "host not allowed"));
        return;
    }
    location_ = url;
    dispatchEvent(WebViewEvent(WebViewEvent::LOCATION_CHANGE, url));
}

} // namespace pv
