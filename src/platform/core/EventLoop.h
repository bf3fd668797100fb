#pragma once
#include "platform/core/Clock.h"
#include "platform/core/Connection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace pv {

// The one thread's loop: timers, frame callbacks, library completions and
// pollers all run here in turn. The clock is injected; with a ManualClock,
// advance() and runFrames() move time and fire everything due in order.
//
// The most recently constructed loop of a thread is that thread's current
// loop; the runtime facilities (timers, tweens, loaders) find it there.
class EventLoop {
public:
    using Task = std::function<void()>;

    EventLoop();                      // real clock, owned
    explicit EventLoop(Clock& clock); // injected clock, caller keeps it alive
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    static EventLoop& current();
    static EventLoop* currentOrNull();

    Clock& clock() { return *clock_; }
    ManualClock* manualClock() { return manual_; }
    double getTimer() const { return clock_->nowMs(); }
    double epochMs() const { return clock_->epochMs(); }

    // One-shot timeouts and intervals share one handle space; 0 is never a handle.
    uint32_t setTimeout(Task fn, double delayMs);
    uint32_t setInterval(Task fn, double intervalMs);
    void clearTimeout(uint32_t handle);
    void clearInterval(uint32_t handle) { clearTimeout(handle); }
    bool isPending(uint32_t handle) const { return timers_.count(handle) != 0; }
    std::size_t pendingTimers() const { return timers_.size(); }

    // Frame callbacks run once per display frame, in registration order.
    void setFrameRate(double fps);
    double frameRate() const { return fps_; }
    double frameIntervalMs() const { return 1000.0 / fps_; }
    uint64_t frameCount() const { return frames_; }
    [[nodiscard]] Connection addFrameCallback(Task fn);

    // Work handed over by libraries; safe to call from any thread.
    void post(Task fn);
    // Keeps an object alive until a later turn of this loop, for one that
    // may be the one dispatching right now (a finished transfer).
    template <class T>
    void postRelease(std::unique_ptr<T> object) {
        if (!object) return;
        std::shared_ptr<T> held(std::move(object));
        post([held] {});
    }
    // The same on the current loop; with no loop the object goes at once.
    template <class T>
    static void releaseLater(std::unique_ptr<T> object) {
        if (EventLoop* loop = currentOrNull()) loop->postRelease(std::move(object));
    }
    // Work of this loop running on other threads (WorkerPool), counted from
    // its hand-over until its result is posted; any thread. With a manual
    // clock the loop waits for such work before it runs posted work, so a
    // result always comes at the next turn (tests stay deterministic); the
    // destructor waits for it with any clock.
    void beginBackground();
    void endBackground();
    std::size_t backgroundWork() const;
    // Called on every turn of the loop (curl multi, window events).
    [[nodiscard]] Connection addPoller(Task fn);

    // Manual clock only: moves time forward by ms, firing every timer and
    // frame that falls due, in time order, each at its own time.
    void advance(double ms);
    // Runs n display frames; with a manual clock time moves one frame
    // interval before each.
    void runFrames(int n);
    // Runs posted work, pollers and timers due now, without moving time.
    void processPending();
    // Pumps the loop (real time for I/O; frames and timers by the clock)
    // until pred() holds or realTimeoutMs of wall time pass. True when pred held.
    bool runUntil(const std::function<bool()>& pred, double realTimeoutMs);
    // The application's main loop: runs until quit().
    void run();
    void quit() { quit_ = true; }

    // One instance of T per loop, made on first use (T(EventLoop&)) and
    // destroyed with the loop before anything else: for per-loop engines
    // such as the tween engine or the HTTP multi handle.
    template <class T>
    T& service() {
        auto& slot = services_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>(*this);
        return *static_cast<T*>(slot.get());
    }

private:
    struct TimerEntry {
        Task fn;
        double due;
        double interval; // 0 for one-shot
        uint64_t seq;
    };
    struct QueueItem {
        double due;
        uint64_t seq;
        uint32_t handle;
        bool operator>(const QueueItem& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct Callback {
        Task fn;
        bool alive = true;
    };

    void init();
    uint32_t addTimer(Task fn, double delayMs, double interval);
    bool fireNextTimerDue(double upTo);
    double nextTimerDue();
    void runFrame();
    // Real time: one frame when one is due; missed frames are skipped, not burst.
    void runFrameIfDue();
    void runPosted();
    void runPollers();

    std::unique_ptr<Clock> ownedClock_;
    Clock* clock_;
    ManualClock* manual_ = nullptr;
    EventLoop* previous_ = nullptr;

    std::unordered_map<uint32_t, TimerEntry> timers_;
    std::priority_queue<QueueItem, std::vector<QueueItem>, std::greater<>> queue_;
    uint32_t nextHandle_ = 1;
    uint64_t nextSeq_ = 0;

    double fps_ = 24;
    double nextFrameAt_ = 0;
    uint64_t frames_ = 0;
    std::vector<std::shared_ptr<Callback>> frameCallbacks_;
    std::vector<std::shared_ptr<Callback>> pollers_;

    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::mutex postMutex_;
    std::deque<Task> posted_;
    std::atomic<bool> hasPosted_{false};
    void waitForBackground(double realTimeoutMs);
    mutable std::mutex backgroundMutex_;
    std::condition_variable backgroundDone_;
    std::size_t background_ = 0;
    bool quit_ = false;
};

} // namespace pv
