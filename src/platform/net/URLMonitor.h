#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pv {

class EventLoop;
class URLLoader;

// Watches whether a URL answers. start() checks at once and then every
// pollInterval ms (0: only when asked); a check finds the URL available
// when the final HTTP status is one of acceptableStatusCodes. A "status"
// StatusEvent ("Service.available" / "Service.unavailable") is told after
// the first check that finishes after start(), and afterwards whenever
// `available` changes. The poll timer runs on the loop's clock.
class URLMonitor : public EventDispatcher {
public:
    static std::vector<int> defaultStatusCodes() { return {200, 202, 204, 205, 206}; }

    URLMonitor(EventLoop& loop, HttpRequest request, double pollIntervalMs = 0);
    explicit URLMonitor(HttpRequest request, double pollIntervalMs = 0);
    ~URLMonitor() override;

    void start();
    void stop(); // also abandons a check under way
    bool running() const { return running_; }
    bool available() const { return available_; }
    double pollInterval() const { return pollIntervalMs_; }
    // Takes effect at once when running: the next poll is one interval away.
    void setPollInterval(double ms);
    // Wall-clock time (epoch ms) of the last finished check, 0 before any.
    double lastStatusUpdate() const { return lastUpdate_; }
    const HttpRequest& urlRequest() const { return request_; }

    std::vector<int> acceptableStatusCodes = defaultStatusCodes();

protected:
    // Starts one check now unless one is under way; the answer arrives later.
    void checkStatus();

private:
    void schedule();
    void finish(bool available);

    EventLoop& loop_;
    HttpRequest request_;
    double pollIntervalMs_;
    uint32_t timer_ = 0;
    bool running_ = false;
    bool available_ = false;
    bool notifyRequired_ = false;
    double lastUpdate_ = 0;
    int lastStatus_ = 0;
    std::unique_ptr<URLLoader> loader_;
    Connections listeners_;
};

} // namespace pv
