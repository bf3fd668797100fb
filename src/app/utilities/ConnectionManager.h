#pragma once
#include "app/utilities/VantrelURLMonitor.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>

namespace pv {
class EventLoop;
class URLLoader;
} // namespace pv

// Decides once per check cycle whether the maker's servers can be reached:
// a monitor on the service host's probe file, the same monitor asked again
// every 5 s, and a plain fetch of the content manifest as a last resort.
// The first answer of a cycle sets DrawGlobals::connection and is told on
// the bus; the rest of that cycle is ignored.
class ConnectionManager {
public:
    static constexpr const char* MSG_ONLINE_STATUS_CHANGED = "msg_online_status_changed";
    static constexpr double POLL_INTERVAL_MS = 10000;
    static constexpr double RECHECK_INTERVAL_MS = 5000;
    // A probe that has not answered by then counts as failed: a silent
    // network must not hold start-up.
    static constexpr double PROBE_TIMEOUT_MS = 10000;

    explicit ConnectionManager(pv::EventLoop& loop);
    ConnectionManager();
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    void checkNow(bool reset = false);

    bool alreadyReported() const { return alreadyReported_; }
    bool recheckRunning() const { return recheckTimer_ != 0; }
    const VantrelURLMonitor& monitor() const { return *monitor_; }

    // The probe request for an address: bounded, and never redirected, so a
    // captive portal's page does not pass for the probe file.
    static pv::HttpRequest probeRequest(const std::string& url);

private:
    void onStatus(bool available);
    void checkConnection();
    void startLastResort();
    void dropLoader();
    void stopRecheck();
    void report(bool online);

    pv::EventLoop& loop_;
    std::unique_ptr<VantrelURLMonitor> monitor_;
    pv::Connection statusListener_;
    uint32_t recheckTimer_ = 0;
    std::unique_ptr<pv::URLLoader> loader_;
    pv::Connections loaderListeners_;
    int loaderStatus_ = 0;
    bool alreadyReported_ = false;
};
