/*
 * Runs value tweens on an event loop's frames; the static calls forward to the engine of the
 * current loop. An added tween sits in two containers: tweens_, in id order for stepping and
 * lookup, and live_, grouped by target. Burying a tween marks it dead and takes it out of live_ at
 * once, but tweens_ is swept only at the end of a frame, so setters and callbacks may add or kill
 * tweens during a step.
 */
#include "platform/tween/Tween.h"

#include "platform/core/EventLoop.h"

#include <algorithm>

namespace pv {

uint64_t Tween::to(const void* target, std::vector<Property> props, Options options) {
    return EventLoop::current().service<Engine>().add(target, std::move(props), std::move(options));
}

void Tween::kill(uint64_t id) { EventLoop::current().service<Engine>().kill(id); }

void Tween::killTweensOf(const void* target, bool complete) {
    EventLoop::current().service<Engine>().killTweensOf(target, complete);
}

bool Tween::isTweening(const void* target) { return EventLoop::current().service<Engine>().isTweening(target); }

bool Tween::isLive(uint64_t id) { return EventLoop::current().service<Engine>().isLive(id); }

uint64_t Tween::Engine::add(const void* target, std::vector<Property> props, Options options) {
    if (options.overwrite) killTweensOf(target, false);
    auto t = std::make_shared<Running>();
    t->id = nextId_++;
    t->target = target;
    t->props = std::move(props);
    // An unset guard shares ownership with nothing: neither orders before an empty one.
    std::weak_ptr<const void> empty;
    t->guarded = options.guard.owner_before(empty) || empty.owner_before(options.guard);
    t->options = std::move(options);
    // Seconds become milliseconds: at timer 2000 a delay of 0.5 starts the tween at 2500. A
    // negative delay counts as 0.
    t->startMs = loop_.getTimer() + std::max(0.0, t->options.delay) * 1000;
    if (t->options.duration <= 0 && t->options.delay <= 0) {
        // Nothing to animate: land now, as a zero-length tween does. It was
        // never counted among the target's live tweens.
        t->dead = true;
        begin(*t);
        finish(*t);
        return 0;
    }
    tweens_.push_back(t);
    live_[target].push_back(t);
    ensureFrames();
    return t->id;
}

void Tween::Engine::ensureFrames() {
    if (!frames_.connected()) frames_ = loop_.addFrameCallback([this] { frame(); });
}

void Tween::Engine::bury(Running& t) {
    if (t.dead) return;
    t.dead = true;
    auto it = live_.find(t.target);
    if (it == live_.end()) return;
    std::erase_if(it->second, [&t](const auto& o) { return o.get() == &t; });
    // Empty entries must go, because isTweening() only asks whether the target has one.
    if (it->second.empty()) live_.erase(it);
}

void Tween::Engine::kill(uint64_t id) {
    // Ids grow as tweens are added and removal keeps the order.
    auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id, [](const auto& t, uint64_t v) { return t->id < v; });
    if (it != tweens_.end() && (*it)->id == id) bury(**it);
}

void Tween::Engine::killTweensOf(const void* target, bool complete) {
    auto it = live_.find(target);
    if (it == live_.end()) return;
    // Collect first: onComplete may start new tweens of the same target.
    std::vector<std::shared_ptr<Running>> hit = it->second;
    for (auto& t : hit) {
        // Tested for each tween, since the callbacks of one completed earlier in this loop may
        // have killed it.
        if (complete && !t->dead) {
            begin(*t);
            finish(*t);
        }
        bury(*t);
    }
}

bool Tween::Engine::isTweening(const void* target) const { return live_.count(target) != 0; }

bool Tween::Engine::isLive(uint64_t id) const {
    auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id, [](const auto& t, uint64_t v) { return t->id < v; });
    return it != tweens_.end() && (*it)->id == id && !(*it)->dead;
}

void Tween::Engine::frame() {
    double now = loop_.getTimer();
    // Stepping a copy keeps the loop valid when a callback adds a tween; the new one gets its
    // first step on the next frame.
    auto snapshot = tweens_;
    for (auto& t : snapshot)
        if (!t->dead) step(*t, now);
    std::erase_if(tweens_, [](auto& t) { return t->dead; });
    if (tweens_.empty()) frames_.disconnect();
}

void Tween::Engine::begin(Running& t) {
    if (t.started) return;
    t.started = true;
    // Without a getter the start equals the end, so the change is 0.
    for (auto& p : t.props) t.from.push_back(p.get ? p.get() : p.to);
}

void Tween::Engine::step(Running& t, double now) {
    // Checked before the start time, so a tween still in its delay is dropped too.
    if (t.guarded && t.options.guard.expired()) {
        bury(t);
        return;
    }
    if (now < t.startMs) return;
    begin(t);
    double durMs = t.options.duration * 1000;
    double elapsed = now - t.startMs;
    // Frame times accumulate rounding; treat a hair short of the end as the end.
    if (elapsed >= durMs - 1e-6) {
        finish(t);
        return;
    }
    for (size_t i = 0; i < t.props.size(); ++i)
        t.props[i].set(t.options.ease(elapsed, t.from[i], t.props[i].to - t.from[i], durMs));
    if (t.options.onUpdate) t.options.onUpdate();
}

void Tween::Engine::finish(Running& t) {
    // Buried before the callbacks run, so onComplete can start a tween of the same target and
    // isTweening() no longer counts this one.
    bury(t);
    for (auto& p : t.props) p.set(p.to);
    if (t.options.onUpdate) t.options.onUpdate();
    if (auto done = t.options.onComplete) done();
}

} // namespace pv
