/*
 * Builds web-analytics hits as ordered name and value pairs and posts each as a form to the
 * collector. logEvent and logScreen check the connection, have the matching builder make the
 * fields and pass them to send. Each request stays in a map under its own number until it
 * completes or fails, because its loader has to outlive the call that started it.
 */
#include "app/dataStore/GoogleLog.h"

#include "app/DrawGlobals.h"
#include "app/database/LoginManager.h"
#include "platform/codec/Utf16.h"
#include "platform/core/EventLoop.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <map>
#include <memory>

std::string GoogleLog::COLLECTOR_URL = "https://analytics.penvella.example/collect";
std::string GoogleLog::PROPERTY_ID = "UA-00000000-1";
std::string GoogleLog::APPLICATION_ID = "com.penvella.app";
std::function<std::string()> GoogleLog::currentScreen;

namespace {
struct Hit {
    std::unique_ptr<pv::URLLoader> loader;
    pv::Connections listeners;
};
std::map<int, Hit>& hits() {
    static std::map<int, Hit> h;
    return h;
}
// The counter keeps running over reset, so an erase posted for an old hit cannot remove a newer
// one.
int nextHit = 0;
} // namespace

std::size_t GoogleLog::hitsInFlight() { return hits().size(); }

void GoogleLog::reset() { hits().clear(); }

void GoogleLog::addCommon(Fields& f) {
    std::string uid = std::to_string(LoginManager::UID);
    f.emplace_back("v", "1");
    f.emplace_back("tid", PROPERTY_ID);
    // The client id joins machine and account: machine "m1" with UID 42 gives "m1-42".
    f.emplace_back("cid", DrawGlobals::machineID + "-" + uid);
    f.emplace_back("uid", uid);
    f.emplace_back("an", DrawGlobals::APP_DESCRIPTOR);
    f.emplace_back("av", DrawGlobals::getVersionNumber());
    f.emplace_back("cd3", uid);
    f.emplace_back("aid", APPLICATION_ID);
    f.emplace_back("aiid", "com.android.vending");
}

GoogleLog::Fields GoogleLog::eventFields(const std::string& category, const std::string& action,
                                         const std::string& label, int value) {
    Fields f;
    f.emplace_back("t", "event");
    // Calling an empty std::function throws, so an unset hook counts as no open screen, and "cd"
    // is left out.
    std::string screen = currentScreen ? currentScreen() : "";
    if (!screen.empty()) f.emplace_back("cd", screen);
    f.emplace_back("ec", pv::utf16Cut(category, CATEGORY_LIMIT));
    f.emplace_back("ea", pv::utf16Cut(action, ACTION_LIMIT));
    f.emplace_back("el", pv::utf16Cut(label, LABEL_LIMIT));
    f.emplace_back("ev", std::to_string(value));
    addCommon(f);
    return f;
}

GoogleLog::Fields GoogleLog::screenFields(const std::string& name) {
    Fields f;
    f.emplace_back("t", "screenview");
    f.emplace_back("cd", name);
    addCommon(f);
    return f;
}

void GoogleLog::logEvent(const std::string& category, const std::string& action, const std::string& label, int value) {
    if (!DrawGlobals::connection) return;
    send(eventFields(category, action, label, value));
}

void GoogleLog::logScreen(const std::string& name) {
    if (!DrawGlobals::connection) return;
    send(screenFields(name));
}

void GoogleLog::send(const Fields& fields) {
    pv::HttpRequest request(COLLECTOR_URL);
    request.method = "POST";
    request.setForm(fields);
    request.noCache = true;
    request.followRedirects = true;
    int id = nextHit++;
    Hit& hit = hits()[id];
    hit.loader = std::make_unique<pv::URLLoader>();
    // The answer is not read; the finished request goes on a later turn.
    auto done = [id](pv::Event&) {
        // The loader is still dispatching this event, so erasing its hit here would destroy it in
        // mid-call. Without an event loop the hit stays until reset.
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->post([id] { hits().erase(id); });
    };
    hit.listeners += hit.loader->addEventListener(pv::Event::COMPLETE, done);
    hit.listeners += hit.loader->addEventListener(pv::IOErrorEvent::IO_ERROR, done);
    // Loading starts last, with both listeners already in place to hear the outcome.
    hit.loader->load(request);
}
