/*
 * Shows web pages in an undecorated GTK window kept above the others and placed at the host origin
 * plus the viewport's position. A poller on the event loop turns GTK's main context, so WebKit's
 * signals arrive during loop turns and go out as WebViewEvents. Hosts are checked in loadURL() and
 * again in onDecidePolicy(), which also sees navigations started by the page. dispose() nulls
 * window_ and view_, and later calls test these pointers before using them.
 */
#include "platform/web/WebKitView.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

namespace pv {
namespace {

constexpr const char* kLog = "webview";
// Shared by all views in the process. A change moves no window until its viewport is next applied.
int hostX = 0, hostY = 0;

// GTK is initialised on the first call and the result kept, so a failed attempt is not repeated.
bool gtkReady() {
    static const bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

} // namespace

std::unique_ptr<WebView> WebView::create(EventLoop& loop) { return WebKitView::make(loop); }

void WebKitView::setHostOrigin(int x, int y) {
    hostX = x;
    hostY = y;
}

std::unique_ptr<WebKitView> WebKitView::make(EventLoop& loop) {
    if (!gtkReady()) {
        Log::warn(kLog, "no web view: GTK could not open the display");
        return nullptr;
    }
    return std::unique_ptr<WebKitView>(new WebKitView(loop));
}

WebKitView::WebKitView(EventLoop& loop) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // The signals carry this as a raw pointer, which is why dispose() must disconnect them before
    // the object goes away.
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitView::onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&WebKitView::onLoadFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitView::onDecidePolicy), this);
    // The engine's own events run here, a bounded number per turn.
    pump_ = loop.addPoller([] {
        // FALSE keeps each iteration from blocking, and the loop ends early once nothing is
        // pending. The default context belongs to the whole process, so one view's poller also
        // serves the others.
        for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    });
}

WebKitView::~WebKitView() { dispose(); }

void WebKitView::dispose() {
    // Makes a second call harmless, as when the destructor follows an explicit dispose().
    if (!window_) return;
    // Disconnected before the load is stopped, since stopping can emit load-failed and teardown
    // should raise no events.
    g_signal_handlers_disconnect_by_data(view_, this);
    webkit_web_view_stop_loading(view_);
    // Destroying the window destroys the web view inside it, so both pointers are cleared
    // together.
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
    // Let the engine finish tearing the page down.
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    pump_.disconnect();
}

void WebKitView::setViewPort(const Rectangle& area) {
    area_ = area;
    hasArea_ = true;
    if (!window_) return;
    // Rounds to whole pixels: a host origin of 100 and an area x of 10.5 give 111.
    gtk_window_move(GTK_WINDOW(window_), hostX + int(std::lround(area.x)), hostY + int(std::lround(area.y)));
    // GTK accepts only positive sizes, so a width of 0.3, which rounds to 0, becomes 1.
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, int(std::lround(area.width))),
                      std::max(1, int(std::lround(area.height))));
}

void WebKitView::loadURL(const std::string& url) {
    if (!window_) return;
    if (!allowed(url, hosts_)) {
        Log::warn(kLog, "refused to load a page of host \"" + hostOf(url) + "\"");
        dispatchEvent(WebViewEvent(WebViewEvent::ERROR, url, "host not allowed"));
        return;
    }
    // Applied again because the host origin may have changed since the viewport was set, and
    // before showing, so the window is asked for its place first.
    if (hasArea_) setViewPort(area_);
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, url.c_str());
}

void WebKitView::stop() {
    // The cancelled load comes back through onLoadFailed(), which does not report it.
    if (view_) webkit_web_view_stop_loading(view_);
}

std::string WebKitView::location() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void WebKitView::assignFocus() {
    if (!window_) return;
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebKitView::forgetCookies(const std::string& url) {
    std::string host = hostOf(url);
    if (host.empty()) return;
    // Every view of ours shares the default context, and so its cookie store.
    WebKitWebsiteDataManager* manager = view_ ? webkit_web_view_get_website_data_manager(view_)
                                              : webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
    // The fetch answers after this method returns, so the host lives on the heap until the
    // callback takes ownership. The callback uses nothing of this view and may run after it is
    // disposed.
    auto* hostCopy = new std::string(host);
    // Fetch what is stored, then remove the records of the host and its subdomains.
    webkit_website_data_manager_fetch(
        manager, WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> wanted(static_cast<std::string*>(data));
            auto* mgr = WEBKIT_WEBSITE_DATA_MANAGER(source);
            // A failed fetch gives a null list, so nothing matches and nothing is removed.
            GList* records = webkit_website_data_manager_fetch_finish(mgr, result, nullptr);
            GList* matching = nullptr;
            for (GList* l = records; l; l = l->next) {
                auto* record = static_cast<WebKitWebsiteData*>(l->data);
                std::string name = webkit_website_data_get_name(record);
                // Cookie domains may start with a dot, which is dropped so that both forms compare
                // alike.
                if (!name.empty() && name[0] == '.') name.erase(0, 1);
                bool match = name == *wanted ||
                             (wanted->size() > name.size() &&
                              wanted->compare(wanted->size() - name.size() - 1, std::string::npos, "." + name) == 0);
                if (match) matching = g_list_prepend(matching, record);
            }
            if (matching)
                webkit_website_data_manager_remove(mgr, WEBKIT_WEBSITE_DATA_COOKIES, matching, nullptr, nullptr, nullptr);
            // This list only borrows its records, so just its nodes are freed; the references
            // belong to the full list and are released with it.
            g_list_free(matching);
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        hostCopy);
}

void WebKitView::onLoadChanged(WebKitWebView* view, int event, void* self) {
    // Waiting for the finished stage gives the address after any redirects. WebKit also reaches
    // this stage after a failed load, so LOCATION_CHANGE can follow an ERROR.
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* v = static_cast<WebKitView*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    v->dispatchEvent(WebViewEvent(WebViewEvent::LOCATION_CHANGE, uri ? uri : ""));
}

int WebKitView::onLoadFailed(WebKitWebView*, int, const char* uri, void* error, void* self) {
    auto* v = static_cast<WebKitView*>(self);
    auto* e = static_cast<GError*>(error);
    // A load we stopped ourselves is no failure to report.
    if (e && g_error_matches(e, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    // Ignoring a navigation in onDecidePolicy() can end a load this way, and ERROR has already
    // been dispatched there.
    if (e && g_error_matches(e, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    std::string message = e ? e->message : "load failed";
    Log::warn(kLog, "page load failed: " + message);
    v->dispatchEvent(WebViewEvent(WebViewEvent::ERROR, uri ? uri : "", message));
    // FALSE lets WebKit go on to its own handling, which shows an error page.
    return FALSE;
}

// Returning FALSE leaves the decision to WebKit's default; TRUE says it was made here. Only
// navigations and new windows are judged, so responses and the page's subresources are not checked
// against the hosts.
int WebKitView::onDecidePolicy(WebKitWebView*, void* decision, int type, void* self) {
    auto* v = static_cast<WebKitView*>(self);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    if (allowed(uri, v->hosts_)) return FALSE;
    Log::warn(kLog, "refused to leave for host \"" + hostOf(uri) + "\"");
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    v->dispatchEvent(WebViewEvent(WebViewEvent::ERROR, uri, "host not allowed"));
    return TRUE;
}

} // namespace pv
