#pragma once
#include "platform/core/Connection.h"
#include "platform/tween/Ease.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pv {

class EventLoop;

// Value tweens driven by the loop's frames and clock.
//
//   Tween::to(sprite.get(), {{[&]{ return s.alpha(); }, [&](double v){ s.setAlpha(v); }, 1.0}},
//             {.duration = 0.5});
//
// Start values are read when the tween starts (after its delay). A new tween
// of a target cancels that target's pending and running tweens unless
// overwrite is false. The last step always lands exactly on the end values.
class Tween {
public:
    struct Property {
        std::function<double()> get;
        std::function<void(double)> set;
        double to;
    };
    struct Options {
        double duration = 0.5; // seconds
        double delay = 0;      // seconds
        EaseFn ease = Ease::quadOut;
        bool overwrite = true;
        std::function<void()> onUpdate;
        std::function<void()> onComplete;
        // When set and expired, the tween is dropped without touching anything.
        std::weak_ptr<const void> guard;
    };

    // Returns an id for kill(); 0 when the tween completed at once
    // (zero duration and delay).
    static uint64_t to(const void* target, std::vector<Property> props, Options options);
    static void kill(uint64_t id);
    // With complete, the tweens jump to their end values and run onComplete.
    static void killTweensOf(const void* target, bool complete = false);
    static bool isTweening(const void* target);
    // Whether the tween of that id is still to run or running.
    static bool isLive(uint64_t id);

    // The engine behind the statics: one per event loop (EventLoop::service).
    class Engine {
    public:
        explicit Engine(EventLoop& loop) : loop_(loop) {}
        uint64_t add(const void* target, std::vector<Property> props, Options options);
        void kill(uint64_t id);
        void killTweensOf(const void* target, bool complete);
        bool isTweening(const void* target) const;
        bool isLive(uint64_t id) const;

    private:
        struct Running {
            uint64_t id;
            const void* target;
            std::vector<Property> props;
            std::vector<double> from;
            Options options;
            bool guarded;
            double startMs;
            bool started = false;
            bool dead = false;
        };
        void frame();
        // Marks a tween dead, once, keeping the live count of its target.
        void bury(Running& t);
        // Reads the start values, once: when the tween begins, not when it is made.
        static void begin(Running& t);
        void step(Running& t, double now);
        void finish(Running& t);
        void ensureFrames();

        EventLoop& loop_;
        std::vector<std::shared_ptr<Running>> tweens_;
        // Live tweens per target in start order, so that asking about or
        // killing the tweens of one target costs nothing however many run.
        std::unordered_map<const void*, std::vector<std::shared_ptr<Running>>> live_;
        uint64_t nextId_ = 1;
        Connection frames_;
    };
};

} // namespace pv
