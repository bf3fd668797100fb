/*
 * Keeps the account state of the run in static fields and fills it from two independent exchanges.
 * The probe loads the site's login page and ends in probeAnswered, which sets `connected` and runs
 * the waiting function. The sign-in goes through one long-lived ServerData, whose answer event is
 * turned into an Account by readAnswer and then copied into the fields. Both work asynchronously,
 * so callers see results only in their callbacks.
 */
#include "app/database/LoginManager.h"

#include "app/database/FileInfoVO.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/regionalise/GetText.h"
#include "app/utilities/SupportLog.h"
#include "app/DrawGlobals.h"
#include "platform/core/Connection.h"
#include "platform/core/EventLoop.h"
#include "platform/net/URLLoader.h"

#include <cmath>
#include <cstdio>
#include <utility>

std::string LoginManager::connected = LoginManager::CONNECTED_UNKNOWN;
// -1 means no user. ServerData::getPNShares sends nothing for it, while error reports, feedback
// and activity entries carry it as it stands.
int LoginManager::UID = -1;
std::string LoginManager::loginName;
std::string LoginManager::password;
bool LoginManager::rememberPassword = false;
bool LoginManager::loggedIn = false;
std::string LoginManager::firstName;
std::string LoginManager::surname;
std::string LoginManager::companyName;
bool LoginManager::noOnlineStore = false;

namespace {
// Function-local statics are built on first use, so they do not depend on the order in which
// source files initialise their globals.
pv::Connections& answerListeners() {
    static pv::Connections c;
    return c;
}
pv::Connections& probeListeners() {
    static pv::Connections c;
    return c;
}
std::function<void()>& probeFunction() {
    static std::function<void()> f;
    return f;
}
constexpr double PROBE_TIMEOUT_MS = 10000;
} // namespace

std::unique_ptr<ServerData>& LoginManager::loginData() {
    static std::unique_ptr<ServerData> d;
    return d;
}

std::unique_ptr<pv::URLLoader>& LoginManager::probeLoader() {
    static std::unique_ptr<pv::URLLoader> l;
    return l;
}

void LoginManager::checkConnection(std::function<void()> answered) {
    connected = CONNECTED_UNKNOWN;
    probeFunction() = std::move(answered);
    // The old listeners go before the loader is replaced, so a late answer of the earlier probe
    // cannot be taken for this one's.
    probeListeners().clear();
    auto& loader = probeLoader();
    // The waiting function runs inside a loader event and may call checkConnection again, so the
    // old loader is handed to the event loop instead of being destroyed here.
    pv::EventLoop::releaseLater(std::move(loader));
    loader = std::make_unique<pv::URLLoader>();
    probeListeners() += loader->addEventListener(pv::Event::COMPLETE, [](pv::Event&) {
        const std::string body = probeLoader()->text();
        // Only the first nine characters count: "connected" followed by anything passes, while an
        // empty or shorter body compares as different.
        probeAnswered(body.compare(0, 9, "connected") == 0);
    });
    probeListeners() += loader->addEventListener("ioError", [](pv::Event&) { probeAnswered(false); });
    askProbe();
}

void LoginManager::recheckConnection() {
    if (probeLoader()) askProbe();
}

void LoginManager::askProbe() {
    char time[32];
    // The time makes the address differ from probe to probe, so a cache keyed by address has no
    // earlier page to give. "%.0f" writes it without decimals or exponent.
    std::snprintf(time, sizeof time, "%.0f", DrawGlobals::getTimeMs());
    pv::HttpRequest request(DrawGlobals::URL_PN_HOME + "/login?time=" + time);
    // A portal's redirect is no answer of the site.
    request.followRedirects = false;
    request.connectTimeoutMs = PROBE_TIMEOUT_MS;
    request.timeoutMs = PROBE_TIMEOUT_MS;
    probeLoader()->load(request);
}

void LoginManager::probeAnswered(bool connectedNow) {
    connected = connectedNow ? CONNECTED : NOT_CONNECTED;
    // The function is taken out before it runs, so it can start a new check and store another one.
    // Later rechecks find none and only update `connected`.
    if (auto f = std::exchange(probeFunction(), nullptr)) f();
}

std::optional<LoginManager::Account> LoginManager::readAnswer(const pv::AmfValue& answer) {
    auto rows = FileInfoVO::rowsOf(answer);
    if (rows.empty()) return std::nullopt;
    const FileInfoVO& row = rows[0];
    // A row that does not name the user is a refusal, never user 0.
    const pv::AmfValue* uid = row.getValue("UID");
    if (!uid) return std::nullopt;
    // Text is read too: "42" gives 42, while "abc" gives the NaN fallback and so a refusal. The
    // upper bound is the largest 32-bit int, which keeps the conversion below in range.
    double id = row.number("UID", std::nan(""));
    if (std::isnan(id) || id < 0 || id > 2147483647.0) return std::nullopt;
    Account a;
    a.uid = int(id);
    a.firstName = row.text("Firstname");
    a.surname = row.text("Surname");
    a.companyName = row.text("CompanyName");
    a.noOnlineStore = row.text("noOnlineStore") == "1";
    return a;
}

void LoginManager::tryLogin(Callback callback, bool /*remember*/, const std::string& email,
                            const std::string& pass, const std::string& env, const std::string& version) {
    auto& data = loginData();
    if (!data) data = std::make_unique<ServerData>();
    loginName = email;
    password = pass;
    auto& listeners = answerListeners();
    // Without this, one answer would also run the handlers of the previous attempt.
    listeners.clear();
    // Both handlers copy `finish`, and the copies share this one callback, so whichever outcome
    // comes first empties it for the other.
    auto shared = std::make_shared<Callback>(std::move(callback));
    auto finish = [shared](bool ok, const std::string& text) {
        answerListeners().clear();
        if (auto cb = std::exchange(*shared, nullptr)) cb(ok, text);
    };
    listeners += data->on<ServerDataEvent>(ServerDataEvent::EVENT_GOT_DATA, [finish](ServerDataEvent& e) {
        auto account = readAnswer(e.value1);
        if (!account) {
            finish(false, GetText::message("loginmanager_invalid_message"));
            return;
        }
        // The fields are set before finish runs, so the callback already sees the new account. A
        // refused or failed attempt leaves them as they were, though loginName and password have
        // changed.
        UID = account->uid;
        firstName = account->firstName;
        surname = account->surname;
        companyName = account->companyName;
        noOnlineStore = account->noOnlineStore;
        loggedIn = true;
        finish(true, "Welcome, " + firstName);
    });
    listeners += data->on<ServerDataEvent>(ServerDataEvent::EVENT_CALL_FAILED, [finish](ServerDataEvent&) {
        finish(false, GetText::message("loginmanager_no_answer"));
    });
    data->tryLogin(email, pass, env, version);
}

void LoginManager::reset() {
    answerListeners().clear();
    probeListeners().clear();
    pv::EventLoop::releaseLater(std::move(probeLoader()));
    // Leaves the slot null, so recheckConnection does nothing until the next checkConnection.
    probeLoader().reset();
    probeFunction() = nullptr;
    loginData().reset();
    connected = CONNECTED_UNKNOWN;
    UID = -1;
    loginName.clear();
    password.clear();
    rememberPassword = false;
    loggedIn = false;
    firstName.clear();
    surname.clear();
    companyName.clear();
    noOnlineStore = false;
}
