/*
 * Lets several probes race for an answer to whether the servers can be reached, and publishes the
 * first one. checkNow() starts the monitor and, unless that already shows the servers as
 * available, adds a repeating timer and a single fetch. All of them lead to report(), which sets
 * alreadyReported_, stops the others and tells the bus. Later answers are dropped until
 * checkNow(true) opens a new cycle.
 */
#include "app/utilities/ConnectionManager.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/StatusEvent.h"
#include "platform/net/URLLoader.h"

#include <algorithm>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("utilities::ConnectionManager");
    return s;
}
const char* text(bool v) { return v ? "true" : "false"; }
} // namespace

pv::HttpRequest ConnectionManager::probeRequest(const std::string& url) {
    pv::HttpRequest r(url);
    r.followRedirects = false;
    r.connectTimeoutMs = PROBE_TIMEOUT_MS;
    r.timeoutMs = PROBE_TIMEOUT_MS;
    return r;
}

ConnectionManager::ConnectionManager(pv::EventLoop& loop)
    : loop_(loop),
      monitor_(std::make_unique<VantrelURLMonitor>(loop, probeRequest(DrawGlobals::URL_CHECK_CONNECTION),
                                                   POLL_INTERVAL_MS)) {
    statusListener_ = monitor_->on<pv::StatusEvent>(pv::StatusEvent::STATUS, [this](pv::StatusEvent& e) {
        onStatus(e.code == pv::StatusEvent::AVAILABLE);
    });
}

ConnectionManager::ConnectionManager() : ConnectionManager(pv::EventLoop::current()) {}

ConnectionManager::~ConnectionManager() {
    // The timer and the listeners call back into this object, so they are stopped before its
    // members go.
    stopRecheck();
    loaderListeners_.clear();
    loader_.reset();
    statusListener_.disconnect();
    monitor_->stop();
}

void ConnectionManager::checkNow(bool reset) {
    if (reset) alreadyReported_ = false;
    monitor_->start();
    monitor_->checkNow();
    SupportLog::report(source(), std::string("Connection checkNow() = ") + text(monitor_->available()), 6);
    if (monitor_->available()) {
        report(true);
        return;
    }
    // A second checkNow() during the wait would otherwise overwrite recheckTimer_ and leave the
    // first interval running with no way to clear it.
    stopRecheck();
    recheckTimer_ = loop_.setInterval([this] { checkConnection(); }, RECHECK_INTERVAL_MS);
    startLastResort();
}

void ConnectionManager::checkConnection() {
    SupportLog::report(source(), std::string("Connection checkConnection() = ") + text(DrawGlobals::connection), 6);
    if (DrawGlobals::connection) {
        stopRecheck();
        return;
    }
    monitor_->checkNow();
    // Only success is reported from the timer. A negative answer is left to the monitor's event or
    // the last-resort fetch, so the timer by itself does not declare the machine offline.
    if (monitor_->available()) report(true);
}

void ConnectionManager::onStatus(bool available) {
    if (available) {
        report(true);
        monitor_->setPollInterval(0);
    } else {
        DrawGlobals::connection = false;
        monitor_->setPollInterval(0);
        report(false);
    }
}

void ConnectionManager::startLastResort() {
    try {
        // Listeners are attached once per loader. If one is still present from an earlier call, it
        // is told to load again instead of gaining a second set.
        if (!loader_) {
            loader_ = std::make_unique<pv::URLLoader>(loop_);
            loaderListeners_ += loader_->on<pv::HttpStatusEvent>(
                pv::HttpStatusEvent::HTTP_STATUS, [this](pv::HttpStatusEvent& e) { loaderStatus_ = e.status; });
            loaderListeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
                // Only the statuses the probe accepts count: a portal's
                // redirect or page is no manifest.
                auto ok = pv::URLMonitor::defaultStatusCodes();
                bool online = std::find(ok.begin(), ok.end(), loaderStatus_) != ok.end();
                dropLoader();
                report(online);
            });
            loaderListeners_ += loader_->addEventListener("ioError", [this](pv::Event&) {
                dropLoader();
                report(false);
            });
        }
        // Reset so that the COMPLETE handler cannot judge this fetch by the status of an earlier
        // one.
        loaderStatus_ = 0;
        loader_->load(probeRequest(AppData::HANDDRAWN_ONLINE));
    } catch (...) {
        // The monitor and the repeating check still answer.
    }
}

void ConnectionManager::dropLoader() {
    loaderListeners_.clear();
    // Possibly inside the loader's own dispatch: release it after this turn.
    loop_.postRelease(std::move(loader_));
}

void ConnectionManager::stopRecheck() {
    if (recheckTimer_) loop_.clearInterval(recheckTimer_);
    recheckTimer_ = 0;
}

void ConnectionManager::report(bool online) {
    if (alreadyReported_) return;
    // Set before the clean-up and the bus message, so that an answer arriving during either of
    // them is ignored.
    alreadyReported_ = true;
    stopRecheck();
    if (loader_) dropLoader();
    monitor_->stop();
    // Written before the message goes out, so that bus listeners reading the flag see the new
    // value.
    DrawGlobals::connection = online;
    VantrelBus::tell(MSG_ONLINE_STATUS_CHANGED, online);
}
