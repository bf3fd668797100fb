/*
 * Runs timers, frame callbacks, pollers and posted tasks on one thread. Timers live in a map by
 * handle, while a priority queue orders them by due time and then by sequence number; clearing
 * touches only the map, and stale queue items are dropped when they reach the top. Other threads
 * hand in work through post(), which is queued under a mutex and run at a later turn. With a
 * ManualClock, advance() steps time from one due item to the next; otherwise run() or runUntil()
 * polls and sleeps.
 */
#include "platform/core/EventLoop.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <limits>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace pv {
namespace {
thread_local EventLoop* tlsCurrent = nullptr;

} // namespace

EventLoop::EventLoop() : ownedClock_(std::make_unique<RealClock>()), clock_(ownedClock_.get()) { init(); }

EventLoop::EventLoop(Clock& clock) : clock_(&clock) { init(); }

void EventLoop::init() {
    // Non-null only for a ManualClock; this pointer is what selects manual behaviour throughout
    // the loop.
    manual_ = dynamic_cast<ManualClock*>(clock_);
    previous_ = tlsCurrent;
    tlsCurrent = this;
    nextFrameAt_ = clock_->nowMs() + frameIntervalMs();
}

EventLoop::~EventLoop() {
    // Workers still call post() and endBackground() on this loop, so the wait comes before
    // anything is torn down. It gives up after 60 seconds with a warning.
    waitForBackground(60000);
    // Services go while this loop is still the thread's current one, so their destructors can
    // still find it through current().
    services_.clear();
    if (tlsCurrent == this) tlsCurrent = previous_;
    for (auto& c : frameCallbacks_) c->alive = false;
    for (auto& c : pollers_) c->alive = false;
}

EventLoop& EventLoop::current() {
    if (!tlsCurrent) throw std::logic_error("no EventLoop on this thread");
    return *tlsCurrent;
}

EventLoop* EventLoop::currentOrNull() { return tlsCurrent; }

uint32_t EventLoop::addTimer(Task fn, double delayMs, double interval) {
    if (!(delayMs >= 0)) delayMs = 0; // NaN and negatives fire at the next turn
    uint32_t handle = nextHandle_++;
    // After the 32-bit counter wraps, 0 is skipped because it stands for "no handle", as in Timer.
    if (nextHandle_ == 0) nextHandle_ = 1;
    double due = clock_->nowMs() + delayMs;
    uint64_t seq = nextSeq_++;
    timers_[handle] = TimerEntry{std::move(fn), due, interval, seq};
    queue_.push({due, seq, handle});
    return handle;
}

uint32_t EventLoop::setTimeout(Task fn, double delayMs) { return addTimer(std::move(fn), delayMs, 0); }

uint32_t EventLoop::setInterval(Task fn, double intervalMs) {
    // An interval of 0 would spin; the runtime treats it as the shortest tick.
    if (!(intervalMs >= 1)) intervalMs = 1;
    return addTimer(std::move(fn), intervalMs, intervalMs);
}

void EventLoop::clearTimeout(uint32_t handle) { timers_.erase(handle); }

double EventLoop::nextTimerDue() {
    while (!queue_.empty()) {
        auto& top = queue_.top();
        auto it = timers_.find(top.handle);
        // The sequence number must match too, so an item left by a cleared timer can't fire a
        // later timer that has the same handle.
        if (it != timers_.end() && it->second.seq == top.seq) return top.due;
        queue_.pop(); // cleared or rescheduled
    }
    return std::numeric_limits<double>::infinity();
}

bool EventLoop::fireNextTimerDue(double upTo) {
    if (nextTimerDue() > upTo) return false;
    QueueItem item = queue_.top();
    queue_.pop();
    auto it = timers_.find(item.handle);
    Task fn;
    if (it->second.interval > 0) {
        auto& t = it->second;
        // Counts from the due time, not from now, so lateness does not add up: a 100 ms interval
        // due at 100 but fired at 130 is next due at 200. The fresh sequence number puts it behind
        // timers already queued for that same time.
        t.due += t.interval;
        t.seq = nextSeq_++;
        queue_.push({t.due, t.seq, item.handle});
        fn = t.fn; // the callback may clear its own interval
    } else {
        // The entry is gone before the callback runs, so isPending() is false inside it and the
        // callback may add timers without disturbing a live iterator.
        fn = std::move(it->second.fn);
        timers_.erase(it);
    }
    fn();
    return true;
}

void EventLoop::setFrameRate(double fps) {
    if (!(fps > 0)) return;
    // The cap keeps the frame interval at 1 ms or more.
    fps_ = std::min(fps, 1000.0);
    nextFrameAt_ = clock_->nowMs() + frameIntervalMs();
}

namespace {
// A registration in a callback list; the handle only marks it dead, the
// list drops it on its next run.
template <class C>
Connection addTo(std::vector<std::shared_ptr<C>>& list, EventLoop::Task fn) {
    auto cb = std::make_shared<C>(C{std::move(fn)});
    list.push_back(cb);
    std::weak_ptr<C> weak = cb;
    return Connection([weak] {
        if (auto c = weak.lock()) c->alive = false;
    });
}
} // namespace

Connection EventLoop::addFrameCallback(Task fn) { return addTo(frameCallbacks_, std::move(fn)); }

Connection EventLoop::addPoller(Task fn) { return addTo(pollers_, std::move(fn)); }

void EventLoop::post(Task fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
    hasPosted_ = true;
}

void EventLoop::beginBackground() {
    std::lock_guard lock(backgroundMutex_);
    ++background_;
}

void EventLoop::endBackground() {
    std::lock_guard lock(backgroundMutex_);
    if (background_ > 0) --background_;
    if (background_ == 0) backgroundDone_.notify_all();
}

std::size_t EventLoop::backgroundWork() const {
    std::lock_guard lock(backgroundMutex_);
    return background_;
}

void EventLoop::waitForBackground(double realTimeoutMs) {
    std::unique_lock lock(backgroundMutex_);
    if (background_ == 0) return;
    if (!backgroundDone_.wait_for(lock, std::chrono::duration<double, std::milli>(realTimeoutMs),
                                  [this] { return background_ == 0; }))
        Log::warn("core", "background work of the loop still running after " +
                              std::to_string(int(realTimeoutMs)) + " ms");
}

void EventLoop::runPosted() {
    // Finishing background work first puts its results into posted_ before the check below, so
    // they run in this turn.
    if (manual_) waitForBackground(60000);
    if (!hasPosted_) return;
    std::deque<Task> work;
    {
        std::lock_guard lock(postMutex_);
        // Tasks run from a local queue with the mutex released, so they may call post()
        // themselves; what they post waits for the next runPosted().
        work.swap(posted_);
        hasPosted_ = false;
    }
    for (auto& fn : work) fn();
}

namespace {
template <class C>
void runList(std::vector<std::shared_ptr<C>>& list) {
    std::erase_if(list, [](auto& c) { return !c->alive; });
    // Callbacks may register others while the list runs. The snapshot keeps iteration valid and
    // leaves newcomers for the next run, while the alive check skips those disconnected meanwhile.
    auto snapshot = list;
    for (auto& c : snapshot)
        if (c->alive) c->fn();
}
} // namespace

void EventLoop::runPollers() { runList(pollers_); }

void EventLoop::runFrame() {
    ++frames_;
    runList(frameCallbacks_);
}

void EventLoop::runFrameIfDue() {
    double now = clock_->nowMs();
    if (now < nextFrameAt_) return;
    // With 100 ms frames, one due at 100 but reached at 350 sets the next to max(200, 350) = 350,
    // so the slots at 200 and 300 are not replayed.
    nextFrameAt_ = std::max(nextFrameAt_ + frameIntervalMs(), now);
    runFrame();
}

void EventLoop::processPending() {
    runPosted();
    runPollers();
    // Runs again so that work posted by the pollers is delivered before the timers fire.
    runPosted();
    // Read once, so timers falling due while the callbacks run wait for the next turn.
    double now = clock_->nowMs();
    while (fireNextTimerDue(now)) {
    }
}

void EventLoop::advance(double ms) {
    if (!manual_) throw std::logic_error("EventLoop::advance needs a ManualClock");
    double target = manual_->nowMs() + std::max(0.0, ms);
    processPending();
    for (;;) {
        double t = nextTimerDue();
        double f = nextFrameAt_;
        double next = std::min(t, f);
        if (next > target) break;
        // Overdue items fire without setting the clock back.
        if (next > manual_->nowMs()) manual_->set(next);
        // On a tie the timer goes before the frame. At 24 fps from time 0 with a timer at 30,
        // advance(50) stops at 30 for the timer, at about 41.7 for the frame, and ends at 50.
        if (t <= f) {
            fireNextTimerDue(next);
        } else {
            // Moved on before the callbacks run, so a setFrameRate() call inside one keeps the
            // frame time it sets.
            nextFrameAt_ += frameIntervalMs();
            runFrame();
        }
        runPosted();
        runPollers();
    }
    manual_->set(target);
    processPending();
}

void EventLoop::runFrames(int n) {
    for (int i = 0; i < n; ++i) {
        if (manual_) {
            // Land exactly on the next frame time so the frame runs once.
            double until = nextFrameAt_ - manual_->nowMs();
            advance(std::max(0.0, until));
        } else {
            processPending();
            nextFrameAt_ = clock_->nowMs() + frameIntervalMs();
            runFrame();
        }
    }
}

bool EventLoop::runUntil(const std::function<bool()>& pred, double realTimeoutMs) {
    // Wall time is used even with a ManualClock, whose time does not move here.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        processPending();
        if (!manual_) runFrameIfDue();
        if (pred()) return true;
        double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= realTimeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void EventLoop::run() {
    quit_ = false;
    while (!quit_) {
        processPending();
        runFrameIfDue();
        double wait = std::min(nextFrameAt_, nextTimerDue()) - clock_->nowMs();
        if (!pollers_.empty()) wait = std::min(wait, 2.0);
        // post() does not wake this sleep, so the 50 ms cap bounds how long posted work or quit()
        // can go unnoticed; with pollers the sleep is at most 2 ms.
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::min(wait, 50.0) * 1000)));
    }
}

} // namespace pv
