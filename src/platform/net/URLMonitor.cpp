/*
 * Polls one URL and turns each answer into a yes or no. start() and the interval timer both lead
 * to checkStatus(), which creates a loader and attaches listeners; whichever of completion or
 * ioError arrives calls finish(), which drops the loader and dispatches a status event when
 * needed. A non-null loader_ marks a check under way.
 */
#include "platform/net/URLMonitor.h"

#include "platform/core/EventLoop.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/StatusEvent.h"
#include "platform/net/URLLoader.h"

#include <algorithm>

namespace pv {

URLMonitor::URLMonitor(EventLoop& loop, HttpRequest request, double pollIntervalMs)
    : loop_(loop), request_(std::move(request)), pollIntervalMs_(std::max(0.0, pollIntervalMs)) {}

URLMonitor::URLMonitor(HttpRequest request, double pollIntervalMs)
    : URLMonitor(EventLoop::current(), std::move(request), pollIntervalMs) {}

URLMonitor::~URLMonitor() {
    if (timer_) loop_.clearInterval(timer_);
    listeners_.clear();
    loader_.reset();
}

void URLMonitor::start() {
    if (running_) return;
    running_ = true;
    // Makes the first finish() dispatch even when the result equals the stored available_, for
    // instance false on a first run.
    notifyRequired_ = true;
    checkStatus();
    schedule();
}

void URLMonitor::stop() {
    running_ = false;
    if (timer_) loop_.clearInterval(timer_);
    timer_ = 0;
    listeners_.clear();
    loader_.reset();
}

void URLMonitor::setPollInterval(double ms) {
    pollIntervalMs_ = ms > 0 ? ms : 0;
    if (running_) schedule();
}

void URLMonitor::schedule() {
    if (timer_) loop_.clearInterval(timer_);
    timer_ = 0;
    if (pollIntervalMs_ > 0) timer_ = loop_.setInterval([this] { checkStatus(); }, pollIntervalMs_);
}

void URLMonitor::checkStatus() {
    // A slow check swallows timer ticks: with a 1000 ms interval and an answer after 2500 ms, the
    // ticks at 1000 and 2000 return here and the one at 3000 starts the next check.
    if (loader_) return;
    loader_ = std::make_unique<URLLoader>(loop_);
    // Without this reset, a load that ends before any HTTP status would be judged by the previous
    // check's code.
    lastStatus_ = 0;
    listeners_ += loader_->on<HttpStatusEvent>(HttpStatusEvent::HTTP_STATUS,
                                               [this](HttpStatusEvent& e) { lastStatus_ = e.status; });
    listeners_ += loader_->addEventListener(Event::COMPLETE, [this](Event&) {
        finish(std::find(acceptableStatusCodes.begin(), acceptableStatusCodes.end(), lastStatus_) !=
               acceptableStatusCodes.end());
    });
    listeners_ += loader_->addEventListener("ioError", [this](Event&) {
        finish(std::find(acceptableStatusCodes.begin(), acceptableStatusCodes.end(), lastStatus_) !=
               acceptableStatusCodes.end());
    });
    loader_->load(request_);
}

void URLMonitor::finish(bool available) {
    // The loader is done; drop it after this turn's dispatch has unwound.
    listeners_.clear();
    loop_.postRelease(std::move(loader_));
    lastUpdate_ = loop_.epochMs();
    bool changed = available != available_;
    available_ = available;
    if (changed || notifyRequired_) {
        notifyRequired_ = false;
        dispatchEvent(StatusEvent(available ? StatusEvent::AVAILABLE : StatusEvent::UNAVAILABLE));
    }
}

} // namespace pv
